// The array-based transition system of the main procedure, as the engine
// decides it: a program counter, state variables (scalars and arrays), an
// initial formula, goal formulas (the error location) and transitions.
//
// The control-flow analyses fill it path by path (generateTransitions); the
// engine input writer names its variables with one letter each and writes
// it. Whatever the construction or the writer cannot express faithfully is
// never approximated: the system is marked unsupported with a reason, and
// the run ends undecided instead of handing the engine a wrong problem.
#ifndef KESTRIN_TS_TRANSITION_SYSTEM_H
#define KESTRIN_TS_TRANSITION_SYSTEM_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "transition.h"
#include "tnode.h"

class TransitionSystem {
 public:
  // Arrangements of the written indexes of one path examined at most; past
  // it the system is unsupported.
  static constexpr unsigned kMaxArrangements = 4096;
  // Case splits on reads of cells written on the same path, at most.
  static constexpr unsigned kMaxReadSplits = 64;
  // The engine names state variables with single letters and accepts 20.
  static constexpr unsigned kMaxStateVars = 20;
  // ... and existentially bound variables of a rule as x and y only.
  static constexpr unsigned kMaxBoundVars = 2;
  // Rules the system may hold. A rule is one cube of a guard's disjunctive
  // form, and a guard of k two-literal clauses has 2^k of them; the engine
  // needs about a megabyte of address space per rule.
  static constexpr uint64_t kRuleCapacity = 16384;
  // Arrangements tested against the guards of the paths, at most, over the
  // whole system: one solver check each, and the unsatisfiable ones make no
  // rule, so the rule capacity does not bound them.
  static constexpr uint64_t kArrangementCheckCapacity = 65536;

  TransitionSystem() = default;
  ~TransitionSystem();
  TransitionSystem(const TransitionSystem&) = delete;
  TransitionSystem& operator=(const TransitionSystem&) = delete;

  void setProgramCounter(Tnode* v) { program_counter = v; }
  Tnode* getProgramCounter() { return program_counter; }
  void addStateVar(Tnode* v) { state_vars.insert(v); }
  void addStateVars(const TnodeSet& s) { state_vars.insert(s.begin(), s.end()); }
  TnodeSet& getStateVars() { return state_vars; }
  void setInitial(Tnode* f) { initial = f; }
  Tnode* getInitial() { return initial; }
  void addGoal(Tnode* f) { goals.insert(f); }
  TnodeSet& getGoals() { return goals; }
  void addSystemAxiom(Tnode* f) { system_axioms.insert(f); }
  void addSuggestedInvariant(Tnode* f) { suggested_invariants.insert(f); }
  TransitionSet& getTransitions() { return transitions; }

  // Turns one basic path (its guard, the new value of every live variable,
  // its locations) into transitions. Adds the program-counter entry to
  // `updates`. `invariant`, when given, is an invariant of the start
  // location that is not part of `guard`: every rule gets it, and also
  // remembers its guard without it (Transition::guard_without_invariant).
  void generateTransitions(Tnode* guard, TnodeMap<Tnode*>& updates, int start_location,
                           int end_location, Tnode* invariant = nullptr);
  // Set by the caller around generateTransitions, asked only when the guard
  // is refused for a universal quantifier: names the source statement that
  // brings it ("the assumption at line 4 is universally quantified"), or
  // answers empty, and the refusal then names the path's locations.
  std::function<std::string()> name_universal_source;

  // True once the guards made more rules than kRuleCapacity. Rules are
  // counted as each guard is expanded, before any of its rules is made:
  // past the capacity nothing more is expanded or built, the system is
  // unsupported and no engine may run on it.
  bool pastRuleCapacity() const { return past_rule_capacity; }
  // True once the paths, each crossed with the arrangements of its written
  // indexes, would need more than kArrangementCheckCapacity checks. Counted
  // path by path before any of a path's checks: past it nothing more is
  // built, as past the rule capacity.
  bool pastArrangementCheckCapacity() const { return past_check_capacity; }
  // The arrangement checks counted so far.
  uint64_t arrangementChecks() const { return arrangement_checks; }

  // False once something could not be represented faithfully.
  bool isSupported() const { return unsupported.empty(); }
  const std::string& unsupportedReason() const { return unsupported; }
  void markUnsupported(const std::string& reason);

  // ---- Engine input.
  void setUpVarsNames();
  char getTESKName(Tnode* v);
  // Characters the engine needs for the guard `g` of `t` once it has read
  // it and marked every scalar as a cell of its global array (names must be
  // set up); the guard fits when this is below the engine's guard capacity.
  // Exact unless the guard's text alone fills the capacity; then the
  // capacity itself.
  std::size_t engineGuardLength(Transition* t, Tnode* g);
  // The engine's guard capacity, counting the terminating zero.
  static std::size_t engineGuardCapacity();
  // Writes, for every rule whose guard with the invariant of its start
  // location would not fit the engine's guard field, the guard without the
  // invariant. Exact: an invariant only excludes states no run reaches.
  // Returns the number of rules changed by this call.
  unsigned fitGuardsToEngine();
  // True when the whole system can be written as engine input that means
  // what the system means; otherwise `reason` says why not. Names the
  // variables first when that has not been done.
  bool checkTESK(std::string& reason);
  void dumpTESKCode(std::ostream& os);

  void printContent(std::ostream& os);

  Tnode* program_counter = nullptr;
  TnodeSet state_vars;
  Tnode* initial = nullptr;
  TransitionSet transitions;
  TnodeSet goals;
  TnodeSet suggested_invariants;
  TnodeSet system_axioms;
  TnodeSet reachable_goals;
  TnodeSet unreachable_goals;
  TeskNameMap var_to_names;
  std::vector<Tnode*> var_order;

 private:
  // An array of the update map: the array term its unwritten cells come from
  // (the array itself unless it was assigned another array) and its writes,
  // latest first, one per index term.
  struct FlatArray {
    Tnode* base = nullptr;
    std::vector<std::pair<Tnode*, Tnode*>> writes;
  };
  using FlatUpdates = TnodeMap<FlatArray>;

  // The arrangements of one set of written indexes that the indexes alone
  // allow, in the order IndexArrangements makes them. Kept compact, one
  // label per index and arrangement, as a program may hold thousands of
  // such sets: the position of the index's class among the arrangement's
  // classes of two or more, or kSingleton for an index equal to no other.
  struct KeptArrangements {
    static constexpr uint8_t kSingleton = 0xff;
    bool too_many = false;  // past kMaxArrangements: none is kept
    std::size_t width = 0;  // the number of indexes
    std::size_t count = 0;  // kept arrangements
    std::vector<uint8_t> labels;  // `width` per kept arrangement
    // The pairs of positions (p < q) that some kept arrangement makes equal.
    std::vector<std::pair<std::size_t, std::size_t>> open_pairs;

    const uint8_t* at(std::size_t k) const { return labels.data() + k * width; }
  };
  // Every path through the same writes has the same indexes: the filter
  // runs once per set of indexes, not once per path.
  const KeptArrangements& arrangementsOf(const TnodeSet& indexes);

  void generatePathTransitions(Tnode* guard, TnodeMap<Tnode*>& updates, unsigned& splits);
  void flatArrayUpdates(TnodeMap<Tnode*>& updates, FlatUpdates& flat_array_updates,
                        TnodeMap<Tnode*>& scalar_updates, TnodeSet& indexes);
  bool buildArrangement(Tnode* guard, const std::vector<std::vector<Tnode*>>& classes,
                        FlatUpdates& flat_array_updates, TnodeMap<Tnode*>& updates);
  void generateCases(Tnode* lambda_var, Transition::CaseSet& cases,
                     FlatUpdates& flat_array_updates,
                     const std::vector<std::vector<Tnode*>>& classes);
  void buildScalarUpdates(Transition::CaseSet& cases, TnodeMap<Tnode*>& updates);
  void generateTransitions(Tnode* guard, Tnode* lambda_var, TnodeSet& uguards,
                           Transition::CaseSet& cases);
  void generateRawTransitions(Tnode* guard, Tnode* lambda_var, Transition::CaseSet& cases);
  Transition::Case* duplicateCase(Transition::Case* c);
  Tnode* flattening(Tnode* guard);
  void generateAcceleratedTransitions(Tnode* guard, Tnode* lambda_var, TnodeSet& uguards,
                                      TnodeMap<Tnode*>& updates, Transition::CaseSet& cases);
  void adoptCrashFailures(Transition::CaseSet& cases, TnodeSet& uguards);

  // The solver answered a definite "unsatisfiable"; unknown keeps the
  // formula.
  bool definitelyUnsat(Tnode* f);
  // `f` and the invariant of the path being built (f itself without one):
  // what the consistency tests ask about.
  Tnode* withInvariant(Tnode* f);

  // The invariant of the path being built, as a cube, kept apart from its
  // guard; null when it has none or it is part of the guard.
  Tnode* path_invariant = nullptr;

  // Rules that may still be made; marks the capacity passed when `wanted`
  // would not fit (and then answers false).
  uint64_t rulesLeft() const;
  bool reserveRules(uint64_t wanted);
  // Counts `wanted` more arrangement checks; marks the capacity passed when
  // they would not fit (and then answers false).
  bool reserveArrangementChecks(uint64_t wanted);

  std::string unsupported;
  bool past_rule_capacity = false;
  // Rules a guard left out of prenex form would have made beyond the one
  // that stands in for it: they still count against the capacity.
  uint64_t unbuilt_rules = 0;
  bool past_check_capacity = false;
  uint64_t arrangement_checks = 0;
  std::map<std::vector<Tnode*>, KeptArrangements> kept_arrangements;
};

#endif
