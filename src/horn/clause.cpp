#include "clause.h"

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
// the quantifiers; every other Boolean node must be an atom.
bool normalisable(Tnode* f) {
  if (f->isAnd() || f->isOr()) return normalisable(f->getArg(1)) && normalisable(f->getArg(2));
  if (f->isNot() || f->isForall() || f->isExists()) return normalisable(f->getArg(1));
  return f->isAtom() || f->isTerm();
}

bool conjunctionOfLiterals(Tnode* f) {
  if (f->isAnd()) return conjunctionOfLiterals(f->getArg(1)) && conjunctionOfLiterals(f->getArg(2));
  return f->isLit();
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
  for (Tnode* d : disjuncts)
    if (!d->isUndefPred() && !conjunctionOfLiterals(d)) return false;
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
