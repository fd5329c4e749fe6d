// Horn clauses and problems: how a clause formula is split, linearity, and
// the dumps of a problem.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cfg_support.h"
#include "horn.h"

namespace cfgtest {
namespace {

// Builds clauses and a Horn problem by hand from small formulas, without a program or graph, and
// checks how formulas are sorted into literals and what the dumps print word for word. The fixture
// declares two integer variables and two predicates anew for each test, and the tests combine them
// through app and the term store. A clause takes its formula apart when it is constructed, and its
// linearity then decides how far solve goes with the problem that holds it.
class HornProblemTest : public CfgTest {
 protected:
  void SetUp() override {
    CfgTest::SetUp();
    x = ivar("x");
    y = ivar("y");
    // P and Q share one sort, from a single Int to Bool, so app passes exactly one integer
    // argument.
    Snode* pred = sstore->mkFunSort(tstore->getBoolSort(), {tstore->getIntSort()});
    P = tstore->declareVar("P", pred);
    Q = tstore->declareVar("Q", pred);
  }
  Tnode* app(Tnode* p, Tnode* arg) { return tstore->mkFunction(p, {arg}); }
  Tnode* x = nullptr;
  Tnode* y = nullptr;
  Tnode* P = nullptr;
  Tnode* Q = nullptr;
};

std::string printedClause(Clause& c) {
  std::ostringstream os;
  c.print(os);
  return os.str();
}

TEST_F(HornProblemTest, QuantifiedImplicationSplitsIntoBodyAndHead) {
  // As a clause this is (not (P x)) or (P (+ x 1)): the body goes negated into negative, the head
  // unchanged into positive, and the quantifier is dropped while x stays.
  Tnode* f = tstore->mkForall(x, tstore->mkImplies(app(P, x), app(P, tstore->mkPlus(x, num(1)))));
  Clause c(f);
  // The sets hold Tnode pointers and the expected terms are built again here, so the match relies
  // on the store returning the same node for the same term.
  EXPECT_EQ(c.negative, (TnodeSet{tstore->mkNot(app(P, x))}));
  EXPECT_EQ(c.positive, (TnodeSet{app(P, tstore->mkPlus(x, num(1)))}));
  EXPECT_TRUE(c.isLinear());
  EXPECT_EQ(printedClause(c), "CLAUSE: \n -- linear clause --\n  [N] (not (P x))\n  [P] (P (+ x 1))\n");
}

TEST_F(HornProblemTest, BodyLiteralsComeOutOfConjunctions) {
  // Below the prefix of mixed quantifiers: (P x and x > 0) or (not (Q y)).
  Tnode* f = tstore->mkExists(x, tstore->mkForall(y, tstore->mkOr(tstore->mkAnd(app(P, x), tstore->mkLt(num(0), x)),
                                                                  tstore->mkNot(app(Q, y)))));
  Clause c(f);
  EXPECT_TRUE(c.positive.empty());
  // P x lands here without a negation because it sits inside a conjunction; a bare application
  // that is itself a disjunct goes to positive.
  EXPECT_EQ(c.negative, (TnodeSet{app(P, x), tstore->mkLt(num(0), x), tstore->mkNot(app(Q, y))}));
  // Only negated applications count as body predicates.
  EXPECT_TRUE(c.isLinear());

  // A comparison applies no unknown predicate, so even as the whole formula it goes to negative,
  // unnegated.
  Clause atom(tstore->mkLt(num(0), x));
  EXPECT_EQ(atom.negative, (TnodeSet{tstore->mkLt(num(0), x)}));
  EXPECT_TRUE(atom.positive.empty());
}

TEST_F(HornProblemTest, TwoBodyPredicatesMakeTheProblemNonLinear) {
  Clause* linear = new Clause(tstore->mkImplies(app(P, x), app(Q, x)));
  // The false head adds no literal, which is why the printed clause has two [N] lines and no [P]
  // line.
  Clause* nonlinear = new Clause(tstore->mkImplies(tstore->mkAnd(app(P, x), app(Q, x)), tstore->F));
  Clause* fact = new Clause(app(P, num(0)));
  EXPECT_FALSE(nonlinear->isLinear());
  EXPECT_EQ(printedClause(*nonlinear),
            "CLAUSE: \n -- non-linear clause --\n  [N] (not (P x))\n  [N] (not (Q x))\n");

  HornProblem hp;
  hp.addClause(linear);
  hp.addClause(nonlinear);
  hp.addClause(fact);
  testing::internal::CaptureStdout();
  // One non-linear clause among the three is enough for solve to give up with UNKNOWN.
  EXPECT_EQ(hp.solve(), UNKNOWN);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Solving...\nThe problem is NOT linear. Not supported...\n");
  // Clauses keep the order in which they were made.
  std::vector<Clause*> order(hp.clauses.begin(), hp.clauses.end());
  EXPECT_EQ(order, (std::vector<Clause*>{linear, nonlinear, fact}));
}

TEST_F(HornProblemTest, WhatCanBeSplitIntoAClause) {
  struct Case {
    const char* name;
    Tnode* formula;
    bool splits;
  };
  Tnode* b = tstore->declareVar("b", tstore->getBoolSort());
  Tnode* px = app(P, x);
  // An ite below an equality is accepted as part of the atom, while an ite or a quantifier
  // standing directly as a disjunct is refused.
  const Case cases[] = {
      {"atom", tstore->mkLt(x, y), true},
      {"head alone", px, true},
      {"implication", tstore->mkForall(x, tstore->mkImplies(px, app(Q, x))), true},
      {"disjunction of conjunctions", tstore->mkOr(tstore->mkAnd(px, b), tstore->mkAnd(app(Q, y), tstore->mkNot(b))),
       true},
      {"Boolean ite inside an atom", tstore->mkEq(tstore->mkIte(b, x, y), num(0)), true},
      {"quantifier below a disjunction", tstore->mkOr(px, tstore->mkExists(y, app(Q, y))), false},
      {"Boolean ite as a formula", tstore->mkOr(px, tstore->mkIte(b, b, tstore->mkNot(b))), false},
  };
  for (const Case& c : cases) EXPECT_EQ(Clause::canSplit(c.formula), c.splits) << c.name;
}

TEST_F(HornProblemTest, EmptyProblemDump) {
  HornProblem hp;
  std::ostringstream os;
  hp.printContent(os);
  EXPECT_EQ(os.str(),
            "#============== [ HORN PROBLEM ] ==============\n"
            "State variables: \n"
            "Unknown predicates: \n"
            "Starting predicate: NULL\n"
            "Ending predicate: NULL\n"
            "Error predicate: NULL\n"
            "Rules: \n"
            "Clauses: \n"
            "Query unset\n"
            "#============== [ HORN PROBLEM ] ==============\n");
  testing::internal::CaptureStdout();
  // With no clauses nothing can be non-linear, so the empty problem takes the linear branch.
  hp.solve();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Solving...\nThe problem is linear, producing the transition system\n");
}

TEST_F(HornProblemTest, FullProblemDumpAndScript) {
  HornProblem hp;
  hp.addStateVariables(TnodeSet{x, y});
  hp.addUnknownPredicate(P);
  hp.addUnknownPredicate(Q);
  hp.setStartingPredicate(P);
  hp.setErrorPredicate(Q);
  // The dumps show operands in the store's order, not the order given here: (P x) is passed first
  // but printed after (< x y).
  hp.addRule(tstore->mkAnd(app(P, x), tstore->mkLt(x, y)), app(P, tstore->mkPlus(x, num(1))));
  hp.setInitial(app(P, x));
  hp.setQuery(app(Q, x));
  hp.addClause(new Clause(tstore->mkLt(num(0), x)));

  std::ostringstream os;
  // This dump closes the rule over x and y and writes it as head or negated body. The ending
  // predicate was never set and shows as NULL, and the initial formula does not appear.
  hp.printContent(os);
  EXPECT_EQ(os.str(),
            "#============== [ HORN PROBLEM ] ==============\n"
            "State variables: \n"
            "x\ny\n"
            "Unknown predicates: \n"
            "P\nQ\n"
            "Starting predicate: P\n"
            "Ending predicate: NULL\n"
            "Error predicate: Q\n"
            "Rules: \n"
            "(forall ( (x Int) (y Int) ) (or (P (+ x 1)) (not (and (< x y) (P x)))))\n"
            "Clauses: \n"
            "CLAUSE: \n -- linear clause --\n  [N] (< 0 x)\n\n"
            "Query: (Q x)\n"
            "#============== [ HORN PROBLEM ] ==============\n");

  std::ostringstream smt;
  // The script declares x and y once instead of quantifying each rule, and keeps the rule as an
  // implication. It includes the initial formula as a rule but leaves out the clause added above.
  hp.printSMTFile(smt);
  EXPECT_EQ(smt.str(),
            "; (set-logic HORN)\n"
            "; state variables\n"
            "(declare-var x Int)\n"
            "(declare-var y Int)\n"
            "; unknown predicates\n"
            "(declare-rel P ( Int ))\n"
            "(declare-rel Q ( Int ))\n"
            "; initial \n"
            "(rule (P x))\n"
            "; rules\n"
            "(rule (=> (and (< x y) (P x)) (P (+ x 1))))\n"
            "; query \n"
            "(query (Q x)\n"
            "  :default-relation smt_relation2\n"
            "  :engine datalog\n"
            "  :print-answer true\n"
            ")\n");
}

}  // namespace
}  // namespace cfgtest
