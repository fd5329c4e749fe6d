// Locations, contents and successors of the graphs built for each kind of
// statement.
#include <functional>

#include "cfg_support.h"

namespace cfgtest {
namespace {

using CfgBuildTest = CfgTest;

// The body and the expected text are functions, so their statements and terms are made only when
// the loop reaches the row. In the expected text each line gives a location, a kind (E for the
// error block, B for a box, D for a loop's diamond), a box's statements separated by bars, and the
// successors after the arrow.
struct ShapeCase {
  const char* name;
  std::function<Instruction*()> body;
  std::function<std::string()> expected;
};

// A null from mkVar means the name is not declared yet, so it is declared with sort Bool and
// looked up again. Later rows that use the same name take the first return.
Tnode* b(const char* name) {
  Tnode* v = tstore->mkVar(name);
  if (v) return v;
  tstore->declareVar(name, tstore->getBoolSort());
  return tstore->mkVar(name);
}

// Locations 1, 2 and 3 belong to the error, start and end blocks in each row, so the blocks a
// statement adds are numbered from 4.
TEST_F(CfgBuildTest, ShapesOfEachStatementKind) {
  std::vector<ShapeCase> cases = {
      {"empty body", [] { return seq({}); },
       [] { return std::string("1 E ->\n2 B [] -> 3\n3 B [] ->\n"); }},
      {"assignments share the start box",
       [] { return seq({assign(ivar("x"), num(1)), assign(ivar("y"), num(2))}); },
       [] { return std::string("1 E ->\n2 B [x := 1; | y := 2;] -> 3\n3 B [] ->\n"); }},
      {"assume opens a box that later code joins",
       [] { return seq({assume(b("p")), assign(ivar("x"), num(1))}); },
       [] {
         // The start box stays empty here: the assume gets box 4, and the assignment after it
         // joins that box instead of opening another.
         return std::string("1 E ->\n2 B [] -> 4\n3 B [] ->\n4 B [assume ( p ) | x := 1;] -> 3\n");
       }},
      {"if without else",
       [] { return ite(b("c"), assign(ivar("x"), num(1))); },
       [] {
         // A missing else still gets box 5 for the negated condition, so both outcomes meet in the
         // join box 6.
         return std::string(
             "1 E ->\n2 B [] -> 4,5\n3 B [] ->\n4 B [assume ( c ) | x := 1;] -> 6\n"
             "5 B [assume ( (not c) )] -> 6\n6 B [] -> 3\n");
       }},
      {"nested if in the else branch",
       [] {
         return ite(b("c"), assign(ivar("x"), num(1)),
                    seq({assign(ivar("x"), num(2)), ite(b("d"), assign(ivar("y"), num(1)))}));
       },
       [] {
         // The outer join is numbered after everything in the else branch: the inner if takes 6
         // and 7 with join 8, so the then box 4 jumps ahead to 9.
         return std::string(
             "1 E ->\n2 B [] -> 4,5\n3 B [] ->\n4 B [assume ( c ) | x := 1;] -> 9\n"
             "5 B [assume ( (not c) ) | x := 2;] -> 6,7\n6 B [assume ( d ) | y := 1;] -> 8\n"
             "7 B [assume ( (not d) )] -> 8\n8 B [] -> 9\n9 B [] -> 3\n");
       }},
      {"while loop",
       [] { return loop(b("c"), assign(ivar("x"), tstore->mkPlus(ivar("x"), num(1)))); },
       [] {
         return "1 E ->\n2 B [] -> 4\n3 B [] ->\n4 D -> 5,6\n5 B [assume ( c ) | x := " +
                text(tstore->mkPlus(ivar("x"), num(1))) +
                ";] -> 4\n6 B [assume ( (not c) )] -> 3\n";
       }},
      {"loop nested in a loop with an if in the inner body",
       [] {
         return loop(b("c"), loop(b("d"), ite(b("e"), assign(ivar("x"), num(1)))));
       },
       [] {
         // The exit box of a loop is numbered after its body, which is why the outer diamond 4
         // leads to 5 and 12. The inner exit box 11 goes back to diamond 4, and the join 10 of the
         // if goes back to diamond 6.
         return std::string(
             "1 E ->\n2 B [] -> 4\n3 B [] ->\n4 D -> 5,12\n5 B [assume ( c )] -> 6\n"
             "6 D -> 7,11\n7 B [assume ( d )] -> 8,9\n8 B [assume ( e ) | x := 1;] -> 10\n"
             "9 B [assume ( (not e) )] -> 10\n10 B [] -> 6\n11 B [assume ( (not d) )] -> 4\n"
             "12 B [assume ( (not c) )] -> 3\n");
       }},
      {"assertion branches to the error block",
       [] { return seq({assertion(b("p")), assign(ivar("x"), num(1))}); },
       [] {
         // The failing side takes box 4 and leads to location 1. The passing side takes box 5,
         // which also receives the code that follows.
         return std::string(
             "1 E ->\n2 B [] -> 4,5\n3 B [] ->\n4 B [assume ( (not p) )] -> 1\n"
             "5 B [assume ( p ) | x := 1;] -> 3\n");
       }},
      {"return drops what follows it and leaves a gap",
       [] {
         return seq({ite(b("c"), new Return(ivar("r"))), assign(ivar("x"), num(2))});
       },
       [] {
         // The returning branch goes straight to the end block and its box shows no statement for
         // the return. The join is 7, not 6 as in the plain if above, because the return uses up a
         // number whose block is not in the final graph.
         return std::string(
             "1 E ->\n2 B [] -> 4,5\n3 B [] ->\n4 B [assume ( c )] -> 3\n"
             "5 B [assume ( (not c) )] -> 7\n7 B [x := 2;] -> 3\n");
       }},
      {"code after a top-level return is removed",
       [] {
         return seq({assign(ivar("x"), num(1)), new Return(ivar("r")),
                     assign(ivar("y"), num(2)), loop(b("c"), assign(ivar("y"), num(3)))});
       },
       [] { return std::string("1 E ->\n2 B [x := 1;] -> 3\n3 B [] ->\n"); }},
      {"empty statements change nothing",
       [] { return seq({new Empty(), assign(ivar("x"), num(1)), new Empty()}); },
       [] { return std::string("1 E ->\n2 B [x := 1;] -> 3\n3 B [] ->\n"); }},
  };
  for (const ShapeCase& c : cases) {
    CFG g;
    g.buildCFG(c.body());
    EXPECT_EQ(shape(&g), c.expected()) << c.name;
    EXPECT_EQ(g.getLocation(g.getCFGError()), 1u) << c.name;
    EXPECT_EQ(g.getLocation(g.getCFGStart()), 2u) << c.name;
    EXPECT_EQ(g.getLocation(g.getCFGEnd()), 3u) << c.name;
  }
}

TEST_F(CfgBuildTest, EdgesAreRecordedOnBothEnds) {
  CFG g;
  // The loop, the if inside it and the two assertions give back edges, joins and error edges to
  // check in one graph.
  g.buildCFG(seq({loop(b("c"), ite(b("d"), assertion(b("p")))), assertion(b("q"))}));
  for (Block* x : g.getCFGBlocks()) {
    for (Block* s : x->goto_blocks) {
      EXPECT_TRUE(s->hasParent(x));
      EXPECT_TRUE(g.getCFGBlocks().count(s)) << "edge to a block outside the graph";
    }
    for (Block* p : x->parent_blocks) EXPECT_TRUE(p->hasGoto(x));
  }
  // One parent for each of the two assertions; the error block itself leads nowhere.
  EXPECT_EQ(g.getCFGError()->getParentsSize(), 2u);
  EXPECT_EQ(g.getCFGError()->getGotosSize(), 0u);
}

// Only the failing box 4 carries an assumption, the negated formula. Box 5 stays empty, unlike the
// pass box of a plain assertion, which assumes the asserted term.
TEST_F(CfgBuildTest, AssertionOfAQuantifiedFormulaLeavesThePassBoxEmpty) {
  Tnode* a = avar("a");
  Tnode* i = ivar("i");
  Tnode* f = tstore->mkForall(i, tstore->mkEq(tstore->mkSelect(a, i), num(0)));
  CFG g;
  g.buildCFG(assertion(f));
  EXPECT_EQ(shape(&g), "1 E ->\n2 B [] -> 4,5\n3 B [] ->\n4 B [assume ( " +
                           text(tstore->mkNot(f)) + " )] -> 1\n5 B [] -> 3\n");
}

TEST_F(CfgBuildTest, CallsWithoutInliningStayInBoxesOfTheirOwn) {
  Program prog;
  Procedure* f = procedure(&prog, "f", false, {}, seq({}));
  Tnode* x = ivar("x");
  // The expected text comes from separate call objects, which is enough because graphs are
  // compared as printed text.
  std::string fx = text(call(f, {x}));
  std::string f0 = text(call(f, {}));

  // The start box already holds an instruction: the call gets a box.
  CFG g1;
  // The assignment to y does not join the call's box 4 but opens box 5.
  g1.buildCFG(seq({assign(x, num(1)), call(f, {x}), assign(ivar("y"), num(2))}));
  EXPECT_EQ(shape(&g1), "1 E ->\n2 B [x := 1;] -> 4\n3 B [] ->\n4 B [" + fx +
                            "] -> 5\n5 B [y := 2;] -> 3\n");

  // An empty current box takes the call itself.
  CFG g2;
  // The first call fits in the empty start box and the second needs box 4. A box is opened after
  // the last call too, so an empty box 5 leads to the end.
  g2.buildCFG(seq({call(f, {}), call(f, {})}));
  EXPECT_EQ(shape(&g2), "1 E ->\n2 B [" + f0 + "] -> 4\n3 B [] ->\n4 B [" + f0 +
                            "] -> 5\n5 B [] -> 3\n");
}

// The refusal ends the process with code 1, so the statement runs in a death test, which matches
// the message against stderr.
TEST_F(CfgBuildTest, ErrorStatementIsRefused) {
  EXPECT_EXIT(
      {
        CFG g;
        g.buildCFG(seq({new Error()}));
      },
      ::testing::ExitedWithCode(1), "ERROR! Something went wrong");
}

}  // namespace
}  // namespace cfgtest
