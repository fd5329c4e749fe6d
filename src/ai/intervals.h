// The interval domain: each integer variable is mapped to an interval whose
// bounds are rationals, possibly infinite.
//
// Meaning of a value (every operation keeps to it):
//  - the bottom value (no state) is a value of its own (`isBottom`);
//  - otherwise a variable that is absent from the map is unconstrained, so
//    the empty map is the top value;
//  - an interval in the map is never empty: a meet that empties one
//    variable makes the whole value bottom.
// Bounds and intervals are shared between values and never released.
#ifndef KESTRIN_AI_INTERVALS_H
#define KESTRIN_AI_INTERVALS_H

#include <ostream>
#include <vector>

#include "ast.h"
#include "rationals.h"
#include "tnode.h"

class Interval {
 public:
  Interval(Rational* l, Rational* u) : lower(l), upper(u) {}
  Rational* getLower() { return lower; }
  Rational* getUpper() { return upper; }
  // Lower bound above the upper bound.
  bool isEmpty() { return Rational::gt(lower, upper); }
  bool isUnbounded() { return lower->isMinusInfinity() && upper->isPlusInfinity(); }
  // Inclusion of this interval in `f`.
  bool within(Interval* f);

  static Interval* join(Interval* f, Interval* g);
  // An empty result is [+oo, -oo].
  static Interval* meet(Interval* f, Interval* g);
  // Bounds that cannot be represented move outwards (lower to -oo, upper
  // to +oo), so the result always contains the exact one.
  Interval* add(Interval* f);
  Interval* scalarMul(int k);

 private:
  Rational* lower;
  Rational* upper;
};

class Intervals {
 public:
  // The top value: no variable constrained.
  Intervals() = default;
  static Intervals* mkBottom();

  bool isBottom() const { return bottom; }
  // Null when the variable is unconstrained (or the value is bottom).
  Interval* getInterval(Tnode* v);
  // An unbounded interval removes the variable; an empty one makes the
  // value bottom.
  void setInterval(Tnode* v, Interval* i);
  void setIntervals(const TnodeMap<Interval*>& m);
  bool hasVar(Tnode* v) { return intervals.count(v) != 0; }
  void getVars(TnodeSet& vars);
  const TnodeMap<Interval*>& getIntervals() { return intervals; }

  static Intervals* abstract(Tnode* f);
  static Intervals* abstractCube(Tnode* c);
  static Intervals* abstractLiteral(Tnode* l);
  // Bounds that the strict comparison `l` (a < b, one free Int variable
  // `v`, both sides linear in it) puts on `v`, used as non-strict bounds;
  // an infinity where `l` bounds nothing on that side.
  static Rational* getLowerLt(Tnode* l, Tnode* v);
  static Rational* getUpperLt(Tnode* l, Tnode* v);

  Intervals* sp(Instruction* i);
  // Values are small and share their bounds: a step copies the map.
  Intervals* spInPlace(Instruction* i) { return sp(i); }
  // Assumptions never narrow a value, and assignments to anything but an
  // Int variable change nothing.
  static bool leavesUnchanged(Instruction* i);
  size_t memoryInBytes() const { return sizeof(Intervals) + intervals.size() * 64; }
  // The Int variables, the only ones a value constrains.
  static bool tracks(Tnode* v);
  // This value with `vars` unconstrained: a new value, or this one when it
  // constrains none of them.
  Intervals* forget(const std::vector<Tnode*>& vars);
  Intervals* forgetInPlace(const std::vector<Tnode*>& vars) { return forget(vars); }
  // Assumptions are not used to narrow a value: the value itself.
  Intervals* sp(Assumption* a);
  Intervals* sp(Assignment* a);
  // The assignment cases; `i` is the value being built (a copy of this one).
  void spAssignNumber(Intervals* i, Tnode* target, Tnode* n);
  void spAssignKTerm(Intervals* i, Tnode* target, Tnode* kt);
  void spAssignPlus(Intervals* i, Tnode* target, Tnode* plus);
  void spAssignTimes(Intervals* i, Tnode* target, Tnode* times);
  void spAssignDiv(Intervals* i, Tnode* target, Tnode* div);
  void duplicateInt(Intervals* i, Tnode* target, Tnode* source);

  static Intervals* dsj(Intervals* s1, Intervals* s2);
  static Intervals* cnj(Intervals* s1, Intervals* s2);
  // s1 the old value, s2 the new one.
  static Intervals* widening(Intervals* s1, Intervals* s2);
  bool implies(Intervals* other);
  Tnode* toTnode();
  void print(std::ostream& os);

 private:
  // The interval of a linear integer term under this value, or null when
  // it is unbounded or not linear.
  Interval* evaluate(Tnode* t);
  // Inclusion read off the bounds; exact for the rational reading.
  bool includedIn(Intervals* other);

  TnodeMap<Interval*> intervals;
  bool bottom = false;
};

#endif
