// Walks over terms whose sub-terms are shared: a hundred levels, each using
// the level below twice, make a few hundred nodes that unfold to a tree of
// about 2^100. Every walk of the store must visit each node once (per what
// its result depends on), so a walk that followed paths would never end here;
// the time limit of the test is the only clock.
#include <cstdint>
#include <vector>

#include <gmpxx.h>
#include <ppl.hh>

#include "fixture.h"

namespace {

namespace PPL = Parma_Polyhedra_Library;

constexpr int kLevels = 100;

class SharedWalksTest : public TermTest {
 protected:
  void SetUp() override {
    TermTest::SetUp();
    i = ts->declareVar("i", intS);
    j = ts->declareVar("j", intS);
    w = ts->declareVar("w", intS);
  }

  Tnode* AND(Tnode* l, Tnode* r) { return ts->mkAnd(l, r); }
  Tnode* OR(Tnode* l, Tnode* r) { return ts->mkOr(l, r); }
  Tnode* NOT(Tnode* t) { return ts->mkNot(t); }
  Tnode* gt(Tnode* l, int v) { return ts->mkLt(n(v), l); }
  Tnode* sel(Tnode* idx) { return ts->mkSelect(a, idx); }

  // Level k: (below and y > k) or (not below and a[i] > k and x != k); every
  // tenth level is quantified, over i or over j.
  Tnode* boolLevel(Tnode* below, int k) {
    Tnode* l = OR(AND(below, gt(y, k)), AND(NOT(below), AND(gt(sel(i), k), ts->mkNeq(x, n(k)))));
    if (k % 20 == 0) return ts->mkExists(i, l);
    if (k % 10 == 0) return ts->mkForall(j, l);
    return l;
  }
  Tnode* boolDag(bool quantified) {
    Tnode* f = gt(x, 0);
    for (int k = 1; k <= kLevels; ++k) f = quantified ? boolLevel(f, k) : unquantified(f, k);
    return f;
  }
  Tnode* unquantified(Tnode* below, int k) {
    return OR(AND(below, gt(y, k)), AND(NOT(below), AND(gt(sel(i), k), ts->mkNeq(x, n(k)))));
  }

  // Level k of an Int term, by turns a sum with a product, a choice, a read
  // of a write and a difference.
  Tnode* intLevel(Tnode* t, int k) {
    switch (k % 4) {
      case 0:
        return ts->mkPlus(t, ts->mkKTerm(3, sel(t)));
      case 1:
        return ts->mkIte(ts->mkLt(t, n(k)), t, ts->mkPlus(t, 1));
      case 2:
        return ts->mkSelect(ts->mkStore(a, t, n(k)), t);
      default:
        return ts->mkMinus(sel(t), t);
    }
  }
  // Levels 0 (x) to kLevels.
  std::vector<Tnode*> intDag() {
    std::vector<Tnode*> levels{x};
    for (int k = 1; k <= kLevels; ++k) levels.push_back(intLevel(levels.back(), k));
    return levels;
  }

  Tnode *i = nullptr, *j = nullptr, *w = nullptr;
};

// The size of the tree a term unfolds to, which decides whether a walk keeps
// a table: children are counted as for the height, once per path.
TEST_F(SharedWalksTest, TreeSizeCountsEveryPath) {
  std::vector<Snode*> ii{intS, intS};
  Tnode* g = ts->declareVar("g", sstore->mkFunSort(intS, ii));
  Tnode* xy = ts->mkLt(x, y);
  struct Case {
    Tnode* t;
    uint32_t size;
  } cases[] = {
      {x, 1},
      {xy, 3},
      {sel(x), 3},
      {ts->mkFunction(g, {x, x}), 3},
      {ts->mkExists(x, xy), 4},
      {ts->mkIte(p, x, ts->mkKTerm(2, y)), 6},
      {AND(xy, NOT(xy)), 8},
      {boolDag(false), UINT32_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(c.t->treeSize(), c.size) << P(c.t).substr(0, 80);
}

TEST_F(SharedWalksTest, BooleanWalksVisitEachNodeOnce) {
  Tnode* f = boolDag(true);
  ASSERT_GT(f->height(), 2u * kLevels);

  EXPECT_FALSE(ts->isQF(f));
  EXPECT_FALSE(ts->isNNF(f));
  EXPECT_FALSE(ts->isDNF(f));
  EXPECT_FALSE(ts->isCube(f));
  EXPECT_FALSE(ts->isPNF(f));

  struct Occurs {
    Tnode* v;
    bool found;
  } occurs[] = {{x, true}, {i, true}, {j, true}, {z, false}, {w, false}, {ba, false}};
  for (const Occurs& o : occurs) EXPECT_EQ(ts->contains(o.v, f), o.found) << P(o.v);

  TnodeSet reads, selects;
  ts->getArrayReads(f, reads);
  ts->getSelects(f, selects);
  EXPECT_EQ(reads, TnodeSet{i});
  EXPECT_EQ(selects, TnodeSet{sel(i)});

  Tnode* nnf = ts->NNF(f);
  EXPECT_TRUE(ts->isNNF(nnf));
  EXPECT_EQ(ts->NNF(nnf), nnf);
  Tnode* dual = ts->NNF(NOT(f));
  EXPECT_TRUE(ts->isNNF(dual));
  EXPECT_EQ(ts->NNF(NOT(dual)), nnf);
  EXPECT_TRUE(ts->contains(j, nnf));

  // The expansion has about 2^100 cubes: a small bound answers at once.
  EXPECT_EQ(ts->boundedDNF(f, 16), nullptr);
  EXPECT_EQ(ts->countCubes(f, 16), 17u);
  EXPECT_EQ(ts->boundedDNF(NOT(f), 16), nullptr);

  Tnode* split = ts->splitNegEq(f);
  EXPECT_FALSE(ts->contains(ts->mkEq(x, n(50)), split));
  EXPECT_TRUE(ts->contains(ts->mkLt(x, n(50)), split));

  Tnode* renamed = ts->substitute(f, x, w);
  EXPECT_FALSE(ts->contains(x, renamed));
  EXPECT_EQ(ts->substitute(renamed, w, x), f);
  TnodeMap<Tnode*> swap{{x, y}, {y, x}};
  EXPECT_EQ(ts->substitute(ts->substitute(f, swap), swap), f);

  TnodeSet fv;
  f->freeVars(fv);
  EXPECT_EQ(fv, (TnodeSet{x, y, a}));  // the top level binds i
}

// A variable bound above a shared sub-term and free beside it: the free
// variables depend on the binders above a node, not on the node alone.
TEST_F(SharedWalksTest, FreeVariablesOfASharedBodyUnderDifferentBinders) {
  Tnode* body = boolDag(false);
  Tnode* bound = ts->mkExists(i, body);
  struct Case {
    const char* what;
    Tnode* f;
    TnodeSet free;
  } cases[] = {
      {"bound", bound, {x, y, a}},
      {"bound, then free", AND(bound, body), {x, y, a, i}},
      {"bound, then free below a newer node", AND(bound, AND(body, gt(z, 0))), {x, y, z, a, i}},
      {"free, then bound", OR(body, ts->mkForall(i, NOT(body))), {x, y, a, i}},
      {"bound twice", ts->mkForall(j, AND(bound, ts->mkExists(TnodeSet{i, j}, body))), {x, y, a}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TnodeSet fv;
    c.f->freeVars(fv);
    EXPECT_EQ(fv, c.free);
  }
}

// The prenex form of a formula whose prefix sits above the shared part (one
// with quantifiers below it needs a renamed copy of them per path, however
// it is walked): the merge of the two prefixes asks whether each bound
// variable occurs in the other side.
TEST_F(SharedWalksTest, PrenexFormOverASharedBody) {
  Tnode* body = boolDag(false);
  Tnode* f = AND(ts->mkForall(i, body), NOT(ts->mkForall(j, AND(body, gt(sel(j), 0)))));
  Tnode* pnf = ts->PNF(f);
  EXPECT_TRUE(ts->isPNF(pnf));
  ASSERT_TRUE(pnf->isExists());
  EXPECT_TRUE(ts->isQF(pnf->getArg(1)->getArg(1)));
  TnodeSet before, after;
  f->freeVars(before);
  pnf->freeVars(after);
  EXPECT_EQ(before, after);
}

// Shared Boolean connectives: an or-graph, an and-graph whose literals the
// collectors gather once each.
TEST_F(SharedWalksTest, CollectorsOverSharedConnectives) {
  Tnode* ors = gt(x, 0);
  Tnode* ands = gt(x, 0);
  for (int k = 1; k <= kLevels; ++k) {
    ors = OR(ors, OR(ors, gt(y, k)));
    ands = AND(ands, AND(ands, NOT(gt(y, k))));
  }
  EXPECT_TRUE(ts->isDNF(ors));
  EXPECT_TRUE(ts->isCube(ands));
  EXPECT_FALSE(ts->isCube(ors));
  TnodeSet disjuncts, literals;
  ts->getDisjuncts(ors, disjuncts);
  ts->getLiterals(ands, literals);
  EXPECT_EQ(disjuncts.size(), kLevels + 1u);
  EXPECT_EQ(literals.size(), kLevels + 1u);
  EXPECT_EQ(ts->DNF(ors), ors);
  // Distributing a conjunct over the shared disjunction meets each of its
  // nodes from every path above it.
  Tnode* spread = ts->DNF(AND(ors, gt(z, 0)));
  EXPECT_TRUE(ts->isDNF(spread));
  disjuncts.clear();
  ts->getDisjuncts(spread, disjuncts);
  EXPECT_EQ(disjuncts.size(), kLevels + 1u);
  EXPECT_EQ(disjuncts.count(AND(gt(y, kLevels), gt(z, 0))), 1u);
  // The bound counts a disjunct once per path to it, as the expansion would
  // make it: past any small bound here, and found so at once.
  EXPECT_EQ(ts->countCubes(ors, 1000), 1001u);
  EXPECT_EQ(ts->countCubes(ands, 1), 1u);
}

TEST_F(SharedWalksTest, IntTermWalksVisitEachNodeOnce) {
  const std::vector<Tnode*> levels = intDag();
  Tnode* t = levels.back();
  Tnode* atom = ts->mkEq(t, n(0));
  EXPECT_TRUE(ts->contains(x, t));
  EXPECT_FALSE(ts->contains(y, t));
  EXPECT_FALSE(ts->contains(ba, atom));
  EXPECT_TRUE(ts->isQF(atom));

  // Every read's index is a level; the top one reads at the level below.
  const TnodeSet all(levels.begin(), levels.end());
  TnodeSet reads, selects;
  ts->getArrayReads(atom, reads);
  EXPECT_EQ(reads.count(levels[kLevels - 1]), 1u);
  for (Tnode* r : reads) EXPECT_EQ(all.count(r), 1u) << P(r).substr(0, 80);
  ts->getSelects(atom, selects);
  EXPECT_EQ(selects.count(sel(levels[kLevels - 1])), 1u);
  for (Tnode* s : selects) EXPECT_EQ(all.count(s->getArg(2)), 1u) << P(s).substr(0, 80);

  Tnode* renamed = ts->substitute(atom, x, z);
  EXPECT_FALSE(ts->contains(x, renamed));
  EXPECT_EQ(ts->substitute(renamed, z, x), atom);
  TnodeSet fv;
  atom->freeVars(fv);
  EXPECT_EQ(fv, (TnodeSet{x, a}));

  // A product distributes over the shared sums once per distinct sum.
  Tnode* negated = ts->mkUMinus(t);
  EXPECT_EQ(ts->mkUMinus(negated), t);

  EXPECT_FALSE(ts->canProducePPL_LE(t));
  EXPECT_EQ(ts->getPPL_LE(t), nullptr);
}

// The values of t = a + b; a = b; b = t are linear, with Fibonacci numbers
// for coefficients that soon pass 64 bits: the expression keeps them exact.
TEST_F(SharedWalksTest, LinearExpressionOfSharedSums) {
  Tnode* va = x;
  Tnode* vb = ts->mkPlus(y, 1);
  for (int k = 0; k < kLevels; ++k) {
    Tnode* t = ts->mkPlus(va, vb);
    va = vb;
    vb = t;
  }
  ASSERT_GT(vb->height(), 90u);
  ASSERT_TRUE(ts->canProducePPL_LE(vb));
  // vb = F(k) x + F(k+1) (y + 1), with F(0) = 0, F(1) = 1.
  mpz_class f0 = 0, f1 = 1;
  for (int k = 0; k < kLevels; ++k) {
    mpz_class f2 = f0 + f1;
    f0 = f1;
    f1 = f2;
  }
  PPL::Linear_Expression* e = ts->getPPL_LE(vb);
  ASSERT_NE(e, nullptr);
  PPL::Variable X(0), Y(1);
  EXPECT_EQ(e->coefficient(X), PPL::Coefficient(f0));
  EXPECT_EQ(e->coefficient(Y), PPL::Coefficient(f1));
  EXPECT_EQ(e->inhomogeneous_term(), PPL::Coefficient(f1));
  EXPECT_GT(f1, mpz_class(UINT64_MAX));
  delete e;

  // z - vb: the product by -1 is spread over the shared sums once each.
  e = ts->getPPL_LE(ts->mkMinus(z, vb));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->coefficient(X), PPL::Coefficient(-f0));
  EXPECT_EQ(e->coefficient(Y), PPL::Coefficient(-f1));
  EXPECT_EQ(e->coefficient(PPL::Variable(2)), 1);
  EXPECT_EQ(e->inhomogeneous_term(), PPL::Coefficient(-f1));
  delete e;

  // A variable whose paths cancel still counts for the dimension, as it
  // does when each path is added on its own.
  Tnode* zero = ts->mkPlus(ts->mkPlus(vb, z), ts->mkUMinus(ts->mkPlus(z, n(2))));
  e = ts->getPPL_LE(zero);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->coefficient(PPL::Variable(2)), 0);
  EXPECT_EQ(e->space_dimension(), 3u);
  EXPECT_EQ(e->inhomogeneous_term(), PPL::Coefficient(f1 - 2));
  delete e;
}

}  // namespace
