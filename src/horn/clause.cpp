#include "clause.h"

#include <unordered_set>
#include <vector>

#include "global.h"
#include "tstore.h"

namespace {

uint64_t next_clause_seq = 0;

// The disjunctive form of `t` without its quantifier prefix, or null past
// the capacity of a clause.
Tnode* matrix(Tnode* t) {
  Tnode* f = tstore->boundedDNF(t, Clause::kMaxDisjuncts);
  while (f && (f->isForall() || f->isExists())) f = f->getArg(1);
  return f;
}

// The normal forms take a Boolean term apart only through And, Or, Not and
// the quantifiers; every other Boolean node must be an atom. A let chain
// shares its subformulas, so each distinct node is read once.
bool normalisable(Tnode* f) {
  std::unordered_set<Tnode*> seen;
  std::vector<Tnode*> todo{f};
  while (!todo.empty()) {
    Tnode* g = todo.back();
    todo.pop_back();
    if (!seen.insert(g).second) continue;
    if (g->isAnd() || g->isOr()) {
      todo.push_back(g->getArg(2));
      todo.push_back(g->getArg(1));
    } else if (g->isNot() || g->isForall() || g->isExists()) {
      todo.push_back(g->getArg(1));
    } else if (!g->isAtom() && !g->isTerm()) {
      return false;
    }
  }
  return true;
}

// `known` holds the nodes already found to be conjunctions of literals, so
// the disjuncts of one clause read what they share once.
bool conjunctionOfLiterals(Tnode* f, std::unordered_set<Tnode*>& known) {
  std::vector<Tnode*> todo{f};
  while (!todo.empty()) {
    Tnode* g = todo.back();
    todo.pop_back();
    if (!known.insert(g).second) continue;
    if (g->isAnd()) {
      todo.push_back(g->getArg(2));
      todo.push_back(g->getArg(1));
    } else if (!g->isLit()) {
      return false;
    }
  }
  return true;
}

}  // namespace

Clause::Clause() : seq(next_clause_seq++) {}

Clause::Clause(Tnode* t) : Clause() { initialize(t); }

bool Clause::tooLarge(Tnode* t) { return normalisable(t) && matrix(t) == nullptr; }

bool Clause::canSplit(Tnode* t) {
  if (!normalisable(t)) return false;
  Tnode* m = matrix(t);
  if (!m) return false;
  TnodeSet disjuncts;
  tstore->getDisjuncts(m, disjuncts);
  std::unordered_set<Tnode*> known;
  for (Tnode* d : disjuncts)
    if (!d->isUndefPred() && !conjunctionOfLiterals(d, known)) return false;
  return true;
}

void Clause::initialize(Tnode* t) {
  Tnode* m = matrix(t);
  if (!m) fatalTermError("[Clause] ERROR! A clause past its capacity cannot be split");
  TnodeSet disjuncts;
  tstore->getDisjuncts(m, disjuncts);
  for (Tnode* d : disjuncts) {
    if (d->isUndefPred())
      positive.insert(d);
    else if (d->isLit())
      negative.insert(d);
    else
      tstore->getLiterals(d, negative);
  }
}

bool Clause::isLinear() {
  unsigned body_predicates = 0;
  for (Tnode* l : negative)
    if (l->isNot() && l->getArg(1)->isUndefPred()) ++body_predicates;
  return body_predicates < 2;
}

void Clause::print(std::ostream& os) {
  os << "CLAUSE: " << std::endl;
  os << (isLinear() ? " -- linear clause --" : " -- non-linear clause --") << std::endl;
  for (Tnode* l : negative) {
    os << "  [N] ";
    l->print(os);
    os << std::endl;
  }
  for (Tnode* l : positive) {
    os << "  [P] ";
    l->print(os);
    os << std::endl;
  }
}
