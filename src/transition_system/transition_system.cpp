#include "transition_system.h"

#include <algorithm>
#include <iostream>
#include <sstream>

#include "arrangements.h"
#include "global.h"
#include "options.h"
#include "solver.h"
#include "term_walk.h"
#include "tstore.h"

namespace {

bool verbose(int level) { return config && config->verbosity > level; }

// Copies of quantified formulas a guard whose prenex matrix has a
// disjunction may bind and still be put in prenex form and split.
constexpr uint64_t kPrenexCopies = 64;

bool hasUniversal(Tnode* f) {
  return anyNode(tstore->NNF(f), [](Tnode* n) { return n->isForall(); });
}

}  // namespace

TransitionSystem::~TransitionSystem() {
  for (Transition* t : transitions) delete t;
}

void TransitionSystem::markUnsupported(const std::string& reason) {
  if (unsupported.empty()) unsupported = reason;
}

bool TransitionSystem::definitelyUnsat(Tnode* f) {
  if (f->isFalse()) return true;
  if (f->isTrue()) return false;
  solver->push(1);
  solver->add(f);
  status s = solver->check();
  solver->pop(1);
  return s == UNSAT;
}

Tnode* TransitionSystem::withInvariant(Tnode* f) {
  return path_invariant ? tstore->mkAnd(path_invariant, f) : f;
}

void TransitionSystem::generateTransitions(Tnode* path_guard, TnodeMap<Tnode*>& updates,
                                           int start_location, int end_location,
                                           Tnode* invariant) {
  // An invariant stays apart from the guard only when every rule can carry
  // it as a block of literals of its own; otherwise (false, a disjunction, a
  // quantifier) it is an ordinary conjunct of the guard, as it always was.
  Tnode* kept_apart = nullptr;
  if (invariant && !invariant->isTrue()) {
    // A cube is one disjunct: an expansion that makes more is no cube.
    Tnode* cube = tstore->boundedDNF(invariant, 1);
    if (cube && !cube->isFalse() && tstore->isQF(cube) && tstore->isCube(cube))
      kept_apart = cube;
    else
      path_guard = tstore->mkAnd(invariant, path_guard);
  }
  Tnode* guard = path_guard;
  if (program_counter && start_location >= 0 && end_location >= 0) {
    guard = tstore->mkAnd(path_guard,
                          tstore->mkEq(program_counter, tstore->mkNum(start_location)));
    updates[program_counter] = tstore->mkNum(end_location);
  }
  // Nothing more is built once the run cannot end with a verdict anyway.
  if (!isSupported()) return;

  // The engine's guards are existential at most; a universally quantified
  // conjunct (a quantified invariant or assumption) has no faithful form.
  if (hasUniversal(guard)) {
    std::ostringstream why;
    const std::string source = name_universal_source ? name_universal_source() : std::string();
    if (!source.empty())
      why << source << ", and the engine takes existential guards only";
    else
      why << "the guard of the path from location " << start_location << " to location "
          << end_location << " keeps a universal quantifier";
    markUnsupported(why.str());
    return;
  }
  path_invariant = kept_apart;
  unsigned splits = 0;
  generatePathTransitions(guard, updates, splits);
  path_invariant = nullptr;
}

// Reads of a cell written on the same path, select(store(a, k, e), i), have
// no engine form: the path is split on whether i = k, and in each part the
// read is resolved (e when equal, a[i] otherwise).
void TransitionSystem::generatePathTransitions(Tnode* guard, TnodeMap<Tnode*>& updates,
                                               unsigned& splits) {
  Tnode* row = findReadOverWrite(guard);
  if (row && anyNode(guard, [](Tnode* n) { return n->isExists() || n->isForall(); })) {
    // The split condition could name a bound variable outside its scope.
    markUnsupported("a quantified guard reads an array cell written on its path");
    return;
  }
  for (auto it = updates.begin(); !row && it != updates.end(); ++it)
    row = findReadOverWrite(it->second);

  if (row) {
    Tnode* store = row->getArg(1);
    Tnode* index = row->getArg(2);
    Tnode* same = tstore->mkEq(index, store->getArg(2));
    auto branch = [&](Tnode* condition, Tnode* replacement) {
      Tnode* g = tstore->mkAnd(tstore->substitute(guard, row, replacement), condition);
      if (definitelyUnsat(withInvariant(g))) return;
      TnodeMap<Tnode*> u;
      for (auto& [v, value] : updates) u[v] = tstore->substitute(value, row, replacement);
      generatePathTransitions(g, u, splits);
    };
    Tnode* hit = store->getArg(3);
    Tnode* miss = tstore->mkSelect(store->getArg(1), index);
    if (same->isTrue()) {
      branch(tstore->mkTrue(), hit);
    } else if (same->isFalse()) {
      branch(tstore->mkTrue(), miss);
    } else if (++splits > kMaxReadSplits) {
      markUnsupported("a path reads too many array cells it has written");
    } else {
      branch(same, hit);
      branch(tstore->mkNot(same), miss);
    }
    return;
  }

  FlatUpdates flat_array_updates;
  TnodeMap<Tnode*> scalar_updates;
  TnodeSet indexes;
  flatArrayUpdates(updates, flat_array_updates, scalar_updates, indexes);

  const KeptArrangements& kept = arrangementsOf(indexes);
  if (kept.too_many) {
    std::ostringstream why;
    why << "a path writes " << indexes.size()
        << " array cells, too many ways for their indexes to coincide";
    markUnsupported(why.str());
    return;
  }
  // A pair of indexes the guard keeps apart excludes, without a check of
  // its own, every arrangement that makes them equal; asking about the pairs
  // pays when they are fewer than the arrangements (seven free indexes: 21
  // pairs against 877 arrangements).
  const std::vector<Tnode*> elements(indexes.begin(), indexes.end());
  const std::size_t n = elements.size();
  std::vector<std::vector<bool>> apart(n, std::vector<bool>(n, false));
  if (!kept.open_pairs.empty() && kept.open_pairs.size() < kept.count) {
    if (!reserveArrangementChecks(kept.open_pairs.size())) return;
    for (auto [p, q] : kept.open_pairs)
      apart[p][q] = definitelyUnsat(
          withInvariant(tstore->mkAnd(guard, tstore->mkEq(elements[p], elements[q]))));
  }
  std::vector<bool> possible(kept.count, true);
  uint64_t checks = 0;
  for (std::size_t k = 0; k < kept.count; ++k) {
    const uint8_t* label = kept.at(k);
    for (std::size_t p = 0; possible[k] && p < n; ++p)
      for (std::size_t q = p + 1; possible[k] && q < n; ++q)
        if (label[p] != KeptArrangements::kSingleton && label[p] == label[q] && apart[p][q])
          possible[k] = false;
    if (possible[k]) ++checks;
  }
  if (!reserveArrangementChecks(checks)) return;

  std::vector<std::vector<Tnode*>> all;
  for (std::size_t k = 0; k < kept.count; ++k) {
    // The classes of two or more in the order of their labels, then the
    // singletons, each in the order of the indexes.
    const uint8_t* label = kept.at(k);
    all.clear();
    for (std::size_t p = 0; p < n; ++p) {
      if (label[p] == KeptArrangements::kSingleton) continue;
      if (all.size() <= label[p]) all.resize(label[p] + 1u);
      all[label[p]].push_back(elements[p]);
    }
    for (std::size_t p = 0; p < n; ++p)
      if (label[p] == KeptArrangements::kSingleton) all.push_back({elements[p]});
    if (verbose(3)) {
      std::cerr << std::endl << "Equals: ";
      for (auto& c : all) {
        if (c.size() < 2) continue;
        for (Tnode* e : c) {
          std::cerr << "'";
          e->print(std::cerr);
          std::cerr << "' ";
        }
      }
      std::cerr << std::endl << "Different: ";
      for (auto& c : all) {
        if (c.size() != 1) continue;
        std::cerr << "'";
        c[0]->print(std::cerr);
        std::cerr << "' ";
      }
      std::cerr << std::endl;
    }
    if (possible[k])
      buildArrangement(guard, all, flat_array_updates, updates);
    else if (verbose(3))
      std::cerr << "Arrangement inconsistent with the guard" << std::endl;
  }
}

const TransitionSystem::KeptArrangements& TransitionSystem::arrangementsOf(
    const TnodeSet& indexes) {
  std::vector<Tnode*> elements(indexes.begin(), indexes.end());
  auto found = kept_arrangements.find(elements);
  if (found != kept_arrangements.end()) return found->second;
  KeptArrangements& kept = kept_arrangements[elements];
  const std::size_t n = elements.size();
  kept.width = n;
  std::vector<std::vector<Tnode*>> classes;
  std::vector<Tnode*> singletons;
  // Whether the candidates pass the bound depends on their number alone
  // (from eight indexes on): counted first, such a path costs no check.
  IndexArrangements<Tnode*> count_only(elements);
  while (count_only.next(classes, singletons)) {
    if (count_only.visitedCount() > kMaxArrangements) {
      kept.too_many = true;
      return kept;
    }
  }

  // Pairs that can never be equal (i and i + 1) exclude every arrangement
  // that puts them in one class, without a solver check of its own.
  std::vector<std::vector<bool>> apart_always(n, std::vector<bool>(n, false));
  TnodeMap<std::size_t> position;
  for (std::size_t p = 0; p < n; ++p) position[elements[p]] = p;
  for (std::size_t p = 0; p < n; ++p)
    for (std::size_t q = p + 1; q < n; ++q)
      apart_always[p][q] = definitelyUnsat(tstore->mkEq(elements[p], elements[q]));
  std::vector<std::vector<bool>> open(n, std::vector<bool>(n, false));

  IndexArrangements<Tnode*> eda(elements);
  std::vector<uint8_t> label(n);
  while (eda.next(classes, singletons)) {
    // Within the bound there are seven indexes at most: a label fits a byte.
    std::fill(label.begin(), label.end(), KeptArrangements::kSingleton);
    for (std::size_t c = 0; c < classes.size(); ++c)
      for (Tnode* e : classes[c]) label[position[e]] = static_cast<uint8_t>(c);
    bool possible = true;
    for (std::size_t p = 0; possible && p < n; ++p)
      for (std::size_t q = p + 1; possible && q < n; ++q)
        if (label[p] != KeptArrangements::kSingleton && label[p] == label[q])
          possible = !apart_always[p][q];
    // The same equalities and disequalities the arrangement adds to a guard
    // (buildArrangement), without the guard: unsatisfiable alone, they are
    // unsatisfiable under every guard. An unknown keeps the arrangement.
    if (possible) {
      Tnode* constraint = tstore->mkNeq(TnodeSet(singletons.begin(), singletons.end()));
      for (std::size_t ci = 0; ci < classes.size(); ++ci) {
        Tnode* rep = classes[ci][0];
        constraint = tstore->mkAnd(constraint, tstore->mkEq(TnodeSet(classes[ci].begin(),
                                                                     classes[ci].end())));
        for (Tnode* d : singletons)
          constraint = tstore->mkAnd(constraint, tstore->mkNot(tstore->mkEq(rep, d)));
        for (std::size_t cj = ci + 1; cj < classes.size(); ++cj)
          constraint = tstore->mkAnd(constraint, tstore->mkNot(tstore->mkEq(rep, classes[cj][0])));
      }
      possible = !definitelyUnsat(constraint);
    }
    if (!possible) {
      if (verbose(3)) std::cerr << "Arrangement inconsistent with the written indexes" << std::endl;
      continue;
    }
    ++kept.count;
    kept.labels.insert(kept.labels.end(), label.begin(), label.end());
    for (std::size_t p = 0; p < n; ++p)
      for (std::size_t q = p + 1; q < n; ++q)
        if (label[p] != KeptArrangements::kSingleton && label[p] == label[q] && !open[p][q]) {
          open[p][q] = true;
          kept.open_pairs.emplace_back(p, q);
        }
  }
  return kept;
}

bool TransitionSystem::reserveArrangementChecks(uint64_t wanted) {
  if (past_check_capacity) return false;
  if (wanted <= kArrangementCheckCapacity - arrangement_checks) {
    arrangement_checks += wanted;
    return true;
  }
  past_check_capacity = true;
  std::ostringstream why;
  why << "its paths and the ways the array indexes they write can coincide make more than "
      << kArrangementCheckCapacity << " cases";
  markUnsupported(why.str());
  return false;
}

void TransitionSystem::flatArrayUpdates(TnodeMap<Tnode*>& updates,
                                        FlatUpdates& flat_array_updates,
                                        TnodeMap<Tnode*>& scalar_updates, TnodeSet& indexes) {
  if (verbose(3)) std::cerr << "GET_UPDATES_INDEXES starts" << std::endl;
  for (auto& [v, value] : updates) {
    if (verbose(3)) {
      std::cerr << "  ";
      v->print(std::cerr);
      std::cerr << " --> ";
      value->print(std::cerr);
      std::cerr << std::endl;
    }
    if (!v->getSort()->isArray()) {
      scalar_updates[v] = value;
      continue;
    }
    // The outermost store is the last write: it decides its cell.
    FlatArray fa;
    Tnode* t = value;
    while (t->isStore()) {
      Tnode* i = t->getArg(2);
      indexes.insert(i);
      bool seen = false;
      for (auto& w : fa.writes) seen = seen || w.first == i;
      if (!seen) fa.writes.emplace_back(i, t->getArg(3));
      t = t->getArg(1);
    }
    fa.base = t;
    flat_array_updates[v] = fa;
  }
  if (verbose(3)) {
    std::cerr << "INDEX RETRIEVED:" << std::endl;
    for (Tnode* i : indexes) {
      std::cerr << "  ";
      i->print(std::cerr);
      std::cerr << std::endl;
    }
    std::cerr << "FLATTENED UPDATES:" << std::endl;
    for (auto& [a, fa] : flat_array_updates) {
      std::cerr << "  Updates for '";
      a->print(std::cerr);
      std::cerr << "'" << std::endl;
      for (auto& [i, e] : fa.writes) {
        std::cerr << "    ";
        i->print(std::cerr);
        std::cerr << " --> ";
        e->print(std::cerr);
        std::cerr << std::endl;
      }
    }
    std::cerr << "GET_UPDATES_INDEXES ends" << std::endl << std::endl;
  }
}

// `classes` lists the classes of equal indexes: first those of two or more,
// then one class per index equal to no other.
bool TransitionSystem::buildArrangement(Tnode* guard,
                                        const std::vector<std::vector<Tnode*>>& classes,
                                        FlatUpdates& flat_array_updates,
                                        TnodeMap<Tnode*>& updates) {
  TnodeSet different;
  std::vector<const std::vector<Tnode*>*> equal;
  for (auto& c : classes) {
    if (c.size() == 1)
      different.insert(c[0]);
    else
      equal.push_back(&c);
  }
  // Each class of equal indexes differs from every index outside it.
  Tnode* t1 = guard;
  if (!equal.empty()) {
    Tnode* apart = tstore->mkTrue();
    for (std::size_t ci = 0; ci < equal.size(); ++ci) {
      Tnode* rep = (*equal[ci])[0];
      for (Tnode* d : different) apart = tstore->mkAnd(apart, tstore->mkNot(tstore->mkEq(rep, d)));
      for (std::size_t cj = ci + 1; cj < equal.size(); ++cj)
        apart = tstore->mkAnd(apart, tstore->mkNot(tstore->mkEq(rep, (*equal[cj])[0])));
    }
    t1 = tstore->mkAnd(guard, apart);
  }
  Tnode* equalities = tstore->mkTrue();
  for (auto* c : equal) equalities = tstore->mkAnd(equalities, tstore->mkEq(TnodeSet(c->begin(), c->end())));
  Tnode* arrangement_guard = tstore->mkAnd(t1, tstore->mkAnd(tstore->mkNeq(different), equalities));

  if (definitelyUnsat(withInvariant(arrangement_guard))) {
    if (verbose(3)) std::cerr << "Arrangement inconsistent with the guard" << std::endl;
    return false;
  }
  if (verbose(3)) std::cerr << std::endl;

  Tnode* lambda = tstore->getNewVar(tstore->getIntSort());
  Transition::CaseSet cases;
  generateCases(lambda, cases, flat_array_updates, classes);
  buildScalarUpdates(cases, updates);
  TnodeSet uguards;
  if (config && config->acceleration)
    generateAcceleratedTransitions(withInvariant(arrangement_guard), lambda, uguards, updates,
                                   cases);
  generateTransitions(arrangement_guard, lambda, uguards, cases);
  for (Transition::Case* c : cases) delete c;
  return true;
}

void TransitionSystem::generateCases(Tnode* lambda_var, Transition::CaseSet& cases,
                                     FlatUpdates& flat_array_updates,
                                     const std::vector<std::vector<Tnode*>>& classes) {
  // When indexes coincide, the cell holds the value of the last write among
  // them; an unwritten cell keeps the element of the base array.
  auto value_at = [](FlatArray& fa, const std::vector<Tnode*>& members) -> Tnode* {
    for (auto& [i, e] : fa.writes)
      for (Tnode* m : members)
        if (m == i) return e;
    return fa.base;
  };
  TnodeSet used;
  for (auto& c : classes) {
    used.insert(c[0]);
    TnodeMap<Tnode*> m;
    for (auto& [a, fa] : flat_array_updates) m[a] = value_at(fa, c);
    cases.insert(new Transition::Case(tstore->mkEq(lambda_var, c[0]), m));
  }
  Tnode* rest = tstore->mkTrue();
  for (Tnode* u : used) rest = tstore->mkAnd(rest, tstore->mkNot(tstore->mkEq(lambda_var, u)));
  TnodeMap<Tnode*> m;
  for (auto& [a, fa] : flat_array_updates)
    if (fa.base != a) m[a] = fa.base;
  cases.insert(new Transition::Case(rest, m));
}

void TransitionSystem::buildScalarUpdates(Transition::CaseSet& cases,
                                          TnodeMap<Tnode*>& updates) {
  if (cases.empty()) cases.insert(new Transition::Case(tstore->mkTrue(), TnodeMap<Tnode*>()));
  for (Transition::Case* c : cases)
    for (auto& [v, value] : updates)
      if (value != v && !value->isStore()) c->updates[v] = value;
}

void TransitionSystem::adoptCrashFailures(Transition::CaseSet&, TnodeSet&) {}

uint64_t TransitionSystem::rulesLeft() const {
  const uint64_t made = transitions.size() + unbuilt_rules;
  return made >= kRuleCapacity ? 0 : kRuleCapacity - made;
}

bool TransitionSystem::reserveRules(uint64_t wanted) {
  if (!past_rule_capacity && wanted <= rulesLeft()) return true;
  if (!past_rule_capacity) {
    past_rule_capacity = true;
    std::ostringstream why;
    why << "the guards of its paths make more than " << kRuleCapacity << " rules";
    markUnsupported(why.str());
  }
  return false;
}

void TransitionSystem::generateTransitions(Tnode* guard, Tnode* lambda_var, TnodeSet& uguards,
                                           Transition::CaseSet& cases) {
  adoptCrashFailures(cases, uguards);
  if (past_rule_capacity) return;
  // The expansion stops as soon as it makes more disjuncts than rules are
  // left, so a guard of 2^k cubes costs no more than the capacity.
  const uint64_t left = rulesLeft();
  TnodeSet cubes;
  const bool fits = tstore->boundedCubes(guard, left, cubes);
  if (!reserveRules(fits ? cubes.size() : left + 1)) return;
  for (Tnode* d : cubes) generateRawTransitions(d, lambda_var, cases);
}

Tnode* TransitionSystem::flattening(Tnode* guard) { return tstore->PNF(guard); }

Transition::Case* TransitionSystem::duplicateCase(Transition::Case* c) {
  return new Transition::Case(c->condition, c->updates);
}

void TransitionSystem::generateRawTransitions(Tnode* guard, Tnode* lambda_var,
                                              Transition::CaseSet& cases) {
  // The prefix is counted before it is made: PNF gives each copy of a shared
  // quantified formula variables of its own, 2^n for a guard of n nodes,
  // and takes time in their number. A guard the engine refuses for them
  // stands in as one rule for that refusal; with a disjunctive matrix that
  // is certain when some disjunct surely binds too many, and then a few
  // copies are still made and split, as the refusal names one of the rules.
  // The rules its matrix would have made still count when they are known:
  // past what is left they end the run at the capacity, as the split did.
  const TStore::PrenexCount count = tstore->countPrenexVars(guard);
  if (count.exact && count.vars > kMaxBoundVars &&
      (count.conjunction ||
       (count.vars > kPrenexCopies && count.in_some_disjunct > kMaxBoundVars))) {
    const uint64_t rules = count.cubes_exact ? count.cubes : 1;
    if (rules > rulesLeft()) {
      reserveRules(rulesLeft() + 1);
      return;
    }
    if (!reserveRules(rules)) return;
    unbuilt_rules += rules - 1;
    Transition::CaseSet copies;
    for (Transition::Case* c : cases) copies.insert(duplicateCase(c));
    Transition* t = new Transition(guard, lambda_var, nullptr, copies);
    t->unbuilt_bound_vars = count.vars;
    transitions.insert(t);
    if (verbose(2))
      std::cerr << "A guard left out of prenex form: it would bind " << count.vars << " variables"
                << std::endl;
    return;
  }
  Tnode* prenex = flattening(guard);
  // An existential guard whose body is no conjunction becomes one rule per
  // disjunct of the body (exists distributes over or), each binding only
  // the variables it mentions: the engine reads a guard as a conjunction
  // and refuses declared variables that do not occur. The invariant of the
  // path (free of the bound variables) joins each body.
  std::vector<Tnode*> guards;
  std::vector<Tnode*> strengthened;
  if (prenex->isExists()) {
    Tnode* body = prenex->getArg(1);
    const TnodeSet& vars = static_cast<Exists*>(prenex)->getQuantVars();
    TnodeSet parts;
    if (tstore->isCube(body)) {
      parts.insert(body);
    } else if (!tstore->boundedCubes(body, rulesLeft(), parts)) {
      reserveRules(rulesLeft() + 1);
      return;
    }
    if (!reserveRules(parts.size())) return;
    for (Tnode* p : parts) {
      if (p->isFalse()) continue;
      TnodeSet free, used;
      p->freeVars(free);
      for (Tnode* v : vars)
        if (free.count(v)) used.insert(v);
      guards.push_back(tstore->mkExists(used, p));
      if (path_invariant)
        strengthened.push_back(tstore->mkExists(used, tstore->mkAnd(path_invariant, p)));
    }
  } else {
    guards.push_back(prenex);
    if (path_invariant) strengthened.push_back(tstore->mkAnd(path_invariant, prenex));
  }
  for (std::size_t k = 0; k < guards.size(); ++k) {
    Transition::CaseSet copies;
    for (Transition::Case* c : cases) copies.insert(duplicateCase(c));
    Transition* t = new Transition(path_invariant ? strengthened[k] : guards[k], lambda_var,
                                   nullptr, copies);
    if (path_invariant) t->guard_without_invariant = guards[k];
    transitions.insert(t);
    if (verbose(2)) {
      t->print(std::cerr);
      std::cerr << std::endl;
    }
  }
}

void TransitionSystem::generateAcceleratedTransitions(Tnode* guard, Tnode*, TnodeSet&,
                                                      TnodeMap<Tnode*>& updates,
                                                      Transition::CaseSet&) {
  if (!verbose(3)) return;  // a diagnostic only: it makes no transition
  std::cerr << "ACCELERATION PROCEDURE STARTS" << std::endl;
  Tnode* next = tstore->substitute(guard, updates);
  if (solver->isSat(next))
    std::cerr << "Test1 for accelerability passed..." << std::endl;
  else
    std::cerr << "Test1 for accelerability FAILED." << std::endl;
  std::cerr << "ACCELERATION PROCEDURE ENDS" << std::endl << std::endl;
}

void TransitionSystem::printContent(std::ostream& os) {
  os << "#============== [ TRANSITION SYSTEM ] ==============" << std::endl;
  auto list = [&os](const TnodeSet& s) {
    for (Tnode* f : s) {
      os << "    ";
      f->print(os);
      os << std::endl;
    }
  };
  os << " State variables:" << std::endl;
  list(state_vars);
  os << std::endl;
  os << " Initial formula:" << std::endl;
  if (initial) {
    os << "    ";
    initial->print(os);
    os << std::endl;
  } else {
    os << "    NULL" << std::endl;
  }
  os << std::endl;
  os << " Transition formulae:" << std::endl;
  for (Transition* t : transitions) t->print(os);
  os << std::endl;
  os << " Goal formulae:" << std::endl;
  list(goals);
  os << std::endl;
  os << " System Axioms formulae:" << std::endl;
  list(system_axioms);
  os << std::endl;
  os << " Suggested Invariants formulae:" << std::endl;
  list(suggested_invariants);
  os << std::endl;
  os << " Reachable goals:" << std::endl;
  list(reachable_goals);
  os << " Unreachable goals:" << std::endl;
  list(unreachable_goals);
  os << std::endl;
  os << "============== [ TRANSITION SYSTEM ] ==============" << std::endl;
}
