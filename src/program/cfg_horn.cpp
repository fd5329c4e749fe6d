// The inlined graph of "main" as constrained Horn clauses: one uninterpreted
// predicate per location over the state variables, one rule per basic path,
// the start location's predicate as the initial formula and the error
// location's predicate as the query.
#include <cstdio>
#include <iostream>

#include "basic_path.h"
#include "cfg.h"
#include "global.h"
// The Horn model is a library of its own that the program model does not
// otherwise use.
#include "../horn/horn.h"
#include "procedure.h"
#include "program.h"
#include "sstore.h"
#include "tstore.h"

namespace {

// Declares the predicate of `location`: "P<location>", or, when a program
// symbol (or an earlier translation) already uses that name, the first free
// "P<location>_<k>".
Tnode* declarePredicate(unsigned location, Snode* sort) {
  char name[48];
  std::snprintf(name, sizeof name, "P%u", location);
  for (unsigned k = 1; tstore->mkVar(name) != nullptr; ++k)
    std::snprintf(name, sizeof name, "P%u_%u", location, k);
  return tstore->declareVar(name, sort);
}

Snode* predicateSort(const std::vector<Tnode*>& state_vars) {
  std::vector<Snode*> args;
  for (Tnode* v : state_vars) args.push_back(v->getSort());
  return tstore->getSstore()->mkFunSort(tstore->getBoolSort(), args);
}

}  // namespace

void Program::generateHornProblem(HornProblem* hp) {
  if (config->verbosity > 1)
    std::cerr << "****Generating Horn Problem for procedure '" << main_procedure->getName() << "' ****"
              << std::endl;
  main_procedure->getInlinedCFG()->generateHP(hp);
  if (config->verbosity > 1) std::cerr << "****Done with Horn Problem generation****" << std::endl;
}

void CFG::generateHP(HornProblem* hp) {
  std::vector<Tnode*> state_vars;
  TnodeSet seen;
  for (auto& [location, vars] : live_variables) {
    (void)location;
    for (Tnode* v : vars) {
      hp->addStateVariable(v);
      if (seen.insert(v).second) state_vars.push_back(v);
    }
  }

  std::map<unsigned, Tnode*> unknown_predicates;
  generateUnknownPredicates(hp, unknown_predicates, state_vars);
  for (BasicPath* p : basic_paths) p->generateHornClauses(hp, unknown_predicates, state_vars);

  // Without a path out of the start location or into the error location
  // their predicates were not made above. They are made here so that the
  // initial formula and the query always exist; no rule derives such an
  // error predicate, so the query is unreachable, as the program is safe.
  Snode* sort = predicateSort(state_vars);
  unsigned start = getLocation(cfg_start);
  unsigned error = getLocation(cfg_error);
  if (!unknown_predicates.count(start)) {
    Tnode* p = declarePredicate(start, sort);
    unknown_predicates[start] = p;
    hp->addUnknownPredicate(p);
    hp->setStartingPredicate(p);
  }
  if (!unknown_predicates.count(error)) {
    Tnode* p = declarePredicate(error, sort);
    unknown_predicates[error] = p;
    hp->addUnknownPredicate(p);
    hp->setErrorPredicate(p);
  }
  hp->setInitial(tstore->mkFunction(unknown_predicates[start], state_vars));
  hp->setQuery(tstore->mkFunction(unknown_predicates[error], state_vars));
}

void CFG::generateUnknownPredicates(HornProblem* hp, std::map<unsigned, Tnode*>& unknown_predicates,
                                    std::vector<Tnode*>& state_vars) {
  Snode* sort = predicateSort(state_vars);
  unsigned start = getLocation(cfg_start);
  unsigned end = getLocation(cfg_end);
  unsigned error = getLocation(cfg_error);
  for (BasicPath* p : basic_paths) {
    unsigned from = p->getStartingLocation();
    if (!unknown_predicates.count(from)) {
      Tnode* pred = declarePredicate(from, sort);
      hp->addUnknownPredicate(pred);
      unknown_predicates[from] = pred;
      if (from == start) hp->setStartingPredicate(pred);
    }
    unsigned to = p->getEndingLocation();
    if (!unknown_predicates.count(to)) {
      Tnode* pred = declarePredicate(to, sort);
      hp->addUnknownPredicate(pred);
      unknown_predicates[to] = pred;
      if (to == end) hp->setEndingPredicate(pred);
      if (to == error) hp->setErrorPredicate(pred);
    }
  }
}

void BasicPath::generateHornClauses(HornProblem* hp, std::map<unsigned, Tnode*>& unknown_predicates,
                                    std::vector<Tnode*>& parameters) {
  TnodeMap<Tnode*> updates;
  TnodeSet live(parameters.begin(), parameters.end());
  Tnode* guard = generateGuardAndUpdates(updates, live);
  Tnode* body = tstore->mkAnd(tstore->mkFunction(unknown_predicates[start_location], parameters), guard);
  std::vector<Tnode*> next;
  next.reserve(parameters.size());
  for (Tnode* v : parameters) {
    auto it = updates.find(v);
    next.push_back(it == updates.end() ? v : it->second);
  }
  hp->addRule(body, tstore->mkFunction(unknown_predicates[end_location], next));
}
