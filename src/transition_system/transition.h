// One rule of the array-based transition system handed to the engine: a
// guard over the state variables (in prenex form, an existential guard keeps
// its quantifier in front), a fresh index variable, and update cases that say,
// for the cells at that index, what every variable becomes.
#ifndef KESTRIN_TS_TRANSITION_H
#define KESTRIN_TS_TRANSITION_H

#include <cstdint>
#include <ostream>
#include <set>
#include <vector>

#include "tnode.h"

class Transition {
 public:
  // One update case. `updates` maps a scalar to its new value and an array
  // to its new element at the index variable, or to an array term whose
  // element at that index it takes (itself when unchanged). A variable
  // without entry keeps its value.
  class Case {
   public:
    Case(Tnode* condition, const TnodeMap<Tnode*>& updates);
    Case(const Case&) = delete;
    Case& operator=(const Case&) = delete;

    uint64_t getSeq() const { return seq; }
    Tnode* getCondition() { return condition; }
    TnodeMap<Tnode*>& getUpdates() { return updates; }

    void print(std::ostream& os);
    void dumpTESKCode(std::ostream& os, TeskNameMap& var_to_names,
                      std::vector<Tnode*>& var_order);

    Tnode* condition;
    TnodeMap<Tnode*> updates;

   private:
    uint64_t seq;
  };

  struct CaseLess {
    bool operator()(const Case* a, const Case* b) const { return a->getSeq() < b->getSeq(); }
  };
  using CaseSet = std::set<Case*, CaseLess>;

  Transition(Tnode* guard, Tnode* lambda_var, Tnode* eevar, const CaseSet& cases);
  ~Transition();
  Transition(const Transition&) = delete;
  Transition& operator=(const Transition&) = delete;

  uint64_t getSeq() const { return seq; }
  Tnode* getGuard() { return guard; }
  Tnode* getLambdaVar() { return lambda_var; }
  Tnode* getEEvar() { return eevar; }
  CaseSet& getUpdates() { return updates; }
  const char* getName() { return name; }
  void setName(const char* p);
  // Takes ownership of every case of the set not held already.
  void addCases(const CaseSet& cases);
  // True when some case writes an array element.
  bool hasArrayUpdates();
  // True when some case gives `v` a value other than itself.
  bool updatesVar(Tnode* v);
  // The variables the guard binds existentially (empty for a quantifier-free
  // guard), in identity order.
  TnodeSet boundVariables();

  void print(std::ostream& os);
  void dumpTESKCode(std::ostream& os, TeskNameMap& var_to_names, std::vector<Tnode*>& var_order);

  Tnode* smt_transition = nullptr;
  char* name = nullptr;
  Tnode* guard;
  // When `guard` holds the invariant of the rule's start location (found by
  // the abstract interpretation), the same guard without it; null otherwise.
  // The two admit the same steps from every reachable state, so the writer
  // may use either.
  Tnode* guard_without_invariant = nullptr;
  // Non-zero for a rule whose guard was left out of prenex form because its
  // prefix would bind more variables than the engine names: that number
  // (UINT64_MAX when it does not fit), and `guard` is the guard as it was.
  // Such a rule only stands in its place for the engine's refusal.
  uint64_t unbuilt_bound_vars = 0;
  Tnode* lambda_var;
  Tnode* eevar;
  CaseSet updates;
  int start_location = -1;
  int end_location = -1;

 private:
  uint64_t seq;
};

struct TransitionLess {
  bool operator()(const Transition* a, const Transition* b) const {
    return a->getSeq() < b->getSeq();
  }
};
using TransitionSet = std::set<Transition*, TransitionLess>;

#endif
