// Large and deep terms: the nesting limit, walks that do not depend on the
// depth of a term, shared sub-terms rebuilt once, and long conjunctions that
// cost linear time.
#include <pthread.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

#include <ppl.hh>

#include "fixture.h"
#include "solver.h"

namespace {

// These tests leave hundreds of thousands of terms in the Z3 context, whose
// release at process exit would take minutes: the test process ends without
// static destructors, as kestrin does after its verdict. (Handlers run
// before the destructors of statics made earlier, the context among them.)
void endWithoutRelease() {
  std::cout.flush();
  std::fflush(nullptr);
  std::_Exit(::testing::UnitTest::GetInstance()->Passed() ? 0 : 1);
}

// Runs `body` on a thread whose stack holds `bytes`: a walk that recursed
// once per level of a term at the limit would overflow it.
void onStackOf(size_t bytes, const std::function<void()>& body) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attr);
}

// The stack a walk at the limit is given: a quarter of the usual 8 MB, so
// the program keeps a margin of four. Sanitized builds make every frame
// several times larger, so they get the margin back in size.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kWalkStack = size_t{64} << 20;
#else
constexpr size_t kWalkStack = size_t{2} << 20;
#endif

class SizeTest : public TermTest {
 protected:
  void SetUp() override {
    TermTest::SetUp();
    static bool registered = (std::atexit(endWithoutRelease), true);
    (void)registered;
  }

  // x >= 0 and x >= -1 and ... (n comparisons), built as the parser builds
  // a chain of &&: one conjunction nested n - 1 levels deep.
  Tnode* comparisons(int n) {
    Tnode* f = ts->mkGeq(x, n_(0));
    for (int i = 1; i < n; ++i) f = ts->mkAnd(f, ts->mkGeq(x, n_(-i)));
    return f;
  }
  // x + (y + (x + ... )) nested `depth` levels.
  Tnode* rightSum(unsigned depth) {
    Tnode* t = z;
    for (unsigned i = 0; i < depth; ++i) t = ts->mkPlus(i % 2 ? x : y, t);
    return t;
  }
  Tnode* n_(int v) { return ts->mkNum(v); }
  void walksOverTermsAtTheLimit();

  // Processor time, not wall time: the bounds below catch a walk that has
  // become quadratic, and must not trip because the machine is busy.
  static double seconds(std::clock_t since) {
    return static_cast<double>(std::clock() - since) / CLOCKS_PER_SEC;
  }
};

TEST_F(SizeTest, HeightAndLevelAreKnownFromConstruction) {
  struct {
    Tnode* t;
    unsigned height;
    unsigned level;
  } cases[] = {
      {x, 0, 0},
      {ts->mkKTerm(3, x), 1, 1},
      {ts->mkSelect(a, x), 1, 1},                              // the array counts for the height only
      {ts->mkSelect(ts->mkStore(a, x, y), z), 2, 1},
      {ts->mkNot(ts->mkLt(x, ts->mkPlus(y, z))), 3, 3},
      {rightSum(1000), 1000, 1000},
      {ts->mkForall(x, ts->mkLt(x, y)), 2, 2},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(P(c.t).substr(0, 80));
    EXPECT_EQ(c.t->height(), c.height);
    EXPECT_EQ(c.t->level(), c.level);
  }
}

TEST_F(SizeTest, NestingPastTheLimitIsRefused) {
  Tnode* deepest = rightSum(kMaxTermHeight);
  EXPECT_EQ(deepest->height(), kMaxTermHeight);
  EXPECT_EXIT(ts->mkPlus(x, deepest), ::testing::ExitedWithCode(1),
              "^ERROR: a term is nested more than " + std::to_string(kMaxTermHeight) +
                  " levels deep; kestrin cannot handle it.\n$");
  // The front end's handler takes the report over.
  TStore::setTooDeepHandler([](unsigned limit) {
    std::fprintf(stderr, "handler %u\n", limit);
    std::_Exit(1);
  });
  EXPECT_EXIT(ts->mkLt(x, ts->mkPlus(y, deepest)), ::testing::ExitedWithCode(1), "handler " +
                                                                                   std::to_string(kMaxTermHeight));
  TStore::setTooDeepHandler(nullptr);
}

// Every walk a deep term meets: none may recurse once per level of the
// term in a way the stack cannot hold, and none may cost more than linear
// time on a chain.
TEST_F(SizeTest, WalksOverTermsAtTheLimit) {
  onStackOf(kWalkStack, [&] { walksOverTermsAtTheLimit(); });
}

void SizeTest::walksOverTermsAtTheLimit() {
  std::clock_t start = std::clock();
  Tnode* sum = rightSum(kMaxTermHeight - 2);
  Tnode* atom = ts->mkLt(sum, x);
  Tnode* conj = comparisons(static_cast<int>(kMaxTermHeight) - 1);

  TnodeSet fv;
  atom->freeVars(fv);
  EXPECT_EQ(fv, (TnodeSet{x, y, z}));
  EXPECT_TRUE(ts->isQF(conj));
  EXPECT_TRUE(ts->isNNF(conj));
  EXPECT_TRUE(ts->isDNF(conj));
  EXPECT_EQ(ts->NNF(conj), conj);
  EXPECT_EQ(ts->DNF(conj), conj);
  TnodeSet lits;
  ts->getLiterals(conj, lits);
  EXPECT_EQ(lits.size(), kMaxTermHeight - 1);
  EXPECT_EQ(ts->splitNegEq(conj), conj);
  EXPECT_TRUE(ts->contains(z, atom));
  TnodeSet reads;
  ts->getArrayReads(atom, reads);
  EXPECT_TRUE(reads.empty());

  // Substitution renames the innermost variable and keeps the nesting.
  Tnode* w = ts->declareVar("w", intS);
  Tnode* renamed = ts->substitute(atom, z, w);
  EXPECT_EQ(renamed->height(), atom->height());
  EXPECT_EQ(ts->substitute(renamed, w, z), atom);
  TnodeMap<Tnode*> m{{x, ts->mkNum(0)}};
  EXPECT_EQ(ts->substitute(conj, m), ts->mkTrue());  // every comparison folds

  EXPECT_TRUE(ts->canProducePPL_LE(sum));
  delete ts->getPPL_LE(sum);
  std::ostringstream os;
  TeskNameMap names;
  conj->printTESK(os, names);
  atom->print(os);
  EXPECT_GT(os.str().size(), 10 * kMaxTermHeight);
  EXPECT_LT(seconds(start), 20.0);
}

// The values of a run of assignments x := x + y; y := x + 1 share their
// sub-terms: 200 rounds make a term of a few hundred nodes that unfolds to
// a tree of about 2^200. Substitution rebuilds each shared node once.
TEST_F(SizeTest, SharedSubTermsAreRebuiltOnce) {
  Tnode* vx = x;
  Tnode* vy = y;
  for (int i = 0; i < 200; ++i) {
    vx = ts->mkPlus(vx, vy);
    vy = ts->mkPlus(vx, ts->mkNum(1));
  }
  Tnode* f = ts->mkLt(ts->mkNum(0), vy);
  std::clock_t start = std::clock();
  Tnode* g = ts->substitute(f, y, z);
  TnodeSet fv;
  g->freeVars(fv);
  EXPECT_EQ(fv, (TnodeSet{x, z}));
  TnodeMap<Tnode*> back{{z, y}};
  EXPECT_EQ(ts->substitute(g, back), f);
  EXPECT_LT(seconds(start), 5.0);
}

// The shape answers the store keeps agree with the tests' rules, also where
// the tests answer no or refuse the shape.
TEST_F(SizeTest, CachedShapeAnswers) {
  Tnode* lit = ts->mkLt(x, y);
  Tnode* orr = ts->mkOr(p, lit);
  Tnode* andOverOr = ts->mkAnd(q, orr);
  Tnode* quant = ts->mkExists(x, lit);
  EXPECT_FALSE(ts->isDNF(andOverOr));
  EXPECT_TRUE(ts->isNNF(andOverOr));
  EXPECT_FALSE(ts->isQF(ts->mkAnd(p, quant)));
  EXPECT_FALSE(ts->isNNF(ts->mkNot(orr)));
  EXPECT_TRUE(ts->isDNF(ts->mkOr(andOverOr->getArg(1), ts->mkAnd(q, lit))));
  Tnode* dnf = ts->DNF(andOverOr);
  EXPECT_TRUE(ts->isDNF(dnf));
  EXPECT_TRUE(equivalent(dnf, andOverOr));
  // A term inside a connective position is a shape the tests refuse.
  EXPECT_EXIT(ts->isQF(x), ::testing::ExitedWithCode(1), "^\\[isQF\\] ERROR! Something went wrong with 'x'!\n$");
}

TEST_F(SizeTest, SolverTakesLongConjunctionsInLinearTime) {
  Solver s;
  std::clock_t start = std::clock();
  Tnode* conj = comparisons(8000);
  s.push(1);
  s.add(conj);
  s.add(ts->mkLt(x, ts->mkNum(0)));
  EXPECT_EQ(s.check(), UNSAT);
  s.pop(1);
  // A disjunction nested as deep, sharing its conjunction: satisfiable only
  // through its innermost disjunct.
  Tnode* dis = ts->mkEq(x, ts->mkNum(-7));
  for (int i = 0; i < 2000; ++i) dis = ts->mkOr(ts->mkEq(x, ts->mkNum(i)), ts->mkAnd(dis, p));
  s.push(1);
  s.add(dis);
  s.add(ts->mkLt(x, ts->mkNum(0)));
  EXPECT_EQ(s.check(), SAT);
  s.add(ts->mkNot(p));
  EXPECT_EQ(s.check(), UNSAT);
  s.pop(1);
  EXPECT_LT(seconds(start), 20.0);
}

}  // namespace
