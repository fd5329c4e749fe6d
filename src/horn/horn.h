// A problem of constrained Horn clauses. The Horn-clause parser fills
// `clauses`, one per assertion; the translation of a control-flow graph
// fills the other members: one uninterpreted predicate per location, rules
// (body implies head, universally quantified over the state variables), the
// initial formula and the query. Solving goes no further than telling
// whether every clause is linear.
#ifndef KESTRIN_HORN_HORN_H
#define KESTRIN_HORN_HORN_H

#include <ostream>
#include <set>
#include <utility>

#include "clause.h"
#include "solver.h"
#include "tnode.h"
#include "tstore.h"

// Rules are kept in the identity order of their (body, head) terms.
using HornRule = std::pair<Tnode*, Tnode*>;
using HornRuleSet = std::set<HornRule, TKeyLess>;

class HornProblem {
 public:
  HornProblem() = default;
  HornProblem(const HornProblem&) = delete;
  HornProblem& operator=(const HornProblem&) = delete;

  void addStateVariable(Tnode* v) { state_variables.insert(v); }
  void addStateVariables(const TnodeSet& vs) { state_variables.insert(vs.begin(), vs.end()); }
  void addUnknownPredicate(Tnode* p) { unknown_predicates.insert(p); }
  void setStartingPredicate(Tnode* p) { starting_predicate = p; }
  void setEndingPredicate(Tnode* p) { ending_predicate = p; }
  void setErrorPredicate(Tnode* p) { error_predicate = p; }
  void addRule(Tnode* body, Tnode* head) { rules.insert(HornRule(body, head)); }
  void setInitial(Tnode* f) { initial = f; }
  void setQuery(Tnode* q) { query = q; }
  void addClause(Clause* c) { clauses.insert(c); }
  TnodeSet& getStateVariables() { return state_variables; }

  // Reports on standard output whether every clause is linear; the answer
  // is always UNKNOWN.
  status solve();
  void printContent(std::ostream& os);
  // The problem as a fixed-point script for a Horn engine.
  void printSMTFile(std::ostream& os);

  TnodeSet state_variables;
  TnodeSet unknown_predicates;
  ClauseSet clauses;
  HornRuleSet rules;
  Tnode* starting_predicate = nullptr;
  Tnode* ending_predicate = nullptr;
  Tnode* error_predicate = nullptr;
  Tnode* initial = nullptr;
  Tnode* query = nullptr;
};

#endif
