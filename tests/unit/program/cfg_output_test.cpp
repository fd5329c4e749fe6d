// Graphviz files and text dumps of the graphs; every file written here is
// handed to Graphviz's dot.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "cfg_support.h"
#include "scratch.h"

namespace cfgtest {
namespace {

// Runs each test in a fresh scratch directory, since the dot files are
// written to the current directory.
class CfgOutputTest : public CfgTest {
 protected:
  // The base fixture goes first and the directory change last, so a file that a test writes by a
  // bare name such as main.dot lands in the scratch directory. If the change fails, ASSERT makes
  // the failure fatal and GoogleTest skips the test body, so no dot file is written elsewhere.
  void SetUp() override {
    CfgTest::SetUp();
    dir = scratch::subdirectory("cfg_dot");
    // Given a null buffer and size 0, getcwd allocates the result with malloc; it is copied into
    // old_dir and then has to be released with free.
    char* here = getcwd(nullptr, 0);
    old_dir = here;
    free(here);
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  // The process leaves the scratch directory before it is removed, so that later tests start in a
  // directory that still exists. old_dir is absolute, so the way back does not depend on where the
  // test left the process.
  void TearDown() override {
    EXPECT_EQ(chdir(old_dir.c_str()), 0);
    scratch::remove(dir);
    CfgTest::TearDown();
  }
  std::string dir, old_dir;
};

// A file that cannot be opened gives an empty string rather than an error, so a caller that needs
// the file to exist must check for that.
std::string slurp(const std::string& name) {
  std::ifstream in(name);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The exit status decides: 0 means dot could read the file. A syntax error, a missing file and a
// missing dot program (the shell then exits with 127) all give false, and the reason is not shown
// because both output streams are discarded.
bool dotAccepts(const std::string& name) {
  return std::system(("dot -Tcanon '" + name + "' > /dev/null 2>&1").c_str()) == 0;
}

TEST_F(CfgOutputTest, EmptyProcedureFile) {
  Program prog;
  procedure(&prog, "main", false, {}, seq({}));
  prog.buildCFGs();
  prog.printDotCFGs();
  // Even an empty body has three blocks: B1 for errors, B2 to start and B3 to end, with B2 leading
  // straight to B3. That is why the first additional block in the tests below is B4. The text ends
  // at the closing brace without a newline.
  EXPECT_EQ(slurp("main.dot"),
            "digraph g {\nordering=out;\nnode [shape = box];\n"
            "B1 [style=filled, fillcolor=red, label = \"B1\\lERROR;\"];\n"
            "{ rank = source;\nB2 [label = \"B2: \\l \\l\"];\n}\nB2 -> B3;\n"
            "{ rank = sink;\nB3 [label = \"B3: \\l \\l\"];\n}\n}");
  EXPECT_TRUE(dotAccepts("main.dot"));
}

TEST_F(CfgOutputTest, LoopHeadAndInstructionsInLabels) {
  Tnode* x = ivar("x");
  Program prog;
  procedure(&prog, "main", false, {},
            seq({assign(x, num(0)), loop(tstore->mkLt(x, num(3)), assign(x, tstore->mkPlus(x, num(1))))}));
  prog.buildCFGs();
  prog.printDotCFGs();
  std::string dot = slurp("main.dot");
  EXPECT_NE(dot.find("B2 [label = \"B2: \\l x := 0; \\l \\l\"];\n}\nB2 -> B4;\n"), std::string::npos)
      << dot;
  // B4 is the loop head, with edges to the body B5 and the way out B6. The loop was built without
  // an invariant, and the label then shows the text of true.
  EXPECT_NE(dot.find("B4 [style=filled,label = \"B4: \\l@INV: '" + text(tstore->mkTrue()) +
                     "'\\l\"];\nB4 -> B5;\nB4 -> B6;\n"),
            std::string::npos)
      << dot;
  EXPECT_TRUE(dotAccepts("main.dot"));
}

TEST_F(CfgOutputTest, EveryFileOfAProgramWithCallsIsValidGraphviz) {
  Program prog;
  Tnode* c = avar("g_c");
  Tnode* gi = ivar("g_i");
  // g is created without a body because its return instruction is built from the Procedure
  // pointer; setBody has to supply the body before buildCFGs runs.
  Procedure* g = procedure(&prog, "g", true, {c, gi}, nullptr);
  g->setBody(seq({store(c, gi, num(1)), assertion(tstore->mkEq(tstore->mkSelect(c, gi), num(1))),
                  ret(g, tstore->mkSelect(c, num(0)))}));
  Tnode* a = avar("main_a");
  Tnode* x = ivar("main_x");
  procedure(&prog, "main", false, {},
            seq({loop(tstore->mkLt(x, num(3)), call(g, {a, x}, x), tstore->mkLeq(num(0), x)),
                 ite(tstore->mkEq(x, num(4)), call(g, {a, num(0)}))}));
  prog.buildCFGs();
  prog.printDotCFGs();
  // The plain files are written before inlining, one for each procedure. The inlined graph of main
  // needs this pass first and goes to a third file.
  prog.inlineProcedures();
  prog.getMainProcedure()->printInlinedDotCFG();
  for (const char* name : {"main.dot", "g.dot", "inlined_main.dot"}) {
    EXPECT_TRUE(dotAccepts(name)) << name << ":\n" << slurp(name);
    std::string content = slurp(name);
    // This is fatal because back() on an empty string is undefined, and an empty string is what
    // slurp gives for a missing file.
    ASSERT_FALSE(content.empty()) << name;
    EXPECT_EQ(content.back(), '}') << name;
  }
}

// With no call to expand, inlining must leave blocks, numbers and labels as they were, so the two
// files are compared byte for byte.
TEST_F(CfgOutputTest, InlinedFileOfMainWithoutCallsIsThePlainOne) {
  Program prog;
  procedure(&prog, "main", false, {}, seq({assertion(tstore->mkLt(ivar("x"), num(1)))}));
  prog.buildCFGs();
  prog.printDotCFGs();
  prog.inlineProcedures();
  prog.getMainProcedure()->printInlinedDotCFG();
  EXPECT_EQ(slurp("main.dot"), slurp("inlined_main.dot"));
}

TEST_F(CfgOutputTest, VeryLongProcedureNames) {
  // 3000 characters plus .dot exceed the 255 bytes that common Linux file systems allow in a name,
  // while 200 + 4 = 204 fit. Nothing is checked after the first print: it is enough that the call
  // returns.
  std::string name(3000, 'p');
  Program prog;
  procedure(&prog, name.c_str(), false, {}, seq({}));
  prog.buildCFGs();
  prog.printDotCFGs();
  // A name longer than the file system allows is lost like any file that
  // cannot be created; one that fits is written in full.
  std::string fits(200, 'q');
  Program prog2;
  procedure(&prog2, fits.c_str(), false, {}, seq({}));
  prog2.buildCFGs();
  prog2.printDotCFGs();
  EXPECT_TRUE(dotAccepts(fits + ".dot"));
}

TEST_F(CfgOutputTest, TextDumpOfAGraph) {
  Tnode* x = ivar("x");
  Tnode* c = tstore->mkLt(x, num(3));
  Tnode* inv = tstore->mkLeq(x, num(3));
  CFG g;
  // Block 4 is the loop head and carries just the invariant; the condition is assumed in the body,
  // block 5, and its negation in the exit, block 6. The assertion splits into block 7, which
  // assumes its negation and leads to the error block, and block 8, which assumes it and leads to
  // the end.
  g.buildCFG(seq({loop(c, assign(x, tstore->mkPlus(x, num(1))), inv), assertion(tstore->mkEq(x, num(3)))}));
  std::ostringstream os;
  g.printCFG(os);
  std::string ok = text(tstore->mkEq(x, num(3)));
  EXPECT_EQ(os.str(),
            "  STARTING BLOCK: B2\n  ENDING BLOCK: B3\n  ERROR BLOCK: B1\n\n"
            "ERROR BLOCK 'block_1'\n\n"
            "BOX 'block_2'\n  GOTO:\n    block_4\nEND BOX 'block_2'\n\n"
            "BOX 'block_3'\n  GOTO:\nEND BOX 'block_3'\n\n"
            "BRANCH 'block_4'\n  INVARIANT " + text(inv) +
            "\n  GOTO:\n    block_5\n    block_6\nEND BRANCH 'block_4'\n\n"
            "BOX 'block_5'\n  I: assume ( " + text(c) + " )\n  I: x := " +
            text(tstore->mkPlus(x, num(1))) + ";\n  GOTO:\n    block_4\nEND BOX 'block_5'\n\n"
            "BOX 'block_6'\n  I: assume ( " + text(tstore->mkNot(c)) +
            " )\n  GOTO:\n    block_7\n    block_8\nEND BOX 'block_6'\n\n"
            "BOX 'block_7'\n  I: assume ( " + text(tstore->mkNot(tstore->mkEq(x, num(3)))) +
            " )\n  GOTO:\n    block_1\nEND BOX 'block_7'\n\n"
            "BOX 'block_8'\n  I: assume ( " + ok + " )\n  GOTO:\n    block_3\nEND BOX 'block_8'\n\n");
}

TEST_F(CfgOutputTest, FramedDumpsOfTheProgram) {
  Tnode* x = ivar("x");
  Program prog;
  procedure(&prog, "main", false, {}, seq({assign(x, num(1)), assertion(tstore->mkLt(x, num(2)))}));
  prog.buildCFGs();
  prog.inlineProcedures();
  prog.buildBasicPaths();
  prog.optimize();
  prog.liveVariables();

  std::ostringstream cfgs, bps, live;
  prog.printCFGs(cfgs);
  prog.printBasicPaths(bps);
  prog.printLiveVariables(live);
  const std::string cfg_frame = "#============== [ CFG PROCEDURE 'main' ] ==============\n";
  // rfind from position 0 can match only at the start, so this is a prefix test; the next check
  // compares the tail. The same line opens and closes a procedure's dump.
  EXPECT_EQ(cfgs.str().rfind(cfg_frame, 0), 0u) << cfgs.str();
  EXPECT_EQ(cfgs.str().substr(cfgs.str().size() - cfg_frame.size()), cfg_frame);
  const std::string bp_frame = "#============== [ BASIC PATHS PROCEDURE 'main' ] ==============\n";
  EXPECT_EQ(bps.str().rfind(bp_frame, 0), 0u) << bps.str();
  EXPECT_NE(bps.str().find("BASIC PATH 1\n  start location: 2\n"), std::string::npos) << bps.str();
  // On the way from location 2, x is set to 1 before the assertion reads it, and no path leaves
  // locations 1 or 3, so the three sets are empty.
  EXPECT_EQ(live.str(),
            "#============== [ LIVE VARS PROCEDURE 'main' ] ==============\n"
            "location 1: \nlocation 2: \nlocation 3: \n"
            "#============== [ LIVE VARS PROCEDURE 'main' ] ==============\n");
  std::ostringstream inlined;
  prog.getMainProcedure()->printInlinedCFG(inlined);
  EXPECT_EQ(inlined.str().rfind("#============== [ INLINED CFG PROCEDURE 'main' ] ==============\n", 0),
            0u);
}

TEST_F(CfgOutputTest, PassBannersAtVerbosity2) {
  Program prog;
  procedure(&prog, "aux", false, {}, seq({}));
  procedure(&prog, "main", false, {}, seq({assign(ivar("x"), num(1))}));
  config->verbosity = 2;
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  prog.buildCFGs();
  prog.inlineProcedures();
  prog.buildBasicPaths();
  prog.optimize();
  prog.liveVariables();
  // Both captures end before the first EXPECT, since a failure message printed to a captured
  // stream would not be seen.
  std::string out = ::testing::internal::GetCapturedStdout();
  std::string err = ::testing::internal::GetCapturedStderr();
  // Graphs are built for aux and main, but the later passes report main alone. main has a single
  // path, from 2 to 3, so the live variables pass reads path 0 once.
  EXPECT_EQ(err,
            "****Building CFGs****\n"
            "Building CFG for procedure 'aux'\nDone with procedure 'aux'\n"
            "Building CFG for procedure 'main'\nDone with procedure 'main'\n"
            "****Done with CFGs****\n"
            "****Inlining procedures****\n"
            "****Building BP for procedure 'main' ****\n****Done with BP generation****\n"
            "****Optimizing procedure 'main' ****\n****Done with optimization****\n"
            "Computing live variables for procedure 'main'\n"
            "checking path 0\n");
  EXPECT_EQ(out, "checking box 2\n");
}

}  // namespace
}  // namespace cfgtest
