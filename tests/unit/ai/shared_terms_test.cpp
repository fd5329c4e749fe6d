// Terms are hash-consed, so a value that reuses the one before it twice,
// line after line, is a graph of a few hundred nodes whose tree has 2^100.
// Every walk of the domains over such a term must read each distinct node
// once: a walk along the paths would not end, and ctest's time limit fails
// the test.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ai_env.h"
#include "global.h"
#include "intervals.h"
#include "polyhedra.h"
#include "tstore.h"

namespace {

using namespace ai_test;

constexpr int kDepth = 100;

Tnode* x() { return intVar("x"); }
Tnode* y() { return intVar("y"); }
Tnode* z() { return intVar("z"); }
Tnode* gt(Tnode* a, long long k) { return lt(num(k), a); }
Tnode* conj(Tnode* a, Tnode* b) { return tstore->mkAnd(a, b); }
Tnode* disj(Tnode* a, Tnode* b) { return tstore->mkOr(a, b); }

// f_0 = base, f_k = step(f_{k-1}, k): every level uses the one below twice.
Tnode* chain(Tnode* base, int depth, const std::function<Tnode*(Tnode*, int)>& step) {
  Tnode* f = base;
  for (int k = 1; k <= depth; ++k) f = step(f, k);
  return f;
}

// (l && y > k) || (l && x > k), from x > 0: every level keeps x >= 1.
Tnode* flagChain(int depth) {
  return chain(gt(x(), 0), depth,
               [](Tnode* l, int k) { return disj(conj(l, gt(y(), k)), conj(l, gt(x(), k))); });
}

// (c && y > k) && (c && x > k), from x > 0: x > depth and y > depth.
Tnode* conjunctionChain(int depth) {
  return chain(gt(x(), 0), depth,
               [](Tnode* c, int k) { return conj(conj(c, gt(y(), k)), conj(c, gt(x(), k))); });
}

// (s + v) - (s + w), from v: the value v - w at every level k >= 1.
Tnode* differenceChain(Tnode* v, Tnode* w, int depth) {
  return chain(v, depth, [v, w](Tnode* s, int) {
    return tstore->mkMinus(tstore->mkPlus(s, v), tstore->mkPlus(s, w));
  });
}

bool equivalent(Tnode* a, Tnode* b) {
  return valid(conj(tstore->mkImplies(a, b), tstore->mkImplies(b, a)));
}

TEST(PolySharedTerms, ADisjunctiveChainIsAbstractedSoundly) {
  // Past the exact bound at every level: the abstraction still keeps what
  // every disjunct says.
  Tnode* f = Poly::abstract(flagChain(kDepth))->toTnode();
  EXPECT_FALSE(f->isTrue());
  EXPECT_TRUE(entails(f, gt(x(), 0)));
  // Shallow enough for Z3 to check that nothing of the formula is lost.
  Tnode* shallow = flagChain(20);
  EXPECT_TRUE(entails(shallow, Poly::abstract(shallow)->toTnode()));
}

TEST(PolySharedTerms, AConjunctiveChainIsAbstractedExactly) {
  Tnode* f = Poly::abstract(conjunctionChain(kDepth))->toTnode();
  EXPECT_TRUE(equivalent(f, conj(gt(x(), kDepth), gt(y(), kDepth))));
}

TEST(PolySharedTerms, SharedSumsAreReadOncePerNode) {
  Tnode* s = differenceChain(x(), y(), kDepth);
  // The translation of atoms into constraints.
  Tnode* f = Poly::abstract(tstore->mkEq(z(), s))->toTnode();
  EXPECT_TRUE(equivalent(f, tstore->mkEq(z(), tstore->mkMinus(x(), y()))));
  // And of assignments: z := s after x = 5, y = 2.
  Poly* start = Poly::abstract(conj(tstore->mkEq(x(), num(5)), tstore->mkEq(y(), num(2))));
  Poly* after = start->sp(new Assignment(z(), s));
  EXPECT_TRUE(entails(after->toTnode(), tstore->mkEq(z(), num(3))));
  // An assumption over it: not constraining nothing.
  EXPECT_FALSE(Poly::leavesUnchanged(new Assumption(lt(s, num(0)))));
}

TEST(IntervalsSharedTerms, SharedSumsAndConjunctionsAreReadOncePerNode) {
  // A bound read off a literal: s = x - 1 < 5 (strict bounds are kept as
  // non-strict ones).
  Tnode* s = differenceChain(x(), num(1), kDepth);
  Intervals* bound = Intervals::abstractLiteral(lt(s, num(5)));
  EXPECT_TRUE(equivalent(bound->toTnode(), tstore->mkLeq(x(), num(6)))) << toString(bound->toTnode());
  // Evaluated under x = 2: z := s gives z = 1.
  Intervals* start = Intervals::abstract(tstore->mkEq(x(), num(2)));
  Intervals* after = start->sp(new Assignment(z(), s));
  EXPECT_TRUE(equivalent(after->toTnode(),
                         conj(tstore->mkEq(x(), num(2)), tstore->mkEq(z(), num(1)))));
  // A cube whose conjuncts are shared; x > 100 is kept as x >= 100.
  Intervals* cube = Intervals::abstractCube(conjunctionChain(kDepth));
  EXPECT_TRUE(equivalent(cube->toTnode(), conj(gt(x(), kDepth - 1), gt(y(), kDepth - 1))))
      << toString(cube->toTnode());
}

}  // namespace
