// The prefix of the prenex form, counted without making it. PNF gives every
// copy of a shared quantified formula variables of its own, so the count
// must follow its renaming exactly on small terms, and must take no time on
// terms whose prenex form would bind 2^100 variables.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

class PrenexCountTest : public TermTest {
 protected:
  Tnode* AND(Tnode* l, Tnode* r) { return ts->mkAnd(l, r); }
  Tnode* OR(Tnode* l, Tnode* r) { return ts->mkOr(l, r); }
  Tnode* NOT(Tnode* t) { return ts->mkNot(t); }
  Tnode* EX(Tnode* v, Tnode* body) { return ts->mkExists(v, body); }
  Tnode* ALL(Tnode* v, Tnode* body) { return ts->mkForall(v, body); }
  Tnode* gt(Tnode* l, int v) { return ts->mkLt(n(v), l); }
  Tnode* sel(Tnode* i) { return ts->mkSelect(a, i); }

  // The reported shape: c = c && (c && y > k), k = 1..levels.
  Tnode* doubled(Tnode* c, int levels) {
    for (int k = 1; k <= levels; ++k) c = AND(c, AND(c, gt(y, k)));
    return c;
  }

  // What PNF(f) binds, read off the formula it makes.
  TStore::PrenexCount fromPNF(Tnode* f) {
    Tnode* m = ts->PNF(f);
    TnodeSet prefix;
    while (m->isExists()) {
      const TnodeSet& v = static_cast<Quantifier*>(m)->getQuantVars();
      prefix.insert(v.begin(), v.end());
      m = m->getArg(1);
    }
    EXPECT_TRUE(ts->isQF(m));
    auto occurring = [&prefix](Tnode* t) {
      TnodeSet free;
      t->freeVars(free);
      return static_cast<uint64_t>(std::count_if(free.begin(), free.end(),
                                                 [&](Tnode* v) { return prefix.count(v) != 0; }));
    };
    TStore::PrenexCount c;
    c.vars = occurring(m);
    c.conjunction = ts->isCube(m);
    TnodeSet disjuncts;
    ts->getDisjuncts(ts->DNF(m), disjuncts);
    for (Tnode* d : disjuncts) c.in_some_disjunct = std::max(c.in_some_disjunct, occurring(d));
    // The rules the split makes: the cubes of the matrix, as the bounded
    // expansion counts them.
    TnodeSet cubes;
    EXPECT_TRUE(ts->boundedCubes(m, 1u << 20, cubes));
    c.cubes = cubes.size();
    return c;
  }
};

TEST_F(PrenexCountTest, EqualsWhatPrenexFormBinds) {
  Tnode* e = EX(x, ts->mkEq(sel(x), y));               // exists x. a[x] = y
  Tnode* e_or = EX(x, OR(ts->mkEq(sel(x), y), gt(z, 0)));  // a disjunct without x
  Tnode* unused = EX(x, gt(y, 0));                      // x does not occur
  Tnode* two = ts->mkExists(TnodeSet{x, z}, ts->mkEq(sel(x), z));
  Tnode* both_bound = EX(x, OR(ts->mkEq(sel(x), y), gt(sel(x), 3)));
  struct Case {
    const char* what;
    Tnode* f;
    // The cube count is exact (else an upper bound).
    bool cubes_exact;
  } cases[] = {
      {"quantifier-free", AND(gt(y, 0), OR(p, q)), true},
      {"one copy", AND(e, gt(y, 1)), true},
      {"doubled once", doubled(e, 1), true},
      {"doubled four times", doubled(e, 4), true},
      {"two variables doubled", doubled(two, 3), true},
      // The disjunct without x is the same literal in every copy.
      {"disjunctive body doubled", doubled(e_or, 3), false},
      {"disjunctive body of bound literals doubled", doubled(both_bound, 3), true},
      {"unused variable doubled", doubled(unused, 3), true},
      {"copies under or", OR(e, OR(AND(e, p), gt(y, 1))), true},
      {"copies in separate disjuncts",
       EX(z, OR(ts->mkEq(sel(z), y), OR(AND(e, p), AND(e, q)))), true},
      {"a free literal twice under or", OR(AND(e, p), AND(AND(e, q), p)), false},
      {"negated universal copies", AND(NOT(ALL(x, gt(sel(x), 0))), AND(NOT(ALL(x, gt(sel(x), 0))), p)),
       true},
      {"nested over a shared body", EX(z, AND(ts->mkEq(sel(z), x), doubled(e, 2))), true},
      {"free and bound x", AND(doubled(e, 2), gt(x, 3)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TStore::PrenexCount counted = ts->countPrenexVars(c.f);
    ASSERT_TRUE(counted.exact);
    TStore::PrenexCount made = fromPNF(c.f);
    EXPECT_EQ(counted.vars, made.vars);
    // A lower bound of the disjunct with the most variables: a
    // quantifier's own count only where every disjunct of its body has it.
    EXPECT_LE(counted.in_some_disjunct, made.in_some_disjunct);
    if (made.conjunction) {
      EXPECT_EQ(counted.in_some_disjunct, made.vars);
    }
    EXPECT_EQ(counted.conjunction, made.conjunction);
    EXPECT_EQ(counted.cubes_exact, c.cubes_exact);
    if (counted.cubes_exact) {
      EXPECT_EQ(counted.cubes, made.cubes);
    } else {
      EXPECT_GE(counted.cubes, made.cubes);
    }
  }
  // Two choices per copy, 2^8 copies: 2^256 cubes, saturated.
  TStore::PrenexCount wide = ts->countPrenexVars(doubled(both_bound, 8));
  EXPECT_TRUE(wide.cubes_exact);
  EXPECT_EQ(wide.cubes, UINT64_MAX);
  EXPECT_EQ(ts->countPrenexVars(doubled(both_bound, 4)).cubes, uint64_t{1} << 16);
  // The reported shape binds 2^levels variables, all in one conjunction.
  TStore::PrenexCount four = ts->countPrenexVars(doubled(e, 4));
  EXPECT_EQ(four.vars, 16u);
  EXPECT_TRUE(four.conjunction);
}

// Where PNF's union of two prefixes may merge variables (a body binding its
// quantifier's variable again), or the prefix alternates, only PNF knows.
TEST_F(PrenexCountTest, LeavesShadowingAndUniversalsToPrenexForm) {
  EXPECT_FALSE(ts->countPrenexVars(EX(x, AND(gt(x, 0), EX(x, gt(sel(x), 1))))).exact);
  EXPECT_FALSE(ts->countPrenexVars(AND(EX(x, gt(sel(x), 0)), ALL(z, gt(sel(z), 1)))).exact);
}

TEST_F(PrenexCountTest, SaturatesAtOnceOnADeepSharedTerm) {
  Tnode* e = EX(x, ts->mkEq(sel(x), y));
  TStore::PrenexCount c63 = ts->countPrenexVars(doubled(e, 63));
  EXPECT_EQ(c63.vars, uint64_t{1} << 63);
  TStore::PrenexCount deep = ts->countPrenexVars(doubled(e, 100));
  EXPECT_EQ(deep.vars, UINT64_MAX);
  EXPECT_EQ(deep.in_some_disjunct, UINT64_MAX);
  EXPECT_TRUE(deep.conjunction);
  // Copies in alternative disjuncts: 2^100 variables, one per level in the
  // disjunct that takes the read of every level (not every disjunct has
  // it, so the bound holds the copy below only).
  Tnode* alt = e;
  for (int k = 1; k <= 100; ++k) {
    Tnode* v = ts->declareVar(("v" + std::to_string(k)).c_str(), intS);
    alt = EX(v, OR(AND(alt, gt(sel(v), k)), AND(alt, gt(y, k))));
  }
  TStore::PrenexCount wide = ts->countPrenexVars(alt);
  EXPECT_EQ(wide.vars, UINT64_MAX);
  EXPECT_EQ(wide.in_some_disjunct, 1u);
  EXPECT_FALSE(wide.conjunction);
}

}  // namespace
