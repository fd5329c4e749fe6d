// The bounded disjunctive form: the same node as DNF within its bound, no
// result past it, a count of cubes that agrees with what the expansion
// really gives, and work that stops at the bound however far the formula
// would expand.
#include <cstdint>

#include "fixture.h"

namespace {

class BoundedDnfTest : public TermTest {
 protected:
  Tnode* AND(Tnode* l, Tnode* r) { return ts->mkAnd(l, r); }
  Tnode* OR(Tnode* l, Tnode* r) { return ts->mkOr(l, r); }
  Tnode* NOT(Tnode* t) { return ts->mkNot(t); }
  Tnode* lt(Tnode* l, int v) { return ts->mkLt(l, n(v)); }
  Tnode* gt(Tnode* l, int v) { return ts->mkLt(n(v), l); }

  // (x <= 0 or y > 0) and ... and (x <= k-1 or y > k-1): 2^k cubes, none
  // equal to another.
  Tnode* cnf(int k) {
    Tnode* f = ts->mkTrue();
    for (int c = 0; c < k; ++c) f = AND(f, OR(NOT(gt(x, c)), gt(y, c)));
    return f;
  }

  // What the transition builder makes rules of: the distinct cubes of the
  // unbounded expansion, False left out.
  uint64_t realCubes(Tnode* f) {
    TnodeSet cubes;
    ts->getDisjuncts(ts->DNF(f), cubes);
    return cubes.size() - cubes.count(ts->mkFalse());
  }
};

TEST_F(BoundedDnfTest, CountAgreesWithTheExpansionRowByRow) {
  Tnode* xy = ts->mkLt(x, y);
  Tnode* never = ts->mkLt(n(2), n(1));  // False as soon as it is made
  struct Row {
    const char* what;
    Tnode* f;
    uint64_t cubes;    // distinct cubes other than False
    uint64_t largest;  // the bound the expansion needs (cubes made twice count twice)
  };
  const Row rows[] = {
      {"a literal", p, 1, 1},
      {"true", ts->mkTrue(), 1, 1},
      {"false: no cube", ts->mkFalse(), 0, 0},
      {"or of and", OR(AND(p, q), AND(r, xy)), 2, 2},
      {"and of or", AND(OR(p, q), OR(r, xy)), 4, 4},
      {"and over nested or", AND(p, OR(q, OR(r, AND(xy, OR(p, q))))), 4, 4},
      {"or below and below or", OR(AND(OR(p, q), r), AND(xy, OR(NOT(p), q))), 4, 4},
      {"negated conjunction", NOT(AND(p, OR(q, r))), 2, 2},
      {"negated disjunction of cubes", NOT(OR(AND(p, q), AND(r, xy))), 4, 4},
      {"implication", ts->mkImplies(AND(p, q), OR(r, xy)), 4, 4},
      {"false cube dropped", OR(AND(p, never), AND(q, r)), 1, 1},
      {"false cube dropped inside a product", AND(OR(never, p), OR(q, never)), 1, 1},
      {"equal cubes merged as they are made", OR(AND(p, q), AND(q, p)), 1, 1},
      {"equal clauses merged", AND(OR(p, q), OR(q, p)), 2, 2},
      {"a cube made twice", OR(OR(p, q), OR(q, r)), 3, 4},
      {"a quantifier is one disjunct", ts->mkExists(x, AND(OR(xy, p), OR(q, r))), 1, 4},
      {"quantified disjuncts", OR(ts->mkExists(x, xy), AND(ts->mkForall(y, xy), OR(p, q))), 3, 3},
      {"six clauses", cnf(6), 64, 64},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(realCubes(row.f), row.cubes);
    EXPECT_EQ(ts->countCubes(row.f, 1u << 20), row.cubes);
    // Within its bound the expansion is the plain one, node for node.
    EXPECT_EQ(ts->boundedDNF(row.f, row.largest), ts->DNF(row.f));
    if (row.largest > 0) {
      EXPECT_EQ(ts->boundedDNF(row.f, row.largest - 1), nullptr);
      EXPECT_EQ(ts->countCubes(row.f, row.largest - 1), row.largest);
    }
  }
}

TEST_F(BoundedDnfTest, WorkStopsAtTheBound) {
  // 2^40 cubes: the expansion must give up after about the bound's worth
  // of them, not after all of them (nor with the memory they take).
  Tnode* huge = cnf(40);
  const size_t before = ts->And_tgraph.size();
  EXPECT_EQ(ts->boundedDNF(huge, 1000), nullptr);
  EXPECT_EQ(ts->countCubes(huge, 1000), 1001u);
  EXPECT_LT(ts->And_tgraph.size() - before, 200000u);

  // A bound that holds gives the whole expansion; one less does not.
  Tnode* ten = cnf(10);
  EXPECT_EQ(ts->countCubes(ten, 1024), 1024u);
  EXPECT_EQ(ts->countCubes(ten, 1023), 1024u);
  EXPECT_NE(ts->boundedDNF(ten, 1024), nullptr);
}

TEST_F(BoundedDnfTest, AFormulaInNormalFormIsCountedToo) {
  // Already a disjunction of 300 cubes: nothing to expand, still 300 of them.
  Tnode* f = ts->mkFalse();
  for (int c = 0; c < 300; ++c) f = OR(f, AND(gt(x, c), lt(y, c)));
  ASSERT_TRUE(ts->isDNF(f));
  EXPECT_EQ(ts->boundedDNF(f, 300), f);
  EXPECT_EQ(ts->boundedDNF(f, 299), nullptr);
  EXPECT_EQ(ts->countCubes(f, 1000), 300u);
}

TEST_F(BoundedDnfTest, BoundsNestAndLeaveThePlainExpansionUnbounded) {
  Tnode* f = cnf(8);
  EXPECT_EQ(ts->boundedDNF(f, 10), nullptr);
  // A failed bounded expansion leaves no bound behind.
  EXPECT_EQ(realCubes(f), 256u);
  EXPECT_EQ(ts->countCubes(f, 256), 256u);
}

}  // namespace
