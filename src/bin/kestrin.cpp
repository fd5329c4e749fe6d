// kestrin: reads one program, runs the passes in their fixed order, decides
// simple-0 programs with Z3 and hands every other program to the engine
// launcher, then prints exactly one verdict line.
#include <gmp.h>
#include <sys/stat.h>
#include <z3++.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <ppl.hh>

#include "cfg.h"
#include "global.h"
#include "high_parser.hpp"
#include "horn.h"
#include "options.h"
#include "out_of_memory.h"
#include "procedure.h"
#include "program.h"
#include "solver.h"
#include "smt2_front.h"
#include "sstore.h"
#include "stats.h"
#include "tesk.h"
#include "transition_system.h"
#include "tstore.h"


namespace {

void printVerdict(status verdict) {
  switch (verdict) {
    case SAT:
      printVerdictLine("The program is safe");
      break;
    case UNSAT:
      printVerdictLine("The program is unsafe");
      break;
    default:
      printVerdictLine(kUndecidedVerdict);
  }
}

int unreadableInput(const char* program, const char* file) {
  std::cerr << program << ": cannot read input file '" << file << "'" << std::endl;
  return 1;
}

// Opens the input for the scanners, or null when it cannot be read. A
// directory (or a file whose first read fails) opens without complaint but
// would make the scanner end the run with its own message and status 2, so
// the first byte is read here and put back.
FILE* openInput(const char* name) {
  FILE* input = std::fopen(name, "r");
  if (!input && errno == ENOMEM) outOfMemory();
  if (!input) return nullptr;
  struct stat st;
  if (fstat(fileno(input), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(input);
    return nullptr;
  }
  const int first = std::getc(input);
  if (first == EOF && std::ferror(input)) {
    std::fclose(input);
    return nullptr;
  }
  if (first != EOF) std::ungetc(first, input);
  return input;
}

class Driver {
 public:
  explicit Driver(Stats& stats) : stats_(stats) {}

  // The pass about to run: named when memory runs out, and by the timing
  // block that follows it.
  void enter(const char* step) { setRunStep(step); }

  void block() {
    if (config->time_passes) stats_.printStats(runStep(), std::cerr);
  }

  // Horn-clause input: parsed and printed, never decided.
  status hornClauses(FILE* input) {
    enter("Parsing");
    HornProblem* problem = new HornProblem();
    smt2ScannerReset(input);
    smt2parse(problem);
    if (config->verbosity > 2) problem->printContent(std::cerr);
    block();
    return UNKNOWN;
  }

  status program(FILE* input) {
    enter("Parsing");
    Program* program = new Program();
    highScannerReset(input);
    highparse(program);
    if (config->verbosity > 2) program->print(std::cerr);
    block();

    if (!program->setUpMainProcedure()) {
      std::cerr << "'main' procedure not found." << std::endl;
      std::exit(1);
    }
    Procedure* main_procedure = program->getMainProcedure();

    enter("CFG Generation");
    program->buildCFGs();
    if (config->verbosity > 2) program->printCFGs(std::cerr);
    if (config->dottyPrintCFG) program->printDotCFGs();
    block();

    // Past the capacity nothing is inlined and nothing is left to run.
    enter("Inlining");
    if (!program->inlineProcedures()) return UNKNOWN;
    if (config->verbosity > 2) main_procedure->printInlinedCFG(std::cerr);
    if (config->dottyPrintCFG) main_procedure->printInlinedDotCFG();
    block();

    // Past the capacity nothing is left to run: the paths were not made.
    enter("Basic Path Generation");
    if (!program->buildBasicPaths()) return UNKNOWN;
    if (config->verbosity > 2) program->printBasicPaths(std::cerr);
    block();

    if (config->ai_domain != NONE) {
      enter("AI analysis");
      program->ai_analysis(config->ai_domain);
      if (config->verbosity > 2) program->printBasicPaths(std::cerr);
      block();
    }

    enter("Optimizations");
    program->optimize();
    if (config->verbosity > 2) program->printBasicPaths(std::cerr);
    block();

    enter("Live Variables Analysis");
    program->liveVariables();
    if (config->verbosity > 2) program->printLiveVariables(std::cerr);
    block();

    CFG* icfg = main_procedure->getInlinedCFG();
    if (config->acceleration_vorne && icfg->isSuperFlat() && icfg->selfLoopsAreSimpleKAssignment()) {
      const status verdict = simpleZero(icfg);
      if (verdict != UNKNOWN) return verdict;
    }

    enter("Transition System generation");
    TransitionSystem* ts = new TransitionSystem();
    // Past the rule capacity the system is not handed to any engine.
    if (!program->generateTS(ts)) return UNKNOWN;
    if (config->verbosity > 2) ts->printContent(std::cerr);
    block();

    enter("Fixpoint computation");
    solver->setOption(":soft_timeout", 50);
    status verdict = UNKNOWN;
    if (config->fixpoint_engine == TESK) {
      ts->setUpVarsNames();
      Tesk* launcher = new Tesk(ts, static_cast<unsigned>(config->n_threads));
      verdict = launcher->computeFixPoint();
      delete launcher;
    }
    block();
    return verdict;
  }

 private:
  // Simple-0 programs: a bounded check, then the acceleration-based proof
  // obligation. UNKNOWN means the transition-system road decides.
  status simpleZero(CFG* icfg) {
    if (config->verbosity > 1)
      std::cerr << "The program is a simple-0-program (VORNE 2014 technique will be used for "
                   "checking its safety)."
                << std::endl;
    status verdict = UNKNOWN;
    if (config->bmc_depth != 0) {
      enter("BMC Preprocessing");
      solver->setOption(":soft_timeout", 20);
      Tnode* bmc = icfg->getBMCProofObligation(config->bmc_depth);
      solver->push(1);
      solver->add(bmc);
      if (config->verbosity > 3) {
        std::cerr << "BMC formula:" << std::endl;
        bmc->print(std::cerr);
        std::cerr << std::endl;
      }
      const status answer = solver->check();
      solver->pop(1);
      solver->setOption(":soft_timeout", config->z3_timeout);
      block();
      if (answer == SAT) verdict = UNSAT;
    }
    enter("Acceleration-based decision procedure");
    if (verdict == UNKNOWN) {
      Tnode* obligation = icfg->getAcceleratedProofObligation();
      if (config->verbosity > 2)
        std::cerr << "Checking the proof obligation for all the error paths" << std::endl;
      solver->push(1);
      solver->add(obligation);
      switch (solver->check()) {
        case SAT:
          verdict = UNSAT;
          break;
        case UNSAT:
          verdict = SAT;
          break;
        default:
          solver->dumpOnFile("test.smt2");
          verdict = UNKNOWN;
      }
      solver->pop(1);
    }
    if (config->verbosity > 2)
      std::cerr << "The status of the problem is " << static_cast<int>(verdict) << std::endl;
    block();
    return verdict;
  }

  Stats& stats_;
};

int run(int argc, char** argv) {
  Stats stats;

  std::cout << "# This is kestrin v0.2 (Beta)" << std::endl;
  unsigned major = 0, minor = 0, build = 0, revision = 0;
  Z3_get_version(&major, &minor, &build, &revision);

  sstore = new SStore();
  tstore = new TStore(sstore);
  config = new Config();
  config->parseOptions(argc, argv);
  solver = new Solver();

  std::cout << "# Linked to Z3 version " << major << "." << minor << "." << build << "."
            << revision << std::endl;
  std::cout << "# Random seed for Z3 set to " << config->z3_seed << std::endl;
  std::cout << "# Using gmp v. " << gmp_version << std::endl;
  std::cout << "# Linked to PPL version " << Parma_Polyhedra_Library::version() << std::endl;

  // Reading the input is part of parsing it.
  setRunStep("Parsing");
  FILE* input = openInput(config->input_file);
  if (!input) return unreadableInput(argv[0], config->input_file);

  Driver driver(stats);
  const status verdict =
      config->input_language == SMT2 ? driver.hornClauses(input) : driver.program(input);

  // The verdict ends the run. Releasing the solver, the term store and the
  // Z3 context would only free memory the process is about to give back, and
  // on large formulas it takes longer than the whole check; so the process
  // ends right after its output is flushed. No engine child or launcher
  // thread is left: the launcher kills and reaps every child and joins every
  // thread before computeFixPoint returns.
  printVerdict(verdict);
  if (config->time_passes) stats.printStats("End", std::cerr);
  return 0;
}

// Ends the process without static destructors (the Z3 context among them),
// once everything written so far is out.
[[noreturn]] void quickExit(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  installOutOfMemoryHandlers();
  try {
    quickExit(run(argc, argv));
  } catch (const z3::exception& e) {
    z3Failure(e);
  } catch (const std::bad_alloc&) {
    outOfMemory();
  }
}
