// The control-flow graph of one procedure body. Blocks are numbered 1, 2, 3,
// ... as they are inserted; the error, start and end blocks are always the
// locations 1, 2 and 3. The graph of "main" is also built with every call
// inlined, then cut into basic paths, which carry the live-variable analysis
// and become the transitions of the transition system.
#ifndef KESTRIN_PROGRAM_CFG_H
#define KESTRIN_PROGRAM_CFG_H

#include <map>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "ast.h"
#include "basic_path.h"
#include "block.h"
#include "tnode.h"

class TransitionSystem;
class HornProblem;

// A sequence of basic paths, each starting where the previous one ends.
using ProofPath = std::vector<BasicPath*>;

class CFG {
 public:
  CFG() = default;
  // Releases the graph's own containers only; blocks, paths, instructions
  // and the substitution maps of enclosing calls outlive it.
  ~CFG() = default;
  CFG(const CFG&) = delete;
  CFG& operator=(const CFG&) = delete;

  Box* getCFGStart() { return cfg_start; }
  Box* getCFGEnd() { return cfg_end; }
  ErrorBlock* getCFGError() { return cfg_error; }
  BlockSet& getCFGBlocks() { return cfg_blocks; }
  // The location number of `b` (0 for a block the graph does not hold).
  unsigned getLocation(Block* b);
  BasicPathSet& getBasicPaths() { return basic_paths; }

  // ---- Construction.
  void insert(Block* b);
  void insert(BlockSet& blocks);
  // Unlinks `b`, drops it from the graph and destroys it.
  void erase(Block* b);
  void buildCFG(Instruction* body);
  Box* buildCFG_Instruction(Instruction* i, Box* current);
  Box* buildCFG_Assignment(Assignment* i, Box* current);
  Box* buildCFG_IfThenElse(IfThenElse* i, Box* current);
  Box* buildCFG_While(While* i, Box* current);
  Box* buildCFG_Assertion(Assertion* i, Box* current);
  Box* buildCFG_Assumption(Assumption* i, Box* current);
  Box* buildCFG_Compound(CompoundInstr* i, Box* current);
  Box* buildCFG_Return(Return* i, Box* current);
  Box* buildCFG_Call(Call* i, Box* current);
  Box* buildCFG_StandardCall(Call* i, Box* current);
  void handleDanglingBlocks();
  void detectReachableBlocks(Block* from, BlockSet& reached);

  // ---- Inlining.
  void buildInlinedCFG(Instruction* body, std::vector<const char*>& call_names,
                       std::vector<Instruction*>& call_bodies,
                       std::vector<Tnode*>& call_return_vars,
                       std::vector<std::vector<Tnode*>*>& call_parameters,
                       std::vector<TnodeMap<Tnode*>*>& substitution_map);
  Box* buildCFG_InlineCall(Call* c, Box* current);
  bool inliningSetUpArguments(Call* c, unsigned k);
  void inliningRemoveArguments();
  Box* inliningLinkCallStart(Call* c, unsigned k, Box* current, CFG* inlined);
  Box* inliningLinkCallReturn(Call* c, unsigned k, Box* current, CFG* inlined);
  void printSubstitutionMapStatus();

  // ---- Output.
  void printDotCFG(std::ostream& os);
  void printCFG(std::ostream& os);

  // ---- Basic paths.
  BasicPath* newBasicPath(BasicPath* parent);
  BasicPath* duplicateBasicPath(BasicPath* p);
  void buildBasicPaths();
  void buildBasicPaths(BasicPath* path, Block* block, BlockSet& diamond_done);
  void buildBasicPaths_Box(BasicPath* path, Box* box, BlockSet& diamond_done);
  void buildBasicPaths_Diamond(BasicPath* path, Diamond* d, BlockSet& diamond_done);
  void optimize();
  void printBasicPaths(std::ostream& os);

  // ---- Live variables and transitions.
  // One run of the analysis over all paths; true when some live set grew.
  bool liveVariables();
  void pathLiveVariables(BasicPath* bp, BasicPathSet& checked);
  void printLiveVariables(std::ostream& os);
  void generateTS(TransitionSystem* ts);

  // ---- Simple-0 test and proof obligations.
  void buildControlFlowAutomaton();
  bool isSuperFlat();
  bool canReachNoSelfLoops(unsigned l, unsigned from, BasicPathSet& checked);
  bool selfLoopsAreSimpleKAssignment();
  Tnode* getBMCProofObligation(unsigned bmc_depth);
  Tnode* getAcceleratedProofObligation();
  void buildProofObligationsPaths(std::vector<ProofPath*>& paths);
  bool addBasicBlockToProofPath(ProofPath* path, std::vector<ProofPath*>& new_paths);
  void buildBMCProofObligationsPaths(std::vector<ProofPath*>& paths, unsigned bmc_depth);
  bool addBMCBasicBlockToProofPath(ProofPath* path, std::vector<ProofPath*>& new_paths,
                                   unsigned bmc_depth);
  unsigned BMCPathOccurrences(ProofPath* path, BasicPath* bp);

  // ---- Horn clauses.
  void generateHP(HornProblem* hp);
  void generateUnknownPredicates(HornProblem* hp, std::map<unsigned, Tnode*>& unknown_predicates,
                                 std::vector<Tnode*>& state_vars);

  Box* cfg_start = nullptr;
  Box* cfg_end = nullptr;
  ErrorBlock* cfg_error = nullptr;
  BlockSet cfg_blocks;
  BlockNames cfg_blocks_names;
  bool inlining = false;
  std::vector<const char*> call_names;
  std::vector<Instruction*> call_bodies;
  std::vector<Tnode*> call_return_vars;
  std::vector<std::vector<Tnode*>*> call_parameters;
  std::vector<TnodeMap<Tnode*>*> substitution_map;
  unsigned bp_id = 0;
  BasicPathSet basic_paths;
  std::map<std::pair<unsigned, unsigned>, BasicPathSet> control_flow_automaton;
  std::map<unsigned, BasicPathSet> location_paths;
  std::map<unsigned, TnodeSet> live_variables;

 private:
  // The next location number; it only grows, so a number is never reused.
  unsigned next_location = 1;
  // Error, start and end blocks, locations 1, 2 and 3.
  void makeFixedBlocks();
};

#endif
