/*
 * Checks the term store on a sort store of its own, since fresh names, table dumps and polyhedra
 * dimensions depend on what has been declared before. Declaring a variable enters it under its
 * name and, if it is an Int, gives it the next free dimension. That dimension then links a term to
 * its PPL variable and back, and linear terms are turned into PPL expressions over it. Failed
 * lookups and conversions are expected to give null, not to end the program.
 */
#include <ppl.hh>

#include "fixture.h"

namespace {

namespace PPL = Parma_Polyhedra_Library;

// A store of its own, for checks that depend on everything it holds.
class BareStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The term store is built on the sort store, so the sort store is made first and deleted last.
    ss = new SStore();
    ts = new TStore(ss);
  }
  void TearDown() override {
    delete ts;
    delete ss;
  }
  SStore* ss = nullptr;
  TStore* ts = nullptr;
};

// The cast is unchecked: the node passed in must be a variable.
std::string name(Tnode* v) { return static_cast<Variable*>(v)->getName(); }

TEST_F(BareStore, FreshVariablesAvoidDeclaredNames) {
  for (const char* n : {"x", "y", "z"}) ts->declareVar(n, ss->getIntSort());
  Tnode* v0 = ts->getNewVar(ss->getIntSort());
  // The first fresh name is "@v_0" although three names exist. The next one takes the count of
  // names as its number: x, y, z and "@v_0" make four, hence "@v_4".
  EXPECT_EQ(name(v0), "@v_0");
  EXPECT_EQ(ts->mkVar("@v_0"), v0);
  EXPECT_EQ(name(ts->getNewVar(ss->getBoolSort())), "@v_4");
  // five names now; "@v_5" taken beforehand pushes the next one to "@v_6"
  ts->declareVar("@v_5", ss->getIntSort());
  EXPECT_EQ(name(ts->getNewVar(ss->getIntSort())), "@v_6");
}

TEST_F(BareStore, VariablesAreUniqueByName) {
  Tnode* x = ts->declareVar("x", ss->getIntSort());
  ASSERT_NE(x, nullptr);
  // A second declaration is refused even with another sort, and the first one stays in force: x is
  // still an Int below.
  EXPECT_EQ(ts->declareVar("x", ss->getBoolSort()), nullptr);
  EXPECT_EQ(ts->mkVar("x"), x);
  EXPECT_TRUE(ts->mkVar("x")->isInt());
  // Despite its name, mkVar only looks up: an undeclared name gives null and no variable is made.
  EXPECT_EQ(ts->mkVar("never"), nullptr);
  EXPECT_EQ(ts->findVariable("never"), nullptr);
  Tnode* five = ts->mkNum(5);
  EXPECT_EQ(ts->mkNum(5), five);
  EXPECT_EQ(ts->findNumber(5), five);
  // Looking up a number does not create it, unlike mkNum.
  EXPECT_EQ(ts->findNumber(6), nullptr);
  EXPECT_TRUE(z3::eq(x->getZ3Expr(), z3ctx.int_const("x")));
  EXPECT_TRUE(ts->mkTrue()->isTrue() && ts->mkFalse()->isFalse());
  EXPECT_TRUE(ts->mkTrue()->getSort()->isBool());
}

TEST_F(BareStore, DumpListsEveryTableInKeyOrder) {
  Tnode* x = ts->declareVar("x", ss->getIntSort());
  Tnode* p = ts->declareVar("p", ss->getBoolSort());
  ts->mkLt(x, ts->mkNum(3));
  ts->mkNot(p);
  // The equality is entered in its own table as well as serving as the body. The key of the
  // quantifier names the body first and the bound variable after it.
  ts->mkExists(x, ts->mkEq(x, ts->mkNum(3)));
  std::ostringstream os;
  ts->printContent(os);
  // Empty tables still print their heading. Variables are ordered by name, so p comes before x
  // although x was declared first.
  EXPECT_EQ(os.str(),
            "#============== [ TSTORE ] ==============\n"
            "# Number_tgraph:\n"
            "#   [3] = 3 (3)\n"
            "# Variable_tgraph:\n"
            "#   [p] = p (p)\n"
            "#   [x] = x (x)\n"
            "# KTerm_tgraph:\n"
            "# Plus_tgraph:\n"
            "# Times_tgraph:\n"
            "# Ite_tgraph:\n"
            "# Div_tgraph:\n"
            "# Mod_tgraph:\n"
            "# Select_tgraph:\n"
            "# Store_tgraph:\n"
            "# Function_tgraph:\n"
            "# Eq_tgraph:\n"
            "#   [x,3] = (= x 3)\n"
            "# Lt_tgraph:\n"
            "#   [x,3] = (< x 3)\n"
            "# Not_tgraph:\n"
            "#   [p] = (not p)\n"
            "# And_tgraph:\n"
            "# Or_tgraph:\n"
            "# Exists_tgraph:\n"
            "#   [ (= x 3), x ] = (exists ( (x Int) ) (= x 3))\n"
            "# Forall_tgraph:\n"
            "#============== [ TSTORE ] ==============\n");
}

TEST_F(BareStore, IntVariablesGetConsecutiveDimensions) {
  EXPECT_EQ(ts->PPLvars_size(), 0u);
  std::ostringstream none;
  ts->printPPL_Vars(none);
  EXPECT_EQ(none.str(), "");

  Tnode* i = ts->declareVar("i", ss->getIntSort());
  Tnode* arr = ts->declareVar("arr", ss->mkArraySort(ss->getIntSort(), ss->getIntSort()));
  Tnode* b = ts->declareVar("b", ss->getBoolSort());
  std::vector<Snode*> args{ss->getIntSort(), ss->getIntSort()};
  Tnode* pred = ts->declareVar("pred", ss->mkFunSort(ss->getBoolSort(), args));
  Tnode* n = ts->declareVar("n", ss->getIntSort());
  // Only i and n count. The array, the Bool and the predicate declared between them use up no
  // dimension, so n gets 1, right after the 0 of i.
  EXPECT_EQ(ts->PPLvars_size(), 2u);
  ASSERT_NE(ts->getPPLVariable(i), nullptr);
  EXPECT_EQ(ts->getPPLVariable(i)->id(), 0u);
  EXPECT_EQ(ts->getPPLVariable(n)->id(), 1u);
  for (Tnode* t : {arr, b, pred}) EXPECT_EQ(ts->getPPLVariable(t), nullptr);
  EXPECT_EQ(static_cast<Variable*>(pred)->getZ3FuncDecl().arity(), 2u);
  uint64_t d1 = 1, d2 = 2;
  EXPECT_EQ(ts->getTnode(d1), n);
  // Dimensions 0 and 1 are in use, so 2 is the first one without a term.
  EXPECT_EQ(ts->getTnode(d2), nullptr);
  EXPECT_EQ(ts->getPPLVariable(d1), ts->getPPLVariable(n));
  EXPECT_EQ(ts->getTnode(ts->getPPLVariable(i)), i);
  PPL::Variable other(0);
  // The lookup goes by dimension, not by address: a separate PPL variable with dimension 0 also
  // finds i.
  EXPECT_EQ(ts->getTnode(&other), i);

  std::ostringstream os;
  ts->printPPL_Vars(os);
  // PPL writes dimension 0 as A and dimension 1 as B.
  EXPECT_EQ(os.str(), "  A --> i\n  B --> n\n");
}

TEST_F(BareStore, LinearTermsBecomeLinearExpressions) {
  Snode* I = ss->getIntSort();
  Tnode* i = ts->declareVar("i", I);
  Tnode* n = ts->declareVar("n", I);
  Tnode* arr = ts->declareVar("arr", ss->mkArraySort(I, I));
  Tnode* b = ts->declareVar("b", ss->getBoolSort());
  Tnode* lin = ts->mkPlus(ts->mkPlus(ts->mkKTerm(2, i), n), ts->mkNum(3));
  ASSERT_TRUE(ts->canProducePPL_LE(lin));
  // The caller owns the returned expression and must delete it; null means that the term is not
  // linear.
  PPL::Linear_Expression* e = ts->getPPL_LE(lin);
  ASSERT_NE(e, nullptr);
  PPL::Variable A(0), B(1);
  // i has dimension 0 and n has dimension 1, so 2*i + n + 3 must come out as 2*A + B + 3.
  EXPECT_TRUE(e->is_equal_to(2 * A + B + 3));
  delete e;

  // Numbers keep their full value.
  Tnode* big = ts->mkPlus(i, ts->mkNum(4294967301LL));
  e = ts->getPPL_LE(big);
  ASSERT_NE(e, nullptr);
  // 4294967301 is 2^32 + 5, so passing through 32 bits would leave only 5.
  EXPECT_EQ(e->inhomogeneous_term(), PPL::Coefficient(4294967301L));
  delete e;
  e = ts->getPPL_LE(ts->mkMinus(i, n));
  EXPECT_TRUE(e->is_equal_to(A - B));
  delete e;

  // Refused are a product of two variables, an array read, a Bool, a sum with a division inside it
  // and a comparison. The sum shows that operands are examined too. The yes/no test and the
  // conversion must agree on each term.
  for (Tnode* t : {ts->mkTimes(i, n), ts->mkSelect(arr, i), b, ts->mkPlus(i, ts->mkDiv(n, ts->mkNum(2))),
                   ts->mkLt(i, n)}) {
    EXPECT_FALSE(ts->canProducePPL_LE(t));
    EXPECT_EQ(ts->getPPL_LE(t), nullptr);
  }
  // A name never declared as Int has no dimension.
  Tnode* r = ts->declareVar("r", ss->getRealSort());
  EXPECT_EQ(ts->getPPLVariable(r), nullptr);
  EXPECT_FALSE(ts->canProducePPL_LE(r));
}

}  // namespace
