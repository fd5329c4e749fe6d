// Inlining: entry and exit boxes, scalar and array arguments through several
// call levels, repeated calls and diamonds in the call graph, and the
// refusal of recursion.
#include <algorithm>

#include "cfg_support.h"

namespace cfgtest {
namespace {

using CfgInlineTest = CfgTest;

Tnode* plus1(Tnode* t) { return tstore->mkPlus(t, num(1)); }

// Every instruction of the graph, in location order.
std::vector<std::string> instructions(CFG* g) {
  std::vector<std::string> out;
  for (Block* b : g->getCFGBlocks())
    if (b->isBox())
      for (Instruction* i : static_cast<Box*>(b)->instructions) out.push_back(text(i));
  return out;
}

TnodeSet variablesOf(CFG* g) {
  TnodeSet vars;
  for (Block* b : g->getCFGBlocks())
    if (b->isBox())
      for (Instruction* i : static_cast<Box*>(b)->instructions) i->getVariables(vars);
  return vars;
}

CFG* inlineMain(Program& prog) {
  prog.buildCFGs();
  prog.inlineProcedures();
  return prog.getMainProcedure()->getInlinedCFG();
}

TEST_F(CfgInlineTest, ScalarCallWithResult) {
  Program prog;
  Tnode* p = ivar("f_p");
  Procedure* f = procedure(&prog, "f", true, {p}, nullptr);
  f->setBody(ret(f, plus1(p)));
  Tnode* x = ivar("main_x");
  Tnode* v = ivar("main_v");
  procedure(&prog, "main", false, {},
            seq({assign(x, num(5)), call(f, {x}, v), assertion(tstore->mkEq(v, num(6)))}));
  CFG* g = inlineMain(prog);
  std::string r = text(f->getReturnVar());
  Tnode* ok = tstore->mkEq(v, num(6));
  // f's blocks take 4 to 6 (its unreachable error block 4 is removed at
  // the end), then the entry box 7 and the exit box 8.
  EXPECT_EQ(shape(g), "1 E ->\n2 B [main_x := 5;] -> 7\n3 B [] ->\n5 B [" + r + " := " +
                          text(plus1(p)) + ";] -> 6\n6 B [] -> 8\n7 B [f_p := main_x;] -> 5\n" +
                          "8 B [main_v := " + r + ";] -> 9,10\n9 B [assume ( " +
                          text(tstore->mkNot(ok)) + " )] -> 1\n10 B [assume ( " + text(ok) +
                          " )] -> 3\n");
  // The plain graph of main keeps the call.
  EXPECT_NE(prog.getMainProcedure()->getCFG(), g);
}

TEST_F(CfgInlineTest, MainWithoutCallsKeepsItsPlainGraph) {
  Program prog;
  procedure(&prog, "main", false, {}, seq({assign(ivar("main_x"), num(1))}));
  CFG* g = inlineMain(prog);
  EXPECT_EQ(g, prog.getMainProcedure()->getCFG());
}

TEST_F(CfgInlineTest, ArrayArgumentsAreComposedThroughSeveralLevels) {
  Program prog;
  Tnode* c = avar("g_c");
  Tnode* gk = ivar("g_k");
  Procedure* g = procedure(&prog, "g", false, {c, gk}, seq({store(c, gk, num(1))}));
  Tnode* b = avar("f_b");
  Tnode* local = avar("f_local");
  Procedure* f = procedure(&prog, "f", false, {b},
                           seq({call(g, {b, num(0)}), store(b, num(1), num(2)),
                                call(g, {local, num(3)}),
                                assume(tstore->mkEq(tstore->mkSelect(b, num(0)), num(1)))}));
  Tnode* a = avar("main_a");
  Tnode* a2 = avar("main_a2");
  procedure(&prog, "main", false, {}, seq({call(f, {a}), call(f, {a2}), call(g, {a, num(7)})}));
  CFG* graph = inlineMain(prog);

  TnodeSet vars = variablesOf(graph);
  EXPECT_EQ(vars.count(b), 0u) << "f's formal array survived inlining";
  EXPECT_EQ(vars.count(c), 0u) << "g's formal array survived inlining";
  EXPECT_EQ(vars.count(local), 1u);

  std::vector<std::string> expected = {
      // f(main_a): g(b, 0) writes main_a, f writes main_a, g(local, 3) writes f_local
      "g_k := 0;", text(store(a, gk, num(1))), text(store(a, num(1), num(2))),
      "g_k := 3;", text(store(local, gk, num(1))),
      text(assume(tstore->mkEq(tstore->mkSelect(a, num(0)), num(1)))),
      // f(main_a2): the same with main_a2
      "g_k := 0;", text(store(a2, gk, num(1))), text(store(a2, num(1), num(2))),
      "g_k := 3;", text(store(local, gk, num(1))),
      text(assume(tstore->mkEq(tstore->mkSelect(a2, num(0)), num(1)))),
      // g(main_a, 7) directly from main
      "g_k := 7;", text(store(a, gk, num(1)))};
  // Instructions in execution order: the graph is a single chain here, so
  // walk it from the start.
  std::vector<std::string> walked;
  Block* at = graph->getCFGStart();
  while (at) {
    if (at->isBox())
      for (Instruction* i : static_cast<Box*>(at)->instructions) walked.push_back(text(i));
    at = at->getGotosSize() == 1 ? *at->gotosBegin() : nullptr;
  }
  EXPECT_EQ(walked, expected);
}

TEST_F(CfgInlineTest, ArraysAreRenamedAtEveryLevelOfTheCalleesNesting) {
  // The callee renames its formal array everywhere in its body, however
  // deep a statement stands: a write inside a loop inside a branch, a
  // condition, and an argument passed on to a further call.
  Program prog;
  Tnode* c = avar("g_c");
  Procedure* g = procedure(&prog, "g", false, {c}, seq({store(c, num(0), num(5))}));
  Tnode* b = avar("f_b");
  Tnode* i = ivar("f_i");
  Tnode* n = ivar("f_n");
  Tnode* read = tstore->mkSelect(b, i);
  Procedure* f = procedure(
      &prog, "f", false, {b, n},
      seq({assign(i, num(0)),
           ite(tstore->mkLt(num(0), n),
               loop(tstore->mkLt(i, n),
                    seq({ite(tstore->mkLt(read, num(3)), seq({store(b, i, num(3)), call(g, {b})})),
                         assign(i, plus1(i))}),
                    tstore->mkLeq(num(0), tstore->mkSelect(b, num(0)))))}));
  Tnode* a = avar("main_a");
  procedure(&prog, "main", false, {}, seq({call(f, {a, num(4)})}));
  CFG* graph = inlineMain(prog);

  TnodeSet vars = variablesOf(graph);
  EXPECT_EQ(vars.count(b), 0u) << "f's formal array survived inlining";
  EXPECT_EQ(vars.count(c), 0u) << "g's formal array survived inlining";
  std::vector<std::string> is = instructions(graph);
  for (const std::string& expected :
       {text(store(a, i, num(3))), text(store(a, num(0), num(5))),
        text(assume(tstore->mkLt(tstore->mkSelect(a, i), num(3))))})
    EXPECT_EQ(std::count(is.begin(), is.end(), expected), 1) << expected;
  bool renamed_invariant = false;
  for (Block* blk : graph->getCFGBlocks())
    if (blk->isDiamond())
      renamed_invariant = static_cast<Diamond*>(blk)->getInvariant() ==
                          tstore->mkLeq(num(0), tstore->mkSelect(a, num(0)));
  EXPECT_TRUE(renamed_invariant);
}

TEST_F(CfgInlineTest, SubstitutionMapTrace) {
  // main calls f(a), f(b) calls g(b): while g is built the stack holds f's
  // map and, above it, g's map composed through it.
  Program prog;
  Tnode* c = avar("g_c");
  Procedure* g = procedure(&prog, "g", false, {c}, seq({store(c, num(0), num(1))}));
  Tnode* b = avar("f_b");
  Procedure* f = procedure(&prog, "f", false, {b}, seq({call(g, {b})}));
  procedure(&prog, "main", false, {}, seq({call(f, {avar("main_a")})}));
  prog.buildCFGs();
  config->verbosity = 3;
  ::testing::internal::CaptureStderr();
  prog.inlineProcedures();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("  [ f_b ] --> main_a\n    [ g_c ] --> main_a\n"), std::string::npos) << err;
  config->verbosity = 4;
  ::testing::internal::CaptureStderr();
  CFG again;
  std::vector<const char*> names = {"g", "f", "main"};
  std::vector<Instruction*> bodies = {g->getBody(), f->getBody(), prog.getMainProcedure()->getBody()};
  std::vector<Tnode*> rvs = {nullptr, nullptr, nullptr};
  std::vector<Tnode*> gp = {c}, fp = {b}, mp = {};
  std::vector<std::vector<Tnode*>*> params = {&gp, &fp, &mp};
  std::vector<TnodeMap<Tnode*>*> maps;
  again.buildInlinedCFG(prog.getMainProcedure()->getBody(), names, bodies, rvs, params, maps);
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("  g\n  f\n  main\nsearching for procedure 'f'\n"), std::string::npos) << err;
  EXPECT_TRUE(maps.empty());
}

TEST_F(CfgInlineTest, ProcedureCalledTwiceIsCopiedTwice) {
  Program prog;
  Tnode* p = ivar("f_p");
  Procedure* f = procedure(&prog, "f", true, {p}, nullptr);
  f->setBody(seq({ite(tstore->mkLt(p, num(0)), ret(f, num(0))), ret(f, p)}));
  Tnode* x = ivar("main_x");
  Tnode* y = ivar("main_y");
  procedure(&prog, "main", false, {}, seq({call(f, {x}, y), call(f, {y}, x)}));
  CFG* g = inlineMain(prog);
  std::string then_text = text(assume(tstore->mkLt(p, num(0))));
  std::vector<unsigned> then_boxes;
  for (Block* b : g->getCFGBlocks())
    if (b->isBox() && static_cast<Box*>(b)->getInstrSize() > 0 &&
        text(static_cast<Box*>(b)->getInstruction(0)) == then_text)
      then_boxes.push_back(g->getLocation(b));
  ASSERT_EQ(then_boxes.size(), 2u);
  EXPECT_LT(then_boxes[0], then_boxes[1]);
  std::vector<std::string> is = instructions(g);
  EXPECT_EQ(std::count(is.begin(), is.end(), "f_p := main_x;"), 1);
  EXPECT_EQ(std::count(is.begin(), is.end(), "f_p := main_y;"), 1);
  EXPECT_EQ(std::count(is.begin(), is.end(), "main_y := " + text(f->getReturnVar()) + ";"), 1);
  EXPECT_EQ(std::count(is.begin(), is.end(), "main_x := " + text(f->getReturnVar()) + ";"), 1);
}

TEST_F(CfgInlineTest, DiamondInTheCallGraph) {
  // main calls f and g, g calls f: f is inlined once directly and once
  // inside g, each copy with its own blocks.
  Program prog;
  Tnode* n = ivar("f_n");
  Tnode* count = ivar("count");
  Procedure* f = procedure(&prog, "f", false, {n}, seq({assign(count, tstore->mkPlus(count, n))}));
  Tnode* m = ivar("g_m");
  Procedure* g = procedure(&prog, "g", false, {m}, seq({call(f, {plus1(m)}), call(f, {m})}));
  procedure(&prog, "main", false, {}, seq({call(g, {num(1)}), call(f, {num(2)})}));
  CFG* graph = inlineMain(prog);
  std::vector<std::string> is = instructions(graph);
  std::string body = text(assign(count, tstore->mkPlus(count, n)));
  EXPECT_EQ(std::count(is.begin(), is.end(), body), 3);
  EXPECT_EQ(std::count(is.begin(), is.end(), "g_m := 1;"), 1);
  EXPECT_EQ(std::count(is.begin(), is.end(), "f_n := 2;"), 1);
  EXPECT_EQ(std::count(is.begin(), is.end(), "f_n := g_m;"), 1);
  EXPECT_EQ(std::count(is.begin(), is.end(), "f_n := " + text(plus1(m)) + ";"), 1);
  // No block is shared between copies: every block is in one graph once.
  BlockSet seen;
  for (Block* b : graph->getCFGBlocks()) EXPECT_TRUE(seen.insert(b).second);
}

TEST_F(CfgInlineTest, DroppedResultAssignsNothing) {
  Program prog;
  Procedure* f = procedure(&prog, "f", true, {}, nullptr);
  f->setBody(ret(f, num(3)));
  procedure(&prog, "main", false, {}, seq({call(f, {})}));
  CFG* g = inlineMain(prog);
  for (std::string& s : instructions(g)) EXPECT_EQ(s.find(":= " + text(f->getReturnVar())), std::string::npos) << s;
  std::vector<std::string> expected = {text(f->getReturnVar()) + " := 3;"};
  EXPECT_EQ(instructions(g), expected);
}

TEST_F(CfgInlineTest, AssertionInACalleeReachesTheErrorLocation) {
  Program prog;
  Tnode* p = ivar("f_p");
  Procedure* f = procedure(&prog, "f", false, {p}, seq({assertion(tstore->mkLt(num(0), p))}));
  Procedure* h = procedure(&prog, "h", false, {}, seq({}));
  procedure(&prog, "main", false, {}, seq({call(h, {}), call(f, {num(1)})}));
  CFG* g = inlineMain(prog);
  // h has no assertion: its error block is gone. f's error block remains
  // and leads to location 1, which is reached from the start.
  unsigned error_blocks = 0;
  for (Block* b : g->getCFGBlocks()) error_blocks += b->isError();
  EXPECT_EQ(error_blocks, 2u);
  ASSERT_EQ(g->getCFGError()->getParentsSize(), 1u);
  Block* callee_error = *g->getCFGError()->parentsBegin();
  EXPECT_TRUE(callee_error->isError());
  BlockSet reached;
  g->detectReachableBlocks(g->getCFGStart(), reached);
  EXPECT_TRUE(reached.count(g->getCFGError()));
}

TEST_F(CfgInlineTest, ArgumentCountMismatchIsRefused) {
  EXPECT_EXIT(
      {
        Program prog;
        Procedure* f = procedure(&prog, "f", false, {ivar("f_p")}, seq({}));
        procedure(&prog, "main", false, {}, seq({call(f, {})}));
        inlineMain(prog);
      },
      ::testing::ExitedWithCode(1),
      "ERROR! Procedure 'f' has 1 parameters but is called with 0 arguments");
}

TEST_F(CfgInlineTest, ScalarForArrayIsRefused) {
  EXPECT_EXIT(
      {
        Program prog;
        Procedure* f = procedure(&prog, "f", false, {avar("f_a")}, seq({}));
        procedure(&prog, "main", false, {}, seq({call(f, {num(1)})}));
        inlineMain(prog);
      },
      ::testing::ExitedWithCode(1), "Argument 1 of the call of procedure 'f' must be an array");
}

TEST_F(CfgInlineTest, RecursionIsRefused) {
  // Direct recursion, and mutual recursion that main does not even reach
  // (the language cannot write the latter; the model can hold it).
  EXPECT_EXIT(
      {
        Program prog;
        Procedure* m = procedure(&prog, "main", false, {}, seq({}));
        m->setBody(seq({call(m, {})}));
        inlineMain(prog);
      },
      ::testing::ExitedWithCode(1), "Cannot inline procedures \\(recursion detected\\)");
  EXPECT_EXIT(
      {
        Program prog;
        Procedure* f = procedure(&prog, "f", false, {}, seq({}));
        Procedure* g = procedure(&prog, "g", false, {}, seq({call(f, {})}));
        f->setBody(seq({call(g, {})}));
        procedure(&prog, "main", false, {}, seq({}));
        inlineMain(prog);
      },
      ::testing::ExitedWithCode(1), "Cannot inline procedures \\(recursion detected\\)");
}

}  // namespace
}  // namespace cfgtest
