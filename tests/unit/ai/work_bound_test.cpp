// The polyhedra pass under its work bound: a stop at any point leaves only
// inductive invariants, and values stay small however long the paths.
#include <gtest/gtest.h>

#include <gmp.h>
#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ai_env.h"
#include "ai_framework.h"
#include "basic_path.h"
#include "global.h"
#include "polyhedra.h"
#include "tstore.h"

namespace {

using namespace ai_test;

Tnode* plus1(Tnode* v) { return tstore->mkPlus(1, v); }
Tnode* no(Tnode* a) { return tstore->mkNot(a); }

// Two nested loops with two if/else increments of s or t each, on
// conditions that relate free variables to the counters (the shape whose
// polyhedra grow fast), then s + t >= 0. Locations: 2 start, 4 outer head,
// 5 inner head, 3 end, 1 error.
std::vector<BasicPath*> loopNest() {
  Tnode *i = intVar("i"), *j = intVar("j"), *n = intVar("n"), *m = intVar("m");
  Tnode *s = intVar("s"), *t = intVar("t");
  Tnode* outer[] = {intVar("outer_a"), intVar("outer_b")};
  Tnode* inner[] = {intVar("inner_c"), intVar("inner_d")};
  unsigned id = 0;
  std::vector<BasicPath*> ps{
      path(id++, 2, 4, {new Assignment(s, num(0)), new Assignment(t, num(0)), new Assignment(i, num(0))})};
  for (unsigned bits = 0; bits < 4; ++bits) {
    std::vector<Instruction*> enter{new Assumption(lt(i, n))};
    std::vector<Instruction*> step{new Assumption(lt(j, m))};
    for (int k = 0; k < 2; ++k) {
      bool taken = bits & (1u << k);
      Tnode* oc = lt(i, outer[k]);
      Tnode* ic = lt(j, inner[k]);
      enter.push_back(new Assumption(taken ? oc : no(oc)));
      enter.push_back(new Assignment(taken ? s : t, plus1(taken ? s : t)));
      step.push_back(new Assumption(taken ? ic : no(ic)));
      step.push_back(new Assignment(taken ? s : t, plus1(taken ? s : t)));
    }
    enter.push_back(new Assignment(j, num(0)));
    step.push_back(new Assignment(j, plus1(j)));
    ps.push_back(path(id++, 4, 5, enter));
    ps.push_back(path(id++, 5, 5, step));
  }
  Tnode* holds = tstore->mkLeq(num(0), tstore->mkPlus(s, t));
  ps.push_back(path(id++, 5, 4, {new Assumption(no(lt(j, m))), new Assignment(i, plus1(i))}));
  ps.push_back(path(id++, 4, 3, {new Assumption(no(lt(i, n))), new Assumption(holds)}));
  ps.push_back(path(id++, 4, 1, {new Assumption(no(lt(i, n))), new Assumption(no(holds))}));
  return ps;
}

struct Outcome {
  bool stopped = false;
  size_t dropped = 0;
  std::map<unsigned, Tnode*> invariants;
};

// One run of the fixpoint under `bound` (0: none), then, after a stop, the
// check of what it left, unbounded.
Outcome runUnder(uint64_t bound, const std::vector<BasicPath*>& ps) {
  Outcome out;
  AI_Framework<Poly> fw(3);
  for (BasicPath* p : ps) fw.addBasicPath(p);
  fw.setStartLocation(2);
  PolyBudget budget;
  budget.start(bound);
  fw.abstractPropagate();
  budget.stop();
  out.stopped = fw.stoppedAtBudget();
  if (out.stopped) out.dropped = fw.keepInductive();
  for (unsigned l : {1u, 2u, 3u, 4u, 5u}) out.invariants[l] = fw.getValue(l)->toTnode();
  return out;
}

// Wherever the bound stops the fixpoint, the values left form an inductive
// invariant that holds at the start, and every location that lost its
// value is the universe.
TEST(PolyWorkBound, AStopAnywhereLeavesAnInductiveInvariant) {
  std::vector<BasicPath*> ps = loopNest();
  Outcome full = runUnder(0, ps);
  ASSERT_FALSE(full.stopped);
  // Unbounded, the loop heads know the counters are not negative, so the
  // error location is unreachable.
  EXPECT_TRUE(full.invariants[1]->isFalse()) << toString(full.invariants[1]);
  bool some_stop = false;
  for (uint64_t bound : {1ull, 1000ull, 10000ull, 30000ull, 100000ull, 300000ull, 1000000ull}) {
    SCOPED_TRACE("bound " + std::to_string(bound));
    Outcome o = runUnder(bound, ps);
    if (!o.stopped) continue;
    some_stop = true;
    EXPECT_GT(o.dropped, 0u);
    EXPECT_TRUE(valid(o.invariants[2])) << "the start value does not hold in every state";
    for (BasicPath* p : ps) {
      EXPECT_TRUE(inductiveAlong(o.invariants[p->getStartingLocation()], p,
                                 o.invariants[p->getEndingLocation()]))
          << "path " << p->getId() << " from " << p->getStartingLocation() << " to "
          << p->getEndingLocation() << " leaves the invariant";
    }
  }
  EXPECT_TRUE(some_stop) << "no bound stopped the fixpoint";
}

// The smallest bound stops the first conversion: nothing computed so far
// is trusted but the start, and every other location is the universe.
TEST(PolyWorkBound, AnEarlyStopGivesTheUniverseToUnfinishedLocations) {
  Outcome o = runUnder(1, loopNest());
  ASSERT_TRUE(o.stopped);
  for (auto& e : o.invariants) EXPECT_TRUE(e.second->isTrue()) << "location " << e.first;
}

// The bound reaches the operation under way as AI_BudgetExceeded, through
// the domain's own fallbacks for failed operations, once: the next
// operation runs again, and a value PPL was reading stands for the
// universe from then on.
TEST(PolyWorkBound, TheBoundFiresOnceAndMarksWhatItInterrupted) {
  Tnode *x = intVar("x"), *y = intVar("y"), *z = intVar("z");
  Poly* a = Poly::abstract(tstore->mkAnd(lt(num(0), x), lt(x, num(9))));
  // A value held as constraints only: reading it needs a conversion.
  namespace PPL = Parma_Polyhedra_Library;
  PPL::Variable vx(tstore->getPPLVariable(x)->id()), vy(tstore->getPPLVariable(y)->id()),
      vz(tstore->getPPLVariable(z)->id());
  PPL::Constraint_System cs;
  cs.insert(vx + vy + vz <= 10);
  cs.insert(vx - vy >= -3);
  cs.insert(vz >= 0);
  cs.insert(vy >= 1);
  PPL::C_Polyhedron* held = new PPL::C_Polyhedron(cs);
  held->add_space_dimensions_and_embed(tstore->PPLvars_size() - held->space_dimension());
  Poly* b = new Poly(held);
  PolyBudget budget;
  budget.start(1);
  EXPECT_THROW(delete Poly::dsj(a, b), AI_BudgetExceeded);
  EXPECT_TRUE(a->readable()) << "the first argument is only copied";
  EXPECT_FALSE(b->readable());
  Poly* top = Poly::abstract(tstore->mkTrue());
  EXPECT_FALSE(b->implies(top)) << "an unreadable value is inside nothing";
  EXPECT_TRUE(b->toTnode()->isTrue());
  Poly* hull = Poly::dsj(a, a);
  EXPECT_TRUE(entails(hull->toTnode(), a->toTnode()) && entails(a->toTnode(), hull->toTnode()));
  budget.stop();
  for (Poly* p : {a, b, top, hull}) delete p;
}

// Forgetting a variable over and over (x := a[x]) adds a redundant line to
// the polyhedron each time unless values are minimized: the values along a
// long path must stay as small as the first ones.
TEST(PolyWorkBound, ValuesAlongALongChainOfForgetsStaySmall) {
  Tnode* x = intVar("x");
  Assignment forget(x, tstore->mkSelect(intArray("cells"), x));
  Poly* v = Poly::abstract(tstore->mkTrue());
  size_t first = 0;
  for (int k = 0; k < 3000; ++k) {
    Poly* next = v->sp(&forget);
    if (next != v) delete v;
    v = next;
    if (k == 10) first = v->getCPolyhedron()->total_memory_in_bytes();
  }
  EXPECT_LE(v->getCPolyhedron()->total_memory_in_bytes(), 4 * first + 16384);
  EXPECT_TRUE(v->toTnode()->isTrue());
  delete v;
}

// The bound counts what the pass spends, not only PPL's conversions: a
// step that needs none (x := x + 1 on a value held in both forms) still
// reads every row of a large value, and weighs as much.
TEST(PolyWorkBound, StepsWithoutConversionsAreWeighedBySize) {
  Tnode* x = intVar("x");
  Tnode* f = tstore->mkTrue();
  for (int k = 0; k < 150; ++k) f = tstore->mkAnd(f, tstore->mkEq(intVar("w" + std::to_string(k)), num(k)));
  Poly* v = Poly::abstract(f);
  v->getCPolyhedron()->minimized_generators();
  Assignment step(x, plus1(x));
  const int steps = 50;
  uint64_t before = PolyBudget::weightSoFar();
  for (int k = 0; k < steps; ++k) v = v->spInPlace(&step);
  uint64_t spent = PolyBudget::weightSoFar() - before;
  EXPECT_GE(spent, steps * (v->memoryInBytes() / 64)) << "weighed " << spent;
  // So a bound stops such a chain too.
  PolyBudget budget;
  budget.start(spent / 2);
  EXPECT_THROW(
      for (int k = 0; k < steps; ++k) v = v->spInPlace(&step), AI_BudgetExceeded);
  budget.stop();
  delete v;
}

// ---- The length of the numbers
//
// The unit of the bound is PPL's row operation, whose time grows with the
// length of the numbers in the row. A join or a widening makes new
// constraints out of its inputs' (a facet through far-apart vertices, a
// sum of constraints), so values that pass through them again and again
// can carry numbers twice as long each time; whatever they are given,
// the values they hand back hold only numbers of at most 64 bits.

namespace PPL = Parma_Polyhedra_Library;

size_t longestNumber(Poly* v) {
  size_t bits = 0;
  for (const PPL::Constraint& c : v->getCPolyhedron()->constraints()) {
    auto grow = [&](const PPL::Coefficient& k) {
      if (k != 0) bits = std::max(bits, mpz_sizeinbase(k.get_mpz_t(), 2));
    };
    grow(c.inhomogeneous_term());
    for (PPL::dimension_type d = 0; d < c.space_dimension(); ++d) grow(c.coefficient(PPL::Variable(d)));
  }
  return bits;
}

// 0 <= x (<= w, unless w is negative) and y >= 0 under a slanted facet
// k * x + (k + 1) * y <= k * (k + 1), whose numbers are as long as k^2.
Poly* slanted(const PPL::Coefficient& k, int w) {
  PPL::Variable vx(tstore->getPPLVariable(intVar("x"))->id());
  PPL::Variable vy(tstore->getPPLVariable(intVar("y"))->id());
  PPL::C_Polyhedron* p = new PPL::C_Polyhedron(tstore->PPLvars_size(), PPL::UNIVERSE);
  p->add_constraint(vx >= 0);
  if (w >= 0) p->add_constraint(vx <= w);
  p->add_constraint(vy >= 0);
  PPL::Coefficient k1 = k + 1;
  PPL::Coefficient kk = k * k1;
  p->add_constraint(k * vx + k1 * vy <= kk);
  return new Poly(p);
}

TEST(PolyWorkBound, JoinsAndWideningsHandBackOnlyShortNumbers) {
  Tnode *x = intVar("x"), *y = intVar("y");
  Poly* quadrant = Poly::abstract(tstore->mkAnd(tstore->mkLeq(num(0), x), tstore->mkLeq(num(0), y)));
  struct Op {
    std::string name;
    std::function<Poly*(Poly*, Poly*)> apply;
  } ops[] = {
      {"join", [](Poly* a, Poly* b) { return Poly::dsj(a, b); }},
      {"widening", [](Poly* a, Poly* b) { return Poly::widening(a, b); }},
  };
  for (auto& op : ops) {
    // The facet is in both values, so both operations keep it while its
    // numbers are short; past 64 bits it goes, and the rest stays.
    PPL::Coefficient k = 2;
    for (int bits = 1; bits <= 100; ++bits, k *= 2) {
      SCOPED_TRACE(op.name + ", k = 2^" + std::to_string(bits));
      Poly* old_value = slanted(k, 1);
      Poly* new_value = slanted(k, 2);
      Poly* result = op.apply(old_value, new_value);
      EXPECT_TRUE(old_value->implies(result));
      EXPECT_TRUE(new_value->implies(result));
      EXPECT_LE(longestNumber(result), 64u);
      EXPECT_TRUE(result->implies(quadrant));
      // k * (k + 1) has 2 * bits + 1 bits or fewer.
      if (2 * bits + 1 <= 64) {
        Poly* facet = slanted(k, -1);
        EXPECT_TRUE(result->implies(facet));
        delete facet;
      }
      for (Poly* v : {old_value, new_value, result}) delete v;
    }
  }
  delete quadrant;
}

// The loop that ran away, at the level of the fixpoint: with c + x added
// n times and x in [0, 1], the loop head must settle, with x keeping its
// range and c between 0 and i, for every number of joins before a
// widening. Locations: 2 start, 5 loop head, 3 end, 1 error.
TEST(PolyWorkBound, ABoundedLoopAddingARangeSettlesAndKeepsTheRange) {
  Tnode *x = intVar("x"), *c = intVar("c"), *i = intVar("i");
  auto le = [](Tnode* a, Tnode* b) { return tstore->mkLeq(a, b); };
  Tnode* range = tstore->mkAnd(le(num(0), x), le(x, num(1)));
  Tnode* between = tstore->mkAnd(le(num(0), c), le(c, i));
  for (long long limit : {8ll, 10ll, 1000ll}) {
    Tnode* more = lt(i, num(limit));
    Tnode* holds = le(c, num(10));
    std::vector<BasicPath*> ps{
        path(0, 2, 5,
             {new Assumption(tstore->mkOr(tstore->mkEq(x, num(0)), tstore->mkEq(x, num(1)))),
              new Assignment(c, num(0)), new Assignment(i, num(0))}),
        path(1, 5, 5, {new Assumption(more), new Assignment(c, tstore->mkPlus(c, x)), new Assignment(i, plus1(i))}),
        path(2, 5, 3, {new Assumption(no(more)), new Assumption(holds)}),
        path(3, 5, 1, {new Assumption(no(more)), new Assumption(no(holds))}),
    };
    for (unsigned joins = 0; joins <= 5; ++joins) {
      SCOPED_TRACE("limit " + std::to_string(limit) + ", widening_iterations " + std::to_string(joins));
      AI_Framework<Poly> fw(joins);
      for (BasicPath* p : ps) fw.addBasicPath(p);
      fw.setStartLocation(2);
      uint64_t before = PolyBudget::weightSoFar();
      PolyBudget budget;
      budget.start(1000000000);
      fw.abstractPropagate();
      budget.stop();
      ASSERT_FALSE(fw.stoppedAtBudget());
      // A few hundred thousand units would take a few milliseconds.
      EXPECT_LT(PolyBudget::weightSoFar() - before, 2000000u);
      Tnode* head = fw.getValue(5)->toTnode();
      EXPECT_TRUE(entails(head, tstore->mkAnd(range, between))) << toString(head);
      for (BasicPath* p : ps) {
        EXPECT_TRUE(inductiveAlong(fw.getValue(p->getStartingLocation())->toTnode(), p,
                                   fw.getValue(p->getEndingLocation())->toTnode()))
            << "path " << p->getId();
      }
    }
  }
}

}  // namespace

// ---- The bound inside one call
//
// Values over D variables in [0, 1] hold 2^D vertices. Some steps of PPL
// make or compare rows pairwise without weighing them (the widening pairs
// the points of its two values, a minimization compares every two rows),
// and its conversions make rows faster than they weigh; each of these ran
// for minutes and took gigabytes inside one call, whatever the bound. Now
// every call stops at the bound, and what it allocated stays small.

namespace {

long peakKilobytes() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The box [0, 1]^d with lo <= counter <= hi, over the store's dimensions.
Poly* boxWithCounter(int d, int lo, int hi) {
  PPL::C_Polyhedron* p = new PPL::C_Polyhedron(tstore->PPLvars_size(), PPL::UNIVERSE);
  for (int k = 0; k < d; ++k) {
    PPL::Variable v(tstore->getPPLVariable(intVar("cell" + std::to_string(k)))->id());
    p->add_constraint(v >= 0);
    p->add_constraint(v <= 1);
  }
  PPL::Variable c(tstore->getPPLVariable(intVar("counter"))->id());
  p->add_constraint(c >= lo);
  p->add_constraint(c <= hi);
  return new Poly(p);
}

}  // namespace

// What one call may add to the peak. AddressSanitizer keeps freed blocks in
// a quarantine (256 MB by default) and pads every block, so a sanitized
// build gets that room on top; the old calls took gigabytes either way.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kCallPeakKilobytes = 600L * 1024;
#else
constexpr long kCallPeakKilobytes = 300L * 1024;
#endif

TEST(PolyWorkBound, NoSingleCallRunsPastTheBoundOrFillsMemory) {
  // Declared first, so every value is over the same store dimensions.
  for (int k = 0; k < 20; ++k) intVar("cell" + std::to_string(k));
  intVar("counter");
  struct Case {
    const char* name;
    int d;
    std::function<void(Poly*, Poly*)> call;
  } cases[] = {
      // 2^12 x 2^12 pairs of points.
      {"widening", 11, [](Poly* old_value, Poly* new_value) { delete Poly::widening(old_value, new_value); }},
      // Joining needs the generators of both: 2^20 vertices each.
      {"join", 19, [](Poly* a, Poly* b) { delete Poly::dsj(a, b); }},
      {"inclusion", 19, [](Poly* a, Poly* b) { b->implies(a); }},
      {"assignment", 19,
       [](Poly*, Poly* b) {
         Assignment copy(intVar("counter"), intVar("cell0"));
         delete b->sp(&copy);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " over " + std::to_string(c.d) + " variables");
    Poly* old_value = boxWithCounter(c.d, 0, 3);
    Poly* new_value = boxWithCounter(c.d, 0, 4);
    if (std::string(c.name) == "widening") {
      // Held in both forms, as a loop head's values are.
      old_value->getCPolyhedron()->minimized_generators();
      new_value->getCPolyhedron()->minimized_generators();
    }
    long before = peakKilobytes();
    PolyBudget budget;
    budget.start(1000000000);
    EXPECT_THROW(c.call(old_value, new_value), AI_BudgetExceeded);
    budget.stop();
    EXPECT_LT(peakKilobytes() - before, kCallPeakKilobytes) << "kilobytes allocated past the start";
    delete old_value;
    delete new_value;
  }
}
