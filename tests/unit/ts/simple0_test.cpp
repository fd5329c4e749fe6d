#include <cstdio>
#include <string>
#include <vector>

#include "cfg_simple0.h"
#include "scratch.h"
#include "ts_support.h"

namespace tstest {
namespace {

class Simple0 : public TsTest {};

struct Shape {
  const char* name;
  const char* body;  // statements of main
  bool flat;         // isSuperFlat
  bool simple;       // selfLoopsAreSimpleKAssignment (when flat)
};

// The shapes the direct decision accepts, and those it must leave to the
// engine because an accelerated turn would not mean what the loop does.
const std::vector<Shape> kShapes = {
    {"init loop", "int a[10]; int i = 0; int n; while (i < n) { a[i] = 0; i++; } assert(i >= 0);",
     true, true},
    {"step two", "int a[10]; int i = 0; int n; while (i < n) { a[i] = 1; i = i + 2; } assert(i >= 0);",
     true, true},
    {"guard reads unwritten array at numeral",
     "int a[10]; int b[10]; int i = 0; int n; while (i < n && b[0] == 0) { a[i] = b[i]; i++; } "
     "assert(i >= 0);",
     true, true},
    {"if in body", "int i = 0; int x = 0; int n; while (i < n) { if (x > 0) { i++; } else { i = i + 2; } } assert(i >= 0);",
     false, false},
    {"nested loops",
     "int i = 0; int j = 0; int n; while (i < n) { j = 0; while (j < n) { j++; } i++; } assert(i >= 0);",
     false, false},
    {"two iterators", "int i = 0; int k = 0; int n; while (i < n) { i++; k++; } assert(i == k);", true,
     false},
    {"negative step", "int i = 10; while (i > 0) { i = i - 1; } assert(i == 0);", true, false},
    {"guard reads at other index", "int a[10]; int i = 0; int j = 0; int n; while (i < n && a[j] == 0) { i++; } assert(i >= 0);",
     true, false},
    // Decisions that keep the accelerated turn exact.
    {"write at a constant index",
     "int a[10]; int i = 0; a[5] = 0; while (i < 3) { a[5] = 1; i++; } assert(a[5] == 0);", true,
     false},
    {"other live scalar changes",
     "int s = 0; int i = 0; while (i < 3) { s = s + i; i++; } assert(s >= 0);", true, false},
    {"guard reads written array at numeral",
     "int a[10]; int i = 0; int n; while (i < n && a[0] == 0) { a[i] = 1; i++; } assert(i >= 0);",
     true, false},
    {"value reads an earlier written cell",
     "int a[10]; int i = 1; int n; while (i < n) { a[i] = a[i - 1] + 1; i++; } assert(i >= 0);",
     true, false},
    {"whole array copy in loop",
     "int a[10]; int b[10]; int i = 0; int n; while (i < n) { a = b; i++; } assert(a[0] == b[0]);",
     true, false},
};

TEST_F(Simple0, ShapesOfSelfLoops) {
  for (const Shape& s : kShapes) {
    CFG* cfg = analyse(std::string("int main() { ") + s.body + " }");
    EXPECT_EQ(cfg->isSuperFlat(), s.flat) << s.name;
    if (s.flat) {
      EXPECT_EQ(cfg->selfLoopsAreSimpleKAssignment(), s.simple) << s.name;
    }
  }
}

TEST_F(Simple0, IteratorsNeedAPositiveNumeralStep) {
  Tnode* i = intVar("i");
  Tnode* k = intVar("k");
  Tnode* n = intVar("n");
  TnodeMap<Tnode*> updates{{i, tstore->mkPlus(i, num(3))},
                           {k, tstore->mkPlus(k, num(-1))},
                           {n, tstore->mkPlus(n, k)}};
  TnodeMap<Tnode*> iterators;
  BasicPath::findIterators(updates, iterators);
  EXPECT_EQ(iterators, (TnodeMap<Tnode*>{{i, num(3)}}));
}

TEST_F(Simple0, StepVariablesNeverMeetProgramNames) {
  Tnode* x = intVar("main_x");
  intVar("main_x_1");  // a program variable x_1 of main
  Tnode* s1 = stepVariable(x, 1);
  EXPECT_NE(str(s1), "main_x_1");
  EXPECT_EQ(stepVariable(x, 1), s1);
  EXPECT_NE(stepVariable(x, 2), s1);
  EXPECT_EQ(s1->getSort(), x->getSort());
}

TEST_F(Simple0, ProgramWithoutAssertionsHasFalseObligations) {
  CFG* cfg = analyse("int main() { int i = 0; int n; while (i < n) { i++; } }");
  ASSERT_TRUE(cfg->isSuperFlat());
  EXPECT_TRUE(cfg->getBMCProofObligation(2)->isFalse());
  EXPECT_TRUE(cfg->getAcceleratedProofObligation()->isFalse());
}

// The obligation of an undecided check is written as "test.smt2"; Z3 must
// read it back as the same problem.
TEST_F(Simple0, ObligationFileIsReadBackByZ3) {
  CFG* cfg = analyse(
      "int main() { int a[10]; int i = 0; int n; while (i < n) { a[i] = 0; i++; } "
      "assert(forall (int k) :: (0 <= k && k < n) ==> a[k] == 0); }");
  ASSERT_TRUE(cfg->isSuperFlat());
  ASSERT_TRUE(cfg->selfLoopsAreSimpleKAssignment());
  testing::internal::CaptureStderr();
  Tnode* obligation = cfg->getAcceleratedProofObligation();
  testing::internal::GetCapturedStderr();
  solver->push(1);
  solver->add(obligation);
  const std::string obligation_file = scratch::file("obligation");
  const char* name = obligation_file.c_str();
  solver->dumpOnFile(name);
  solver->pop(1);
  z3::solver back(z3ctx);
  back.from_file(name);
  std::remove(name);
  ASSERT_GE(back.assertions().size(), 1u);
  // The loop initialises every cell it passes: the obligation is
  // unsatisfiable, read back as well as built.
  EXPECT_EQ(back.check(), z3::unsat);
}

// For loops with constant bounds a deep enough bounded obligation is exact;
// the accelerated one must agree with it on every simple-0 program.
TEST_F(Simple0, AccelerationAgreesWithDeepUnwinding) {
  const std::vector<const char*> bodies = {
      "int a[10]; int i = 0; while (i < 3) { a[i] = 5; i++; } assert(a[2] == 5);",
      "int a[10]; int i = 0; while (i < 3) { a[i] = 5; i++; } assert(a[3] == 5);",
      "int a[10]; int i = 0; while (i < 4) { a[i] = 5; i = i + 2; } assert(a[2] == 5);",
      "int a[10]; int i = 0; while (i < 4) { a[i] = 5; i = i + 2; } assert(a[1] == 5);",
      "int a[10]; int i = 0; a[1] = 4; while (i < 3) { a[i] = a[i] + 1; i++; } assert(a[1] == 5);",
      "int a[10]; int i = 0; a[1] = 4; while (i < 3) { a[i] = a[i] + 1; i++; } assert(a[1] == 4);",
      "int a[10]; int b[10]; int i = 0; b[1] = 7; while (i < 3) { a[i] = b[i]; i++; } assert(a[1] == 7);",
      "int a[10]; int i = 0; a[2] = 0; while (i < 5 && a[i] != 0) { i++; } assert(i <= 2);",
      "int a[10]; int i = 0; a[2] = 0; while (i < 5 && a[i] != 0) { i++; } assert(i < 2);",
      "int i = 0; int n = 3; while (i < n) { i++; } assert(i == 3);",
      "int a[10]; int i = 0; a[5] = 9; while (i < 3) { a[i] = 5; i++; } assert(a[5] == 9);",
      "int a[10]; int i = 0; a[5] = 9; while (i < 3) { a[i] = 5; i++; } assert(a[5] == 8);",
  };
  solver->setOption(":soft_timeout", 2000);
  size_t decided = 0;
  for (const char* body : bodies) {
    CFG* cfg = analyse(std::string("int main() { ") + body + " }");
    ASSERT_TRUE(cfg->isSuperFlat()) << body;
    ASSERT_TRUE(cfg->selfLoopsAreSimpleKAssignment()) << body;
    auto decide = [](Tnode* f) {
      solver->push(1);
      solver->add(f);
      status s = solver->check();
      solver->pop(1);
      return s;
    };
    testing::internal::CaptureStderr();
    status accelerated = decide(cfg->getAcceleratedProofObligation());
    testing::internal::GetCapturedStderr();
    status unwound = decide(cfg->getBMCProofObligation(6));
    ASSERT_NE(unwound, UNKNOWN) << body;
    // Undecided is allowed (the engine then decides); the opposite answer
    // is not.
    if (accelerated != UNKNOWN) {
      ++decided;
      EXPECT_EQ(accelerated, unwound) << body;
    }
  }
  EXPECT_GE(decided, bodies.size() / 2);
}

TEST_F(Simple0, BoundedObligationFindsShallowError) {
  CFG* cfg = analyse("int main() { int i = 0; while (i < 2) { i++; } assert(i == 3); }");
  ASSERT_TRUE(cfg->isSuperFlat());
  // Depth 1 takes the loop once: i reaches 1 only, no error yet.
  Tnode* shallow = cfg->getBMCProofObligation(1);
  EXPECT_FALSE(shallow->isTrue());
  EXPECT_FALSE(solver->isSat(shallow));
  // The loop ends after two turns; unwinding it covers the error.
  EXPECT_TRUE(cfg->getBMCProofObligation(3)->isTrue());
}

}  // namespace
}  // namespace tstest
