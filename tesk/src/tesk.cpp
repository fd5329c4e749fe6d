// The engine's entry: options, banner, solver context, input, root nodes,
// rule preprocessing and flattening, the safety tests of the roots, the
// search, and the result lines.
#include "tesk.h"

#include <getopt.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "acceleration.h"
#include "auxiliary.h"
#include "first_preproc.h"
#include "fixpoint.h"
#include "invariants_check.h"
#include "new_auxiliary_context.h"
#include "preproc.h"
#include "report.h"
#include "search.h"
#include "status_file.h"
#include "yicesl.h"

namespace tesk_engine {

namespace {

// A text that does not start with a number gives 0, which is why -d and -D can treat 0 as an
// invalid argument. Trailing text is ignored, so "12abc" gives 12, and values outside the range of
// int are held at its ends.
int to_int(const char* p) {
  long v = std::strtol(p, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Does not return null: running out of memory ends the run here, so callers use the result without
// a test. The zero bytes also make each buffer an empty string from the start.
char* zeroed(std::size_t n) {
  char* p = static_cast<char*>(std::calloc(n, 1));
  if (p == nullptr) {
    std::printf("\nError: out of memory!\n");
    engine_exit(0);
  }
  return p;
}

void rule(char c, int n) {
  for (int i = 0; i < n; ++i) std::putchar(c);
}

}  // namespace

// Must run before read_options, which changes many of these globals; called later it would undo
// the command line. It also makes a second run in the same process start from the same settings as
// the first.
void set_defaults() {
  std::strcpy(index_type, "int");
  num_index_var_in_initial = 0;
  num_index_var_in_unsafe = 0;
  number_of_further_unsafe = 0;
  current_NTRANS = 0;
  current_ARRVAR = 0;
  current_ARRVAR_pp = 0;
  num_axioms = 0;
  std::strcpy(index_var_in_unsafe[1], "x");
  global_arr[0] = '\0';
  deletednodes = 0;
  calls = 0;
  stopping_failures = markE = fixed_var_option = display_acceleration = determine_bounds = 'n';
  variable_redundancy_test = forward_tests = overapproximation = 'n';
  there_are_term_abstraction_lists = covering_minimization = 'n';
  inverse_term_abstraction_synthesis = weak_test = only_candidates = constant_abstraction = 'n';
  dynamic_PA = suggested_abstraction = acceleration_option = 'n';
  Yices_Parsing = backward_simplification = flatten_transitions = 'y';
  silent = rebuild = logfile = fixed_var = ord_var = literals_redundancy_tests = cegar = 0;
  refinement_cycles = number_of_symbolic_parameters = inv_active = inv_search_level = 0;
  start_invariants = number_invariants = number_cand_invariants = abstraction_active = 0;
  SMTLIB_generation = smt_solver_assertions_count = 0;
  verbosity = 1;
  // Also the mark for "no limit given": echo_options compares with this same number, so the two
  // must be changed together.
  bmc_depth = 50000;
  suggested_fixed_var = 2;
  start_fixed_var = 50;
  breadth = 1;
  domain_cardinality = 11;
  start_reset = 300;
  reset_ratio = 75;
  intensive_reset = 30000;
  // A negative value means that key search is off; resume_search and tesk() put it back to -1 to
  // disable it.
  key_search = -1;
  simplification_level = 2;
  max_refinements = 1000000;
  start_weak_test = 50000;
  max_collected_conf = 3;
  number_explored_cand_invariants = 1;
  number_of_abstract_signatures = 1;
  current_MAX_INV_VAR = 5;
  current_MAX_INV_NODES = 150;
  current_MAX_INVARIANTS = 200;
  current_MAX_CAND_INVARIANTS = 500;
  // Allocated once and kept for later runs in the same process; the markers are written anew each
  // time.
  if (evar == nullptr) evar = zeroed(20);
  if (int_evar == nullptr) int_evar = zeroed(20);
  std::strcpy(evar, NO_VAR);
  std::strcpy(int_evar, NO_VAR);
  // The term lists are used through these counts, so setting them to zero empties the lists of an
  // earlier run without clearing their texts.
  std::memset(number_of_terms_to_be_abstracted, 0, sizeof number_of_terms_to_be_abstracted);
  std::memset(abstract_signatures, 0, sizeof abstract_signatures);
}

namespace {

// ---------------------------------------------------------------------------
// Command line
// ---------------------------------------------------------------------------

[[noreturn]] void print_help(const char* prog) {
  // Up to three lines of help text for an option. Lines not given are null, and the printing loop
  // stops at the first of them.
  struct entry {
    const char* option;
    const char* lines[3];
  };
  static const entry entries[] = {
      {"--node_limit=N  [-dN]",
       {"stop state space exploration after N nodes (N is a positive integer, default is "
        "50000)"}},
      {"--depth_limit=N [-DN]",
       {"stop state space exploration when depth N is reached (bounded model checking mode)"}},
      {"--resume [-e]", {"resume previous state space exploration"}},
      {"--Resume [-E]",
       {"resume mode used to double check safety invariants found by the tool (no backward "
        "simplification is applied here)"}},
      {"--report <filename> [-r]",
       {"print report in two files: <filename>.report.tex (containing the list of nodes in "
        "LaTex) and <filename>.report.dot",
        "(containing the graph of the search space in Dot format)"}},
      {"--flex_fix_point [-f]",
       {"flexible instantiation for fix-point checks (user can also specify in the input file "
        "depth and ",
        "number of variables to be fixed - expert users only) "}},
      {"--inv_search=N [-iN]",
       {"enable dynamic invariant synthesis (N=1 : only one-variable invariants are searched "
        "for; ",
        "N=2 : only two-variables invariants are searched for; ",
        "N=3 : both one-variable and two-variables invariants are searched for) "}},
      {"--silent [-s]", {"print SAFE/UNSAFE only (for performance evaluation)"}},
      {"--predicate_abstr [-a]",
       {"enable index and predicate abstraction in invariant search (user can specify an "
        "abstract signature in the input file)"}},
      {"--constant_abstr [-c]", {"enable constant abstraction in invariant search"}},
      {"--log [-y]",
       {"printf the log of the proof obligations generated for Yices (in the file .yices-log)"}},
      {"--weak_fix_point [-wN]",
       {"enable an incomplete heuristics for fix-point cheks after node N (expert users only)"}},
      {"--incr_fix_point=N [-pN]",
       {"set how many new configurations should be considered for incremental fix-point "
        "checks"}},
      {"--breadth_search [-bN]",
       {"breadth-first (wrt #var) level exploration of state space (0=breadth-first, "
        "1=depth-first (def.), 2=full depth-first, ",
        "3=full depth_first+additional node deletion)"}},
      {"--simpl_level=N [-SN]",
       {"set the simplification level (N=0 : none , N=1 : lazy, N=2 : eager, N=3 : "
        "eager+eager real quantifier elimination,   ",
        "N=4 : eager+literals redundancy tests)"}},
      {"--full_inv_search [-I]",
       {"enables one/two variables invariant search, plus dynamic predicate  and constant "
        "abstraction"}},
      {"--no_parsing_tests[-P]", {"do not enable parsing tests on formulae "}},
      {"--verbosity [-vN]",
       {"N=1 is default; if N>2, node building information is interactively printed; if N=2 "
        "more information is displayed ",
        "for cegar; if N=0, safety invariants are displayed on the screen and a file is "
        "produced for double-checking the ",
        "correctedness of the result, according to option -E above"}},
      {"--abstr_refA [-AN]", {"activate abstraction/refinement loop"}},
      {"--abstr_refB [-BN]", {"same as the previous one, but with less aggressive covering tests"}},
      {"--abstr_refC [-CN]", {"same as [-AN], but with additional invariant synthesis"}},
      {"--minimization [-M]", {"minimize covering in abstraction/refinement"}},
      {"--rebuild [-RN]",
       {"rebuild (instead of refining) nodes for at most N times in abstraction/refinement"}},
      {"--accelerate [-Z]",
       {"try to accelerate transitions (the actual implementation is syntactically driven and "
        "can recognize only limited shapes",
        "of acceleratable transitions, see the Userman)"}},
      {"--Un_flattening [-U]", {"do not try to flatten transitions."}},
  };
  std::printf("\nUsage: %s OPTION filename", prog);
  std::printf("\nwhere OPTION can be\n");
  for (const entry& e : entries) {
    std::printf("\n %-25s:  %s", e.option, e.lines[0]);
    // The 29 columns are the width of what stands before the first line: one blank, 25 for the
    // option, a colon and two blanks. Change them together with the format above, or the
    // continuation lines no longer align.
    for (int i = 1; i < 3 && e.lines[i] != nullptr; ++i) std::printf("\n%29s%s", "", e.lines[i]);
  }
  std::printf("\n\n");
  std::printf("\nOptions -AN, -BN -CN refers to a :terma_abstraction_list specified in the input "
              "file (terms to be abstracted must be of type int for the tool to behave "
              "correctly); if the list is absent, the tool generates one according to a default "
              "strategy.");
  std::printf("\nThe parameter N limits the number of times a node can be abstracted (after N "
              "times, refinements of a node are precise with respect to the trace they are "
              "applied to). If N=0, a practically unlimited number of refinements can be "
              "applied, following a lazy refinement strategy.");
  std::printf("\nParameters for invariant synthesis (options -i1, -i2, -i3, -c, -I, -a, [-CN]) "
              "can be specified in the input file (see the Userman).");
  std::printf("\nTransitions to be accelerated can also be detailed in the input file.");
  std::printf("\n\n");
  engine_exit(0);
}

// Each long option yields the letter of its short form, so both are handled by one case in
// read_options. An option that takes an argument must say so here and with a colon in the short
// option string. The entry of nulls ends the table.
const option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"resume", no_argument, nullptr, 'e'},
    {"Resume", no_argument, nullptr, 'E'},
    {"node_limit", required_argument, nullptr, 'd'},
    {"depth_limit", required_argument, nullptr, 'D'},
    {"file", required_argument, nullptr, 'F'},
    {"report", required_argument, nullptr, 'r'},
    {"flex_fix_point", no_argument, nullptr, 'f'},
    {"inv_search", required_argument, nullptr, 'i'},
    {"silent", no_argument, nullptr, 's'},
    {"predicate_abstr", no_argument, nullptr, 'a'},
    {"log", no_argument, nullptr, 'y'},
    {"weak_fix_point", required_argument, nullptr, 'w'},
    {"incr_fix_point", required_argument, nullptr, 'p'},
    {"breadth_search", required_argument, nullptr, 'b'},
    {"simp_level", required_argument, nullptr, 'S'},
    {"constant_abstr", no_argument, nullptr, 'c'},
    {"full_inv_search", no_argument, nullptr, 'I'},
    {"smtlib", required_argument, nullptr, 'l'},
    {"verbosity", required_argument, nullptr, 'v'},
    {"no_parsing_tests", no_argument, nullptr, 'P'},
    {"rebuild", required_argument, nullptr, 'R'},
    {"minimization", no_argument, nullptr, 'M'},
    {"abstr_refA", required_argument, nullptr, 'A'},
    {"abstr_refB", required_argument, nullptr, 'B'},
    {"abstr_refC", required_argument, nullptr, 'C'},
    {"accelerate", no_argument, nullptr, 'Z'},
    {"Un_flattening", no_argument, nullptr, 'U'},
    {nullptr, 0, nullptr, 0},
};

// Reads the options; returns the index of the first non-option argument.
int read_options(int argc, char** argv, entry_state& st) {
  // Start the option scanner afresh, so that tesk can run more than once in
  // one process.
  optind = 0;
  // Lets getopt_long print its own message for an unknown option, which is why the default case
  // below stays silent.
  opterr = 1;
  int ch;
  // A colon after a letter means that the option needs an argument, which is then in optarg.
  // Options are applied from left to right, so where two of them set the same global the last one
  // wins.
  while ((ch = getopt_long(argc, argv, "F:heEd:D:r:fi:sayw:p:b:S:cItl:MPR:v:A:B:C:ZU",
                           kLongOptions, nullptr)) != -1) {
    switch (ch) {
      case 'h':
        // print_help does not return, so control does not fall into the next case.
        print_help(argv[0]);
      case 'e':
        st.restart = 'y';
        break;
      // Besides asking for a resumed run, this sets markE, which makes ricomincia insist on a file
      // from abstraction/refinement and makes set_up_problem leave out flattening and the bounds
      // step.
      case 'E':
        forward_tests = 'y';
        markE = 'y';
        st.restart = 'y';
        break;
      case 'd':
        st.ferma = to_int(optarg);
        // Catches both "-d 0" and an argument that is no number, since to_int gives 0 for each.
        if (st.ferma == 0) {
          std::fprintf(stderr, "Invalid option: '-d %s'\n", optarg);
          std::fflush(stdout);
          std::exit(1);
        }
        break;
      case 'D':
        bmc_depth = to_int(optarg);
        if (bmc_depth == 0) {
          std::fprintf(stderr, "Invalid option: '-D %s'\n", optarg);
          std::fflush(stdout);
          std::exit(1);
        }
        // A depth limit switches to breadth-first order. A -b given later on the command line
        // overrides this: "-D 5 -b 2" leaves breadth at 2.
        breadth = 0;
        break;
      case 'F':
        // One name for both directions: the file that -e and -E read and the file in which this
        // run leaves its own status.
        st.backupFile = optarg;
        break;
      case 'r':
        // A name longer than the field is cut, and the field is always terminated.
        std::snprintf(st.report_for_prefix, sizeof st.report_for_prefix, "%s", optarg);
        st.enable_print_latex_report = 1;
        break;
      case 'f':
        fixed_var_option = 'y';
        break;
      case 'i': {
        int n = to_int(optarg);
        if (n < 1 || n > 3) {
          std::printf("\nInvariant level can only be 1, 2, or 3 (run with -h option for more "
                      "details).\n");
          engine_exit(0);
        }
        // The level is kept twice: in the engine's global and in st, where echo_options reads it.
        inv_active = n;
        st.inv_search_level = n;
        break;
      }
      case 's':
        silent = 1;
        break;
      case 'a':
        abstraction_active = 1;
        break;
      case 'y':
        logfile = 1;
        break;
      case 'w':
        start_weak_test = to_int(optarg);
        break;
      case 'p':
        max_collected_conf = to_int(optarg);
        break;
      case 'b':
        breadth = to_int(optarg);
        if (breadth < 0 || breadth > 3) {
          std::printf("\nWrong breadth search level. ");
          std::printf("Valid  levels are 0, 1(def.), 2, 3.\n\n");
          engine_exit(0);
        }
        break;
      case 'S':
        simplification_level = to_int(optarg);
        // Level 4 is no level of its own: it is stored as level 2 plus a separate flag for the
        // literal tests. The rest of the engine therefore sees values from 0 to 3.
        if (simplification_level == 4) {
          simplification_level = 2;
          literals_redundancy_tests = 1;
        } else if (simplification_level < 0 || simplification_level > 4) {
          std::printf("\nWrong simplification level. ");
          std::printf("Valid simplification levels are 0 (none), 1 (lazy), 2 (eager), 3 "
                      "(eager+eager quantifier elimination over reals), 4 (eager+literals "
                      "redundancy tests).\n\n");
          engine_exit(0);
        }
        break;
      case 'c':
        constant_abstraction = 'y';
        break;
      // A shorthand for -c, -a and -i3 together, with dynamic_PA switched on in addition.
      case 'I':
        constant_abstraction = 'y';
        abstraction_active = 1;
        inv_active = 3;
        st.inv_search_level = 3;
        dynamic_PA = 'y';
        break;
      case 'l':
        // Prints a notice and goes on: the option has no other effect and the run continues.
        std::printf("\nGeneration of benchmarks in SMT-LIB format is not supported by your TESK "
                    "executable, please email the authors for help!");
        break;
      case 'v':
        verbosity = to_int(optarg);
        break;
      case 'P':
        // Turning the parsing tests off also turns the log on, and makes tesk() echo the chosen
        // options.
        Yices_Parsing = 'n';
        logfile = 1;
        break;
      case 'R':
        rebuild = to_int(optarg);
        break;
      case 'M':
        covering_minimization = 'y';
        break;
      case 'A':
      case 'B':
      case 'C': {
        // One global holds the variant: 2 for -A, 1 for -B, 3 for -C, and 0 when the mode is off.
        // Code elsewhere tests it for being above 0, or for being 3 where -C differs.
        cegar = ch == 'A' ? 2 : ch == 'B' ? 1 : 3;
        // The limit is stored as one less than N: -A3 gives 2 and -A1 gives 0. N = 0 gives -1,
        // which is replaced by 1000000 as a practical "no limit". Computing in long avoids an
        // overflow at the smallest int where long is the wider type.
        long n = static_cast<long>(to_int(optarg)) - 1;
        max_refinements = n < 0 ? 1000000 : static_cast<int>(n);
        break;
      }
      case 'Z':
        acceleration_option = 'y';
        break;
      case 'U':
        flatten_transitions = 'n';
        break;
      // The letter is in the option string, so getopt_long accepts it without a message; the
      // refusal is made here.
      case 't':
        std::printf("\n%s: -%c illegal option!\n", argv[0], ch);
        engine_exit(0);
      default:
        // getopt_long has reported it; the option is ignored.
        break;
    }
  }
  // getopt_long moves the arguments that are no options to the end while it scans, so the file
  // name may stand before, between or after the options and is still found at this index.
  return optind;
}

// Called by tesk() only with -P and without -s. Numeric settings are recognised by comparing with
// their defaults, so giving an option its default value prints nothing.
void echo_options(const entry_state& st) {
  if (st.restart == 'y') std::printf("\nResuming state space exploration...");
  if (st.ferma != 50001) std::printf("\nLimiting the number of nodes to %d", st.ferma);
  if (bmc_depth != 50000)
    std::printf("\nBounded Model Checking mode: limiting the depth to %d", bmc_depth);
  if (st.enable_print_latex_report) std::printf("\nEnabling report of the computation...");
  if (fixed_var_option == 'y') std::printf("Selecting flexible instantiation for fix-point checks...");
  if (st.inv_search_level > 0)
    std::printf("\nEnabling invariant search: level=%d...", st.inv_search_level);
  if (constant_abstraction == 'y') std::printf("\nEnabling constant abstraction...");
  if (simplification_level != 2)
    std::printf("\nEnabling simplification: level=%d...", simplification_level);
  if (abstraction_active == 1)
    std::printf("\nEnabling invariant search through index and predicate abstraction...");
  if (logfile == 1) std::printf("\nEnabling (Yices) log-file...");
  if (start_weak_test != 50000)
    std::printf("\nEnabling incomplete heuristics for fix-point checks...");
  if (max_collected_conf != 3)
    std::printf("\nEnabling incremental heuristics for fix-point checks: #nodes=%d...",
                max_collected_conf);
  if (breadth == 0) std::printf("\nEnabling breadth-first search...");
  if (breadth > 1) std::printf("\nEnabling strict depth-first search (by number of variables)...");
  if (cegar > 0) std::printf("\nEnabling abstraction/refinement loop...");
  if (dynamic_PA == 'y') std::printf("\nEnabling full invariant search...");
  if (literals_redundancy_tests == 1) std::printf("\nSemantic literals redundancy tests enabled.");
  std::printf("\n\nDoing state space exploration...");
}

// ---------------------------------------------------------------------------
// Set-up steps
// ---------------------------------------------------------------------------

// Highest n of any 'z' followed by the number n in the text.
int highest_z(const char* text) {
  int best = 0;
  for (const char* p = text; *p; ++p) {
    // Counts a 'z' only if a digit follows. A 'z' inside a longer word counts as well, so the
    // result can be higher than the variables really used but not lower.
    if (*p != 'z' || !(p[1] >= '0' && p[1] <= '9')) continue;
    // Reads the whole number, so "(= a[z1] b[z12])" gives 12 and not 1. A text without any such
    // variable gives 0.
    long k = std::strtol(p + 1, nullptr, 10);
    if (k > INT_MAX) k = INT_MAX;
    if (k > best) best = static_cast<int>(k);
  }
  return best;
}

// Index-like globals of the default term abstraction list: a global array
// (not the first) whose value some guard uses as a position.
void default_term_abstraction_list() {
  // Set first, so that the engine treats the list built here like one given in the input.
  there_are_term_abstraction_lists = 'y';
  // A reference to the count of list 0, which add() raises directly. Entries are numbered from 1,
  // so the count is also the index of the last entry.
  int& count = number_of_terms_to_be_abstracted[0];
  auto add = [&count](const std::string& term) {
    // A term that finds no free entry, or is too long for its entry with the terminator, is left
    // out without a message. The order in which terms are added therefore decides which ones
    // survive a full list.
    if (count + 1 >= MAX_ABSTRACTION_TERMS) return;
    if (term.size() >= static_cast<std::size_t>(ABSTRACTION_TERM_LENGTH)) return;
    ++count;
    std::strcpy(abstraction_list[0][count], term.c_str());
  };
  auto params = [&add]() {
    for (int s = 1; s <= number_of_symbolic_parameters; ++s) add(symbolic_parameters[s]);
  };
  auto index_like = [&add]() {
    for (int a = 2; a <= current_ARRVAR; ++a) {
      if (is_global[a] != 1) continue;
      std::string v = array_var[a];
      // The abstracted term is the array's cell at z1; as the array is global, one cell stands for
      // all of them.
      std::string cell = v + "[z1]";
      for (int t = 1; t <= current_NTRANS; ++t) {
        const char* g = transition_list[t].guard;
        // Two ways for a guard to use the value as a position: it is equated with the index x, on
        // either side, as in "(= x v[x])", or it stands inside another cell, as in "a[v[z1]]".
        // str_nb_find answers 0 for a match.
        bool position = str_nb_find(("(= x " + v + "[x])").c_str(), g) == 0 ||
                        str_nb_find(("(= " + v + "[x] x)").c_str(), g) == 0;
        for (const char* b = std::strchr(g, '['); !position && b != nullptr;
             b = std::strchr(b + 1, '['))
          position = std::strncmp(b + 1, cell.c_str(), cell.size()) == 0;
        if (position) {
          add(cell);
          // One guard is enough. Leaving the loop over the transitions here keeps the same cell
          // from being added once for each guard that uses it.
          break;
        }
      }
    }
  };
  // Only the order differs: the symbolic parameters come first by default, the index-like arrays
  // first in the inverse strategy.
  if (inverse_term_abstraction_synthesis == 'n') {
    params();
    index_like();
  } else {
    index_like();
    params();
  }
}

// Runs after set_up_problem, which fills the nodes and the variable counts used here. An unsafe
// root is only recorded in safe; tesk() still goes on to the search and the result lines.
void root_safety_tests(const entry_state& st) {
  const config& n0 = node_list[0];
  // If the first array's value at z1 is known in both the node and the initial formula and the two
  // differ, they cannot meet and the solver call is saved. A 0 means unknown and does not allow
  // the shortcut.
  bool skip = pc_init != 0 && n0.info_bounded[1][1] != 0 && n0.info_bounded[1][1] != pc_init;
  if (!skip && safety_check("[0]", num_index_var_in_unsafe, 'r') == 0) safe = 0;
  // The test on safe ends the loop at the first unsafe root, so later ones cost no solver calls.
  for (int k = 1; k <= number_of_further_unsafe && safe == 1; ++k) {
    const config& nk = node_list[k];
    bool skip_k = pc_init != 0 && nk.info_bounded[1][1] != 0 && nk.info_bounded[1][1] != pc_init;
    if (skip_k) continue;
    char label[16];
    std::snprintf(label, sizeof label, "[%d]", k);
    // Uses the root's own variable count from set_up_problem, which may be higher than that of the
    // first unsafe formula.
    if (safety_check(label, st.nvar_in_further_unsafe[k], 'r') == 0) safe = 0;
  }
}

// The search scheduler's single call site. It returns false when it cannot
// run, which ends the run without a verdict.
bool run_search(entry_state& st) { return run_backward_search(st); }

const char* shown(const char* formula) {
  // The result lives in the shared buffer res and lasts until the next call. Two calls in one
  // printf would print the same text twice.
  remove_fake_argument(formula ? formula : "", res);
  return res;
}

bool has_deleted_ancestor(int k) {
  // Looks at the ancestors only, not at k, and ends at the first negative father. It has no step
  // limit, so it relies on the father links leading to a root.
  for (int f = node_list[k].father; f >= 0; f = node_list[f].father)
    if (node_list[f].deleted == 'y') return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Public helpers
// ---------------------------------------------------------------------------

void allocate_work_buffers() {
  // The first buffer stands for the whole group: once it exists the others do too. Later runs in
  // the same process reuse them.
  if (smt_cmd != nullptr) return;
  for (char** b : {&smt_cmd, &res, &newformula, &invariants_string, &invariants_string1, &expr_t,
                   &temporanea, &letterale, &flat0, &flatt0, &flat1, &flatt1})
    *b = zeroed(WORK_BUFFER_SIZE);
  for (int k = 0; k < FLAT_TERMS - 1; ++k) terms_for_flat[k] = zeroed(FLAT_TERM_LENGTH);
}

// Releases what an earlier run in this process has left. The counters say how many records there
// are, so the arrays are released first and the counters set to zero afterwards; the other way
// round the memory would be lost.
void reset_run_state() {
  smt_delete_context();
  smt_clear_refusals();
  int last = numbernodes;
  // A search that ran into its limit may leave a count beyond the array, so the last index is held
  // at MAX_NODES - 1.
  if (last >= MAX_NODES) last = MAX_NODES - 1;
  // Starts at 0, since the first unsafe formula is node 0; invariants and candidates are numbered
  // from 1.
  for (int n = 0; n <= last; ++n) release_config(node_list[n]);
  for (int k = 1; k <= number_cand_invariants && k < MAX_CAND_INVARIANTS; ++k)
    release_config(cand_invariants[k]);
  for (int k = 1; k <= number_invariants && k < MAX_INVARIANTS; ++k) release_config(invariants[k]);
  for (int k = 1; k < MAX_FURTHER_UNSAFE; ++k) {
    std::free(further_unsafe[k]);
    // Without the null a second reset would free the same text again.
    further_unsafe[k] = nullptr;
  }
  std::free(transition_list);
  transition_list = nullptr;
  std::free(acceleration);
  acceleration = nullptr;
  maxtransitions = 0;
  // An empty text is how set_up_problem sees that the input gave no such formula, so one left from
  // an earlier problem must go.
  initial[0] = '\0';
  final[0] = '\0';
  std::memset(num_index_var_in_axioms, 0, sizeof num_index_var_in_axioms);
  std::memset(pc_vals_in_unsafe, 0, sizeof pc_vals_in_unsafe);
  std::memset(key_node_numbers, 0, sizeof key_node_numbers);
  numbernodes = 0;
  number_invariants = 0;
  number_cand_invariants = 0;
  safe = 0;
  depthinfo = 0;
  max_used_index_var = 0;
  pc_init = 0;
}

// Returns 3 for safe, 2 for unsafe and 0 for no verdict. Each path also deletes the solver
// context, so no solver call may follow.
int print_results(const entry_state& st) {
  // An unsafe answer counts whatever the limits say; a safe one counts only if neither limit was
  // hit. With a node limit of 100, 99 nodes are complete and 100 are a stop, while a depth equal
  // to bmc_depth is still complete.
  const bool complete = safe == 0 || (numbernodes < st.ferma && depthinfo <= bmc_depth);
  if (!complete) {
    std::printf("\n\nExecution stopped!\n ");
    std::printf("\nSystem status information available on file %s\n", st.backupFile.c_str());
    if (cegar == 0) {
      if (st.backupFile == "status.txt")
        std::printf("\nRun TESK on the same problem with option -e to continue.\n");
      else
        std::printf("\nRun TESK on the same problem with option -e -F %s to continue.\n",
                    st.backupFile.c_str());
    } else {
      std::printf("\n\n !!!!! WARNING: status files produced in abstract-refine mode are "
                  "unsuitable for resuming !!!!!\n\n");
    }
    if (verbosity == 0) {
      std::printf("This is the list of un(sub-)covered nodes:\n");
      // Node 0 is shown here because write_status_file starts at node 1; the rest of the list is
      // printed by that call below. A formula "false", which set_up_problem puts in when the input
      // has no unsafe formula, is left out.
      if (std::strncmp(node_list[0].description, "false", 5) != 0)
        std::printf("\n node n.0 \n%s ", shown(node_list[0].description));
    }
    // Must follow the heading above, since at verbosity 0 this call also prints the remaining live
    // nodes.
    write_status_file(st, status_form::stopped);
    std::printf("\n\n");
    rule('=', 94);
    std::printf("\nMax depth:%d   #nodes:%d   #deleted nodes:%d   #SMT-solver calls:%d    "
                "#invariants found:%d",
                depthinfo, numbernodes, deletednodes, calls, number_invariants);
    std::printf("\n");
    rule('=', 94);
    std::printf("\n");
    smt_delete_context();
    return 0;  // a stopped search is not a proof
  }

  int index_vars = 0;
  // For a safe system this is the highest variable count among the first unsafe formula and the
  // nodes not deleted. For an unsafe one it is the count of the last node.
  if (safe != 0) {
    index_vars = num_index_var_in_unsafe;
    for (int n = 1; n <= numbernodes; ++n)
      if (node_list[n].deleted != 'y' && node_list[n].var > index_vars)
        index_vars = node_list[n].var;
  } else {
    index_vars = node_list[numbernodes].var;
  }

  if (silent) {
    // One line for scripts: depth, nodes, deleted nodes, solver calls and invariants, separated by
    // colons, as in "STATS=SAFE:4:20:3:150:0".
    std::printf("\nSTATS=%s%d:%d:%d:%d:%d\n", safe != 0 ? "SAFE:" : "UNSAFE:", depthinfo,
                numbernodes, deletednodes, calls, number_invariants);
  } else {
    std::printf("\n\n");
    rule('=', 113);
    if (safe != 0) {
      std::printf("\nGlobal fixpoint reached!\n");
      std::printf("\nSystem is SAFE!\n");
    } else {
      std::printf("\nSystem is UNSAFE!\n");
      if (stopping_failures == 'y')
        std::printf("\nWarning: unsafety has been detected for the stopping failures model.\n");
      if (overapproximation == 'y')
        std::printf("\nWarning: the unsafety trace might be spurious because the set of backward "
                    "reachable states has been overapproximated.\n");
    }
    std::printf("\nMax depth:%d   #nodes:%d   #deleted nodes:%d   #SMT-solver calls:%d   "
                "#index_vars:%d   #invariants found:%d",
                depthinfo, numbernodes, deletednodes, calls, index_vars, number_invariants);
    const char* status_note =
        "\n\nInformation about the final status of the tool is available in the file "
        "'status.txt'    ";
    if (cegar == 0) {
      if (verbosity == 0) std::printf("%s", status_note);
    } else {
      // A node counts once, whether it is deleted itself or lies below a deleted one. deletednodes
      // is a separate counter, so the two numbers may differ.
      int dead = 0;
      for (int n = 1; n <= numbernodes; ++n)
        if (node_list[n].deleted == 'y' || has_deleted_ancestor(n)) ++dead;
      std::printf("\n#deleted or subcovered nodes: %d", dead);
      std::printf("   #refinements: %d", refinement_cycles);
      if (verbosity == 0) {
        std::printf("%s", status_note);
        if (safe == 1)
          std::printf("\nRe-run with option -E to double-check the correctedness of the "
                      "invariant found  ");
      }
    }
    std::printf("\n");
    rule('=', 113);
    std::printf("\n");
  }
  if (st.enable_print_latex_report) print_latex_rep(st.report_for_prefix);
  smt_delete_context();

  // An unsafe answer reached through an approximation (an inexact
  // elimination, or the stopping-failures model) may be spurious: it is shown
  // but not returned as a verdict.
  const bool approximate = safe == 0 && (overapproximation == 'y' || stopping_failures == 'y');
  const int verdict = approximate ? 0 : (safe != 0 ? 3 : 2);
  // At any verbosity other than 0 the work ends here: a complete search writes its status file
  // only at verbosity 0.
  if (verbosity != 0) return verdict;

  if (cegar == 3) {
    int k = 0;
    while (k < number_invariants && invariants[k + 1].description != nullptr) ++k;
    // Keeps only the unbroken run of invariants that have a description, since write_status_file
    // goes by this counter. With descriptions at 1, 2 and 4 the count becomes 2.
    number_invariants = k;
  }
  if (!silent && safe != 0) {
    std::printf("\n\nThis is the list of nodes contributing to the safety invariant\n");
    if (number_invariants > 0)
      std::printf("(besides the above displayed invariants)\n");
    else if (cegar == 3)
      std::printf("(besides the above successful suggested invariants)\n");
    if (std::strncmp(node_list[0].description, "false", 5) != 0)
      std::printf("\n node n.0 = %s ", shown(node_list[0].description));
  }
  // Must come before the file is written and the list printed: both go by the node's own flag, and
  // a node below a deleted one would otherwise pass as part of the invariant. Marking nodes during
  // the loop does not change the outcome, as a node marked here already has a deleted ancestor.
  if (cegar > 0)
    for (int n = 1; n <= numbernodes; ++n)
      if (has_deleted_ancestor(n)) node_list[n].deleted = 'y';
  write_status_file(st, status_form::complete);
  if (!silent && safe != 0)
    for (int k = 1; k <= numbernodes; ++k)
      if (node_list[k].deleted == 'n')
        std::printf("\n node n.%d = %s ", k, shown(node_list[k].description));
  if (!silent && safe != 0) {
    std::printf("\n\n");
    rule('=', 113);
    std::printf("\n");
  }
  return verdict;
}

}  // namespace tesk_engine

// ---------------------------------------------------------------------------
// The entry
// ---------------------------------------------------------------------------

int tesk(int argc, char** argv) {
  using namespace tesk_engine;
  // A fresh record for each call, so nothing of an earlier run's file names, limits or positions
  // is carried over.
  entry_state st;

  // The order matters: the reset needs the old counters, the defaults must precede the options
  // that override them, and the work buffers must exist before the input is read.
  reset_run_state();
  set_defaults();
  allocate_work_buffers();

  int first = read_options(argc, argv, st);
  // Without a file name, null is handed on to the parser through set_up_problem.
  const char* input = first < argc ? argv[first] : nullptr;
  if (first + 1 < argc) {
    std::fprintf(stderr, "\nNon-option ARGV-elements: ");
    for (int i = first + 1; i < argc; ++i) std::fprintf(stderr, "%s ", argv[i]);
    std::fprintf(stderr, "\n");
    // More than one file name is refused before any solver context is made, so there is nothing to
    // delete on this path.
    return -1;
  }

  if (!silent) {
    // The options are echoed only with -P, which is the option that sets this flag to 'n'.
    if (Yices_Parsing == 'n') echo_options(st);
    std::printf("\nTESK - version 2.5  ");
    std::printf("\nTESK is linked to the SMT solver Yices version %s (@ SRI, Stanford) ",
                yicesl_version());
    std::printf("\n");
    rule('-', 56);
    std::printf("\n");
  }

  // The answer and log files are settings of the solver layer; naming them
  // truncates them, so this happens once per run, not at every context reset.
  yicesl_set_output_file(".yices-output");
  yicesl_enable_log_file(logfile == 1 ? ".yices-log" : nullptr);
  smt_end_run_when_stuck();
  // Builds the nodes, transitions and variable counts that the root tests, the resumed search and
  // the search itself rely on.
  set_up_problem(st, input);

  root_safety_tests(st);
  // The starting position of a new search. It must be set before the call to resume_search, which
  // replaces these three values by those of the file.
  st.tail_node = 0;
  st.explored_depth = 1;
  st.explored_var = num_index_var_in_unsafe;

  if (st.restart == 'y') resume_search(st);

  // Tested here and not with the options, because set_up_problem may switch this mode on by
  // itself. The buffers are made only when the mode is in use and are kept for later runs.
  if (cegar > 0) {
    for (char** b : {&abstraction_string, &abstraction_string1, &abstraction_string2})
      if (*b == nullptr) *b = zeroed(WORK_BUFFER_SIZE);
    for (char*& b : tried_abstraction_strings)
      if (b == nullptr) b = zeroed(WORK_BUFFER_SIZE);
    if (key_search > 0) {
      key_search = -1;
      std::printf("\nKey search is currently disabled in combination to abstraction "
                  "refinement!\n");
    }
  }

  if (!run_search(st)) {
    smt_delete_context();
    // Returns 0 like a stopped search, but without result lines or a status file.
    return 0;
  }
  return print_results(st);
}

namespace tesk_engine {

void set_up_problem(entry_state& st, const char* input) {
  // Comes first, so that the steps below find a solver context when they need one.
  smt_make_context();
  final[0] = '\0';
  numbernodes = 0;
  // Cleared before parsing, so that no numbers from an earlier problem remain.
  std::memset(key_node_numbers, 0, sizeof key_node_numbers);

  crude_parser(input);
  warnings();
  // The second test is true for an empty text and for one of blanks and newlines only: strspn then
  // covers the whole length. Without an initial formula no safety test would have a meaning, so
  // the run ends.
  if (num_index_var_in_initial == 0 || std::strspn(initial, " \n") == std::strlen(initial)) {
    std::printf("\nError: no initial formula was given (an :initial section with :var and :cnj "
                "lines)!\n");
    engine_exit(0);
  }

  // A missing unsafe formula becomes "false" over one index variable, so that node 0 still exists;
  // the result lines leave such a node out.
  if (final[0] == '\0') {
    std::strcpy(final, "false");
    num_index_var_in_unsafe = 1;
    std::strcpy(index_var_in_unsafe[1], "x");
  }

  number_of_abstract_signatures = 1;
  max_used_index_var = num_index_var_in_unsafe;
  for (int k = 1; k <= number_of_further_unsafe; ++k) {
    // A further unsafe formula gets at least as many index variables as the first one, and more if
    // it names a higher z. If the first has 2, a formula up to z3 gets 3 and one with only z1 gets
    // 2.
    int n = num_index_var_in_unsafe;
    int z = highest_z(further_unsafe[k]);
    if (z > n) n = z;
    // Checked before the count is stored or used, since initialize() is called with the highest of
    // them.
    if (n > MAX_INDEX_VARS) {
      std::printf("\nError: the unsafe formula n.%d uses more than %d index variables!\n", k,
                  MAX_INDEX_VARS);
      engine_exit(0);
    }
    st.nvar_in_further_unsafe[k] = n;
    // The loop must end before initialize() below, which needs the maximum over all the unsafe
    // formulas.
    if (n > max_used_index_var) max_used_index_var = n;
  }

  add_fake_argument();
  pc_init = 0;
  initialize(max_used_index_var);
  init_configs();
  // The variable counts found in the loop above are passed on here, and root_safety_tests uses the
  // same ones later.
  init_configs_further(st.nvar_in_further_unsafe);
  // Tests what has been built from the input so far; with -P the step is skipped and errors in the
  // formulas are not reported here.
  if (Yices_Parsing == 'y' && parsing_test() != 0) {
    std::printf("\n A shell error occurred!\n\n");
    engine_exit(0);
  }
  finish_init_configs();
  init_statistics_about_smt_solver();
  preprocess_transition(0);

  // A list in the input has priority. The default one is built only with -A, -B or -C, as the mode
  // that may be switched on at the end of this function has not been set yet.
  if (there_are_term_abstraction_lists == 'n' && cegar > 0) default_term_abstraction_list();
  if (number_of_terms_to_be_abstracted[0] > 0) {
    for (int t = 1; t < MAX_LOCATIONS; ++t) {
      // A location with a list of its own keeps it; the others receive a copy of list 0. If list 0
      // has 3 terms and location 2 has 1, location 2 stays at 1 while the empty ones get 3.
      if (number_of_terms_to_be_abstracted[t] != 0) continue;
      number_of_terms_to_be_abstracted[t] = number_of_terms_to_be_abstracted[0];
      for (int k = 1; k <= number_of_terms_to_be_abstracted[0]; ++k)
        std::strcpy(abstraction_list[t][k], abstraction_list[0][k]);
    }
  }
  // Cleared before find_abstraction_info, which would otherwise lose what it has entered.
  for (int t = 1; t <= current_NTRANS; ++t)
    for (int a = 1; a <= current_ARRVAR; ++a) transition_list[t].abstraction[a] = 0;
  if (suggested_abstraction == 'y') find_abstraction_info();
  complete_info();
  if (evar[0] != '@' || int_evar[0] != '@') fill_qe_info();

  // -C brings its own invariant synthesis, so combining it with any of -i, -c, -a or -I ends the
  // run. It is tested only now because the input file can set these values as well as the command
  // line.
  if (cegar == 3 && (inv_active > 0 || constant_abstraction == 'y' || abstraction_active > 0)) {
    std::printf("\nInvariant search is not compatible with option -[CN] !\n\n");
    engine_exit(0);
  }
  if (verbosity != 1 && !silent) display_acceleration = 'y';
  accelerate(acceleration);
  new_accelerate(acceleration);

  // With -E the stored nodes are only checked again, so the transitions are left as they are and
  // these steps are skipped.
  if (markE != 'y') {
    if (flatten_transitions == 'y')
      for (int t = 1; t <= current_NTRANS; ++t) if_possible_flatten_transition(t);
    if (determine_bounds == 'y') {
      // markE is borrowed as a signal during determinebounds and must be reset, or the run would
      // later be taken for one with -E. Writing 'n' back is correct because this branch is entered
      // only when it was not 'y'.
      markE = 'y';
      determinebounds();
      markE = 'n';
    }
    // Collected after the acceleration steps, so that the transitions they have added are looked
    // at too.
    bool approximated = false;
    for (int t = 1; t <= current_NTRANS; ++t)
      approximated = approximated || transition_list[t].is_global == 'a';
    if (cegar == 0 && approximated) {
      // Switches to the same variant as -B. The default term list was considered earlier in this
      // function, so none is generated for this case, and the refinement limit keeps its default.
      // With -s the change is made without the message.
      cegar = 1;
      if (!silent) {
        std::printf("\nDue to the presence of possibly overapproximating accelerated "
                    "transitions, abstraction/refine mode\n");
        std::printf("(with empty term abstraction lists) has been enabled.\n");
      }
    }
  }
}

}  // namespace tesk_engine
