/*
 * Tests the interval domain against Z3: a formula goes in through Intervals::abstract, the
 * domain's operations combine the values, and toTnode turns results back into formulas that valid
 * and entails judge on their own. The lattice laws run over pairs from a shared list of samples;
 * the other tests use tables of cases or bounds written by hand. Terms live in the process-wide
 * store, so makeGlobals has to run before a test starts. A few checks compare pointers or single
 * bounds and so fix the representation as well as the meaning.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ai_env.h"
#include "global.h"
#include "intervals.h"
#include "tstore.h"

namespace {

using namespace ai_test;

// These are functions rather than global pointers because the term store does not exist until
// makeGlobals has run, which is after globals are initialised.
Tnode* x() { return intVar("x"); }
Tnode* y() { return intVar("y"); }
Tnode* z() { return intVar("z"); }
Tnode* leq(Tnode* a, Tnode* b) { return tstore->mkLeq(a, b); }
Tnode* conj(Tnode* a, Tnode* b) { return tstore->mkAnd(a, b); }
// Both ends are included, so between(v, 7, 7) says v = 7. The lower bound comes first in the
// conjunction, and a check near the end compares toTnode's result with this very term, so the
// order matters.
Tnode* between(Tnode* v, long long lo, long long hi) {
  return conj(leq(num(lo), v), leq(v, num(hi)));
}

Rational* q(int n) { return new Rational(n); }
Rational* pinf() { return new Rational(1, 0); }
Rational* minf() { return new Rational(-1, 0); }

Intervals* box(std::vector<std::pair<Tnode*, Interval*>> entries) {
  Intervals* v = new Intervals();
  for (auto& e : entries) v->setInterval(e.first, e.second);
  return v;
}

std::string show(Intervals* v) {
  std::ostringstream os;
  v->print(os);
  return os.str();
}

// Values every law is checked on, made through `abstract` so that the
// abstraction of cubes takes part.
struct Sample {
  std::string name;
  Intervals* value;
};

// The last entry has a gap that an interval cannot express: [0,3] or [7,8] is held as [0,8]. The
// list is built anew at each call, so a sample paired with itself below is two separate objects
// and has to be compared by content.
std::vector<Sample> samples() {
  return {
      {"bottom", Intervals::abstract(tstore->mkFalse())},
      {"top", new Intervals()},
      {"x in [0,3]", Intervals::abstract(between(x(), 0, 3))},
      {"x in [5,9]", Intervals::abstract(between(x(), 5, 9))},
      {"x >= 0", Intervals::abstract(leq(num(0), x()))},
      {"x <= 2, y = 1", Intervals::abstract(conj(leq(x(), num(2)), tstore->mkEq(y(), num(1))))},
      {"y in [0,10]", Intervals::abstract(between(y(), 0, 10))},
      {"x in [0,3] or x in [7,8]",
       Intervals::abstract(tstore->mkOr(between(x(), 0, 3), between(x(), 7, 8)))},
  };
}

TEST(IntervalsLaws, BottomIsBelowEveryValueAndTopAboveIt) {
  Intervals* bottom = Intervals::abstract(tstore->mkFalse());
  Intervals* top = new Intervals();
  EXPECT_FALSE(top->implies(bottom));
  for (auto& s : samples()) {
    EXPECT_TRUE(bottom->implies(s.value)) << s.name;
    EXPECT_TRUE(s.value->implies(top)) << s.name;
  }
  EXPECT_TRUE(bottom->toTnode()->isFalse());
  EXPECT_TRUE(top->toTnode()->isTrue());
}

TEST(IntervalsLaws, JoinIsAnUpperBoundOfBothSides) {
  for (auto& a : samples()) {
    for (auto& b : samples()) {
      Intervals* j = Intervals::dsj(a.value, b.value);
      EXPECT_TRUE(a.value->implies(j)) << a.name << " join " << b.name;
      EXPECT_TRUE(b.value->implies(j)) << a.name << " join " << b.name;
      // The bound is checked a second time through Z3, so that an error in implies cannot hide a
      // join that is too small. Nothing here asks for the least bound; a join that gave top would
      // pass.
      EXPECT_TRUE(entails(a.value->toTnode(), j->toTnode())) << a.name << " join " << b.name;
      EXPECT_TRUE(entails(b.value->toTnode(), j->toTnode())) << a.name << " join " << b.name;
    }
  }
}

TEST(IntervalsLaws, WideningIsAnUpperBoundAndStabilisesIncreasingChains) {
  struct Chain {
    std::string name;
    std::function<Tnode*(int)> element;  // increasing in k
  } chains[] = {
      {"upper bound grows", [](int k) { return between(x(), 0, k); }},
      {"lower bound falls", [](int k) { return between(x(), -k, 0); }},
      {"both grow, two variables",
       [](int k) { return conj(between(x(), -k, k), between(y(), 1, 2 * k + 1)); }},
      {"constant chain", [](int) { return between(y(), 3, 4); }},
  };
  for (auto& c : chains) {
    Intervals* w = Intervals::abstract(c.element(0));
    int steps = 0;
    for (int k = 1; k <= 40; ++k) {
      Intervals* next = Intervals::abstract(c.element(k));
      // Elements already covered are skipped, so steps counts real growth. For the first chain w
      // starts as [0,0]; k = 1 joins to [0,1] and widening drops the moving upper end, giving x >=
      // 0, which covers the remaining elements after one step.
      if (next->implies(w)) continue;
      Intervals* joined = Intervals::dsj(next, w);
      Intervals* widened = Intervals::widening(w, joined);
      EXPECT_TRUE(w->implies(widened)) << c.name;
      EXPECT_TRUE(joined->implies(widened)) << c.name;
      w = widened;
      ++steps;
    }
    EXPECT_LE(steps, 2) << c.name << ": " << show(w);
  }
  // Applied to values that are not an increasing pair it still bounds both.
  Intervals* a = Intervals::abstract(between(x(), 0, 9));
  Intervals* b = Intervals::abstract(between(x(), 2, 4));
  Intervals* w = Intervals::widening(a, b);
  EXPECT_TRUE(a->implies(w));
  EXPECT_TRUE(b->implies(w));
}

TEST(IntervalsLaws, ImpliesAgreesWithInclusionOfTheFormulas) {
  for (auto& a : samples()) {
    for (auto& b : samples()) {
      // Equality catches a missed inclusion as well as a wrong one. The formulas are those of the
      // values, so the sample with a gap takes part as its hull [0,8].
      EXPECT_EQ(a.value->implies(b.value), entails(a.value->toTnode(), b.value->toTnode()))
          << a.name << " implies " << b.name;
    }
  }
}

TEST(IntervalsLaws, PostStatesOfAssignmentsAndAssumptionsContainEverySuccessor) {
  // As a worked case, take x := -3x + y - 2 with x in [-1,2] and y in [0,5]: -3x lies in [-6,3],
  // adding y gives [-6,8], and subtracting 2 gives [-8,6].
  struct Case {
    std::string name;
    Tnode* pre;
    Instruction* instruction;
    Tnode* expected;  // the exact post-state formula, or null to check only soundness
  } cases[] = {
      {"x := 7 from top", tstore->mkTrue(), new Assignment(x(), num(7)), between(x(), 7, 7)},
      {"y := 2x", between(x(), 7, 7), new Assignment(y(), tstore->mkKTerm(2, x())),
       conj(between(x(), 7, 7), between(y(), 14, 14))},
      {"z := x + y", conj(between(x(), 7, 7), between(y(), 14, 14)),
       new Assignment(z(), tstore->mkPlus(x(), y())), nullptr},
      {"x := x + 1 on [0,3]", between(x(), 0, 3), new Assignment(x(), tstore->mkPlus(1, x())),
       between(x(), 1, 4)},
      {"x := -3x + y - 2", conj(between(x(), -1, 2), between(y(), 0, 5)),
       new Assignment(x(), tstore->mkPlus(tstore->mkKTerm(-3, x()), tstore->mkPlus(y(), num(-2)))),
       conj(between(x(), -8, 6), between(y(), 0, 5))},
      {"x := y with y unbounded forgets x", between(x(), 0, 1), new Assignment(x(), y()),
       tstore->mkTrue()},
      {"x := x * y forgets x", conj(between(x(), 1, 2), between(y(), 1, 2)),
       new Assignment(x(), tstore->mkTimes(x(), y())), between(y(), 1, 2)},
      {"x := x div 2 forgets x", between(x(), 4, 8),
       new Assignment(x(), tstore->mkDiv(x(), num(2))), tstore->mkTrue()},
      {"x := a[y] forgets x", between(x(), 4, 8),
       new Assignment(x(), tstore->mkSelect(intArray("a"), y())), tstore->mkTrue()},
      {"array write keeps the value", between(x(), 4, 8),
       new Assignment(intArray("a"), tstore->mkStore(intArray("a"), x(), num(1))),
       between(x(), 4, 8)},
      {"assume keeps the value", between(x(), 0, 9), new Assumption(leq(x(), num(3))),
       between(x(), 0, 9)},
      {"x := 2^31 leaves x unbounded", between(x(), 0, 1),
       new Assignment(x(), num(2147483648LL)), tstore->mkTrue()},
      {"x := 2x near the 32-bit edge", between(x(), 0, 2000000000),
       new Assignment(x(), tstore->mkKTerm(2, x())), nullptr},
  };
  for (auto& c : cases) {
    Intervals* pre = Intervals::abstract(c.pre);
    Intervals* post = pre->sp(c.instruction);
    EXPECT_TRUE(transfersInto(pre->toTnode(), c.instruction, post->toTnode())) << c.name;
    // The expected formula can be wider than the true post-state: after assuming x <= 3 on [0,9]
    // the box stays [0,9]. Doubling 2000000000 gives 4000000000, beyond the 32-bit limit
    // 2147483647, so that case asks for soundness alone.
    if (c.expected) {
      EXPECT_TRUE(valid(tstore->mkAnd(tstore->mkImplies(post->toTnode(), c.expected),
                                      tstore->mkImplies(c.expected, post->toTnode()))))
          << c.name << ": got " << show(post);
    }
  }
}

// Strict bounds are relaxed to closed ones, so 3 < x gives 3 <= x and not 4 <= x. Dividing by a
// negative factor flips the side: -2x < 6 becomes x >= -3. For not (2x < 7) the bound 7/2 is
// expected to round down to 3, which keeps the smallest solution, 4, inside.
TEST(IntervalsAbstraction, LiteralsBoundTheirOneVariable) {
  struct Case {
    std::string name;
    Tnode* literal;
    Tnode* expected;
  } cases[] = {
      {"3 < x", lt(num(3), x()), leq(num(3), x())},
      {"not (x < 5)", tstore->mkNot(lt(x(), num(5))), leq(num(5), x())},
      {"x < y has two variables", lt(x(), y()), tstore->mkTrue()},
      {"x = 4", tstore->mkEq(x(), num(4)), between(x(), 4, 4)},
      {"x != 4", tstore->mkNeq(x(), num(4)), tstore->mkTrue()},
      {"-2x < 6 bounds from below", lt(tstore->mkKTerm(-2, x()), num(6)), leq(num(-3), x())},
      {"x + 3 < 10", lt(tstore->mkPlus(3, x()), num(10)), leq(x(), num(7))},
      {"not (2x < 7)", tstore->mkNot(lt(tstore->mkKTerm(2, x()), num(7))),
       leq(tstore->mkDiv(num(7), num(2)), x())},
      {"Boolean variable", boolVar("b"), tstore->mkTrue()},
      {"array read", lt(tstore->mkSelect(intArray("a"), num(0)), num(3)), tstore->mkTrue()},
  };
  for (auto& c : cases) {
    Tnode* got = Intervals::abstractLiteral(c.literal)->toTnode();
    EXPECT_TRUE(valid(tstore->mkAnd(tstore->mkImplies(got, c.expected),
                                    tstore->mkImplies(c.expected, got))))
        << c.name;
    EXPECT_TRUE(entails(c.literal, got)) << c.name << " must over-approximate";
  }
}

TEST(IntervalsAbstraction, CubesMeetAndDisjunctionsJoin) {
  Intervals* cube = Intervals::abstract(conj(between(x(), 0, 10), leq(num(4), x())));
  EXPECT_TRUE(valid(tstore->mkImplies(cube->toTnode(), between(x(), 4, 10))));
  Intervals* contradictory = Intervals::abstract(conj(leq(x(), num(1)), leq(num(2), x())));
  EXPECT_TRUE(contradictory->isBottom());
  Intervals* either = Intervals::abstract(tstore->mkOr(between(x(), 0, 1), between(x(), 5, 6)));
  EXPECT_TRUE(valid(tstore->mkImplies(between(x(), 0, 6), either->toTnode())));
  EXPECT_TRUE(valid(tstore->mkImplies(either->toTnode(), between(x(), 0, 6))));
  // A quantified conjunct constrains nothing, the rest of the cube still does.
  Tnode* i = intVar("qi");
  Tnode* quantified = tstore->mkForall(i, lt(num(0), tstore->mkSelect(intArray("a"), i)));
  Intervals* mixed = Intervals::abstract(conj(quantified, between(y(), 1, 2)));
  EXPECT_TRUE(valid(tstore->mkImplies(mixed->toTnode(), between(y(), 1, 2))));
}

TEST(Interval, JoinMeetAndScalarProduct) {
  Interval* a = new Interval(q(0), q(3));
  Interval* b = new Interval(q(5), q(9));
  Interval* m = Interval::meet(a, b);
  // [0,3] and [5,9] would meet in the crossed interval [5,3]; the empty result is expected in one
  // fixed form instead, with plus infinity below and minus infinity above.
  EXPECT_TRUE(m->isEmpty());
  EXPECT_TRUE(m->getLower()->isPlusInfinity());
  EXPECT_TRUE(m->getUpper()->isMinusInfinity());
  Interval* j = Interval::join(a, b);
  EXPECT_TRUE(Rational::eq(j->getLower(), q(0)));
  EXPECT_TRUE(Rational::eq(j->getUpper(), q(9)));
  Interval* s = (new Interval(q(1), q(3)))->scalarMul(-2);
  // Multiplying by a negative number swaps the ends: 3 * -2 = -6 becomes the lower one and 1 * -2
  // = -2 the upper. The same swap turns minus infinity below into plus infinity above in the next
  // product.
  EXPECT_TRUE(Rational::eq(s->getLower(), q(-6)));
  EXPECT_TRUE(Rational::eq(s->getUpper(), q(-2)));
  Interval* h = (new Interval(minf(), q(3)))->scalarMul(-2);
  EXPECT_TRUE(Rational::eq(h->getLower(), q(-6)));
  EXPECT_TRUE(h->getUpper()->isPlusInfinity());
  // Bounds that leave 32 bits move outwards instead of wrapping.
  Interval* big = (new Interval(q(-2000000000), q(2000000000)))->add(new Interval(q(-2000000000), q(2000000000)));
  // The sums are -4000000000 and 4000000000, both outside the signed 32-bit range, so both ends
  // become infinite and the result still contains the exact sum.
  EXPECT_TRUE(big->getLower()->isMinusInfinity());
  EXPECT_TRUE(big->getUpper()->isPlusInfinity());
}

TEST(IntervalsOperations, WideningDropsMovingBoundsAndTheFormulaSkipsUnboundedVariables) {
  Intervals* w = Intervals::widening(box({{x(), new Interval(q(0), q(1))}}),
                                     box({{x(), new Interval(q(0), q(2))}}));
  EXPECT_TRUE(Rational::eq(w->getInterval(x())->getLower(), q(0)));
  EXPECT_TRUE(w->getInterval(x())->getUpper()->isPlusInfinity());
  Intervals* v = box({{x(), new Interval(q(0), q(5))}, {y(), new Interval(minf(), pinf())}});
  EXPECT_FALSE(v->hasVar(y()));
  // Compares node pointers: it needs toTnode to put the lower bound first, as between does, and
  // the store to return one node for equal terms.
  EXPECT_EQ(v->toTnode(), between(x(), 0, 5));
  // A meet that empties one variable empties the value.
  Intervals* c = Intervals::cnj(box({{x(), new Interval(q(0), q(1))}}),
                                box({{x(), new Interval(q(3), q(4))}, {y(), new Interval(q(0), q(0))}}));
  EXPECT_TRUE(c->isBottom());
}

}  // namespace
