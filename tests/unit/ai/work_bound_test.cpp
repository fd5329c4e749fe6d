// The polyhedra pass under its work bound: a stop at any point leaves only
// inductive invariants, and values stay small however long the paths.
#include <gtest/gtest.h>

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

}  // namespace
