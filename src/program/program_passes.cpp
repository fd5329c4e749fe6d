// The passes of the program model over its control-flow graphs, and their
// dumps. Each pass announces itself (verbosity above 1) and delegates to the
// graph; from inlining on, only the inlined graph of "main" is worked on.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <iostream>
#include <set>
#include <string>

#include "cfg.h"
#include "global.h"
#include "options.h"
#include "program.h"

namespace {

bool chatty() { return config && config->verbosity > 1; }

// The inlined graph of "main", which every pass after inlining works on.
CFG* mainGraph(Program* program) {
  Procedure* main = program->getMainProcedure();
  if (!main && program->setUpMainProcedure()) main = program->getMainProcedure();
  if (!main) {
    std::cerr << "ERROR: main procedure not found. Exiting..." << std::endl;
    std::exit(1);
  }
  if (!main->i_cfg) {
    std::cerr << "ERROR: procedure '" << main->getName() << "' has not been inlined yet"
              << std::endl;
    std::exit(1);
  }
  return main->i_cfg;
}

void printFramed(std::ostream& os, const char* title, const char* name, CFG* graph,
                 void (CFG::*dump)(std::ostream&)) {
  os << "#============== [ " << title << " '" << name << "' ] ==============" << std::endl;
  if (graph) (graph->*dump)(os);
  os << "#============== [ " << title << " '" << name << "' ] ==============" << std::endl;
}

void writeDotFile(const std::string& file_name, CFG* graph) {
  // A file that cannot be created is not reported: the drawing is optional
  // and the run goes on.
  std::ofstream out(file_name);
  out << "digraph g {\nordering=out;\nnode [shape = box];\n";
  if (graph) graph->printDotCFG(out);
  out << "}";
}

}  // namespace

// ---- Procedure

void Procedure::buildCFG() {
  cfg = new CFG();
  cfg->buildCFG(body);
}

void Procedure::buildInlinedCFG(std::vector<const char*>& call_names,
                                std::vector<Instruction*>& call_bodies,
                                std::vector<Tnode*>& call_return_vars,
                                std::vector<std::vector<Tnode*>*>& call_parameters) {
  std::set<const char*> calls;
  if (body) body->getProcedureCalls(calls);
  if (calls.empty()) {
    if (!cfg) buildCFG();
    i_cfg = cfg;
    return;
  }
  std::vector<TnodeMap<Tnode*>*> no_maps;
  i_cfg = new CFG();
  i_cfg->buildInlinedCFG(body, call_names, call_bodies, call_return_vars, call_parameters,
                         no_maps);
}

void Procedure::printCFG(std::ostream& os) {
  printFramed(os, "CFG PROCEDURE", getName(), cfg, &CFG::printCFG);
}

void Procedure::printInlinedCFG(std::ostream& os) {
  printFramed(os, "INLINED CFG PROCEDURE", getName(), i_cfg, &CFG::printCFG);
}

void Procedure::printBasicPaths(std::ostream& os) {
  printFramed(os, "BASIC PATHS PROCEDURE", getName(), i_cfg, &CFG::printBasicPaths);
}

void Procedure::printLiveVariables(std::ostream& os) {
  printFramed(os, "LIVE VARS PROCEDURE", getName(), i_cfg, &CFG::printLiveVariables);
}

void Procedure::printDotCFG() { writeDotFile(name + ".dot", cfg); }

void Procedure::printInlinedDotCFG() { writeDotFile("inlined_" + name + ".dot", i_cfg); }

// ---- Program

void Program::buildCFGs() {
  if (chatty()) std::cerr << "****Building CFGs****" << std::endl;
  for (Procedure* p : procedures) {
    if (chatty()) std::cerr << "Building CFG for procedure '" << p->getName() << "'" << std::endl;
    p->buildCFG();
    if (chatty()) std::cerr << "Done with procedure '" << p->getName() << "'" << std::endl;
  }
  if (chatty()) std::cerr << "****Done with CFGs****" << std::endl;
}

InlineCount Program::countInlinedMain() {
  // Once per procedure, however many places call it: the call graph has no
  // cycle, so the recursion ends, and at most as deep as there are
  // procedures.
  std::map<Procedure*, InlinedCallee, ProcedureLess> memo;
  std::function<const InlinedCallee*(const char*)> callee = [&](const char* name) {
    Procedure* p = getProcedure(name);
    if (!p) return static_cast<const InlinedCallee*>(nullptr);
    auto it = memo.find(p);
    if (it == memo.end()) {
      InlinedCallee c;
      c.graph = countInlinedGraph(p->body, callee);
      c.result = p->return_var != nullptr;
      it = memo.emplace(p, c).first;
    }
    return static_cast<const InlinedCallee*>(&it->second);
  };
  return countInlinedGraph(main_procedure ? main_procedure->body : nullptr, callee);
}

bool Program::inlineProcedures() {
  if (chatty()) std::cerr << "****Inlining procedures****" << std::endl;
  buildCallGraph();
  if (config && config->verbosity > 2) printCallGraph(std::cerr);
  if (callGraphHasLoops()) {
    std::cerr << "Cannot inline procedures (recursion detected)" << std::endl;
    if (chatty()) std::cerr << "****Done with procedure inlining****" << std::endl;
    std::exit(1);
  }
  if (!setUpMainProcedure()) {
    std::cerr << "ERROR: main procedure not found. Exiting..." << std::endl;
    std::exit(1);
  }
  const InlineCount n = countInlinedMain();
  if (n.blocks > inline_capacity.blocks || n.statements > inline_capacity.statements) {
    std::cerr << "The program is too large to check: inlining its calls makes " << countText(n.blocks)
              << " blocks (capacity " << inline_capacity.blocks << ") holding "
              << countText(n.statements) << " statements (capacity " << inline_capacity.statements
              << ")" << std::endl;
    return false;
  }
  std::vector<const char*> call_names;
  std::vector<Instruction*> call_bodies;
  std::vector<Tnode*> call_return_vars;
  std::vector<std::vector<Tnode*>*> call_parameters;
  getDataForInlining("main", call_names, call_bodies, call_return_vars, call_parameters);
  main_procedure->buildInlinedCFG(call_names, call_bodies, call_return_vars, call_parameters);
  return true;
}

bool Program::buildBasicPaths() {
  CFG* graph = mainGraph(this);
  if (chatty())
    std::cerr << "****Building BP for procedure '" << main_procedure->getName() << "' ****"
              << std::endl;
  if (!graph->buildBasicPaths(path_capacity)) {
    const BasicPathCount& n = graph->last_count;
    // A number the count could not reach exactly, or at which the cutting
    // stopped, is a lower bound.
    auto amount = [&](uint64_t v, uint64_t capacity) {
      if (v < kCountMore && n.stopped && v > capacity) return "more than " + std::to_string(capacity);
      return countText(v);
    };
    std::cerr << "The program is too large to check: " << amount(n.paths, path_capacity.paths)
              << " basic paths (capacity " << path_capacity.paths << ") holding "
              << amount(n.slots, path_capacity.slots) << " statements (capacity "
              << path_capacity.slots << ")" << std::endl;
    return false;
  }
  if (chatty()) std::cerr << "****Done with BP generation****" << std::endl;
  return true;
}

void Program::optimize() {
  CFG* graph = mainGraph(this);
  if (chatty())
    std::cerr << "****Optimizing procedure '" << main_procedure->getName() << "' ****"
              << std::endl;
  graph->optimize();
  if (chatty()) std::cerr << "****Done with optimization****" << std::endl;
}

void Program::liveVariables() {
  CFG* graph = mainGraph(this);
  if (chatty())
    std::cerr << "Computing live variables for procedure '" << main_procedure->getName() << "'"
              << std::endl;
  // A variable read after an outer loop and overwritten in an inner one must
  // be live at the inner loop head, or the inner loop's transition would
  // keep its value: the analysis solves the sets to their fixpoint.
  graph->liveVariables();
}

void Program::printCFGs(std::ostream& os) {
  for (Procedure* p : procedures) p->printCFG(os);
}

void Program::printBasicPaths(std::ostream& os) {
  Procedure* main = getProcedure("main");
  if (main) main->printBasicPaths(os);
}

void Program::printLiveVariables(std::ostream& os) {
  Procedure* main = main_procedure ? main_procedure : getProcedure("main");
  if (main) main->printLiveVariables(os);
}

void Program::printDotCFGs() {
  for (Procedure* p : procedures) p->printDotCFG();
}
