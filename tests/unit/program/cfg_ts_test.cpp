// The transition system made from the basic paths: program counter, state
// variables, initial and goal formulas, one transition per path.
#include "cfg_support.h"
#include "solver.h"
#include "transition_system.h"

namespace cfgtest {
namespace {

// Builds a transition system from a hand-made main procedure and checks its program counter, state
// variables, initial formula and goals. The fixture adds a solver to the stores: it is created
// after them and deleted before them. The build helper runs the whole chain, from registering main
// through graphs, inlining, paths, optimization and liveness to generateTS, each step working on
// what the earlier ones left in prog.
class CfgTsTest : public CfgTest {
 protected:
  void SetUp() override {
    CfgTest::SetUp();
    saved_solver = solver;
    solver = new Solver();
  }
  void TearDown() override {
    delete solver;
    solver = saved_solver;
    CfgTest::TearDown();
  }
  Solver* saved_solver = nullptr;

  TransitionSystem* build(Instruction* body) {
    procedure(&prog, "main", false, {}, body);
    prog.buildCFGs();
    prog.inlineProcedures();
    prog.buildBasicPaths();
    prog.optimize();
    prog.liveVariables();
    TransitionSystem* ts = new TransitionSystem();
    prog.getMainProcedure()->getInlinedCFG()->generateTS(ts);
    return ts;
  }
  Program prog;
};

// The variable main_dead is assigned but not read, so it must not become a state variable.
Instruction* countdown() {
  Tnode* x = ivar("main_x");
  Tnode* dead = ivar("main_dead");
  return seq({assign(dead, num(4)),
              loop(tstore->mkLt(num(0), x), assign(x, tstore->mkMinus(x, num(1)))),
              assertion(tstore->mkEq(x, num(0)))});
}

TEST_F(CfgTsTest, CounterStateInitialAndGoal) {
  TransitionSystem* ts = build(countdown());
  Tnode* pc = tstore->mkVar("pc");
  ASSERT_NE(pc, nullptr);
  EXPECT_EQ(ts->getProgramCounter(), pc);
  // Execution starts at location 2, and the goal below is reaching the error location 1.
  EXPECT_EQ(ts->getInitial(), tstore->mkEq(pc, num(2)));
  ASSERT_EQ(ts->getGoals().size(), 1u);
  EXPECT_EQ(*ts->getGoals().begin(), tstore->mkEq(pc, num(1)));
  // Only what is read somewhere is a state variable.
  TnodeSet expected{ivar("main_x")};
  EXPECT_EQ(ts->getStateVars(), expected);
  // Paths: 2->4, 4->4, 4->3, 4->1; each yields at least one transition.
  EXPECT_GE(ts->getTransitions().size(), 4u);
}

TEST_F(CfgTsTest, ANameClashGivesTheCounterAFreshVariable) {
  // Declared before the build, so the name is already taken when the counter is made.
  tstore->declareVar("pc", tstore->getIntSort());
  Tnode* taken = tstore->mkVar("pc");
  TransitionSystem* ts = build(countdown());
  Tnode* pc = ts->getProgramCounter();
  ASSERT_NE(pc, nullptr);
  EXPECT_NE(pc, taken);
  EXPECT_TRUE(pc->isInt());
  EXPECT_EQ(ts->getInitial(), tstore->mkEq(pc, num(2)));
  EXPECT_EQ(*ts->getGoals().begin(), tstore->mkEq(pc, num(1)));
}

}  // namespace
}  // namespace cfgtest
