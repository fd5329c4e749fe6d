// The inlined graph of main as a Horn problem: one predicate per location,
// one rule per basic path, the initial formula and the query.
#include <gtest/gtest.h>

#include "cfg_support.h"
#include "horn.h"

namespace cfgtest {
namespace {

using HornCfgTest = CfgTest;

CFG* analysed(Program& prog, Instruction* body) {
  procedure(&prog, "main", false, {}, body);
  prog.setUpMainProcedure();
  prog.buildCFGs();
  prog.inlineProcedures();
  prog.buildBasicPaths();
  prog.optimize();
  while (prog.getMainProcedure()->getInlinedCFG()->liveVariables()) {
  }
  return prog.getMainProcedure()->getInlinedCFG();
}

std::string names(const TnodeSet& s) {
  std::string out;
  for (Tnode* t : s) out += text(t) + ";";
  return out;
}

std::string rules(HornProblem& hp) {
  std::string out;
  for (auto& [body, head] : hp.rules) out += text(body) + " => " + text(head) + "\n";
  return out;
}

TEST_F(HornCfgTest, LoopProgramGivesOnePredicatePerLocationAndOneRulePerPath) {
  Tnode* x = ivar("x");
  Tnode* n = ivar("n");
  Program prog;
  CFG* g = analysed(prog, seq({assign(x, num(0)), loop(tstore->mkLt(x, n), assign(x, tstore->mkPlus(x, num(1)))),
                               assertion(tstore->mkEq(x, n))}));
  HornProblem hp;
  prog.generateHornProblem(&hp);

  EXPECT_EQ(names(hp.state_variables), "x;n;");
  // Error, start and end keep their location numbers, the loop head its own.
  // Predicates are made path by path, start before end.
  EXPECT_EQ(names(hp.unknown_predicates), "P2;P4;P3;P1;");
  EXPECT_EQ(text(hp.starting_predicate), "P2");
  EXPECT_EQ(text(hp.ending_predicate), "P3");
  EXPECT_EQ(text(hp.error_predicate), "P1");
  // Arguments in order of first liveness: n is live at the start, x only
  // at the loop head.
  EXPECT_EQ(text(hp.initial), "(P2 n x)");
  EXPECT_EQ(text(hp.query), "(P1 n x)");
  EXPECT_EQ(hp.rules.size(), g->getBasicPaths().size());

  // Each rule reads its path: the start predicate and the guard over the
  // values at the start, the end predicate over the updated values.
  std::set<std::string> expected;
  for (BasicPath* p : g->getBasicPaths()) {
    TnodeMap<Tnode*> updates;
    TnodeSet vars{x, n};
    Tnode* guard = p->generateGuardAndUpdates(updates, vars);
    std::string from = "P" + std::to_string(p->getStartingLocation());
    std::string to = "P" + std::to_string(p->getEndingLocation());
    Tnode* body = tstore->mkAnd(tstore->mkFunction(tstore->mkVar(from.c_str()), {n, x}), guard);
    Tnode* head = tstore->mkFunction(tstore->mkVar(to.c_str()), {updates[n], updates[x]});
    expected.insert(text(body) + " => " + text(head));
  }
  std::set<std::string> got;
  for (auto& [body, head] : hp.rules) got.insert(text(body) + " => " + text(head));
  EXPECT_EQ(got, expected);
  // The path from the start has no assumption: its body is the predicate alone.
  EXPECT_NE(rules(hp).find("(P2 n x) => (P4 n 0)"), std::string::npos) << rules(hp);
}

TEST_F(HornCfgTest, BannersAtVerbosityAboveOne) {
  Tnode* x = ivar("x");
  Program prog;
  analysed(prog, seq({assign(x, num(1)), assertion(tstore->mkLt(num(0), x))}));
  HornProblem hp;
  config->verbosity = 2;
  testing::internal::CaptureStderr();
  prog.generateHornProblem(&hp);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "****Generating Horn Problem for procedure 'main' ****\n****Done with Horn Problem generation****\n");
  HornProblem quiet;
  config->verbosity = 1;
  testing::internal::CaptureStderr();
  prog.generateHornProblem(&quiet);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(HornCfgTest, ProgramWithoutAssertionsStillHasAQuery) {
  Tnode* x = ivar("x");
  Program prog;
  analysed(prog, seq({assign(x, num(1)), assume(tstore->mkLt(num(0), x))}));
  HornProblem hp;
  prog.generateHornProblem(&hp);
  // No rule derives the error predicate, so the query is unreachable.
  ASSERT_NE(hp.query, nullptr);
  EXPECT_EQ(text(hp.error_predicate), "P1");
  EXPECT_EQ(text(hp.query), "(P1)");
  for (auto& [body, head] : hp.rules) EXPECT_NE(head->getArg(0), hp.error_predicate) << text(head);
  // x is live nowhere: the predicates take no argument.
  EXPECT_TRUE(hp.state_variables.empty());
  EXPECT_EQ(text(hp.initial), "(P2)");
}

TEST_F(HornCfgTest, AssertionInACalleeDerivesTheQuery) {
  Program prog;
  Tnode* p = ivar("f_p");
  Tnode* x = ivar("x");
  Procedure* f = procedure(&prog, "f", false, {p}, seq({assertion(tstore->mkLt(num(0), p))}));
  analysed(prog, seq({call(f, {x})}));
  HornProblem hp;
  prog.generateHornProblem(&hp);
  // The callee's error block is not a location of its own in the problem:
  // the failing assertion derives main's error predicate, the query's.
  EXPECT_EQ(text(hp.error_predicate), "P1");
  unsigned deriving = 0;
  for (auto& [body, head] : hp.rules) deriving += head->getArg(0) == hp.error_predicate;
  EXPECT_EQ(deriving, 1u) << rules(hp);
}

TEST_F(HornCfgTest, PredicateNamesAvoidProgramSymbols) {
  Tnode* x = ivar("x");
  Tnode* taken = tstore->declareVar("P1", tstore->getIntSort());
  Program prog;
  analysed(prog, seq({ite(tstore->mkLt(x, taken), assertion(tstore->F))}));
  HornProblem hp;
  prog.generateHornProblem(&hp);
  EXPECT_EQ(text(hp.error_predicate), "P1_1");
  EXPECT_EQ(text(hp.query), "(P1_1 x P1)");

  // A second translation of the same graph makes predicates of its own.
  HornProblem again;
  prog.generateHornProblem(&again);
  EXPECT_EQ(text(again.starting_predicate), "P2_1");
  EXPECT_EQ(again.rules.size(), hp.rules.size());
}

}  // namespace
}  // namespace cfgtest
