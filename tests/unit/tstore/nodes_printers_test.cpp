/*
 * Checks single nodes: their text from the three printers, their answers to the type tests, and
 * their children, levels and free variables. The table tests build terms from the fixture's
 * symbols plus two function symbols, then loop over the cases under a trace that names the failing
 * one. Where a node refuses a request, the process must exit with status 1 and a fixed message;
 * gtest runs that statement in a child process, so the remaining checks still run.
 */
#include "fixture.h"

namespace {

class NodeTest : public TermTest {
 protected:
  // The base must run first: it makes the stores and the sorts used here.
  void SetUp() override {
    TermTest::SetUp();
    // Both symbols take two Int arguments. mkFunSort takes the result sort first, so f yields Int
    // and P2, which prints as P, yields Bool.
    std::vector<Snode*> ii{intS, intS};
    f = ts->declareVar("f", sstore->mkFunSort(intS, ii));
    P2 = ts->declareVar("P", sstore->mkFunSort(boolS, ii));
  }
  Tnode* app(Tnode* sym, std::vector<Tnode*> args) { return ts->mkFunction(sym, args); }
  Tnode *f = nullptr, *P2 = nullptr;
};

// Blanks count, including trailing ones, because the strings are compared whole. The printers
// differ on the same node: -5 is "(- 5)" from print but "-5" from the other two, and printCI
// writes a negated equality as two strict comparisons joined by or. The bound variables of the
// exists case are given as y, x and expected as x, y, so the set's order decides, not the
// caller's.
TEST_F(NodeTest, ThreePrintersOfEveryNodeClass) {
  Tnode* eq = ts->mkEq(x, y);
  Tnode* fa = app(f, {x, y});
  struct Case {
    Tnode* t;
    const char* print;
    const char* tesk;  // null: refused
    const char* ci;    // null: refused
  } cases[] = {
      {n(0), "0", "0", "0"},
      {n(17), "17", "17", "17"},
      {n(-5), "(- 5)", "-5", "-5"},
      {x, "x", "x", "x"},
      {ts->mkKTerm(2, x), "(* 2 x )", "(* 2 x) ", "( 2 * x ) "},
      {ts->mkKTerm(-3, x), "(* (- 3) x )", "(* -3 x) ", "( -3 * x ) "},
      {ts->mkPlus(x, y), "(+ x y)", "(+ x y) ", "( x+y ) "},
      {ts->mkTimes(x, y), "(* x y)", "(* x y) ", "( x * y ) "},
      {ts->mkDiv(x, y), "(/ x y)", "(/ x y) ", "( x / y ) "},
      {ts->mkMod(x, y), "(mod x y)", "(mod x y) ", "( x % y ) "},
      {ts->mkMod(ts->mkPlus(x, 1), n(2)), "(mod (+ x 1) 2)", "(mod (+ x 1)  2) ", "( ( x+1 )  % 2 ) "},
      {eq, "(= x y)", "(= x y) ", "( x == y ) "},
      {ts->mkLt(x, y), "(< x y)", "(< x y) ", "( x < y ) "},
      {ts->mkNot(ts->mkLt(x, y)), "(not (< x y))", "(not (< x y) ) ", "( not ( x < y )  ) "},
      {ts->mkNot(eq), "(not (= x y))", "(not (= x y) ) ", " ( (x < y) or (y < x ) ) "},
      {ts->mkAnd(p, q), "(and p q)", "p q", "( p and q ) "},
      {ts->mkOr(p, q), "(or p q)", "(or p q)", "( p or q ) "},
      {ts->mkTrue(), "( true )", "true", " true "},
      {ts->mkFalse(), "( false )", "false", " false "},
      {ts->mkSelect(a, x), "(select a x)", "a[x]", nullptr},
      {ts->mkSelect(a, ts->mkSelect(a, x)), "(select a (select a x))", "a[a[x]]", nullptr},
      {ts->mkStore(a, x, y), "(store a x y)", nullptr, nullptr},
      {ts->mkIte(p, x, y), "(ite p x y)", nullptr, nullptr},
      {fa, "(f x y)", nullptr, nullptr},
      {ts->mkExists(TnodeSet{y, x}, ts->mkLt(x, y)), "(exists ( (x Int) (y Int) ) (< x y))", "(< x y) ", nullptr},
      {ts->mkForall(x, p), "(forall ( (x Int) ) p)", "p", nullptr},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.print);
    EXPECT_EQ(P(c.t), c.print);
    if (c.tesk != nullptr)
      EXPECT_EQ(TESK(c.t), c.tesk);
    else
      EXPECT_EXIT(TESK(c.t), ::testing::ExitedWithCode(1), "^NOT SUPPORTED!\n$");
    if (c.ci != nullptr)
      EXPECT_EQ(CI(c.t), c.ci);
    else
      EXPECT_EXIT(CI(c.t), ::testing::ExitedWithCode(1), "^NOT SUPPORTED!\n$");
  }
}

// A blank-separated list means a conjunction to the engine, so only a
// conjunction in a formula position may be written that way.
TEST_F(NodeTest, EngineSyntaxKeepsConnectivesWellFormed) {
  // The map renames x to b and y to c; z is not in it and keeps its own name. A nested disjunction
  // is flattened into one list, with the right operand first here: (p or q) or r gives "(or r p
  // q)". A forall adds no text of its own, so under a negation its conjunctive body still needs
  // the "and".
  TeskNameMap m{{x, 'b'}, {y, 'c'}};
  Tnode* e1 = ts->mkEq(x, n(1));
  Tnode* l = ts->mkLt(y, x);
  Tnode* pq = ts->mkAnd(p, q);
  struct Case {
    Tnode* t;
    Tnode* parent;
    const char* out;
  } cases[] = {
      {ts->mkAnd(e1, l), nullptr, "(= b 1)  (< c b) "},
      {ts->mkAnd(ts->mkAnd(e1, l), ts->mkEq(z, n(0))), nullptr, "(= b 1)  (< c b)  (= z 0) "},
      {ts->mkNot(pq), nullptr, "(not (and p q)) "},
      {ts->mkOr(ts->mkOr(p, q), r), nullptr, "(or r p q)"},
      {ts->mkAnd(ts->mkOr(p, q), r), nullptr, "r (or p q)"},
      {ts->mkOr(pq, r), nullptr, "(or r (and p q))"},
      {ts->mkNot(ts->mkOr(p, q)), nullptr, "(not (or p q)) "},
      {ts->mkEq(p, pq), nullptr, "(= p (and p q)) "},
      {ts->mkForall(x, ts->mkAnd(e1, l)), nullptr, "(= b 1)  (< c b) "},
      {ts->mkNot(ts->mkForall(x, ts->mkAnd(e1, l))), nullptr, "(not (and (= b 1)  (< c b) )) "},
      // A Boolean value rather than a formula: any non-connective parent.
      {pq, ts->mkTrue(), "(and p q)"},
      {ts->mkSelect(ba, x), nullptr, "ba[b]"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(P(c.t));
    EXPECT_EQ(TESK(c.t, m, c.parent), c.out);
  }
  // With the flag set to true, the conjunction under the negation stays a bare list: "(not p q) "
  // where the table above expects "(not (and p q)) ".
  std::ostringstream os;
  ts->mkNot(pq)->printTESK(os, m, true, nullptr);
  EXPECT_EQ(os.str(), "(not p q) ");
}

// The kinds are bits, so one node can have several: an equality is ATOM | LIT, its negation LIT
// alone. Zero means that all three tests say no, as for mod, ite and store, and for a negated
// conjunction, since a literal negates an atom.
TEST_F(NodeTest, TypeTestsFollowTheSort) {
  enum { TERM = 1, ATOM = 2, LIT = 4 };
  Tnode* eq = ts->mkEq(x, y);
  struct Case {
    Tnode* t;
    int kind;
  } cases[] = {
      {n(3), TERM},
      {x, TERM},
      {p, ATOM | LIT},
      {a, TERM},
      {ts->mkKTerm(2, x), TERM},
      {ts->mkTimes(x, y), TERM},
      {ts->mkDiv(x, y), TERM},
      {ts->mkMod(x, y), 0},
      {ts->mkIte(p, x, y), 0},
      {ts->mkStore(a, x, y), 0},
      {ts->mkSelect(a, x), TERM},
      {ts->mkSelect(ba, x), ATOM | LIT},
      {app(f, {x, y}), TERM},
      {app(P2, {x, y}), ATOM | LIT},
      {eq, ATOM | LIT},
      {ts->mkNot(eq), LIT},
      {ts->mkNot(p), LIT},
      {ts->mkAnd(p, q), 0},
      {ts->mkNot(ts->mkAnd(p, q)), 0},
      {ts->mkNot(ts->mkOr(p, q)), 0},
      {ts->mkTrue(), ATOM | LIT},
      {ts->mkFalse(), ATOM | LIT},
      {ts->mkExists(x, ts->mkLt(x, y)), 0},
  };
  // Each test is compared in both directions, so a kind that a node wrongly claims fails as well
  // as one it lacks.
  for (auto& c : cases) {
    SCOPED_TRACE(P(c.t));
    EXPECT_EQ(c.t->isTerm(), (c.kind & TERM) != 0);
    EXPECT_EQ(c.t->isAtom(), (c.kind & ATOM) != 0);
    EXPECT_EQ(c.t->isLit(), (c.kind & LIT) != 0);
  }
  Tnode* k = ts->mkKTerm(2, x);
  EXPECT_TRUE(k->isKTerm() && k->isTimes());
  EXPECT_FALSE(ts->mkTimes(x, y)->isKTerm());
  EXPECT_TRUE(a->isArray() && a->isInt() && !a->isBool());
  EXPECT_TRUE(ts->mkStore(a, x, y)->isArray());
  // The bare predicate symbol is Boolean but counts as a term; it takes an application to make an
  // atom, and that application still reports the function sort of its symbol.
  EXPECT_TRUE(P2->isBool() && !P2->isAtom() && P2->isTerm());
  Tnode* pa = app(P2, {x, y});
  EXPECT_TRUE(pa->isUndefPred() && pa->isBool() && pa->getSort()->isFunction());
  EXPECT_FALSE(app(f, {x, y})->isUndefPred());
  EXPECT_TRUE(app(f, {x, y})->isInt());
}

TEST_F(NodeTest, ChildrenLevelsAndFreeVariables) {
  Tnode* fa = app(f, {x, y});
  // An application keeps its symbol as argument 0, so its real arguments start at 1.
  EXPECT_EQ(fa->getArg(0), f);
  EXPECT_EQ(fa->getArg(2), y);
  Tnode* ite = ts->mkIte(p, x, y);
  EXPECT_EQ(ite->get1st(), p);
  EXPECT_EQ(ite->get3rd(), y);
  Tnode* st = ts->mkStore(a, x, z);
  EXPECT_EQ(st->get3rd(), z);

  // An operator is one level above its highest child: in 2 * (x + y * z) the product is 1, the sum
  // 2 and the whole 3. Two nodes differ: a select ignores the level of its array, so reading st at
  // y gives 1 although st is itself at 1, and an application adds nothing, so f(x + y, x) stays at
  // 1.
  struct Case {
    Tnode* t;
    unsigned level;
  } levels[] = {
      {x, 0},
      {ts->mkSelect(a, x), 1},
      {ts->mkSelect(st, y), 1},
      {ts->mkSelect(a, ts->mkSelect(a, x)), 2},
      {fa, 0},
      {app(f, {ts->mkPlus(x, y), x}), 1},
      {ts->mkAnd(ts->mkLt(x, y), p), 2},
      {ts->mkNot(ts->mkLt(x, y)), 2},
      {ts->mkKTerm(2, ts->mkPlus(x, ts->mkTimes(y, z))), 3},
      {ts->mkExists(x, ts->mkLt(x, y)), 2},
      {st, 1},
  };
  for (auto& c : levels) {
    SCOPED_TRACE(P(c.t));
    EXPECT_EQ(c.t->level(), c.level);
  }

  // x is bound in the right conjunct but free in the left one, so it must be reported.
  TnodeSet fv;
  ts->mkAnd(ts->mkLt(n(0), x), ts->mkExists(x, ts->mkLt(x, y)))->freeVars(fv);
  EXPECT_EQ(fv, (TnodeSet{x, y}));
  // freeVars adds to the set it is given: z survives, and the symbol f is not collected. Hence the
  // clear() before the later cases.
  fv = TnodeSet{z};
  fa->freeVars(fv);
  EXPECT_EQ(fv, (TnodeSet{x, y, z}));
  fv.clear();
  ts->mkSelect(st, ts->mkKTerm(3, y))->freeVars(fv);
  EXPECT_EQ(fv, (TnodeSet{x, y, z, a}));
  fv.clear();
  ts->mkForall(TnodeSet{x, y}, ts->mkLt(x, y))->freeVars(fv);
  EXPECT_TRUE(fv.empty());
}

// Children are numbered from 1, except that an application also has 0, so each index here is just
// outside a node's range. Leaves and inner nodes word the message differently, and the patterns
// are anchored at both ends, so a change of wording or extra output on stderr fails the test.
TEST_F(NodeTest, MissingChildIsFatal) {
  Tnode* s = ts->mkPlus(x, y);
  Tnode* fa = app(f, {x, y});
  EXPECT_EXIT(s->getArg(0), ::testing::ExitedWithCode(1), "^0th argument does not exists for this node\n$");
  EXPECT_EXIT(s->getArg(3), ::testing::ExitedWithCode(1), "^3th argument does not exists for this node\n$");
  EXPECT_EXIT(n(4)->getArg(1), ::testing::ExitedWithCode(1), "^1th argument does not exist for this tnode.\n$");
  EXPECT_EXIT(x->getArg(0), ::testing::ExitedWithCode(1), "^0th argument does not exist for this tnode.\n$");
  EXPECT_EXIT(ts->mkTrue()->getArg(1), ::testing::ExitedWithCode(1), "^1th argument does not exist for this tnode.\n$");
  EXPECT_EXIT(fa->getArg(3), ::testing::ExitedWithCode(1),
              "^3th argument does not exists for this node \\(remember that 0th argument is the root of the node!\\)\n$");
  EXPECT_EXIT(ts->mkNot(p)->getArg(2), ::testing::ExitedWithCode(1), "^2th argument does not exists for this node\n$");
}

}  // namespace
