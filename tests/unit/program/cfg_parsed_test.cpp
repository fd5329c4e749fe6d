// The graph passes on programs read by the parser: hoisted calls, dropped
// results, and the meaning of inlined loop-free programs checked with Z3.
#include <algorithm>
#include <cstdio>

#include "cfg_support.h"
#include "high_parser.hpp"

namespace cfgtest {
namespace {

using CfgParsedTest = CfgTest;

// Runs the passes in the order they depend on each other: paths are built on the inlined graph,
// and live sets are computed from the paths. The result is main's graph with its callees expanded.
CFG* throughPaths(Program* p) {
  p->setUpMainProcedure();
  p->buildCFGs();
  p->inlineProcedures();
  p->buildBasicPaths();
  p->optimize();
  p->liveVariables();
  return p->getMainProcedure()->getInlinedCFG();
}

// Loop heads and the error block are skipped, as the cast to Box is valid only for a block that
// isBox accepts.
std::vector<std::string> allInstructions(CFG* g) {
  std::vector<std::string> out;
  for (Block* b : g->getCFGBlocks())
    if (b->isBox())
      for (Instruction* i : static_cast<Box*>(b)->instructions) out.push_back(text(i));
  return out;
}

TEST_F(CfgParsedTest, CallInALoopConditionRunsBeforeTheLoopAndAfterEachTurn) {
  Program* p = parse(
      "int dec(int v) { return v - 1; }\n"
      "void main() { int x; while (dec(x) > 0) { x = x - 2; } assert x <= 1; }\n");
  CFG* g = throughPaths(p);
  std::vector<std::string> is = allInstructions(g);
  // Variables carry their procedure's name as a prefix, so this text is the passing of x to dec.
  // One copy of the call stands before the loop and one at the end of its body; without the
  // second, the condition would test a stale result after the first turn.
  EXPECT_EQ(std::count(is.begin(), is.end(), "dec_v := main_x;"), 2);
  // The loop head's set holds x: the condition reads it through the call.
  bool head_found = false;
  for (Block* b : g->getCFGBlocks()) {
    if (!b->isDiamond()) continue;
    head_found = true;
    EXPECT_EQ(g->live_variables[g->getLocation(b)].count(tstore->mkVar("main_x")), 1u);
  }
  // Without this the test would pass on a graph with no loop head, as the check inside the loop
  // would not run.
  EXPECT_TRUE(head_found);
}

TEST_F(CfgParsedTest, ForLoopShape) {
  Program* p = parse(
      "void main() { int i; int x; x = 0; for (i = 0; i < 3; i++) { x = x + i; } assume x > 1; }\n");
  p->setUpMainProcedure();
  p->buildCFGs();
  // i = 0 joins the earlier assignment in box 2 and i++ joins the body in box 5, so the loop needs
  // just a head, a body and an exit. Terms appear in the store's form: x + i as (+ main_i main_x),
  // and x > 1 as (< 1 main_x).
  EXPECT_EQ(shape(p->getMainProcedure()->getCFG()),
            "1 E ->\n2 B [main_x := 0; | main_i := 0;] -> 4\n3 B [] ->\n4 D -> 5,6\n"
            "5 B [assume ( (< main_i 3) ) | main_x := (+ main_i main_x); | main_i := (+ main_i 1);] -> 4\n"
            "6 B [assume ( (not (< main_i 3)) )] -> 7\n7 B [assume ( (< 1 main_x) )] -> 3\n");
}

TEST_F(CfgParsedTest, DroppedResultOfAnIntProcedure) {
  Program* p = parse(
      "int bump(int v) { return v + 1; }\n"
      "void main() { int x; x = 1; bump(x); assert x == 1; }\n");
  CFG* g = throughPaths(p);
  // The semicolon limits the match to assignments whose whole right side is bump's return
  // variable, that is, copies of the result. Assignments to that variable inside bump do not
  // match.
  for (const std::string& s : allInstructions(g))
    EXPECT_EQ(s.find(":= " + text(p->getProcedure("bump")->getReturnVar()) + ";"), std::string::npos)
        << s;
}

// error is a function because terms belong to the store they are built in: each case replaces
// tstore, so the expected formula must be built after the case's program is parsed.
struct ParsedMeaning {
  const char* name;
  const char* program;
  // Initial values of main's variables from which an assertion fails.
  std::function<z3::expr()> error;
};

z3::expr z(const char* name) { return tstore->mkVar(name)->getZ3Expr(); }

TEST_F(CfgParsedTest, InlinedLoopFreeProgramsFailExactlyWhenTheyShould) {
  std::vector<ParsedMeaning> cases = {
      {"array written through two levels of calls",
       "void set(int c[], int i, int v) { c[i] = v; }\n"
       "void twice(int b[], int i) { set(b, i, 7); set(b, i + 1, 8); }\n"
       "void main() { int a[]; int x; twice(a, x); assert a[x] == 7; assert a[x + 1] == 8; }\n",
       [] { return z3ctx.bool_val(false); }},
      {"wrong cell read after the calls",
       "void set(int c[], int i, int v) { c[i] = v; }\n"
       "void main() { int a[]; int x; set(a, x + 1, 0); assert a[x] == 0; }\n",
       [] { return z3::select(z("main_a"), z("main_x")) != 0; }},
      {"results of one procedure called twice",
       "int sq(int v) { return v * v; }\n"
       "void main() { int x; int y; y = sq(x) + sq(x + 1); assert y != 1; }\n",
       [] {
         // The squares sum to 2 * x * x + 2 * x + 1, which is 1 just for x = 0 and x = -1.
         z3::expr x = z("main_x");
         return x * x + (x + 1) * (x + 1) == 1;
       }},
      {"diamond in the call graph with a branch",
       "int ab(int v) { int r; if (v < 0) { r = 0 - v; } else { r = v; } return r; }\n"
       "int g(int v) { return ab(v) + ab(v - 3); }\n"
       "void main() { int x; int y; y = g(x) + ab(x); assert y > 2; }\n",
       [] {
         // The sum is smallest at x = 0, where it is 0 + 3 + 0 = 3, so the assertion holds for
         // every x and this formula is unsatisfiable.
         z3::expr x = z("main_x");
         z3::expr ax = z3::ite(x < 0, -x, x);
         z3::expr ax3 = z3::ite(x - 3 < 0, 3 - x, x - 3);
         return !(ax + ax3 + ax > 2);
       }},
      // A callee's failing assertion is a failure of the program: its paths
      // must end at main's error location, not at the callee's own.
      {"assertion in a callee",
       "void g(int v) { assert v > 0; }\n"
       "void main() { int x; g(x); }\n",
       [] { return z("main_x") <= 0; }},
      {"assertion in a callee of a callee",
       "void h(int v) { assert v != 3; }\n"
       "void g(int v) { h(v + 1); }\n"
       "void main() { int x; g(x); }\n",
       [] { return z("main_x") == 2; }},
      {"callee called twice, only the second call fails",
       "void g(int v) { assert v > 0; }\n"
       "void main() { int x; g(x); g(x - 1); }\n",
       [] { return z("main_x") <= 1; }},
      {"checked read whose result is then used",
       "int get(int c[], int i, int n) { assert 0 <= i && i < n; return c[i]; }\n"
       "void main() { int a[]; int x; int n; int y; y = get(a, x, n); assert y == a[x]; }\n",
       [] { return !(0 <= z("main_x") && z("main_x") < z("main_n")); }},
  };
  for (const ParsedMeaning& m : cases) {
    SCOPED_TRACE(m.name);
    // Each program gets its own store: the names repeat from case to case.
    delete tstore;
    // Nodes from the previous case must not be used from here on; the graph, variables and
    // formulas below are built anew in this store.
    tstore = new TStore(sstore);
    Program* p = parse(m.program);
    CFG* g = throughPaths(p);
    TnodeSet vars;
    // The paths can mention callees' variables besides main's. Each gets an identity entry, so
    // that compose starts with every variable standing for its own initial value.
    for (BasicPath* bp : g->getBasicPaths()) bp->getVariables(vars);
    TnodeMap<Tnode*> identity;
    for (Tnode* v : vars) identity[v] = v;
    std::vector<std::pair<Tnode*, TnodeMap<Tnode*>>> to_end;
    std::vector<Tnode*> to_error;
    compose(g, 2, tstore->mkTrue(), identity, vars, to_end, to_error);
    z3::expr error = z3ctx.bool_val(false);
    for (Tnode* guard : to_error) error = error || guard->getZ3Expr();
    // Equality checks both directions: a missed failure and a spurious one each break it. For the
    // callee called twice, the guards must amount to x <= 0 or x - 1 <= 0, which is x <= 1. With
    // no path to the error location, the disjunction stays false.
    EXPECT_TRUE(valid(error == m.error())) << paths(g);
  }
}

}  // namespace
}  // namespace cfgtest
