#include "intervals.h"

#include <climits>
#include <cstdint>
#include <iostream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "global.h"
#include "options.h"
#include "solver.h"
#include "tstore.h"

namespace {

using wide = __int128;

// Coefficients beyond this are not followed: the bound is dropped instead.
const wide kLinearLimit = static_cast<wide>(1) << 62;

Rational* minusInfinity() { return new Rational(-1, 0); }
Rational* plusInfinity() { return new Rational(1, 0); }

bool isIntVariable(Tnode* t) { return t->isVar() && t->getSort()->isInt(); }

int64_t numberValue(Tnode* t) { return static_cast<Number*>(t)->getValue(); }

bool fitsInt(int64_t v) { return v >= INT_MIN && v <= INT_MAX; }

// k*v + c as linearIn finds it for one node of a sum.
struct LinearForm {
  bool linear;
  wide k;
  wide c;
};

// Terms whose tree has at most this many nodes are walked without a table.
constexpr uint32_t kSmallTree = 64;

// t = k*v + c with integers k and c, when t is a sum of numbers and
// multiples of the one variable v; false for any other shape. A sum that
// reuses its sub-sums is read once per distinct node (`known`, null for a
// small tree).
bool linearIn(Tnode* t, Tnode* v, wide& k, wide& c, std::unordered_map<Tnode*, LinearForm>* known) {
  if (t->isNum()) {
    k = 0;
    c = numberValue(t);
    return true;
  }
  if (t == v) {
    k = 1;
    c = 0;
    return true;
  }
  if (!t->isKTerm() && !t->isPlus()) return false;
  if (known) {
    auto it = known->find(t);
    if (it != known->end()) {
      k = it->second.k;
      c = it->second.c;
      return it->second.linear;
    }
  }
  bool linear = false;
  if (t->isKTerm()) {
    wide k1, c1;
    if (linearIn(t->getArg(2), v, k1, c1, known)) {
      wide m = numberValue(t->getArg(1));
      k = k1 * m;
      c = c1 * m;
      linear = true;
    }
  } else {
    wide k1, c1, k2, c2;
    if (linearIn(t->getArg(1), v, k1, c1, known) && linearIn(t->getArg(2), v, k2, c2, known)) {
      k = k1 + k2;
      c = c1 + c2;
      linear = true;
    }
  }
  linear = linear && k > -kLinearLimit && k < kLinearLimit && c > -kLinearLimit && c < kLinearLimit;
  if (known) (*known)[t] = {linear, linear ? k : 0, linear ? c : 0};
  return linear;
}

bool linearIn(Tnode* t, Tnode* v, wide& k, wide& c) {
  std::unordered_map<Tnode*, LinearForm> known;
  return linearIn(t, v, k, c, t->treeSize() > kSmallTree ? &known : nullptr);
}

// For l = a < b over v: the one finite bound K*v < C gives (v <= C/K when
// K > 0, v >= C/K when K < 0). `want_upper` selects the side asked for.
Rational* boundOfLt(Tnode* l, Tnode* v, bool want_upper) {
  Rational* none = want_upper ? plusInfinity() : minusInfinity();
  if (!l->isLt()) return none;
  wide ka, ca, kb, cb;
  if (!linearIn(l->getArg(1), v, ka, ca) || !linearIn(l->getArg(2), v, kb, cb)) return none;
  wide k = ka - kb;
  wide c = cb - ca;
  if (k == 0) return none;
  if ((k > 0) != want_upper) return none;
  return Rational::fromWide(c, k,
                            want_upper ? Rational::TO_PLUS_INFINITY : Rational::TO_MINUS_INFINITY);
}

// Walks an And-tree, left to right; literals are met into `acc`, anything
// else (a quantified conjunct) constrains nothing here. A conjunct met
// again is skipped: meeting it twice changes nothing.
void meetConjuncts(Tnode* c, Intervals*& acc) {
  std::unordered_set<Tnode*> seen;
  std::vector<Tnode*> todo{c};
  while (!todo.empty() && !acc->isBottom()) {
    Tnode* g = todo.back();
    todo.pop_back();
    if (!seen.insert(g).second) continue;
    if (g->isAnd()) {
      todo.push_back(g->getArg(2));
      todo.push_back(g->getArg(1));
    } else if (g->isLit()) {
      acc = Intervals::cnj(acc, Intervals::abstractLiteral(g));
    }
  }
}

// The interval of a linear integer term under `value`, each distinct node
// of a sum evaluated once (`known`, null for a small tree).
Interval* evaluateIn(Intervals* value, Tnode* t, std::unordered_map<Tnode*, Interval*>* known) {
  if (t->isNum()) {
    int64_t n = numberValue(t);
    if (!fitsInt(n)) return nullptr;
    Rational* r = new Rational(static_cast<int>(n));
    return new Interval(r, r);
  }
  if (isIntVariable(t)) return value->getInterval(t);
  if (!t->isKTerm() && !t->isPlus()) return nullptr;
  if (known) {
    auto it = known->find(t);
    if (it != known->end()) return it->second;
  }
  Interval* r = nullptr;
  if (t->isKTerm()) {
    int64_t k = numberValue(t->getArg(1));
    Interval* s = evaluateIn(value, t->getArg(2), known);
    if (s && fitsInt(k)) r = s->scalarMul(static_cast<int>(k));
  } else {
    Interval* a = evaluateIn(value, t->getArg(1), known);
    Interval* b = a ? evaluateIn(value, t->getArg(2), known) : nullptr;
    if (b) r = a->add(b);
  }
  if (known) (*known)[t] = r;
  return r;
}

// A bound as a term; an integer bound folds to its number. Integer division
// rounds a fractional bound down, which only weakens a lower bound and is
// exact for an upper bound over the integers.
Tnode* boundTerm(Rational* r) {
  return tstore->mkDiv(tstore->mkNum(r->getNumerator()), tstore->mkNum(r->getDenominator()));
}

}  // namespace

// ---- Interval

bool Interval::within(Interval* f) {
  return !Rational::gt(f->lower, lower) && !Rational::gt(upper, f->upper);
}

Interval* Interval::join(Interval* f, Interval* g) {
  Rational* lo = Rational::gt(f->lower, g->lower) || Rational::eq(f->lower, g->lower) ? g->lower
                                                                                        : f->lower;
  Rational* up = Rational::gt(f->upper, g->upper) ? f->upper : g->upper;
  return new Interval(lo, up);
}

Interval* Interval::meet(Interval* f, Interval* g) {
  Rational* lo = Rational::gt(f->lower, g->lower) ? f->lower : g->lower;
  Rational* up = Rational::gt(f->upper, g->upper) ? g->upper : f->upper;
  if (Rational::gt(lo, up)) return new Interval(plusInfinity(), minusInfinity());
  return new Interval(lo, up);
}

Interval* Interval::add(Interval* f) {
  return new Interval(Rational::add(lower, f->lower, Rational::TO_MINUS_INFINITY),
                      Rational::add(upper, f->upper, Rational::TO_PLUS_INFINITY));
}

Interval* Interval::scalarMul(int k) {
  Rational factor(k);
  if (k >= 0) {
    return new Interval(Rational::mul(lower, &factor, Rational::TO_MINUS_INFINITY),
                        Rational::mul(upper, &factor, Rational::TO_PLUS_INFINITY));
  }
  return new Interval(Rational::mul(upper, &factor, Rational::TO_MINUS_INFINITY),
                      Rational::mul(lower, &factor, Rational::TO_PLUS_INFINITY));
}

// ---- Intervals: representation

Intervals* Intervals::mkBottom() {
  Intervals* r = new Intervals();
  r->bottom = true;
  return r;
}

Interval* Intervals::getInterval(Tnode* v) {
  auto it = intervals.find(v);
  return it == intervals.end() ? nullptr : it->second;
}

void Intervals::setInterval(Tnode* v, Interval* i) {
  if (bottom) return;
  if (i == nullptr || i->isUnbounded()) {
    intervals.erase(v);
  } else if (i->isEmpty()) {
    intervals.clear();
    bottom = true;
  } else {
    intervals[v] = i;
  }
}

void Intervals::setIntervals(const TnodeMap<Interval*>& m) {
  intervals.clear();
  for (auto& e : m) setInterval(e.first, e.second);
}

void Intervals::getVars(TnodeSet& vars) {
  for (auto& e : intervals) vars.insert(e.first);
}

// ---- Abstraction of formulas

Intervals* Intervals::abstract(Tnode* f) {
  if (f->isFalse()) return mkBottom();
  // The join of more cubes than this is not worth their expansion (2^k for
  // k disjunctions below a conjunction): every interval is kept instead,
  // which holds whatever f says.
  constexpr uint64_t kMaxCubes = 4096;
  Tnode* dnf = tstore->boundedDNF(f, kMaxCubes);
  if (!dnf) return new Intervals();
  TnodeSet disjuncts;
  tstore->getDisjuncts(dnf, disjuncts);
  Intervals* acc = mkBottom();
  for (Tnode* d : disjuncts) acc = dsj(acc, abstractCube(d));
  return acc;
}

Intervals* Intervals::abstractCube(Tnode* c) {
  if (c->isFalse()) return mkBottom();
  Intervals* acc = new Intervals();
  meetConjuncts(c, acc);
  return acc;
}

Intervals* Intervals::abstractLiteral(Tnode* l) {
  if (l->isEq()) {
    Tnode* a = l->getArg(1);
    Tnode* b = l->getArg(2);
    if (!a->getSort()->isInt()) return new Intervals();
    return abstractCube(tstore->mkAnd(tstore->mkLeq(a, b), tstore->mkLeq(b, a)));
  }
  if (l->isNot() && l->getArg(1)->isEq()) {
    Tnode* a = l->getArg(1)->getArg(1);
    Tnode* b = l->getArg(1)->getArg(2);
    if (!a->getSort()->isInt()) return new Intervals();
    return abstract(tstore->mkOr(tstore->mkLt(a, b), tstore->mkLt(b, a)));
  }
  bool negated = l->isNot();
  Tnode* t = negated ? l->getArg(1) : l;
  if (!t->isLt()) {
    std::cerr << "ERROR with " << toBoundedString(l) << std::endl;
  }
  TnodeSet vars;
  t->freeVars(vars);
  Intervals* r = new Intervals();
  if (vars.size() != 1 || !isIntVariable(*vars.begin())) return r;
  Tnode* v = *vars.begin();
  Rational* lo = getLowerLt(t, v);
  Rational* up = getUpperLt(t, v);
  if (!negated) {
    r->setInterval(v, new Interval(lo, up));
  } else {
    // not (a < b) keeps the boundary point on the other side: a finite
    // bound changes sides, an absent one stays absent.
    Rational* new_lo = up->isInfinity() ? minusInfinity() : up;
    Rational* new_up = lo->isInfinity() ? plusInfinity() : lo;
    r->setInterval(v, new Interval(new_lo, new_up));
  }
  return r;
}

Rational* Intervals::getLowerLt(Tnode* l, Tnode* v) { return boundOfLt(l, v, false); }

Rational* Intervals::getUpperLt(Tnode* l, Tnode* v) { return boundOfLt(l, v, true); }

// ---- Post-states

Intervals* Intervals::sp(Instruction* i) {
  if (i->isAssumption()) return sp(static_cast<Assumption*>(i));
  return sp(static_cast<Assignment*>(i));
}

Intervals* Intervals::sp(Assumption*) { return this; }

bool Intervals::leavesUnchanged(Instruction* i) {
  return i->isAssumption() || !isIntVariable(static_cast<Assignment*>(i)->getLHS());
}

Intervals* Intervals::sp(Assignment* a) {
  Tnode* x = a->getLHS();
  Tnode* u = a->getRHS();
  if (bottom || !isIntVariable(x)) return this;
  Intervals* r = new Intervals();
  r->intervals = intervals;
  if (isIntVariable(u)) {
    duplicateInt(r, x, u);
  } else if (u->isNum()) {
    spAssignNumber(r, x, u);
  } else if (u->isKTerm()) {
    spAssignKTerm(r, x, u);
  } else if (u->isPlus()) {
    spAssignPlus(r, x, u);
  } else if (u->isTimes()) {
    spAssignTimes(r, x, u);
  } else if (u->isDiv()) {
    spAssignDiv(r, x, u);
  } else {
    // Array reads, remainders, if-then-else: the new value is unknown.
    r->intervals.erase(x);
  }
  return r;
}

void Intervals::spAssignNumber(Intervals* i, Tnode* target, Tnode* n) {
  i->intervals.erase(target);
  i->setInterval(target, evaluate(n));
}

void Intervals::spAssignKTerm(Intervals* i, Tnode* target, Tnode* kt) {
  i->intervals.erase(target);
  i->setInterval(target, evaluate(kt));
}

void Intervals::spAssignPlus(Intervals* i, Tnode* target, Tnode* plus) {
  if (config && config->verbosity > 3 && plus->getArg(2)->isNum()) {
    print(std::cerr);
    std::cerr << std::endl;
  }
  i->intervals.erase(target);
  i->setInterval(target, evaluate(plus));
}

// Products and quotients of variables are not followed: the target is
// left unconstrained.
void Intervals::spAssignTimes(Intervals* i, Tnode* target, Tnode*) { i->intervals.erase(target); }

void Intervals::spAssignDiv(Intervals* i, Tnode* target, Tnode*) { i->intervals.erase(target); }

void Intervals::duplicateInt(Intervals* i, Tnode* target, Tnode* source) {
  Interval* s = getInterval(source);
  i->intervals.erase(target);
  if (s) i->setInterval(target, new Interval(s->getLower(), s->getUpper()));
}

Interval* Intervals::evaluate(Tnode* t) {
  std::unordered_map<Tnode*, Interval*> known;
  return evaluateIn(this, t, t->treeSize() > kSmallTree ? &known : nullptr);
}

bool Intervals::tracks(Tnode* v) { return isIntVariable(v); }

Intervals* Intervals::forget(const std::vector<Tnode*>& vars) {
  if (bottom) return this;
  Intervals* r = nullptr;
  for (Tnode* v : vars) {
    if (!(r ? r : this)->hasVar(v)) continue;
    if (!r) {
      r = new Intervals();
      r->intervals = intervals;
    }
    r->intervals.erase(v);
  }
  return r ? r : this;
}

// ---- Lattice operations

Intervals* Intervals::dsj(Intervals* s1, Intervals* s2) {
  if (s1->bottom) return s2;
  if (s2->bottom) return s1;
  Intervals* r = new Intervals();
  for (auto& e : s1->intervals) {
    Interval* other = s2->getInterval(e.first);
    if (other) r->setInterval(e.first, Interval::join(e.second, other));
  }
  return r;
}

Intervals* Intervals::cnj(Intervals* s1, Intervals* s2) {
  if (s1->bottom || s2->bottom) return mkBottom();
  Intervals* r = new Intervals();
  r->intervals = s1->intervals;
  for (auto& e : s2->intervals) {
    Interval* mine = r->getInterval(e.first);
    r->setInterval(e.first, mine ? Interval::meet(mine, e.second) : e.second);
    if (r->bottom) break;
  }
  return r;
}

Intervals* Intervals::widening(Intervals* s1, Intervals* s2) {
  if (s1->bottom) return s2;
  if (s2->bottom) return s1;
  Intervals* r = new Intervals();
  for (auto& e : s1->intervals) {
    Interval* n = s2->getInterval(e.first);
    if (!n) continue;
    Interval* o = e.second;
    Rational* lo = Rational::gt(o->getLower(), n->getLower()) ? minusInfinity() : o->getLower();
    Rational* up = Rational::gt(n->getUpper(), o->getUpper()) ? plusInfinity() : o->getUpper();
    r->setInterval(e.first, new Interval(lo, up));
  }
  return r;
}

bool Intervals::includedIn(Intervals* other) {
  if (bottom) return true;
  if (other->bottom) return false;
  for (auto& e : other->intervals) {
    Interval* mine = getInterval(e.first);
    if (!mine || !mine->within(e.second)) return false;
  }
  return true;
}

bool Intervals::implies(Intervals* other) {
  if (bottom) return true;
  solver->push(1);
  solver->add(toTnode());
  solver->add(tstore->mkNot(other->toTnode()));
  status s = solver->check();
  solver->pop(1);
  if (s == UNSAT) return true;
  if (s == SAT) return false;
  return includedIn(other);
}

Tnode* Intervals::toTnode() {
  if (bottom) return tstore->mkFalse();
  Tnode* r = tstore->mkTrue();
  for (auto& e : intervals) {
    Tnode* v = e.first;
    Rational* lo = e.second->getLower();
    Rational* up = e.second->getUpper();
    Tnode* c = nullptr;
    if (!lo->isInfinity() && !up->isInfinity()) {
      c = tstore->mkAnd(tstore->mkLeq(boundTerm(lo), v), tstore->mkLeq(v, boundTerm(up)));
    } else if (!lo->isInfinity()) {
      c = tstore->mkLeq(boundTerm(lo), v);
    } else if (!up->isInfinity()) {
      c = tstore->mkLeq(v, boundTerm(up));
    }
    if (c) r = tstore->mkAnd(r, c);
  }
  return r;
}

void Intervals::print(std::ostream& os) {
  if (bottom) {
    os << "  EMPTY";
    return;
  }
  for (auto& e : intervals) {
    os << "  ";
    e.first->print(os);
    os << " --> [ ";
    e.second->getLower()->print(os);
    os << " , ";
    e.second->getUpper()->print(os);
    os << " ] , ";
  }
}
