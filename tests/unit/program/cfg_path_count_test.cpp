// Counting basic paths before making them: the count must be what the
// cutting makes, for every shape of graph, and the capacity must refuse a
// graph before any path is made.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "cfg_support.h"
#include "high_parser.hpp"

namespace cfgtest {
namespace {

using CfgPathCountTest = CfgTest;

// Compares two ways of sizing the basic paths of a program: the count computed on the graph by
// countBasicPaths and the paths that buildBasicPaths makes. The tests turn program text into the
// inlined graph of main through the helper below, whose steps run in a fixed order: main is set
// up, graphs are built, calls are inlined. The tests then count, build under some capacity, and
// compare the graph's path set and last_count with the count. A table of program shapes feeds the
// parameterized tests; generated rows of branches feed those on the default capacity, huge counts
// and the refusal message.
CFG* inlined(Program* p) {
  p->setUpMainProcedure();
  p->buildCFGs();
  p->inlineProcedures();
  return p->getMainProcedure()->getInlinedCFG();
}

// What the cutting made, measured on its result.
BasicPathCount made(CFG* g) {
  // A slot is one instruction in one path, so an instruction that lies on several paths is added
  // once for each of them. This is why slots can grow much faster than the program text.
  BasicPathCount n;
  for (BasicPath* p : g->getBasicPaths()) {
    n.paths++;
    n.slots += p->getSize();
  }
  return n;
}

// The capacity is inclusive and kMore is also the value a count takes when it is past the exact
// range, so this pair turns no count away.
const BasicPathCapacity kUnbounded{BasicPathCount::kMore, BasicPathCount::kMore};

// `k` statements "if (cJ > 0) s = s + 1; else s = s + 2;" in a row, then an
// assertion: 2^(k+1) paths.
std::string branchesInARow(int k) {
  // With k = 3 there are 2^4 = 16 paths: two ways through each branch, times two for the assertion
  // holding or failing. Each path holds s = 0, an assumption and an assignment per branch, and the
  // assertion's assumption: 1 + 2*3 + 1 = 8 instructions, so 128 slots. The refusal test below
  // spells out these numbers, so changing the generated text changes its expected lines.
  std::string text = "int main() {\n  int s = 0;\n";
  for (int j = 1; j <= k; j++) text += "  int c" + std::to_string(j) + ";\n";
  for (int j = 1; j <= k; j++)
    text += "  if (c" + std::to_string(j) + " > 0) s = s + 1; else s = s + 2;\n";
  // Each branch adds at most 2 to s, so the bound 2 * k does hold at the end.
  return text + "  assert (s <= " + std::to_string(2 * k) + ");\n}\n";
}

// One row of the table: the text to parse and a name that becomes part of the test's name.
struct Shape {
  const char* name;
  std::string program;
};

// The table is a local static, so it is built on the first call and the returned reference stays
// valid afterwards.
const std::vector<Shape>& shapes() {
  static const std::vector<Shape> table = {
      {"straight line", "int main() { int x = 1; int y = x + 2; assert (y == 3); }"},
      {"branches in a row", branchesInARow(5)},
      {"branches without else in a loop body",
       "int main() { int c[10]; int n; int s = 0; int i = 0;\n"
       "  while (i < n) { if (c[0] > 0) s = s + 1; if (c[1] > 0) s = s + 1;\n"
       "    if (c[2] > 0) s = s + 1; i++; }\n"
       "  assert (s >= 0); }"},
      {"nested loops with branches at every level",
       "int main() { int n; int m; int s = 0; int i = 0; int j;\n"
       "  while (i < n) { if (s > i) s = s - 1; else s = s + 1; j = 0;\n"
       "    while (j < m) { if (j > 2) s = s + 2; else s = s - 2;\n"
       "      if (s > 9) s = 0; j++; }\n"
       "    if (j > i) s = s + j; i++; }\n"
       "  assert (s > -1000); }"},
      {"a loop reached from both sides of a branch, then a second loop",
       "int main() { int c; int n; int i = 0;\n"
       "  if (c > 0) i = 1; else i = 2;\n"
       "  while (i < n) { if (c > i) i = i + 2; else i++; }\n"
       "  if (c > 3) c = 0;\n"
       "  while (c < n) invariant: c <= n + 5; { c++; }\n"
       "  assert (i >= n); }"},
      {"a loop inside a branch",
       "int main() { int c; int n; int i = 0;\n"
       "  if (c > 0) { while (i < n) { i++; } } else { i = n; }\n"
       "  if (i > 5) c = 1; else c = 2;\n"
       "  assert (i >= 0); }"},
      {"a callee with branches called many times",
       "int f(int c, int s) { if (c > 0) return s + 1; else return s + 2; }\n"
       "int g(int c, int s) { s = f(c, s); if (s > 7) s = 7; return f(c, s); }\n"
       "int main() { int s = 0; int c1; int c2; int c3;\n"
       "  s = f(c1, s); s = g(c2, s); s = f(c3, s); s = g(c1, s);\n"
       "  assert (s <= 12); }"},
      {"a callee with a loop and an assertion, called in a loop",
       "void check(int a[], int n) { int k = 0;\n"
       "  while (k < n) { if (a[k] < 0) a[k] = 0; k++; }\n"
       "  assert (forall (int j) :: (0 <= j && j < n) ==> a[j] >= 0); }\n"
       "int main() { int a[10]; int n; int r = 0;\n"
       "  while (r < 3) { check(a, n); if (n > 4) n = n - 1; r++; }\n"
       "  check(a, n); }"},
      {"an early return",
       "int f(int x) { if (x > 0) { if (x > 9) return 9; x = x + 1; } return x; }\n"
       "int main() { int y; int z; z = f(y); z = f(z); assert (z <= 9 || y <= 0); }"},
      {"quantified assumptions after branches",
       "int main() { int a[10]; int n; int x = 0;\n"
       "  if (n > 0) x = 1; else x = 2;\n"
       "  if (a[0] > 0) x = x + 1;\n"
       "  assume (forall (int k) :: (0 <= k && k < n) ==> a[k] >= x);\n"
       "  if (x > 1) x = 0; else x = 1;\n"
       "  assume (exists (int k) :: a[k] == x);\n"
       "  assert (exists (int k) :: a[k] >= 0); }"},
      {"array writes on one side of a branch before assumptions",
       // The join is reached by a path that writes the array and by one
       // that does not: only the first is cut at the next assumption.
       "int main() { int a[10]; int i; int x = 0;\n"
       "  if (i > 0) a[i] = 1; else x = 1;\n"
       "  if (a[0] > x) x = 2; else x = 3;\n"
       "  a[x] = 0; assume (a[1] > 0); a[2] = 1; x = a[2]; assume (x > 0); assume (i > 1);\n"
       "  if (x > i) a[x] = 4;\n"
       "  assert (a[0] >= 0 || x > 0); }"},
      {"a long straight prefix, then branches",
       [] {
         std::string text = "int main() { int s = 0; int c1; int c2; int c3;\n";
         // Together with s = 0 this puts 41 assignments before the first branch. Nothing cuts that
         // prefix, so all 2^4 = 16 paths repeat it, which alone makes 656 slots.
         for (int j = 0; j < 40; j++) text += "  s = s + " + std::to_string(j) + ";\n";
         return text +
                "  if (c1 > 0) s = s + 1; if (c2 > 0) s = s + 1; else s = s - 1;\n"
                "  if (c3 > 0) s = 0;\n  assert (s >= 0); }";
       }()},
  };
  return table;
}

// Adds the shape parameter to the fixture; each shape gets its own run, with its own stores.
class CfgPathCountShapeTest : public CfgPathCountTest,
                              public ::testing::WithParamInterface<Shape> {};

TEST_P(CfgPathCountShapeTest, CountIsWhatTheCuttingMakes) {
  CFG* g = inlined(parse(GetParam().program));
  const BasicPathCount counted = g->countBasicPaths();
  // A refusal would leave no paths to measure, hence the ASSERT.
  ASSERT_TRUE(g->buildBasicPaths(kUnbounded));
  const BasicPathCount actual = made(g);
  EXPECT_EQ(counted.paths, actual.paths);
  EXPECT_EQ(counted.slots, actual.slots);
  // Building leaves its own count in last_count, which has to agree with the paths as well.
  EXPECT_EQ(g->last_count.paths, actual.paths);
  EXPECT_EQ(g->last_count.slots, actual.slots);
  EXPECT_FALSE(g->last_count.stopped);
}

// One path or one slot short of the count, nothing is made and the graph is
// left as it was; at the count exactly, the paths are made.
TEST_P(CfgPathCountShapeTest, CapacityIsInclusiveOnPathsAndSlots) {
  CFG* g = inlined(parse(GetParam().program));
  const BasicPathCount n = g->countBasicPaths();
  // Keeps n.paths - 1 above zero. Each shape ends in an assertion, so even the straight line has
  // two paths, one where it holds and one where it fails.
  ASSERT_GT(n.paths, 1u);
  // Each capacity is short in one number and exact in the other, so either limit must refuse
  // alone. The straight line has 2 paths of 3 instructions: {1, 6} and {2, 5} are refused, {2, 6}
  // is accepted.
  for (BasicPathCapacity short_one : {BasicPathCapacity{n.paths - 1, n.slots},
                                      BasicPathCapacity{n.paths, n.slots - 1}}) {
    EXPECT_FALSE(g->buildBasicPaths(short_one));
    EXPECT_TRUE(g->getBasicPaths().empty());
    EXPECT_EQ(g->last_count.paths, n.paths);
    EXPECT_EQ(g->last_count.slots, n.slots);
  }
  // The same graph is used again after two refusals, which works only if they left nothing behind.
  EXPECT_TRUE(g->buildBasicPaths({n.paths, n.slots}));
  EXPECT_EQ(made(g).paths, n.paths);
  EXPECT_EQ(made(g).slots, n.slots);
}

INSTANTIATE_TEST_SUITE_P(Shapes, CfgPathCountShapeTest, ::testing::ValuesIn(shapes()),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                           // GoogleTest allows only letters, digits and underscores here, and the
                           // results must be distinct: "a loop inside a branch" becomes
                           // "a_loop_inside_a_branch".
                           std::string name;
                           // The cast matters because isalnum is undefined for negative char
                           // values.
                           for (const char* c = info.param.name; *c; c++)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

// The default capacity is set by thirteen branches in a row before an
// assertion, which the engine still decides, and fourteen, which it cannot.
TEST_F(CfgPathCountTest, DefaultCapacityTakesThirteenBranchesInARowNotFourteen) {
  CFG* thirteen = inlined(parse(branchesInARow(13)));
  // Thirteen branches give 2^14 = 16384 paths, exactly the default limit.
  EXPECT_EQ(thirteen->countBasicPaths().paths, BasicPathCapacity().paths);
  EXPECT_TRUE(thirteen->buildBasicPaths());
  EXPECT_EQ(thirteen->getBasicPaths().size(), BasicPathCapacity().paths);

  // Both programs declare s, c1, c2 and so on, so the second needs stores of its own.
  freshStores();
  CFG* fourteen = inlined(parse(branchesInARow(14)));
  EXPECT_FALSE(fourteen->buildBasicPaths());
  EXPECT_TRUE(fourteen->getBasicPaths().empty());
  // One more branch doubles the paths to 2^15 = 32768, and the refusal still reports the full
  // number.
  EXPECT_EQ(fourteen->last_count.paths, 2 * BasicPathCapacity().paths);
}

// The count takes time linear in the graph: 2^(k+1) paths are counted, not
// walked, exactly up to 10^18 and as "more" past it.
TEST_F(CfgPathCountTest, CountOfManyBranchesIsExactOrMore) {
  struct Case {
    int branches;
    uint64_t paths;
  };
  // 58 branches give 2^59, about 5.8 * 10^17 and still exact; 59 give 2^60, about 1.15 * 10^18,
  // which is past the limit and becomes kMore.
  for (Case c : {Case{40, uint64_t{1} << 41}, Case{58, uint64_t{1} << 59},
                 Case{59, BasicPathCount::kMore}, Case{200, BasicPathCount::kMore}}) {
    SCOPED_TRACE(c.branches);
    freshStores();
    CFG* g = inlined(parse(branchesInARow(c.branches)));
    const BasicPathCount n = g->countBasicPaths();
    EXPECT_EQ(n.paths, c.paths);
    // Only a lower bound is checked: every path holds at least one instruction, and slots may
    // reach kMore while paths are still exact.
    EXPECT_GE(n.slots, n.paths);
    EXPECT_FALSE(g->buildBasicPaths());
    EXPECT_TRUE(g->getBasicPaths().empty());
  }
}

TEST_F(CfgPathCountTest, RefusalIsOneLineWithTheCountsAndTheCapacity) {
  struct Case {
    int branches;
    BasicPathCapacity capacity;
    const char* line;
  };
  // The first case exceeds only the path limit, the second only the slot limit, and the third has
  // both counts past the exact range.
  const Case cases[] = {
      {3, {15, 1000},
       "The program is too large to check: 16 basic paths (capacity 15) holding 128 statements "
       "(capacity 1000)\n"},
      {3, {16, 127},
       "The program is too large to check: 16 basic paths (capacity 16) holding 128 statements "
       "(capacity 127)\n"},
      {70, {16384, 33554432},
       "The program is too large to check: more than 1000000000000000000 basic paths (capacity "
       "16384) holding more than 1000000000000000000 statements (capacity 33554432)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    freshStores();
    Program* p = parse(branchesInARow(c.branches));
    inlined(p);
    // The capacity belongs to the program and has to be set before its buildBasicPaths call.
    p->path_capacity = c.capacity;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(p->buildBasicPaths());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
  }
  freshStores();
  // The same 16 paths under the default capacity: they are built and nothing is written to
  // standard error.
  Program* fits = parse(branchesInARow(3));
  inlined(fits);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(fits->buildBasicPaths());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace cfgtest
