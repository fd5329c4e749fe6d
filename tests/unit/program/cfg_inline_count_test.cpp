// Counting the inlined graph before building it: the count must be what the
// inlining makes, for chains, repeated calls and calls under branches and
// loops, and the capacity must refuse a program before anything is inlined.
#include <cstdio>
#include <string>
#include <vector>

#include "cfg_support.h"
#include "high_parser.hpp"

namespace cfgtest {
namespace {

using CfgInlineCountTest = CfgTest;

// Procedures p1..pN each calling the previous one twice.
std::string doubling(int depth) {
  // Each level doubles the copies of the one below: at depth 4, p4 is inlined once, p3 twice and
  // p0 16 times, 31 bodies in all, while the source grows by one line a level.
  std::string text = "int p0(int x) { return x + 1; }\n";
  for (int i = 1; i <= depth; i++)
    text += "int p" + std::to_string(i) + "(int x) { int a = p" + std::to_string(i - 1) +
            "(x); return p" + std::to_string(i - 1) + "(a); }\n";
  return text + "int main() { int y = p" + std::to_string(depth) + "(0); assert (y > 0); }\n";
}

struct Shape {
  const char* name;
  std::string program;
};

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> table = {
      {"no call", "int main() { int x = 1; assert (x == 1); }"},
      {"chain", "int f(int x) { return x + 1; }\nint g(int x) { int r = f(x); return r; }\n"
                "int main() { int y = g(1); assert (y == 2); }"},
      {"double call", doubling(1)},
      {"doubling four deep", doubling(4)},
      {"call without result and array argument",
       "void z(int b[], int n) { b[0] = n; }\n"
       "int main() { int a[4]; z(a, 3); assert (a[0] == 3); }"},
      {"calls in branches and a loop",
       "int f(int x) { if (x > 0) x = x - 1; else x = x + 1; return x; }\n"
       "int main() { int n; int i = 0; int s = 0;\n"
       "  while (i < n) { s = f(s); i++; }\n"
       "  if (s > 0) s = f(s); else s = f(f(s));\n"
       "  assert (s >= 0 || s < 0); }"},
  };
  return table;
}

// The cast to Box is valid only after isBox, since a graph also holds diamonds and error blocks,
// which add nothing to the sum.
uint64_t statementsIn(CFG* g) {
  uint64_t n = 0;
  for (Block* b : g->getCFGBlocks())
    if (b->isBox()) n += static_cast<Box*>(b)->getInstrSize();
  return n;
}

TEST_F(CfgInlineCountTest, CountIsWhatInliningMakes) {
  for (const Shape& s : shapes()) {
    SCOPED_TRACE(s.name);
    // The programs reuse names such as f, x and main, so each one is parsed on fresh stores.
    freshStores();
    Program* p = parse(s.program);
    ASSERT_TRUE(p->setUpMainProcedure());
    p->buildCFGs();
    p->buildCallGraph();
    // The count is taken before inlining, so it is a prediction that the finished graph then
    // confirms.
    InlineCount n = p->countInlinedMain();
    // Block numbers are handed out in sequence, so the blocks made while
    // inlining are the difference between two fresh ones.
    Box before;
    ASSERT_TRUE(p->inlineProcedures());
    Box after;
    CFG* g = p->getMainProcedure()->getInlinedCFG();
    bool has_calls = g != p->getMainProcedure()->getCFG();
    // With ids 10 before and 15 after, blocks 11 to 14 were made, and 15 - 10 - 1 = 4. This
    // includes blocks that inlining makes and later drops. Without calls the inlined graph is the
    // plain one, built before the first marker, so its blocks are counted directly.
    if (has_calls) EXPECT_EQ(n.blocks, after.getId() - before.getId() - 1);
    else EXPECT_EQ(n.blocks, g->getCFGBlocks().size());
    // Dropped blocks hold no statement in these shapes.
    EXPECT_EQ(n.statements, statementsIn(g));
  }
}

// Inlining would copy p0 2^80 times, more than 64 bits can count, so both counts must stop at
// kMore instead of wrapping round. That the test ends at all shows the count does not visit each
// copy. It needs the call graph but not buildCFGs.
TEST_F(CfgInlineCountTest, DoublingChainCountSaturatesWithoutBuilding) {
  Program* p = parse(doubling(80));
  ASSERT_TRUE(p->setUpMainProcedure());
  p->buildCallGraph();
  InlineCount n = p->countInlinedMain();
  EXPECT_EQ(n.blocks, InlineCount::kMore);
  EXPECT_EQ(n.statements, InlineCount::kMore);
}

// Round 0 sets the capacity to exactly the count, which must be accepted. Round 1 lowers only the
// blocks by one and round 2 only the statements, and either alone must cause a refusal.
TEST_F(CfgInlineCountTest, CapacityRefusesOneBlockOrStatementTooMany) {
  const std::string text = doubling(3);
  for (int which = 0; which < 3; which++) {
    SCOPED_TRACE(which);
    freshStores();
    Program* p = parse(text);
    ASSERT_TRUE(p->setUpMainProcedure());
    p->buildCFGs();
    p->buildCallGraph();
    InlineCount n = p->countInlinedMain();
    p->inline_capacity = {n.blocks, n.statements};
    if (which == 1) p->inline_capacity.blocks--;
    if (which == 2) p->inline_capacity.statements--;
    testing::internal::CaptureStderr();
    bool inlined = p->inlineProcedures();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(inlined, which == 0);
    // A refused program has no inlined graph at all, not a partial one.
    EXPECT_EQ(p->getMainProcedure()->getInlinedCFG() != nullptr, which == 0);
    if (which != 0) {
      // The message gives both counts and both capacities, whichever was exceeded, and the
      // capacities are read after the lowering above.
      EXPECT_EQ(err, "The program is too large to check: inlining its calls makes " +
                         std::to_string(n.blocks) + " blocks (capacity " +
                         std::to_string(p->inline_capacity.blocks) + ") holding " +
                         std::to_string(n.statements) + " statements (capacity " +
                         std::to_string(p->inline_capacity.statements) + ")\n");
    }
  }
}

}  // namespace
}  // namespace cfgtest
