// A basic path: a loop-free sequence of assumptions and assignments between
// two locations of the inlined control-flow graph of "main". Paths are the
// unit of the abstract interpretation, the live-variable analysis, the
// transitions handed to the engine and the simple-0 proof obligations.
#ifndef KESTRIN_PROGRAM_BASIC_PATH_H
#define KESTRIN_PROGRAM_BASIC_PATH_H

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <vector>

#include "ast.h"
#include "tnode.h"

class BasicPath;
class TransitionSystem;
class HornProblem;

// Paths are ordered by creation wherever they are kept in sets or maps.
struct BasicPathLess {
  bool operator()(const BasicPath* a, const BasicPath* b) const;
};
using BasicPathSet = std::set<BasicPath*, BasicPathLess>;

class BasicPath {
 public:
  BasicPath(unsigned identifier, BasicPath* parent);
  BasicPath(const BasicPath&) = delete;
  BasicPath& operator=(const BasicPath&) = delete;

  uint64_t getSeq() const { return seq; }

  unsigned getId() { return identifier; }
  void setId(unsigned i) { identifier = i; }
  unsigned getStartingLocation() { return start_location; }
  void setStartingLocation(unsigned l) { start_location = l; }
  unsigned getEndingLocation() { return end_location; }
  void setEndingLocation(unsigned l) { end_location = l; }
  std::vector<Instruction*>& getInstructions() { return instructions; }
  Instruction* getInstruction(unsigned i) { return instructions[i]; }
  unsigned getSize() { return static_cast<unsigned>(instructions.size()); }
  void addInstruction(Instruction* i) { instructions.push_back(i); }
  void addInstructions(const std::vector<Instruction*>& is) {
    instructions.insert(instructions.end(), is.begin(), is.end());
  }
  // Only the abstract interpretation prepends assumptions: each is an
  // invariant of the start location, true in every state a run reaches
  // there. The path remembers them, since a rule may then leave them out
  // without changing what is reachable.
  void addAssumptionAtBegin(Assumption* a) {
    instructions.insert(instructions.begin(), a);
    invariants.push_back(a);
  }
  bool isInvariant(Instruction* i) const;
  BasicPath* getParentPath() { return parent_path; }
  BasicPathSet& getNextPaths() { return next_paths; }
  void addNextPath(BasicPath* p) { next_paths.insert(p); }

  // A copy holding the same instruction objects, locations, parent and next
  // paths; the parent (when there is one) lists the copy among its next
  // paths. The copy keeps this path's identifier until the graph renumbers it.
  BasicPath* duplicate();

  // True when some assignment of the path writes an array (a store term).
  bool hasAssignmentsWithStore();
  // Moves every assumption in front of the assignments, rewriting it through
  // the assignments it passes (its weakest precondition).
  void pushUpAssumptions();
  // Adds the variables of every instruction.
  void getVariables(TnodeSet& vars);
  // Backward liveness transfer over the whole path.
  void liveVariables(TnodeSet& live);

  // Replaces, in every value of `updates`, the assigned variable by the
  // assigned term.
  void simulateWP(Assignment* a, TnodeMap<Tnode*>& updates);
  // The path's guard (conjunction of its leading assumptions); fills
  // `updates` with the value at the end of the path of every variable of
  // `live`, as a term over the values at its start. With `invariant`, the
  // prepended invariants are left out of the guard and their conjunction
  // (true when there is none) is stored there instead.
  Tnode* generateGuardAndUpdates(TnodeMap<Tnode*>& updates, TnodeSet& live,
                                 Tnode** invariant = nullptr);
  // Hands the path's guard and updates to the transition system.
  void generateTransition(TransitionSystem* ts, TnodeSet& live);

  void print(std::ostream& os);

  // ---- Simple-0 test and proof obligations (cfg_simple0.cpp). A path is a
  // step of the control-flow automaton; each step is written over
  // step-indexed copies of the program variables (stepVariable), and a
  // self-loop that is a simple k-assignment stands for any positive number
  // of its turns.

  // True when this self-loop (`live_variables` live at its location) is a
  // simple k-assignment whose accelerated form is exact: one iterator i
  // advanced by k > 0; every other live scalar unchanged; every live array
  // unchanged or written exactly once, at i; no write nested in a write; and
  // array reads only at i, or at numerals for arrays the loop does not write.
  bool isSimpleKAssignment(TnodeSet& live_variables);
  // The iterators of an update map: every variable whose update adds a
  // positive numeral to itself, mapped to that numeral.
  static void findIterators(TnodeMap<Tnode*>& updates, TnodeMap<Tnode*>& iterators);
  // True for every variable: isSimpleKAssignment decides which updates a
  // self-loop may make.
  bool hasConstantUpdate(Tnode* var, TnodeMap<Tnode*>& updates);
  // Maps every program variable to its copies at steps `id` and `id + 1`.
  void getPrimedVars(TnodeSet& program_vars, TnodeMap<Tnode*>& vars_id,
                     TnodeMap<Tnode*>& vars_id_id, unsigned id);
  // One step: the guard over the current copies and, for every program
  // variable, its next copy equal to its new value.
  Tnode* getPathFormula(TnodeSet& program_vars, TnodeMap<Tnode*>& vars_id,
                        TnodeMap<Tnode*>& vars_id_id);
  // For every value q the iterator takes during the n turns, the guard at q.
  Tnode* getAcceleratedGuard(Tnode* guard, Tnode* iterator, Tnode* update_k, Tnode* ex_var,
                             Tnode* q_var);
  // The next copy of `v` after the n turns; null when the update has no
  // accelerated form (the copy then stays free).
  Tnode* getAcceleratedUpdate(Tnode* v, Tnode* u, Tnode* iterator, Tnode* update_k, Tnode* ex_var,
                              TnodeMap<Tnode*>& vars_id, TnodeMap<Tnode*>& vars_id_id);
  // One step standing for n > 0 turns of this self-loop.
  Tnode* getAcceleratedPathFormula(TnodeSet& program_vars, TnodeMap<Tnode*>& vars_id,
                                   TnodeMap<Tnode*>& vars_id_id);
  // This path as the step at position `id` of a proof path.
  Tnode* getBMCProofObligation(TnodeSet& program_vars, unsigned id);
  // The same, but a self-loop stands for n > 0 turns at once.
  Tnode* getAcceleratedProofObligation(TnodeSet& program_vars, unsigned id);

  // ---- Horn clauses: one rule for the path.
  void generateHornClauses(HornProblem* hp, std::map<unsigned, Tnode*>& unknown_predicates,
                           std::vector<Tnode*>& parameters);

  unsigned identifier;
  unsigned start_location = 0;
  unsigned end_location = 0;
  std::vector<Instruction*> instructions;  // shared with the blocks
  // hasAssignmentsWithStore has read instructions [0, store_scanned) and
  // found an array write among them, or not.
  size_t store_scanned = 0;
  bool store_seen = false;
  std::vector<Assumption*> invariants;     // prepended by addAssumptionAtBegin
  BasicPath* parent_path;
  BasicPathSet next_paths;

 private:
  uint64_t seq;
};

inline bool BasicPathLess::operator()(const BasicPath* a, const BasicPath* b) const {
  return a->getSeq() < b->getSeq();
}

// Ends the run on a path statement that is neither an assumption nor an
// assignment (only those two may stand in a basic path).
[[noreturn]] void unexpectedPathInstruction(Instruction* i);

#endif
