/*
 * Checks the transformations on formulas: normal forms, splitting of negated equalities,
 * collectors and substitution. Results are judged in two ways: by comparing nodes or printed text
 * where the exact outcome matters, and by asking Z3 for equivalence where only the meaning does.
 * Node comparison works because the store shares equal terms. Since printed results depend on the
 * order in which terms were created and on which fresh names are taken, moving or adding a
 * statement can change an expected string.
 */
#include "fixture.h"

namespace {

class TransformTest : public TermTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, as the declarations below use the stores and sorts it
    // prepares.
    TermTest::SetUp();
    b = ts->declareVar("b", sstore->mkArraySort(intS, intS));
    s = ts->declareVar("s", boolS);
    i = ts->declareVar("i", intS);
    std::vector<Snode*> ii{intS, intS};
    f = ts->declareVar("f", sstore->mkFunSort(intS, ii));
  }
  Tnode* lt(Tnode* l, Tnode* r) { return ts->mkLt(l, r); }
  Tnode* lt(Tnode* l, int r) { return ts->mkLt(l, n(r)); }
  // There is no separate greater-than node: l > r is built as r < l, so x > 0 prints as (< 0 x).
  Tnode* gt(Tnode* l, int r) { return ts->mkLt(n(r), l); }
  Tnode* sel(Tnode* arr, Tnode* idx) { return ts->mkSelect(arr, idx); }
  Tnode* AND(Tnode* l, Tnode* r) { return ts->mkAnd(l, r); }
  Tnode* OR(Tnode* l, Tnode* r) { return ts->mkOr(l, r); }
  Tnode* NOT(Tnode* t) { return ts->mkNot(t); }
  Tnode* EX(Tnode* v, Tnode* body) { return ts->mkExists(v, body); }
  Tnode* ALL(Tnode* v, Tnode* body) { return ts->mkForall(v, body); }

  Tnode *b = nullptr, *s = nullptr, *i = nullptr, *f = nullptr;

  // A table of formulas with and without quantifiers, shared by the
  // normal-form tests.
  std::vector<Tnode*> formulas() {
    Tnode* xy = lt(x, y);
    Tnode* eq = ts->mkEq(x, z);
    // Several entries bind the same name twice or use it both bound and free. In (exists x: 0 < x)
    // and x < 0, pulling the quantifier to the front without renaming would capture the free x and
    // turn a satisfiable formula into a contradiction.
    return {
        p,
        NOT(AND(p, OR(q, r))),
        AND(OR(p, q), OR(r, s)),
        OR(AND(p, NOT(OR(q, xy))), NOT(AND(eq, NOT(r)))),
        AND(NOT(OR(AND(p, q), AND(r, s))), OR(xy, NOT(eq))),
        ts->mkImplies(AND(p, ts->mkImplies(q, r)), OR(NOT(s), xy)),
        NOT(EX(x, lt(x, y))),
        AND(EX(x, gt(x, 0)), EX(x, lt(x, 5))),
        OR(EX(x, gt(x, 0)), EX(x, lt(x, 5))),
        AND(EX(x, gt(x, 0)), lt(x, 0)),
        OR(lt(y, x), ALL(x, lt(y, x))),
        ALL(x, AND(lt(x, z), EX(y, lt(x, y)))),
        AND(ALL(i, gt(sel(a, i), 0)), ALL(i, gt(sel(b, i), 0))),
        AND(ALL(i, gt(sel(a, i), 0)), EX(i, lt(sel(b, i), 0))),
        OR(ALL(i, gt(sel(a, i), 0)), EX(i, ts->mkEq(sel(b, i), i))),
        NOT(AND(ALL(x, lt(x, y)), OR(p, EX(y, lt(x, y))))),
        AND(ALL(i, lt(sel(a, i), x)), AND(lt(i, n(0)), EX(x, ts->mkEq(sel(a, x), i)))),
    };
  }
};

TEST_F(TransformTest, ShapeTests) {
  Tnode* xy = lt(x, y);
  // One bit per form, so that a row can list the forms its formula has; a bit left out means that
  // the test must answer no.
  enum { QF = 1, NNF = 2, DNF = 4, CUBE = 8, PNF = 16 };
  // An existential formula counts as one unit of a cube, so (exists x: x < y) and p is both a cube
  // and a DNF, but its negation has none of the forms. Two nested quantifiers of the same kind are
  // not PNF: they belong in one quantifier with two variables, while exists followed by forall is
  // fine.
  struct Case {
    Tnode* f;
    int shapes;
  } cases[] = {
      {p, QF | NNF | DNF | CUBE | PNF},
      {ts->mkTrue(), QF | NNF | DNF | CUBE | PNF},
      {NOT(xy), QF | NNF | DNF | CUBE | PNF},
      {AND(p, NOT(xy)), QF | NNF | DNF | CUBE | PNF},
      {OR(p, q), QF | NNF | DNF | PNF},
      {AND(p, OR(q, r)), QF | NNF | PNF},
      {NOT(AND(p, q)), QF},
      {EX(x, xy), NNF | DNF | CUBE | PNF},
      {EX(x, ALL(y, xy)), NNF | DNF | CUBE | PNF},
      {EX(x, EX(y, xy)), NNF | DNF | CUBE},
      {AND(EX(x, xy), p), NNF | DNF | CUBE},
      {NOT(EX(x, xy)), 0},
      {ts->mkNot(sel(ba, x)), QF | NNF | DNF | CUBE | PNF},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(P(c.f));
    EXPECT_EQ(ts->isQF(c.f), (c.shapes & QF) != 0);
    EXPECT_EQ(ts->isNNF(c.f), (c.shapes & NNF) != 0);
    EXPECT_EQ(ts->isDNF(c.f), (c.shapes & DNF) != 0);
    EXPECT_EQ(ts->isCube(c.f), (c.shapes & CUBE) != 0);
    EXPECT_EQ(ts->isPNF(c.f), (c.shapes & PNF) != 0);
  }
  // x is an Int, not a formula, and asking for its shape ends the program.
  EXPECT_EXIT(ts->isQF(x), ::testing::ExitedWithCode(1), "^\\[isQF\\] ERROR! Something went wrong with 'x'!\n$");
}

// Every normal form must say the same as its input: Z3 proves F <-> T(F).
TEST_F(TransformTest, NormalFormsAreEquivalent) {
  for (Tnode* f : formulas()) {
    SCOPED_TRACE(P(f));
    Tnode* nnf = ts->NNF(f);
    EXPECT_TRUE(ts->isNNF(nnf));
    EXPECT_TRUE(equivalent(f, nnf)) << P(nnf);
    Tnode* dnf = ts->DNF(f);
    EXPECT_TRUE(ts->isDNF(dnf));
    EXPECT_TRUE(equivalent(f, dnf)) << P(dnf);
    TnodeSet cubes;
    ts->getDisjuncts(dnf, cubes);
    for (Tnode* c : cubes) {
      // Nested disjunctions must have been taken apart completely, so none of the collected parts
      // may be a disjunction itself.
      EXPECT_FALSE(c->isOr());
      if (ts->isQF(c)) {
        // The set is not looked at afterwards. getLiterals ends the process on a disjunction
        // inside a conjunction, so its return is the check.
        TnodeSet lits;
        ts->getLiterals(c, lits);
      }
    }
    Tnode* pnf = ts->PNF(f);
    EXPECT_TRUE(equivalent(f, pnf)) << P(pnf);
    TnodeSet before, after;
    f->freeVars(before);
    pnf->freeVars(after);
    // Equivalence alone would miss a stray free variable that has no influence on the truth value,
    // for example one left over from renaming.
    EXPECT_EQ(before, after) << P(pnf);
  }
}

TEST_F(TransformTest, NormalFormResults) {
  // (p or q) and (r or s) multiplies out to four cubes. Making them beforehand gives the very
  // nodes that the DNF must contain, so the sets can be compared by pointer.
  Tnode* c1 = AND(p, r);
  Tnode* c2 = AND(p, s);
  Tnode* c3 = AND(q, r);
  Tnode* c4 = AND(q, s);
  Tnode* dnf = ts->DNF(AND(OR(p, q), OR(r, s)));
  TnodeSet cubes;
  ts->getDisjuncts(dnf, cubes);
  EXPECT_EQ(cubes, (TnodeSet{c1, c2, c3, c4}));

  // The negation is pushed inwards before distributing: not (p and (q or r)) becomes (not p) or
  // ((not q) and (not r)).
  EXPECT_EQ(ts->DNF(NOT(AND(p, OR(q, r)))), OR(NOT(p), AND(NOT(q), NOT(r))));

  Tnode* xy = lt(x, y);
  Tnode* nnf = ts->NNF(NOT(ts->mkExists(TnodeSet{x}, xy)));
  ASSERT_TRUE(nnf->isForall());
  EXPECT_EQ(static_cast<Forall*>(nnf)->getQuantVars(), TnodeSet{x});
  // Argument 1 of a quantifier is its body. Negating the existential keeps the bound variable and
  // negates only this part.
  EXPECT_EQ(nnf->getArg(1), NOT(xy));

  // (Operands are made one statement at a time: the order of creation
  // decides the order of children.)
  Tnode* xz = lt(x, z);
  Tnode* ey = EX(y, xy);
  // (< x y) is printed first although it comes from the second operand, because it was created
  // before (< x z).
  EXPECT_EQ(P(ts->PNF(ALL(x, AND(xz, ey)))), "(forall ( (x Int) ) (exists ( (y Int) ) (and (< x y) (< x z))))");
  // Two prefixes binding x: in a conjunction the x of the first conjunct (in
  // creation order) is renamed.
  Tnode* pos = EX(x, gt(x, 0));
  Tnode* below5 = EX(x, lt(x, 5));
  Tnode* conj = ts->PNF(AND(pos, below5));
  // The name "@v_0" can be expected only while nothing earlier in this test has taken it; a
  // renaming added above would shift the number.
  EXPECT_EQ(P(conj), "(exists ( (x Int) (@v_0 Int) ) (and (< x 5) (< 0 @v_0)))");
  // In a disjunction both are.
  Tnode* disj = ts->PNF(OR(EX(x, gt(x, 0)), EX(x, lt(x, 5))));
  ASSERT_TRUE(disj->isExists());
  EXPECT_EQ(static_cast<Exists*>(disj)->getQuantVars().count(x), 0u);
  EXPECT_EQ(static_cast<Exists*>(disj)->getQuantVars().size(), 2u);

  Tnode* both = ts->PNF(AND(ALL(i, gt(sel(a, i), 0)), ALL(i, gt(sel(b, i), 0))));
  ASSERT_TRUE(both->isForall());
  // Both prefixes bind i, yet the merged one holds two variables: one i was renamed and the
  // quantifiers were not folded over a shared name.
  EXPECT_EQ(static_cast<Forall*>(both)->getQuantVars().size(), 2u);
  EXPECT_TRUE(ts->isQF(both->getArg(1)));

  // A universal prefix joined with a quantifier-free formula.
  Tnode* guard = ts->PNF(AND(ALL(i, gt(sel(a, i), 0)), lt(x, y)));
  ASSERT_TRUE(guard->isForall());
  EXPECT_TRUE(ts->isQF(guard->getArg(1)));

  // A variable free in one part and bound in the other keeps its free
  // occurrences: the bound one is renamed.
  Tnode* mixed = ts->PNF(AND(EX(x, gt(x, 0)), lt(x, 0)));
  TnodeSet fv;
  mixed->freeVars(fv);
  EXPECT_EQ(fv, TnodeSet{x});
}

TEST_F(TransformTest, SplitNegatedEqualities) {
  Tnode* xy = ts->mkEq(x, y);
  // Two different integers are ordered one way or the other, so not (x = y) becomes (x < y) or (y
  // < x).
  EXPECT_EQ(ts->splitNegEq(NOT(xy)), OR(lt(x, y), lt(y, x)));
  // Boolean sides have no order, so this negated equality must come back unchanged, as must the
  // negated array read below.
  EXPECT_EQ(ts->splitNegEq(NOT(ts->mkEq(p, q))), NOT(ts->mkEq(p, q)));
  EXPECT_EQ(ts->splitNegEq(NOT(sel(ba, x))), NOT(sel(ba, x)));
  Tnode* f = AND(ALL(i, NOT(ts->mkEq(sel(a, i), z))), OR(NOT(xy), NOT(lt(x, z))));
  Tnode* g = ts->splitNegEq(f);
  EXPECT_TRUE(equivalent(f, g));
  // The text search covers the inside of the quantifier and of the disjunction as well. Only
  // negated equalities are ruled out; not (x < z) may stay.
  EXPECT_FALSE(P(g).find("(not (=") != std::string::npos);
  // An ite is not handled and ends the program. The parentheses are escaped because the expected
  // message is a regular expression.
  EXPECT_EXIT(ts->splitNegEq(ts->mkIte(p, q, r)), ::testing::ExitedWithCode(1),
              "^\\[splitNegEq\\] ERROR! Something went wrong with '\\(ite p q r\\)'!\n$");
}

TEST_F(TransformTest, OccurrencesAndCollectors) {
  Tnode* fxy = ts->mkFunction(f, {x, y});
  // Bound occurrences count as well, so i is found in a formula that quantifies over i, and a
  // function symbol is found in its own application.
  struct Case {
    Tnode* var;
    Tnode* in;
    bool found;
  } cases[] = {
      {x, ts->mkDiv(y, x), true},
      {x, ts->mkDiv(x, n(2)), true},
      {x, ts->mkKTerm(3, y), false},
      {i, ALL(i, gt(sel(a, i), 0)), true},
      {x, ts->mkMod(x, n(2)), true},
      {f, fxy, true},
      {y, fxy, true},
      {z, fxy, false},
      {x, ts->mkTrue(), false},
      {x, ts->mkStore(a, y, ts->mkPlus(x, n(1))), true},
      {x, ts->mkIte(p, y, z), false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(P(c.in));
    EXPECT_EQ(ts->contains(c.var, c.in), c.found);
  }

  Tnode* axx = sel(a, sel(b, x));
  // Only outermost reads are collected. For a[b[x]] = 0 the index set is {b[x]} and the select set
  // is {a[b[x]]}; neither x nor the inner b[x] is added to the set where it would belong.
  struct Reads {
    Tnode* f;
    TnodeSet reads;
    // A store contributes a read at the place it writes to: storing at x in a adds a[x] here,
    // although x is not added to the index set.
    TnodeSet selects;
  } reads[] = {
      {ts->mkEq(axx, n(0)), {sel(b, x)}, {axx}},
      {ts->mkTrue(), {}, {}},
      {AND(lt(ts->mkMod(sel(a, z), n(2)), x), ALL(i, gt(sel(b, i), 0))), {z, i}, {sel(a, z), sel(b, i)}},
      {ts->mkEq(ts->mkStore(a, x, sel(b, y)), b), {y}, {sel(a, x), sel(b, y)}},
      {ts->mkLt(ts->mkFunction(f, {sel(a, y), x}), n(0)), {y}, {sel(a, y)}},
  };
  for (auto& c : reads) {
    SCOPED_TRACE(P(c.f));
    TnodeSet got{ts->mkTrue()};  // collectors add, never clear
    ts->getArrayReads(c.f, got);
    got.erase(ts->mkTrue());
    EXPECT_EQ(got, c.reads);
    got.clear();
    ts->getSelects(c.f, got);
    EXPECT_EQ(got, c.selects);
  }

  TnodeSet lits;
  ts->getLiterals(AND(AND(p, NOT(lt(x, y))), AND(p, ts->mkEq(x, z))), lits);
  // Nested conjunctions are flattened, and p, which occurs twice, is collected once.
  EXPECT_EQ(lits, (TnodeSet{p, NOT(lt(x, y)), ts->mkEq(x, z)}));
  // The empty pattern accepts whatever is printed; only the exit code counts.
  EXPECT_EXIT(ts->getLiterals(AND(p, OR(q, r)), lits), ::testing::ExitedWithCode(1), "");
  TnodeSet ds;
  ts->getDisjuncts(AND(p, q), ds);
  // A formula that is not a disjunction is its own single disjunct.
  EXPECT_EQ(ds, TnodeSet{AND(p, q)});
}

TEST_F(TransformTest, Substitution) {
  Tnode* xl5 = lt(x, 5);
  // Terms are rebuilt with simplification: 3 < 5 folds to true, and 2*3 folds to 6 below.
  EXPECT_EQ(ts->substitute(xl5, x, n(3)), ts->mkTrue());
  Tnode* g = AND(p, lt(x, y));
  EXPECT_EQ(ts->substitute(g, y, y), g);
  EXPECT_EQ(ts->substitute(ts->mkKTerm(2, x), x, n(3)), n(6));
  // The replacements happen at the same time. One after the other, x < y would first become y < y
  // and then x < x instead of y < x.
  TnodeMap<Tnode*> swap{{x, y}, {y, x}};
  EXPECT_EQ(ts->substitute(lt(x, y), swap), lt(y, x));
  EXPECT_EQ(ts->mkLet(swap, ts->mkMinus(x, y)), ts->mkMinus(y, x));
  // Bound variables are not protected.
  EXPECT_EQ(P(ts->substitute(ALL(x, lt(x, y)), x, z)), "(forall ( (x Int) ) (< z y))");
  EXPECT_EQ(ts->substitute(ts->mkFunction(f, {x, y}), x, z), ts->mkFunction(f, {z, y}));

  // Capture-free cases: (x = t) -> (F <-> F[t/x]) is valid.
  struct Case {
    Tnode* f;
    Tnode* t;
  } cases[] = {
      {AND(p, lt(x, y)), ts->mkPlus(y, n(1))},
      {ts->mkEq(sel(ts->mkStore(a, x, y), z), ts->mkMod(x, n(3))), ts->mkKTerm(2, z)},
      {OR(NOT(ts->mkEq(ts->mkDiv(x, n(2)), y)), ts->mkEq(ts->mkFunction(f, {x, x}), z)), sel(a, y)},
      {ts->mkEq(ts->mkIte(lt(x, z), ts->mkTimes(x, y), n(0)), z), ts->mkMinus(z, y)},
      {ALL(i, ts->mkImplies(lt(i, x), gt(sel(a, i), 0))), ts->mkPlus(z, n(4))},
      {EX(i, AND(lt(x, i), ts->mkEq(sel(a, i), x))), y},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(P(c.f));
    Tnode* h = ts->substitute(c.f, x, c.t);
    // None of the replacement terms mentions x, and none mentions the bound i, so no x may remain
    // and nothing can be captured.
    EXPECT_FALSE(ts->contains(x, h));
    // Equality between two formulas means "if and only if" here.
    Tnode* claim = ts->mkImplies(ts->mkEq(x, c.t), ts->mkEq(c.f, h));
    EXPECT_TRUE(valid(claim->getZ3Expr())) << P(h);
    TnodeMap<Tnode*> one{{x, c.t}};
    // A map with one entry has to give the same node as the call with a single variable.
    EXPECT_EQ(ts->substitute(c.f, one), h);
  }
}

}  // namespace
