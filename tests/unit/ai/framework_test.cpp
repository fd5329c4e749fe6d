#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "ai_env.h"
#include "ai_framework.h"
#include "basic_path.h"
#include "global.h"
#include "options.h"
#include "polyhedra.h"
#include "procedure.h"
#include "tstore.h"

namespace {

using namespace ai_test;

// A counter domain that records which operation changed a value: the value
// k stands for the states {0..k}; an assumption resets to 0 and an
// assignment adds 1. `Stubborn` selects a widening that never jumps, to
// check that the iteration ends all the same.
template <bool Stubborn>
struct Counter {
  static constexpr int kBottom = -1;
  static constexpr int kTop = INT_MAX;
  static std::vector<std::string> log;
  static int live;  // values made and not yet released
  static int most;  // the most values live at once
  static int steps;  // post-states computed
  int k;
  explicit Counter(int v) : k(v) { most = std::max(most, ++live); }
  ~Counter() { --live; }
  Counter(const Counter&) = delete;
  Counter& operator=(const Counter&) = delete;
  static Counter* abstract(Tnode* f) { return new Counter(f->isFalse() ? kBottom : kTop); }
  Counter* sp(Instruction* i) {
    ++steps;
    if (i->isAssumption()) return new Counter(0);
    return new Counter(k == kTop ? kTop : k + 1);
  }
  Counter* spInPlace(Instruction* i) {
    ++steps;
    k = i->isAssumption() ? 0 : k == kTop ? kTop : k + 1;
    return this;
  }
  static bool leavesUnchanged(Instruction*) { return false; }
  // The count speaks of no variable, so there is nothing to forget.
  static bool tracks(Tnode*) { return false; }
  Counter* forget(const std::vector<Tnode*>&) { return this; }
  Counter* forgetInPlace(const std::vector<Tnode*>&) { return this; }
  size_t memoryInBytes() const { return sizeof(Counter); }
  bool implies(Counter* o) { return k <= o->k; }
  static Counter* dsj(Counter* a, Counter* b) {
    log.push_back("join");
    return new Counter(std::max(a->k, b->k));
  }
  static Counter* widening(Counter* o, Counter* n) {
    log.push_back("widen");
    if (Stubborn) return n;
    return new Counter(n->k > o->k ? kTop : o->k);
  }
  Tnode* toTnode() { return k == kBottom ? tstore->mkFalse() : tstore->mkTrue(); }
  void print(std::ostream& os) { os << k; }
};
template <bool S>
std::vector<std::string> Counter<S>::log;
template <bool S>
int Counter<S>::live = 0;
template <bool S>
int Counter<S>::most = 0;
template <bool S>
int Counter<S>::steps = 0;

struct CountingCase {
  unsigned widening_iterations;
  std::vector<std::string> expected;
};

// Loop head 4 entered from the start by p0 (an assumption: value 0) and
// changed by the self-loop p1 (an assignment: +1).
TEST(Framework, EachPathJoinsItsAllowanceThenWidensAndCountsAgain) {
  // A widening widens the join of the old and the new value, so it shows
  // as "join", "widen". The entry path p0 joins once; with no allowance it
  // widens at once, and that widening already reaches the top.
  const CountingCase cases[] = {
      {3, {"join", "join", "join", "join", "join", "widen"}},
      {1, {"join", "join", "join", "widen"}},
      {0, {"join", "widen"}},
  };
  for (const auto& c : cases) {
    Counter<false>::log.clear();
    AI_Framework<Counter<false>> fw(c.widening_iterations);
    BasicPath* p0 = path(0, 2, 4, {new Assumption(tstore->mkTrue())});
    BasicPath* p1 = path(1, 4, 4, {new Assignment(intVar("i"), num(0))});
    fw.addBasicPath(p0);
    fw.addBasicPath(p1);
    fw.setStartLocation(2);
    fw.abstractPropagate();
    EXPECT_EQ(Counter<false>::log, c.expected) << "widening_iterations " << c.widening_iterations;
    EXPECT_EQ(fw.getValue(4)->k, Counter<false>::kTop);
  }
}

TEST(Framework, AWideningThatNeverStabilisesStillEnds) {
  Counter<true>::log.clear();
  AI_Framework<Counter<true>> fw(3);
  fw.addBasicPath(path(0, 2, 4, {new Assumption(tstore->mkTrue())}));
  fw.addBasicPath(path(1, 4, 4, {new Assignment(intVar("i"), num(0))}));
  fw.setStartLocation(2);
  fw.abstractPropagate();
  EXPECT_EQ(fw.getValue(4)->k, Counter<true>::kTop);
  // After a widening the path's count starts again: three joins, then the
  // next widening.
  const std::vector<std::string> start{"join", "join", "join", "join", "join", "widen",
                                       "join", "join", "join", "join", "widen"};
  ASSERT_GT(Counter<true>::log.size(), start.size());
  EXPECT_EQ(std::vector<std::string>(Counter<true>::log.begin(),
                                     Counter<true>::log.begin() + start.size()),
            start);
}

// Loop head 4 entered by p0 and left by `n` self-loops: all the same
// assignment (the same target and right side, distinct instruction
// objects), or each its own.
std::vector<BasicPath*> selfLoops(unsigned n, bool same) {
  std::vector<BasicPath*> ps{path(0, 2, 4, {new Assumption(tstore->mkTrue())})};
  for (unsigned k = 1; k <= n; ++k) {
    Tnode* rhs = same ? num(0) : num(static_cast<long long>(k));
    ps.push_back(path(k, 4, 4, {new Assignment(intVar("i"), rhs)}));
  }
  return ps;
}

// Past 64 paths a location takes its paths together, one change of each
// target per turn: seventy paths that make the same change join and widen
// as one path would, instead of joining three times each.
TEST(Framework, ManyPathsFromOneLocationChangeTheirTargetOncePerTurn) {
  for (unsigned n : {1u, 70u}) {
    Counter<false>::log.clear();
    AI_Framework<Counter<false>> fw(3);
    for (BasicPath* p : selfLoops(n, true)) fw.addBasicPath(p);
    fw.setStartLocation(2);
    fw.abstractPropagate();
    EXPECT_EQ(Counter<false>::log,
              (std::vector<std::string>{"join", "join", "join", "join", "join", "widen"}))
        << n << " paths";
    EXPECT_EQ(fw.getValue(4)->k, Counter<false>::kTop);
  }
}

// Every value the framework makes is released by the time it is gone, and
// while it lives it keeps about one value per location, not one per path
// or per step.
TEST(Framework, ValuesAreReleasedAndNotKeptPerPath) {
  for (unsigned n : {3u, 70u, 200u}) {
    for (bool same : {true, false}) {
      ASSERT_EQ(Counter<false>::live, 0);
      {
        AI_Framework<Counter<false>> fw(3);
        for (BasicPath* p : selfLoops(n, same)) fw.addBasicPath(p);
        fw.setStartLocation(2);
        fw.abstractPropagate();
        EXPECT_LE(Counter<false>::live, 2) << n << " paths";
        fw.finalize();
      }
      EXPECT_EQ(Counter<false>::live, 0) << n << " paths";
    }
  }
}

// Two long paths that part only at their last instruction: the shared
// prefix is followed once, and along it the framework holds a few values
// at a time, not one per step, whatever the length.
TEST(Framework, ALongSharedPrefixIsFollowedOnceHoldingAFewValues) {
  for (int length : {10, 1000, 4000}) {
    Counter<false>::most = Counter<false>::live;
    Counter<false>::steps = 0;
    {
      AI_Framework<Counter<false>> fw(3);
      std::vector<Instruction*> prefix{new Assumption(tstore->mkTrue())};
      for (int k = 0; k < length; ++k)
        prefix.push_back(new Assignment(intVar("v" + std::to_string(k % 7)), num(k)));
      std::vector<Instruction*> one = prefix, other = prefix;
      one.push_back(new Assignment(intVar("w"), num(1)));
      other.push_back(new Assignment(intVar("w"), num(2)));
      fw.addBasicPath(path(0, 2, 4, one));
      fw.addBasicPath(path(1, 2, 5, other));
      fw.setStartLocation(2);
      fw.abstractPropagate();
      EXPECT_EQ(fw.getValue(4)->k, length + 1);
      EXPECT_EQ(fw.getValue(5)->k, length + 1);
      EXPECT_LE(Counter<false>::steps, length + 3) << length << " steps shared";
      EXPECT_LE(Counter<false>::most, 12) << length << " steps";
    }
    EXPECT_EQ(Counter<false>::live, 0);
  }
}

// A loop whose body branches seven times on linear conditions, as basic
// paths: the invariant at the loop head, found with the paths taken
// together, still relates the counters and is inductive for every path.
TEST(Framework, PathsTakenTogetherGiveAnInductiveInvariant) {
  Tnode* i = intVar("i");
  Tnode* s = intVar("s");
  Tnode* n = intVar("n");
  std::vector<BasicPath*> ps{path(0, 2, 4, {new Assignment(i, num(0)), new Assignment(s, num(0))}),
                             path(1, 4, 3, {new Assumption(tstore->mkNot(tstore->mkLt(i, n)))})};
  for (unsigned bits = 0; bits < 128; ++bits) {
    std::vector<Instruction*> body{new Assumption(tstore->mkLt(i, n))};
    for (int k = 0; k < 7; ++k) {
      Tnode* cond = tstore->mkLt(num(k), i);
      if (bits & (1u << k)) {
        body.push_back(new Assumption(cond));
        body.push_back(new Assignment(s, tstore->mkPlus(k, s)));
      } else {
        body.push_back(new Assumption(tstore->mkNot(cond)));
      }
    }
    body.push_back(new Assignment(i, tstore->mkPlus(1, i)));
    ps.push_back(path(2 + bits, 4, 4, body));
  }
  AI_Framework<Poly> fw(3);
  for (BasicPath* p : ps) fw.addBasicPath(p);
  fw.setStartLocation(2);
  fw.abstractPropagate();
  Tnode* head = fw.getValue(4)->toTnode();
  EXPECT_TRUE(entails(head, tstore->mkAnd(tstore->mkLeq(num(0), i), tstore->mkLeq(num(0), s))))
      << toString(head);
  for (BasicPath* p : ps)
    EXPECT_TRUE(inductiveAlong(fw.getValue(p->getStartingLocation())->toTnode(), p,
                               fw.getValue(p->getEndingLocation())->toTnode()))
        << "path " << p->getId() << " leaves the invariant";
}

// i := 0; while (i < n) i := i + 1; plus a location no path reaches.
TEST(Framework, LoopInvariantIsPrependedAndUnreachableLocationsBecomeInfeasible) {
  Tnode* i = intVar("i");
  Tnode* n = intVar("n");
  Instruction* init = new Assignment(i, num(0));
  BasicPath* enter = path(0, 2, 4, {init});
  BasicPath* body = path(1, 4, 4, {new Assumption(tstore->mkLt(i, n)),
                                   new Assignment(i, tstore->mkPlus(1, i))});
  BasicPath* exit = path(2, 4, 3, {new Assumption(tstore->mkNot(tstore->mkLt(i, n)))});
  BasicPath* dead = path(3, 7, 3, {new Assignment(i, num(1))});
  BasicPathSet all{enter, body, exit, dead};
  AI_Framework<Poly> fw(3);
  fw.addBasicPaths(all);
  fw.setStartLocation(2);
  fw.abstractPropagate();
  Tnode* head = fw.getValue(4)->toTnode();
  EXPECT_TRUE(entails(head, tstore->mkLeq(num(0), i)));
  // Nothing is read after the end: no variable is kept there.
  EXPECT_TRUE(fw.getValue(3)->toTnode()->isTrue());
  EXPECT_TRUE(fw.getValue(2)->toTnode()->isTrue());
  EXPECT_TRUE(fw.getValue(7)->toTnode()->isFalse());
  fw.finalize();
  EXPECT_EQ(enter->getSize(), 1u) << "the universe at the start adds nothing";
  ASSERT_EQ(body->getSize(), 3u);
  ASSERT_EQ(exit->getSize(), 2u);
  ASSERT_TRUE(body->getInstruction(0)->isAssumption());
  EXPECT_EQ(static_cast<Assumption*>(body->getInstruction(0))->getAssumption(), head);
  EXPECT_EQ(static_cast<Assumption*>(exit->getInstruction(0))->getAssumption(), head);
  ASSERT_EQ(dead->getSize(), 2u);
  EXPECT_TRUE(static_cast<Assumption*>(dead->getInstruction(0))->getAssumption()->isFalse());
}

TEST(Framework, TheTraceAtVerbosityFourNamesEachStep) {
  config->verbosity = 4;
  testing::internal::CaptureStderr();
  AI_Framework<Poly> fw(3);
  Tnode* x = intVar("x");
  BasicPath* p = path(0, 2, 3, {new Assignment(x, num(5)), new Assumption(tstore->mkLt(num(0), x))});
  fw.addBasicPath(p);
  fw.setStartLocation(2);
  fw.abstractPropagate();
  fw.finalize();
  std::string err = testing::internal::GetCapturedStderr();
  config->verbosity = 0;
  for (const char* line : {"*** New iteration with starting location 2", "  -- Instruction: ",
                           "At the end we get: ", "\n\n\nDONE!", "2 ==> {",
                           "************* FINALIZING ************",
                           "************* FINALIZED ************", "SP from "}) {
    EXPECT_NE(err.find(line), std::string::npos) << line;
  }
}

TEST(FrameworkDeathTest, AnUnknownDomainEndsTheRun) {
  Procedure proc(nullptr, nullptr, "main");
  EXPECT_EXIT(proc.ai_analysis(NONE), testing::ExitedWithCode(1), "Unknown domain");
}

bool equivalent(Tnode* a, Tnode* b) { return entails(a, b) && entails(b, a); }
Tnode* eq(Tnode* a, Tnode* b) { return tstore->mkEq(a, b); }
Tnode* leq(Tnode* a, Tnode* b) { return tstore->mkLeq(a, b); }

// The values along a path keep only the variables that are read later:
// a chain v1 := v0 + 1; ...; vN := vN-1 + 1 holds two at a time, however
// long, and a variable declared but never used comes into no value. What
// the values say of the live variables is what following every
// instruction says.
TEST(FrameworkLiveness, ValuesKeepOnlyWhatIsReadLaterAndLoseNothingOfIt) {
  for (int k = 0; k < 500; ++k) intVar("unused" + std::to_string(k));
  const int n = 400;
  std::vector<Tnode*> v;
  for (int k = 0; k <= n; ++k) v.push_back(intVar("chain" + std::to_string(k)));
  Tnode* w = intVar("w");
  std::vector<Instruction*> chain{new Assignment(v[0], num(0)), new Assignment(w, num(1000))};
  for (int k = 1; k <= n; ++k) chain.push_back(new Assignment(v[k], tstore->mkPlus(1, v[k - 1])));
  // Location 4 is a loop head that reads v[n] and w: both live there.
  BasicPath* in = path(0, 2, 4, chain);
  BasicPath* loop = path(1, 4, 4, {new Assumption(lt(v[n], w)), new Assignment(v[n], tstore->mkPlus(1, v[n]))});
  BasicPath* out = path(2, 4, 3, {new Assumption(tstore->mkNot(lt(v[n], w)))});
  AI_Framework<Poly> fw(3);
  for (BasicPath* p : {in, loop, out}) fw.addBasicPath(p);
  fw.setStartLocation(2);
  uint64_t before = PolyBudget::weightSoFar();
  fw.abstractPropagate();
  uint64_t spent = PolyBudget::weightSoFar() - before;
  Poly* head = fw.getValue(4);
  EXPECT_EQ(head->getSpace().size(), 2u);
  EXPECT_TRUE(entails(head->toTnode(), tstore->mkAnd(eq(w, num(1000)), leq(num(n), v[n]))))
      << toString(head->toTnode());
  EXPECT_FALSE(entails(head->toTnode(), eq(v[n], num(n)))) << "the loop goes round";
  // Following every instruction from the universe, without forgetting.
  Poly* all = Poly::abstract(tstore->mkTrue());
  for (Instruction* i : chain) all = all->sp(i);
  EXPECT_EQ(all->getSpace().size(), static_cast<size_t>(n + 2));
  EXPECT_TRUE(entails(all->toTnode(), head->toTnode()));
  // The work grows with the chain, not with its square: a few units of
  // size per step.
  EXPECT_LT(spent, uint64_t(n) * 500) << "weighed " << spent;
}

// Where paths part, each forgets what it does not read again, and an
// assignment to a variable nobody reads is passed by; a path that reads
// the variable keeps it.
TEST(FrameworkLiveness, PathsThatPartForgetWhatTheyDoNotRead) {
  Tnode *a = intVar("pa"), *b = intVar("pb"), *c = intVar("pc_"), *d = intVar("pd");
  Instruction* set_a = new Assignment(a, num(1));
  Instruction* set_b = new Assignment(b, tstore->mkPlus(1, a));
  Instruction* dead = new Assignment(d, num(9));
  // Both paths leave 2 through the same two assignments, then part.
  BasicPath* reads_a = path(0, 2, 5, {set_a, set_b, dead, new Assumption(lt(a, b)), new Assignment(c, a)});
  BasicPath* reads_b = path(1, 2, 6, {set_a, set_b, dead, new Assumption(lt(b, num(5)))});
  BasicPath* use5 = path(2, 5, 3, {new Assumption(lt(c, num(0)))});
  BasicPath* use6 = path(3, 6, 3, {new Assumption(lt(b, num(0)))});
  AI_Framework<Poly> fw(3);
  for (BasicPath* p : {reads_a, reads_b, use5, use6}) fw.addBasicPath(p);
  fw.setStartLocation(2);
  fw.abstractPropagate();
  EXPECT_TRUE(equivalent(fw.getValue(5)->toTnode(), eq(c, num(1))));
  EXPECT_EQ(fw.getValue(5)->getSpace().size(), 1u);
  EXPECT_TRUE(equivalent(fw.getValue(6)->toTnode(), eq(b, num(2))));
  EXPECT_EQ(fw.getValue(6)->getSpace().size(), 1u);
}

}  // namespace
