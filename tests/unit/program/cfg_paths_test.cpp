// Cutting the graph into basic paths: where paths end and start, their
// numbering, parents and next paths, and moving assumptions forward.
#include <ctime>

#include "cfg_support.h"

namespace cfgtest {
namespace {

using CfgPathsTest = CfgTest;

// Checks how a graph is cut into basic paths, mostly by building small statement trees by hand,
// running them through this helper and comparing the text that paths() renders. In those texts
// location 1 is the error, 2 the start and 3 the end; higher numbers are blocks such as loop heads
// and branches. The cases cover cuts at loop heads, at quantified assumptions and at assumptions
// that follow an array write. The last tests work on BasicPath objects directly: moving
// assumptions to the front, printing, and refusing instructions that do not belong in a path.
CFG* pathsOf(Instruction* body) {
  CFG* g = new CFG();
  g->buildCFG(body);
  g->buildBasicPaths();
  return g;
}

// The printed form of an assumption, for example "assume ( (< x 3) )" for x < 3, so expected texts
// can be put together from terms.
std::string A(Tnode* f) { return "assume ( " + text(f) + " )"; }

TEST_F(CfgPathsTest, StraightLineCodeIsOnePath) {
  CFG* g = pathsOf(seq({assign(ivar("x"), num(1)), assign(ivar("y"), ivar("x"))}));
  EXPECT_EQ(paths(g), "0: 2->3 [x := 1; | y := x;] parent X next\n");
}

TEST_F(CfgPathsTest, AssertionSplitsThePathAtTheStartBox) {
  // An assertion appears in the paths as two assumptions: the formula on the way to the end, its
  // negation on the way to the error.
  Tnode* f = tstore->mkLt(ivar("x"), num(3));
  CFG* g = pathsOf(assertion(f));
  // The error branch was created first, so its walk gets the duplicate.
  EXPECT_EQ(paths(g), "0: 2->3 [" + A(f) + "] parent X next\n1: 2->1 [" +
                          A(tstore->mkNot(f)) + "] parent X next\n");
}

TEST_F(CfgPathsTest, LoopWithAndWithoutInvariant) {
  Tnode* x = ivar("x");
  Tnode* n = ivar("n");
  Tnode* c = tstore->mkLt(x, n);
  Tnode* done = tstore->mkEq(x, n);
  Tnode* inc = tstore->mkPlus(x, num(1));
  std::string step = "x := " + text(inc) + ";";

  // Without an invariant the helper passes true, and no assumption for it shows up in the paths.
  // Paths 1 to 3 all leave loop head 4: once round the body, out with the assertion holding, and
  // out with it failing.
  CFG* plain = pathsOf(seq({assign(x, num(0)), loop(c, assign(x, inc)), assertion(done)}));
  EXPECT_EQ(paths(plain),
            "0: 2->4 [x := 0;] parent X next 1,2,3\n"
            "1: 4->4 [" + A(c) + " | " + step + "] parent 0 next\n"
            "2: 4->3 [" + A(tstore->mkNot(c)) + " | " + A(done) + "] parent 0 next\n"
            "3: 4->1 [" + A(tstore->mkNot(c)) + " | " + A(tstore->mkNot(done)) +
            "] parent 0 next\n");

  // A real invariant is assumed first on each path that leaves the loop head, before the loop
  // condition or its negation.
  Tnode* inv = tstore->mkLeq(x, n);
  CFG* with_inv = pathsOf(seq({assign(x, num(0)), loop(c, assign(x, inc), inv)}));
  EXPECT_EQ(paths(with_inv),
            "0: 2->4 [x := 0;] parent X next 1,2\n"
            "1: 4->4 [" + A(inv) + " | " + A(c) + " | " + step + "] parent 0 next\n"
            "2: 4->3 [" + A(inv) + " | " + A(tstore->mkNot(c)) + "] parent 0 next\n");
  // Each path has its own assumption object for the invariant.
  BasicPathSet& ps = with_inv->getBasicPaths();
  auto it = ps.begin();
  ++it;
  BasicPath* p1 = *it++;
  BasicPath* p2 = *it;
  // Compares pointers, not texts: equal assumptions must still be separate objects.
  EXPECT_NE(p1->getInstruction(0), p2->getInstruction(0));
}

TEST_F(CfgPathsTest, NestedLoopsEndAtEachLoopHead) {
  Tnode* i = ivar("i");
  Tnode* j = ivar("j");
  Tnode* ci = tstore->mkLt(i, num(9));
  Tnode* cj = tstore->mkLt(j, num(9));
  CFG* g = pathsOf(loop(ci, seq({assign(j, num(0)), loop(cj, assign(j, tstore->mkPlus(j, num(1)))),
                                 assign(i, tstore->mkPlus(i, num(1)))})));
  // Loop heads 4 (outer) and 6 (inner): every path starts and ends at
  // the start, a loop head or the end.
  for (BasicPath* p : g->getBasicPaths()) {
    unsigned s = p->getStartingLocation(), e = p->getEndingLocation();
    EXPECT_TRUE(s == 2 || s == 4 || s == 6) << paths(g);
    EXPECT_TRUE(e == 3 || e == 4 || e == 6) << paths(g);
  }
  // Path 4 returns to the outer head, where paths 1 and 2 start, yet lists no next path. Those two
  // already hang below path 0, so parents and next paths form a tree and each start is expanded
  // once.
  EXPECT_EQ(paths(g),
            "0: 2->4 [] parent X next 1,2\n"
            "1: 4->6 [" + A(ci) + " | j := 0;] parent 0 next 3,4\n"
            "2: 4->3 [" + A(tstore->mkNot(ci)) + "] parent 0 next\n"
            "3: 6->6 [" + A(cj) + " | j := " + text(tstore->mkPlus(j, num(1))) +
            ";] parent 1 next\n"
            "4: 6->4 [" + A(tstore->mkNot(cj)) + " | i := " +
            text(tstore->mkPlus(i, num(1))) + ";] parent 1 next\n");
}

TEST_F(CfgPathsTest, AssumptionAfterAnArrayWriteOpensAPath) {
  Tnode* a = avar("a");
  // The condition has no quantifier, so the array write before it is the only reason for a cut.
  Tnode* c = tstore->mkLt(num(0), tstore->mkSelect(a, num(0)));
  // The write is followed by a branch, whose two sides begin with c and its negation. The path is
  // closed in front of each, so the write appears in two paths, one ending at 4 and one at 5, and
  // each side starts a new path there.
  CFG* g = pathsOf(seq({store(a, ivar("i"), num(1)), ite(c, assign(ivar("x"), num(1)))}));
  std::string w = text(store(a, ivar("i"), num(1)));
  EXPECT_EQ(paths(g),
            "0: 2->5 [" + w + "] parent X next 3\n"
            "1: 2->4 [" + w + "] parent X next 2\n"
            "2: 4->3 [" + A(c) + " | x := 1;] parent 1 next\n"
            "3: 5->3 [" + A(tstore->mkNot(c)) + "] parent 0 next\n");
}

// Whether a path writes an array is remembered as the path grows, and a
// copy made at a branch keeps what was learnt: an array write between an
// earlier assumption and the branch still cuts both branches.
TEST_F(CfgPathsTest, AnArrayWriteAfterAnAssumptionCutsEveryBranch) {
  Tnode* a = avar("a");
  Tnode* x = ivar("x");
  Tnode* p = tstore->mkLt(num(0), x);
  Tnode* c = tstore->mkLt(x, num(5));
  // The first assumption comes before any write and stays in the path. The branch condition speaks
  // only of x, but the path has written the array by then, so both sides are cut.
  CFG* g = pathsOf(seq({assume(p), store(a, x, num(1)), ite(c, assign(x, num(1)))}));
  std::string w = text(store(a, x, num(1)));
  EXPECT_EQ(paths(g),
            "0: 2->6 [" + A(p) + " | " + w + "] parent X next 3\n"
            "1: 2->5 [" + A(p) + " | " + w + "] parent X next 2\n"
            "2: 5->3 [" + A(c) + " | x := 1;] parent 1 next\n"
            "3: 6->3 [" + A(tstore->mkNot(c)) + "] parent 0 next\n");
}

// A long path asks at each of its assumptions whether it writes an array;
// the answer costs the instructions added since the last question, so the
// cutting stays linear in the length of the path.
TEST_F(CfgPathsTest, ALongPathOfAssumptionsIsCutInLinearTime) {
  Tnode* x = ivar("x");
  Tnode* y = ivar("y");
  std::vector<Instruction*> body;
  // 30000 assumptions alternate with 30000 assignments. None is quantified and no array is
  // written, so nothing is cut and a single path has to hold all 60000.
  for (int k = 0; k < 60000; ++k)
    body.push_back(k % 2 ? assign(y, tstore->mkPlus(y, num(1))) : assume(tstore->mkLt(num(-k), x)));
  CFG g;
  g.buildCFG(seq(body));
  // The clock starts after the graph is built, and it measures processor time, so waiting on other
  // processes does not count.
  std::clock_t start = std::clock();
  g.buildBasicPaths();
  double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  ASSERT_EQ(g.getBasicPaths().size(), 1u);
  EXPECT_EQ((*g.getBasicPaths().begin())->getSize(), 60000u);
  // Rescanning the whole path at each assumption would look at about 900 million instructions in
  // place of 60000.
  EXPECT_LT(seconds, 2.0) << "processor time of the cutting";
}

TEST_F(CfgPathsTest, QuantifiedAssumptionOpensAPath) {
  Tnode* x = ivar("x");
  Tnode* y = ivar("y");
  // The quantifier alone causes the cut, as there is no array here. The path is cut only in front
  // of the assumption: x := 2 stays with it in path 1.
  Tnode* q = tstore->mkExists(y, tstore->mkLt(x, y));
  CFG* g = pathsOf(seq({assign(x, num(1)), assume(q), assign(x, num(2))}));
  EXPECT_EQ(paths(g),
            "0: 2->4 [x := 1;] parent X next 1\n"
            "1: 4->3 [" + A(q) + " | x := 2;] parent 0 next\n");
}

TEST_F(CfgPathsTest, CheckingBoxLinesGoToStandardOutputPerWalk) {
  // The fixture sets verbosity 1; at 2 the walk reports each box. The order is depth first: the
  // then side runs through the join before the else side begins.
  config->verbosity = 2;
  Tnode* c = tstore->mkLt(ivar("x"), num(0));
  CFG g;
  g.buildCFG(ite(c, assign(ivar("x"), num(1)), assign(ivar("x"), num(2))));
  ::testing::internal::CaptureStdout();
  g.buildBasicPaths();
  std::string out = ::testing::internal::GetCapturedStdout();
  // The join box 6 is walked once per branch.
  EXPECT_EQ(out, "checking box 2\nchecking box 4\nchecking box 6\nchecking box 5\nchecking box 6\n");
}

TEST_F(CfgPathsTest, PushUpAssumptionsGivesWeakestPreconditions) {
  Tnode* x = ivar("x");
  Tnode* y = ivar("y");
  Tnode* x1 = tstore->mkPlus(x, num(1));
  // Each assumption moves backwards over the assignments before it, replacing the assigned
  // variable by its value. y < x becomes y < 0 over x := 0, then x < 0 over y := x, then x + 1 < 0
  // over x := x + 1. Likewise 2 < y ends as 2 < x + 1. Assumptions and assignments each keep their
  // own order.
  BasicPath p(0, nullptr);
  p.addInstruction(assign(x, x1));
  p.addInstruction(assign(y, x));
  p.addInstruction(assume(tstore->mkLt(num(2), y)));
  p.addInstruction(assign(x, num(0)));
  p.addInstruction(assume(tstore->mkLt(y, x)));
  p.pushUpAssumptions();
  std::vector<std::string> got;
  for (Instruction* i : p.getInstructions()) got.push_back(text(i));
  std::vector<std::string> expected = {A(tstore->mkLt(num(2), x1)), A(tstore->mkLt(x1, num(0))),
                                       "x := " + text(x1) + ";", "y := x;", "x := 0;"};
  EXPECT_EQ(got, expected);
}

TEST_F(CfgPathsTest, PrintedPath) {
  BasicPath parent(3, nullptr);
  BasicPath p(7, &parent);
  p.setStartingLocation(4);
  p.setEndingLocation(1);
  p.addInstruction(assign(ivar("x"), num(1)));
  BasicPath n1(8, &p), n2(9, &p);
  // Added as 9 then 8 but printed as 8 then 9: the output follows the identities, not the order of
  // insertion.
  p.addNextPath(&n2);
  p.addNextPath(&n1);
  std::ostringstream os;
  p.print(os);
  EXPECT_EQ(os.str(),
            "BASIC PATH 7\n  start location: 4\n    x := 1;\n  end location: 1\n"
            "  PARENT PATH: 3\n  NEXT PATHS: 8; 9; \n");
  // A path with nothing set prints 0 for both locations, X for the missing parent and an empty
  // list.
  std::ostringstream root;
  parent.print(root);
  EXPECT_EQ(root.str(),
            "BASIC PATH 3\n  start location: 0\n  end location: 0\n  PARENT PATH: X\n"
            "  NEXT PATHS: \n");
}

TEST_F(CfgPathsTest, OtherInstructionsInAPathAreRefused) {
  // The block ends the process with code 1, so it has to run as a death test. The message ends
  // with the printed form of the offending instruction, here a lone semicolon.
  EXPECT_EXIT(
      {
        BasicPath p(0, nullptr);
        p.addInstruction(new Empty());
        TnodeSet vars;
        p.getVariables(vars);
      },
      ::testing::ExitedWithCode(1), "ERROR: unexpected ;");
}

}  // namespace
}  // namespace cfgtest
