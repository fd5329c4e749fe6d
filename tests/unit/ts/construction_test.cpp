#include <string>
#include <vector>

#include "term_walk.h"
#include "ts_support.h"

namespace tstest {
namespace {

class Construction : public TsTest {
 protected:
  void SetUp() override {
    TsTest::SetUp();
    ts = new TransitionSystem();
    pc = intVar("pc");
    ts->setProgramCounter(pc);
  }
  void TearDown() override {
    delete ts;
    TsTest::TearDown();
  }
  // A new, empty system over the same terms.
  void reset() {
    delete ts;
    ts = new TransitionSystem();
    ts->setProgramCounter(pc);
  }

  // One path from location 4 to location 5.
  void path(Tnode* guard, TnodeMap<Tnode*> updates) { ts->generateTransitions(guard, updates, 4, 5); }

  bool sat(Tnode* f) { return solver->isSat(f); }

  // Under `env` (a formula over the start state), does every applicable
  // transition give cell `cell` of `array` exactly the value `v`, and does
  // at least one transition apply? The index variable of a case is bound to
  // the cell.
  bool cellBecomes(Tnode* env, Tnode* array, int cell, int v) {
    return cellBecomes(env, array, cell, num(v));
  }
  bool cellBecomes(Tnode* env, Tnode* array, int cell, Tnode* v) {
    bool applies = false;
    for (Transition* t : ts->getTransitions()) {
      for (Transition::Case* c : t->getUpdates()) {
        TnodeMap<Tnode*> at{{t->getLambdaVar(), num(cell)}};
        Tnode* when = tstore->mkAnd(tstore->mkAnd(t->getGuard(), env),
                                    tstore->substitute(c->getCondition(), at));
        auto it = c->getUpdates().find(array);
        Tnode* value = it == c->getUpdates().end() ? array : it->second;
        value = tstore->substitute(value, at);
        if (value->getSort()->isArray()) value = tstore->mkSelect(value, num(cell));
        if (sat(tstore->mkAnd(when, tstore->mkEq(value, v)))) applies = true;
        if (sat(tstore->mkAnd(when, tstore->mkNeq(value, v)))) return false;
      }
    }
    return applies;
  }

  Tnode* eqs(std::vector<std::pair<Tnode*, int>> values) {
    Tnode* f = tstore->mkEq(pc, num(4));
    for (auto& [x, n] : values) f = tstore->mkAnd(f, tstore->mkEq(x, num(n)));
    return f;
  }

  TransitionSystem* ts = nullptr;
  Tnode* pc = nullptr;
};

TEST_F(Construction, PathWithoutWritesGivesOneCaseWithCounterAndScalars) {
  Tnode* x = intVar("x");
  Tnode* y = intVar("y");
  path(tstore->mkLt(x, num(3)), {{x, tstore->mkPlus(x, num(1))}, {y, y}});
  ASSERT_EQ(ts->getTransitions().size(), 1u);
  Transition* t = *ts->getTransitions().begin();
  EXPECT_EQ(t->getGuard(), tstore->mkAnd(tstore->mkLt(x, num(3)), tstore->mkEq(pc, num(4))));
  ASSERT_EQ(t->getUpdates().size(), 1u);
  Transition::Case* c = *t->getUpdates().begin();
  EXPECT_TRUE(c->getCondition()->isTrue());
  EXPECT_EQ(c->getUpdates(), (TnodeMap<Tnode*>{{pc, num(5)}, {x, tstore->mkPlus(x, num(1))}}));
}

TEST_F(Construction, OneWriteGivesTheWrittenCellAndTheRest) {
  Tnode* a = arrayVar("a");
  Tnode* i = intVar("i");
  path(tstore->mkTrue(), {{a, tstore->mkStore(a, i, num(7))}});
  ASSERT_EQ(ts->getTransitions().size(), 1u);
  Transition* t = *ts->getTransitions().begin();
  ASSERT_EQ(t->getUpdates().size(), 2u);
  Transition::Case* written = *t->getUpdates().begin();
  Transition::Case* rest = *t->getUpdates().rbegin();
  Tnode* j = t->getLambdaVar();
  EXPECT_EQ(written->getCondition(), tstore->mkEq(j, i));
  EXPECT_EQ(written->getUpdates()[a], num(7));
  EXPECT_EQ(rest->getCondition(), tstore->mkNot(tstore->mkEq(j, i)));
  EXPECT_EQ(rest->getUpdates().count(a), 0u);
}

TEST_F(Construction, RepeatedWriteOfOneIndexKeepsTheLastValue) {
  Tnode* a = arrayVar("a");
  Tnode* i = intVar("i");
  path(tstore->mkTrue(), {{a, tstore->mkStore(tstore->mkStore(a, i, num(1)), i, num(2))}});
  EXPECT_TRUE(cellBecomes(eqs({{i, 3}}), a, 3, 2));
}

// The runs where written indexes coincide keep a transition, and the cell
// holds the value written last, whichever arrays are involved.
TEST_F(Construction, CoincidingIndexesKeepTheLastWrite) {
  Tnode* a = arrayVar("a");
  Tnode* b = arrayVar("b");
  Tnode* i = intVar("i");
  Tnode* k = intVar("k");
  Tnode* l = intVar("l");
  Tnode* m = intVar("m");
  Tnode* aik = tstore->mkStore(tstore->mkStore(a, i, num(1)), k, num(2));

  path(tstore->mkTrue(), {{a, aik}});
  EXPECT_TRUE(cellBecomes(eqs({{i, 3}, {k, 3}}), a, 3, 2));
  EXPECT_TRUE(cellBecomes(eqs({{i, 3}, {k, 4}}), a, 3, 1));
  EXPECT_TRUE(cellBecomes(eqs({{i, 3}, {k, 4}}), a, 4, 2));

  reset();
  path(tstore->mkTrue(), {{a, tstore->mkStore(a, i, num(1))}, {b, tstore->mkStore(b, k, num(2))}});
  EXPECT_TRUE(cellBecomes(eqs({{i, 3}, {k, 3}}), a, 3, 1));
  EXPECT_TRUE(cellBecomes(eqs({{i, 3}, {k, 3}}), b, 3, 2));

  // Two separate pairs of equal indexes.
  reset();
  Tnode* four = tstore->mkStore(
      tstore->mkStore(tstore->mkStore(tstore->mkStore(a, i, num(1)), k, num(2)), l, num(3)), m,
      num(4));
  path(tstore->mkTrue(), {{a, four}});
  Tnode* pairs = eqs({{i, 0}, {k, 0}, {l, 1}, {m, 1}});
  EXPECT_TRUE(cellBecomes(pairs, a, 0, 2));
  EXPECT_TRUE(cellBecomes(pairs, a, 1, 4));
}

// Random chains of writes over a few index variables, checked cell by cell
// against the plain meaning of the chain for every valuation of the indexes.
TEST_F(Construction, RandomWriteChainsMeanWhatTheyWrite) {
  Tnode* a = arrayVar("a");
  std::vector<Tnode*> idx = {intVar("i"), intVar("k"), intVar("l"), intVar("m")};
  unsigned seed = 12345;
  auto rnd = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 6; ++round) {
    reset();
    unsigned writes = 1 + rnd(4);
    std::vector<std::pair<unsigned, int>> chain;  // (index variable, value), in write order
    Tnode* value = a;
    for (unsigned w = 0; w < writes; ++w) {
      chain.emplace_back(rnd(idx.size()), 1 + static_cast<int>(rnd(9)));
      value = tstore->mkStore(value, idx[chain.back().first], num(chain.back().second));
    }
    path(tstore->mkTrue(), {{a, value}});
    for (int trial = 0; trial < 4; ++trial) {
      std::vector<int> at(idx.size());
      Tnode* env = tstore->mkEq(pc, num(4));
      for (size_t v = 0; v < idx.size(); ++v) {
        at[v] = static_cast<int>(rnd(3));
        env = tstore->mkAnd(env, tstore->mkEq(idx[v], num(at[v])));
      }
      for (int cell = 0; cell < 3; ++cell) {
        Tnode* expected = tstore->mkSelect(a, num(cell));
        for (auto& [v, n] : chain)
          if (at[v] == cell) expected = num(n);
        EXPECT_TRUE(cellBecomes(env, a, cell, expected)) << "round " << round << " cell " << cell;
      }
    }
  }
}

TEST_F(Construction, InconsistentArrangementsArePruned) {
  Tnode* a = arrayVar("a");
  Tnode* i = intVar("i");
  // i and i + 1 never coincide: one arrangement only.
  path(tstore->mkTrue(), {{a, tstore->mkStore(tstore->mkStore(a, i, num(1)),
                                              tstore->mkPlus(i, num(1)), num(2))}});
  EXPECT_EQ(ts->getTransitions().size(), 1u);
}

// A solver that cannot decide must not make a run disappear.
TEST_F(Construction, UndecidedArrangementIsKept) {
  Tnode* a = arrayVar("a");
  Tnode* i = intVar("i");
  Tnode* k = intVar("k");
  Tnode* x = intVar("x");
  Tnode* y = intVar("y");
  Tnode* z = intVar("z");
  auto cube = [&](Tnode* v) { return tstore->mkTimes(v, tstore->mkTimes(v, v)); };
  // x^3 + y^3 = z^3 with positive values: no solution, hard for the solver.
  Tnode* hard = tstore->mkAnd(
      tstore->mkEq(tstore->mkPlus(cube(x), cube(y)), cube(z)),
      tstore->mkAnd(tstore->mkLt(num(0), x), tstore->mkAnd(tstore->mkLt(num(0), y),
                                                          tstore->mkLt(num(0), z))));
  solver->setOption(":soft_timeout", 1);
  path(hard, {{a, tstore->mkStore(tstore->mkStore(a, i, num(1)), k, num(2))}});
  EXPECT_EQ(ts->getTransitions().size(), 2u);
}

// A read of a cell written earlier on the same path has no engine form;
// the path is split on whether the read hits the written cell.
TEST_F(Construction, ReadOfWrittenCellIsResolvedBySplitting) {
  Tnode* a = arrayVar("a");
  Tnode* i = intVar("i");
  Tnode* k = intVar("k");
  Tnode* x = intVar("x");
  Tnode* written = tstore->mkStore(a, i, num(5));
  path(tstore->mkTrue(), {{a, written}, {x, tstore->mkSelect(written, k)}});
  EXPECT_EQ(ts->getTransitions().size(), 2u);
  for (Transition* t : ts->getTransitions())
    for (Transition::Case* c : t->getUpdates())
      for (auto& [v, value] : c->getUpdates())
        EXPECT_FALSE(anyNode(value, [](Tnode* n) { return n->isStore(); })) << str(value);
  ts->addStateVars(TnodeSet{a, i, k, x});
  std::string reason;
  EXPECT_TRUE(ts->checkTESK(reason)) << reason;

  // The same read at the written index itself needs no split.
  reset();
  path(tstore->mkTrue(), {{a, written}, {x, tstore->mkSelect(written, i)}});
  ASSERT_EQ(ts->getTransitions().size(), 1u);
  for (Transition::Case* c : (*ts->getTransitions().begin())->getUpdates())
    EXPECT_EQ(c->getUpdates()[x], num(5));
}

TEST_F(Construction, UniversalGuardMakesTheSystemUnsupported) {
  Tnode* a = arrayVar("a");
  Tnode* q = intVar("q");
  path(tstore->mkForall(q, tstore->mkLt(num(0), tstore->mkSelect(a, q))), {{a, a}});
  EXPECT_FALSE(ts->isSupported());
  EXPECT_NE(ts->unsupportedReason().find("universal quantifier"), std::string::npos);
  std::string reason;
  EXPECT_FALSE(ts->checkTESK(reason));
  // A negated existential is universal as well.
  reset();
  path(tstore->mkNot(tstore->mkExists(q, tstore->mkLt(num(0), tstore->mkSelect(a, q)))), {{a, a}});
  EXPECT_FALSE(ts->isSupported());
}

TEST_F(Construction, DisjunctiveGuardGivesOneTransitionPerDisjunct) {
  Tnode* x = intVar("x");
  path(tstore->mkOr(tstore->mkLt(x, num(0)), tstore->mkLt(num(9), x)), {{x, num(0)}});
  EXPECT_EQ(ts->getTransitions().size(), 2u);
}

// exists q. (p or r) is written as two rules exists q. p and exists q. r,
// each binding only the variables it mentions.
TEST_F(Construction, ExistentialGuardWithDisjunctionIsSplit) {
  Tnode* a = arrayVar("a");
  Tnode* q = intVar("q");
  Tnode* n = intVar("n");
  Tnode* body = tstore->mkOr(tstore->mkLt(tstore->mkSelect(a, q), num(0)), tstore->mkLt(n, num(0)));
  path(tstore->mkExists(q, body), {{a, a}, {n, n}});
  ASSERT_EQ(ts->getTransitions().size(), 2u);
  std::vector<size_t> bound;
  for (Transition* t : ts->getTransitions()) bound.push_back(t->boundVariables().size());
  std::sort(bound.begin(), bound.end());
  EXPECT_EQ(bound, (std::vector<size_t>{0, 1}));
}

// (x <= 0 or y > 0) and ... : 2^k distinct cubes, one rule each.
Tnode* clauses(Tnode* x, Tnode* y, int k, int from = 0) {
  Tnode* f = tstore->mkTrue();
  for (int c = from; c < from + k; ++c)
    f = tstore->mkAnd(f, tstore->mkOr(tstore->mkLeq(x, tstore->mkNum(c)), tstore->mkLt(tstore->mkNum(c), y)));
  return f;
}

TEST_F(Construction, RulesAreCountedAgainstTheCapacityPathByPath) {
  Tnode* x = intVar("x");
  Tnode* y = intVar("y");
  const uint64_t capacity = TransitionSystem::kRuleCapacity;
  // Two guards of 2^13 cubes fill the capacity exactly: every rule is made.
  path(clauses(x, y, 13), {{x, x}});
  path(clauses(x, y, 13, 100), {{x, x}});
  EXPECT_EQ(ts->getTransitions().size(), capacity);
  EXPECT_FALSE(ts->pastRuleCapacity());
  EXPECT_TRUE(ts->isSupported());
  // One rule more is refused: nothing of that path is made, nor of any later.
  path(tstore->mkLt(x, num(7)), {{x, x}});
  EXPECT_TRUE(ts->pastRuleCapacity());
  EXPECT_EQ(ts->getTransitions().size(), capacity);
  path(tstore->mkLt(x, num(8)), {{x, x}});
  EXPECT_EQ(ts->getTransitions().size(), capacity);
  std::string reason;
  EXPECT_FALSE(ts->checkTESK(reason));
  EXPECT_NE(reason.find("more than 16384 rules"), std::string::npos) << reason;
}

TEST_F(Construction, AGuardPastTheCapacityIsRefusedBeforeAnyOfItsRules) {
  Tnode* x = intVar("x");
  Tnode* y = intVar("y");
  Tnode* a = arrayVar("a");
  Tnode* q = intVar("q");
  Tnode* r = intVar("r");
  Tnode* cubes = tstore->mkFalse();
  for (int c = 0; c < 40; ++c)
    cubes = tstore->mkOr(cubes, tstore->mkAnd(tstore->mkLt(num(c), x), tstore->mkLeq(y, num(c))));
  auto someCell = [&](Tnode* v, int k) {
    Tnode* cell = tstore->mkSelect(a, v);
    return tstore->mkExists(v, tstore->mkAnd(tstore->mkLt(cell, num(0)), clauses(cell, y, k)));
  };
  struct Row {
    const char* what;
    Tnode* guard;
  };
  const Row rows[] = {
      {"forty clauses", clauses(x, y, 40)},
      {"a negated disjunction of forty cubes", tstore->mkNot(cubes)},
      {"an existential body of twenty clauses", someCell(q, 20)},
      // Each body fits; the prenex form joins them into one of 2^20 cubes.
      {"two existentials of ten clauses each", tstore->mkAnd(someCell(q, 10), someCell(r, 10))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    reset();
    path(tstore->mkLt(x, num(3)), {{x, x}});
    path(row.guard, {{x, x}, {a, a}});
    EXPECT_TRUE(ts->pastRuleCapacity());
    EXPECT_EQ(ts->getTransitions().size(), 1u);
  }
}

TEST_F(Construction, NoCounterLeavesGuardAndUpdatesAlone) {
  TransitionSystem bare;
  Tnode* x = intVar("x");
  TnodeMap<Tnode*> updates{{x, num(1)}};
  bare.generateTransitions(tstore->mkLt(x, num(3)), updates, 4, 5);
  EXPECT_EQ(updates.size(), 1u);
  ASSERT_EQ(bare.getTransitions().size(), 1u);
  EXPECT_EQ((*bare.getTransitions().begin())->getGuard(), tstore->mkLt(x, num(3)));
}

TEST_F(Construction, DumpListsEverySection) {
  TransitionSystem empty;
  std::ostringstream os;
  empty.printContent(os);
  EXPECT_EQ(os.str(),
            "#============== [ TRANSITION SYSTEM ] ==============\n"
            " State variables:\n\n"
            " Initial formula:\n    NULL\n\n"
            " Transition formulae:\n\n"
            " Goal formulae:\n\n"
            " System Axioms formulae:\n\n"
            " Suggested Invariants formulae:\n\n"
            " Reachable goals:\n"
            " Unreachable goals:\n\n"
            "============== [ TRANSITION SYSTEM ] ==============\n");
}

}  // namespace
}  // namespace tstest
