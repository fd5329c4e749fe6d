// The control-flow graph of one procedure body. Blocks are numbered 1, 2, 3,
// ... as they are inserted; the error, start and end blocks are always the
// locations 1, 2 and 3. The graph of "main" is also built with every call
// inlined, then cut into basic paths, which carry the live-variable analysis
// and become the transitions of the transition system.
#ifndef KESTRIN_PROGRAM_CFG_H
#define KESTRIN_PROGRAM_CFG_H

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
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

// Sizes counted before a pass builds anything: exact up to kCountExact, and
// kCountMore for any larger one, so that no count wraps whatever the
// program.
constexpr uint64_t kCountExact = 1000000000000000000ULL;
constexpr uint64_t kCountMore = kCountExact + 1;
// Both operands are at most kCountMore, so the sum cannot wrap.
inline uint64_t countPlus(uint64_t a, uint64_t b) { return a + b > kCountExact ? kCountMore : a + b; }
inline uint64_t countTimes(uint64_t a, uint64_t b) {
  if (a == 0 || b == 0) return 0;
  return a > kCountMore / b || a * b > kCountExact ? kCountMore : a * b;
}
// A count as the refusal lines write it.
inline std::string countText(uint64_t v) {
  return v >= kCountMore ? "more than " + std::to_string(kCountExact) : std::to_string(v);
}

// What cutting a graph into basic paths makes: the path objects, and the
// instruction slots they hold together (a path copied at a branch holds its
// own copy of everything before the branch). A number is exact up to
// kExact; kMore stands for any larger one.
struct BasicPathCount {
  static constexpr uint64_t kExact = kCountExact;
  static constexpr uint64_t kMore = kCountMore;
  uint64_t paths = 0;
  uint64_t slots = 0;
  // Set when the cutting itself stopped at the capacity: the numbers are
  // what it had made then, and the program makes more.
  bool stopped = false;
};

// The most basic paths, and instruction slots in them, a run goes on with.
// Every later pass works path by path and the engine's rule table takes
// about a megabyte of address space per path, so the path bound is what the
// engine was measured to still decide: 16384 paths are thirteen branches in
// a row before an assertion, decided safe in 30 to 60 s and 930 MB;
// fourteen branches (32768 paths) it cannot even allocate a table for. A
// slot costs about 9 bytes and 2 to 4 microseconds along the passes; 2048
// slots a path on average (4000 statements before twelve branches, measured
// at 70 s and 760 MB) is where the copies of a long prefix begin to cost
// more than the paths themselves.
struct BasicPathCapacity {
  uint64_t paths = 16384;
  uint64_t slots = 33554432;
};

// What building a graph with every call inlined makes: the blocks, and the
// statements the boxes hold (conditions of branches and loops included).
// Blocks that end up unreachable, and are dropped again, are counted: they
// were made. A number is exact up to kExact; kMore stands for any larger.
struct InlineCount {
  static constexpr uint64_t kExact = BasicPathCount::kExact;
  static constexpr uint64_t kMore = BasicPathCount::kMore;
  uint64_t blocks = 0;
  uint64_t statements = 0;
  InlineCount& operator+=(const InlineCount& o);
};

// What a called procedure brings to each place it is inlined at.
struct InlinedCallee {
  InlineCount graph;   // its own graph, calls inlined
  bool result = false;  // it returns a value a call may take
};

// The most blocks and statements the inlined graph of "main" may be built
// with. Copies multiply along the call graph (a procedure calling the
// previous one twice, twenty deep, is a million copies), so the size is
// counted before anything is inlined. Measured on doubling chains: 196607
// blocks inline in 1.1 s and 90 MB, 393215 in 2.4 s and 154 MB (a block
// costs more the deeper it is nested, as each level takes its callee's
// blocks over); 4.2 million statements passed an array inline in 4 s and
// 370 MB. The largest program of the benchmarks and tests makes 1925
// blocks and 16002 statements.
struct InlineCapacity {
  uint64_t blocks = 262144;
  uint64_t statements = 4194304;
};

// Counts what inlining the graph of `body` makes, without making it;
// `callee` answers for a called procedure by name (null for one that does
// not exist, which the inlining itself reports). Linear in the size of
// `body` apart from what `callee` costs.
InlineCount countInlinedGraph(Instruction* body,
                              const std::function<const InlinedCallee*(const char*)>& callee);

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
  // Counts what buildBasicPaths would make, without making it: time and
  // memory linear in the size of the graph, whatever the count.
  BasicPathCount countBasicPaths();
  // Cuts the graph into basic paths when their count fits `capacity`, and
  // otherwise makes none and returns false. `last_count` keeps the count
  // either way.
  bool buildBasicPaths(const BasicPathCapacity& capacity = BasicPathCapacity());
  void buildBasicPaths(BasicPath* path, Block* block, BlockSet& diamond_done);
  // The two steps of the walk: each walks all successors of the block but
  // one, and returns that one (null when none is left) with `path` set to
  // the path that goes on into it.
  Block* buildBasicPaths_Box(BasicPath*& path, Box* box, BlockSet& diamond_done);
  Block* buildBasicPaths_Diamond(BasicPath*& path, Diamond* d, BlockSet& diamond_done);
  void optimize();
  void printBasicPaths(std::ostream& os);

  // ---- Live variables and transitions.
  // The live variables at every location where a path starts or ends: the
  // least sets closed under the paths' backward transfer, grown from what
  // `live_variables` already holds. True when some set grew.
  bool liveVariables();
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
  BasicPathCount last_count;
  std::map<std::pair<unsigned, unsigned>, BasicPathSet> control_flow_automaton;
  std::map<unsigned, BasicPathSet> location_paths;
  std::map<unsigned, TnodeSet> live_variables;

 private:
  // The next location number; it only grows, so a number is never reused.
  unsigned next_location = 1;
  // Error, start and end blocks, locations 1, 2 and 3.
  void makeFixedBlocks();
  // What the cutting has made so far, checked against `cutting_capacity`
  // as it grows: the count comes first, so the check is a second line
  // that keeps memory bounded should the two ever disagree.
  BasicPathCount cut_so_far;
  BasicPathCapacity cutting_capacity;
  void madeSlots(uint64_t n);
  void madePath();
};

#endif
