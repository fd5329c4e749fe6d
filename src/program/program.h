// The whole kestrin_c program: its procedures, the symbols it defines, the
// declared array sizes and the call graph; and the passes the driver runs
// over it, in this order: setUpMainProcedure, buildCFGs, inlineProcedures,
// buildBasicPaths, ai_analysis (unless the domain is NONE), optimize,
// liveVariables, generateTS. From inlining on every pass works on the
// inlined graph of "main" only.
#ifndef KESTRIN_PROGRAM_PROGRAM_H
#define KESTRIN_PROGRAM_PROGRAM_H

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ast.h"
#include "cfg.h"
#include "options.h"
#include "procedure.h"
#include "tnode.h"

class TransitionSystem;
class HornProblem;

using ProcedureSet = std::set<Procedure*, ProcedureLess>;

class Program {
 public:
  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // A second procedure with a registered name is fatal (status 1).
  void addProcedure(Procedure* p);
  // By name text; null when there is none.
  Procedure* getProcedure(const char* name);
  Procedure* getMainProcedure() { return main_procedure; }
  // False when no procedure is named "main".
  bool setUpMainProcedure();

  void addDefine(Tnode* symbol) { define_symbols[symbol] = nullptr; }
  void addDefine(Tnode* symbol, Tnode* value) { define_symbols[symbol] = value; }
  void setArraySize(Tnode* array, Tnode* size) { array_sizes[array] = size; }

  void print(std::ostream& os);
  void printCallGraph(std::ostream& os);

  // Call graph and the recursion test that guard inlining.
  void buildCallGraph();
  bool callGraphHasLoops();
  bool callGraphHasLoopStartingFromHere(Procedure* p, ProcedureSet& history,
                                        ProcedureSet& processed);
  // Every procedure reachable from `name`, in post-order, once per call
  // chain; the four lists stay parallel.
  void getDataForInlining(const char* name, std::vector<const char*>& call_names,
                          std::vector<Instruction*>& call_bodies,
                          std::vector<Tnode*>& call_return_vars,
                          std::vector<std::vector<Tnode*>*>& call_parameters);

  // Passes and dumps over the graphs (defined with the graph code).
  void buildCFGs();
  // False, with one line on standard error, when the inlined graph of
  // "main" would hold more blocks, or statements, than `inline_capacity`
  // allows: then nothing is inlined and nothing is left to check.
  bool inlineProcedures();
  // What inlining every call into "main" would make (after the call graph
  // is built and found free of recursion).
  InlineCount countInlinedMain();
  // False, with one line on standard error, when the inlined graph of
  // "main" makes more basic paths, or statements in them, than
  // `path_capacity` allows: then no path is made and nothing is left to
  // check.
  bool buildBasicPaths();
  void ai_analysis(ai_domains domain);
  void optimize();
  void liveVariables();
  // False, with one line on standard error, when the guards of the paths
  // make more rules than the system may hold: then the construction
  // stopped there and no engine may run.
  bool generateTS(TransitionSystem* ts);
  void generateHornProblem(HornProblem* hp);
  void printCFGs(std::ostream& os);
  void printBasicPaths(std::ostream& os);
  void printLiveVariables(std::ostream& os);
  void printDotCFGs();

  Procedure* main_procedure = nullptr;
  ProcedureSet procedures;
  std::map<std::string, Procedure*> procedures_map;
  TnodeMap<Tnode*> define_symbols;  // value null when the define has none
  TnodeMap<Tnode*> array_sizes;
  std::map<Procedure*, ProcedureSet, ProcedureLess> call_graph;
  BasicPathCapacity path_capacity;
  InlineCapacity inline_capacity;
};

#endif
