#include <algorithm>
#include <functional>
#include <set>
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

// ---- Arrangements of the written indexes, filtered once per set of
// indexes and then tested against each path's guard.

// One write a[index] = value, in program order.
struct Write {
  Tnode* array;
  Tnode* index;
  int value;
};

// The update map of a path that makes `writes` in order.
TnodeMap<Tnode*> writesOf(const std::vector<Write>& writes) {
  TnodeMap<Tnode*> u;
  for (const Write& w : writes) {
    Tnode* base = u.count(w.array) ? u[w.array] : w.array;
    u[w.array] = tstore->mkStore(base, w.index, tstore->mkNum(w.value));
  }
  return u;
}

// The number of partitions of the distinct written indexes consistent with
// `guard`, found by trying every partition: the rules a conjunctive guard
// must get, one per arrangement it allows.
size_t consistentPartitions(Tnode* guard, const std::vector<Write>& writes) {
  std::vector<Tnode*> idx;
  for (const Write& w : writes)
    if (std::find(idx.begin(), idx.end(), w.index) == idx.end()) idx.push_back(w.index);
  std::vector<size_t> block(idx.size(), 0);
  size_t count = 0;
  // Restricted growth strings: block[k] is at most one more than the
  // largest block before it.
  std::function<void(size_t, size_t)> walk = [&](size_t k, size_t blocks) {
    if (k == idx.size()) {
      Tnode* f = guard;
      for (size_t p = 0; p < idx.size(); ++p)
        for (size_t q = p + 1; q < idx.size(); ++q) {
          Tnode* eq = tstore->mkEq(idx[p], idx[q]);
          f = tstore->mkAnd(f, block[p] == block[q] ? eq : tstore->mkNot(eq));
        }
      if (solver->isSat(f)) ++count;
      return;
    }
    for (size_t b = 0; b <= blocks; ++b) {
      block[k] = b;
      walk(k + 1, std::max(blocks, b + 1));
    }
  };
  walk(0, 0);
  return count;
}

// Indexes apart by constants mixed with free indexes, over one or two
// arrays, under guards that allow some of the meetings only: every path
// keeps exactly the arrangements its guard allows, and each cell gets the
// value written last to it.
TEST_F(Construction, GuardKeepsExactlyTheArrangementsItAllows) {
  Tnode* a = arrayVar("a");
  Tnode* b = arrayVar("b");
  Tnode* i = intVar("i");
  Tnode* x = intVar("x");
  Tnode* y = intVar("y");
  Tnode* i1 = tstore->mkPlus(i, num(1));
  Tnode* i2 = tstore->mkPlus(i, num(2));
  struct Row {
    const char* what;
    Tnode* guard;
    std::vector<Write> writes;
    size_t rules;
  };
  const std::vector<Row> rows = {
      {"indexes apart by constants", tstore->mkTrue(), {{a, i, 0}, {a, i1, 1}, {a, i2, 2}}, 1},
      {"a free index may meet either", tstore->mkTrue(), {{a, i, 0}, {a, i1, 1}, {a, x, 5}}, 3},
      {"the guard picks the meeting", tstore->mkEq(x, i1), {{a, x, 5}, {a, i, 0}, {a, i1, 1}}, 1},
      {"the guard excludes every meeting", tstore->mkLt(i2, x),
       {{a, i, 0}, {a, i1, 1}, {a, x, 5}}, 1},
      {"two arrays", tstore->mkLeq(x, y), {{a, i, 0}, {b, i1, 1}, {a, x, 2}, {b, y, 3}}, 0},
      {"two free indexes ordered by the guard", tstore->mkLt(x, y),
       {{a, x, 1}, {a, i, 2}, {a, y, 3}, {a, i1, 4}}, 0},
  };
  // Valuations (i, x, y) where x and y meet i, i + 1, each other, or none.
  const int valuations[][3] = {{1, 1, 2}, {1, 2, 2}, {1, 3, 1}, {1, 5, 6}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    reset();
    path(row.guard, writesOf(row.writes));
    const size_t expected = consistentPartitions(row.guard, row.writes);
    if (row.rules) {
      EXPECT_EQ(expected, row.rules);
    }
    EXPECT_EQ(ts->getTransitions().size(), expected);
    for (auto& at : valuations) {
      TnodeMap<Tnode*> values{{i, num(at[0])}, {x, num(at[1])}, {y, num(at[2])}};
      Tnode* env = eqs({{i, at[0]}, {x, at[1]}, {y, at[2]}});
      if (!sat(tstore->mkAnd(env, row.guard))) continue;
      std::set<std::pair<Tnode*, int>> cells;
      for (const Write& w : row.writes) {
        Tnode* where = tstore->substitute(w.index, values);
        cells.insert({w.array, 0});
        for (int cell = 0; cell < 8; ++cell)
          if (where == num(cell)) cells.insert({w.array, cell});
      }
      for (auto& [arr, cell] : cells) {
        Tnode* value = tstore->mkSelect(arr, num(cell));
        for (const Write& w : row.writes)
          if (w.array == arr && tstore->substitute(w.index, values) == num(cell))
            value = num(w.value);
        EXPECT_TRUE(cellBecomes(env, arr, cell, value))
            << "i=" << at[0] << " x=" << at[1] << " y=" << at[2] << " cell " << cell;
      }
    }
  }
}

// The filter is shared by every path through the same writes; what each
// path's guard excludes must stay with that path.
TEST_F(Construction, PathsOverTheSameIndexesKeepTheirOwnArrangements) {
  Tnode* a = arrayVar("a");
  Tnode* i = intVar("i");
  Tnode* x = intVar("x");
  Tnode* i1 = tstore->mkPlus(i, num(1));
  const std::vector<Write> writes = {{a, i, 0}, {a, i1, 1}, {a, x, 5}};
  path(tstore->mkEq(x, i), writesOf(writes));
  path(tstore->mkEq(x, i1), writesOf(writes));
  path(tstore->mkLt(i1, x), writesOf(writes));
  EXPECT_EQ(ts->getTransitions().size(), 3u);
  // x = i: the free write, made last, wins at i; x = i + 1: at i + 1.
  EXPECT_TRUE(cellBecomes(eqs({{i, 2}, {x, 2}}), a, 2, 5));
  EXPECT_TRUE(cellBecomes(eqs({{i, 2}, {x, 2}}), a, 3, 1));
  EXPECT_TRUE(cellBecomes(eqs({{i, 2}, {x, 3}}), a, 2, 0));
  EXPECT_TRUE(cellBecomes(eqs({{i, 2}, {x, 3}}), a, 3, 5));
  EXPECT_TRUE(cellBecomes(eqs({{i, 2}, {x, 7}}), a, 7, 5));
  EXPECT_TRUE(cellBecomes(eqs({{i, 2}, {x, 7}}), a, 3, 1));
}

// Positive cubes: x^3 + y^3 = z^3 has no solution, which the solver cannot
// show within its limit; the indexes alone must not drop the arrangement.
TEST_F(Construction, ArrangementTheIndexesCannotDecideIsKept) {
  Tnode* a = arrayVar("a");
  auto positiveCube = [&](const char* name) {
    Tnode* v = intVar(name);
    Tnode* p = tstore->mkPlus(tstore->mkTimes(v, v), num(1));
    return tstore->mkTimes(p, tstore->mkTimes(p, p));
  };
  Tnode* sum = tstore->mkPlus(positiveCube("u"), positiveCube("v"));
  Tnode* cube = positiveCube("w");
  solver->setOption(":soft_timeout", 1);
  path(tstore->mkTrue(), {{a, tstore->mkStore(tstore->mkStore(a, sum, num(1)), cube, num(2))}});
  EXPECT_EQ(ts->getTransitions().size(), 2u);
}

// Seven written indexes; `free` picks x1..x7, otherwise i, i + 1, ..., i + 6.
TnodeMap<Tnode*> sevenWrites(Tnode* a, bool free) {
  Tnode* value = a;
  Tnode* i = tstore->mkVar("i") ? tstore->mkVar("i") : tstore->declareVar("i", tstore->getIntSort());
  for (int j = 0; j < 7; ++j) {
    const std::string name = "x" + std::to_string(j + 1);
    Tnode* x = tstore->mkVar(name.c_str());
    if (!x) x = tstore->declareVar(name.c_str(), tstore->getIntSort());
    value = tstore->mkStore(value, free ? x : tstore->mkPlus(i, tstore->mkNum(j)), tstore->mkNum(j));
  }
  return {{a, value}};
}

// Each path costs one check per arrangement its indexes allow and its guard
// does not exclude pair by pair, plus, when they are fewer, one check per
// pair the indexes allow to meet: seven indexes apart by constants cost one
// check, seven free ones under a false guard 22 (their 21 pairs, all kept
// apart, then the one arrangement that makes none equal). The count is what
// is bounded.
TEST_F(Construction, ArrangementChecksAreCountedAgainstTheCapacityPathByPath) {
  Tnode* a = arrayVar("a");
  const uint64_t capacity = TransitionSystem::kArrangementCheckCapacity;
  uint64_t used = 0;
  for (; used + 22 <= capacity; used += 22) path(tstore->mkFalse(), sevenWrites(a, true));
  for (; used < capacity; ++used) path(tstore->mkFalse(), sevenWrites(a, false));
  EXPECT_FALSE(ts->pastArrangementCheckCapacity());
  EXPECT_TRUE(ts->isSupported()) << ts->unsupportedReason();
  path(tstore->mkFalse(), sevenWrites(a, false));
  EXPECT_TRUE(ts->pastArrangementCheckCapacity());
  EXPECT_NE(ts->unsupportedReason().find("more than 65536 cases"), std::string::npos)
      << ts->unsupportedReason();
  // Nothing more is built.
  path(tstore->mkTrue(), sevenWrites(a, false));
  EXPECT_TRUE(ts->getTransitions().empty());
  EXPECT_FALSE(ts->pastRuleCapacity());
}

// A guard that orders seven free indexes leaves one arrangement of 877; the
// pairs it keeps apart exclude the others, so that a hundred such paths (87700
// arrangements) stay far below the capacity and each gets its one rule.
TEST_F(Construction, GuardThatKeepsEveryPairApartCostsItsPairs) {
  Tnode* a = arrayVar("a");
  sevenWrites(a, true);
  Tnode* ordered = tstore->mkTrue();
  for (int j = 1; j < 7; ++j) {
    const std::string x = "x" + std::to_string(j), y = "x" + std::to_string(j + 1);
    ordered = tstore->mkAnd(ordered, tstore->mkLt(tstore->mkVar(x.c_str()), tstore->mkVar(y.c_str())));
  }
  Tnode* n = intVar("n");
  for (int k = 0; k < 100; ++k)
    path(tstore->mkAnd(ordered, tstore->mkLt(n, num(k))), sevenWrites(a, true));
  EXPECT_TRUE(ts->isSupported()) << ts->unsupportedReason();
  EXPECT_EQ(ts->getTransitions().size(), 100u);
  EXPECT_EQ(ts->arrangementChecks(), 100u * 22);
  EXPECT_TRUE(cellBecomes(eqs({{n, -5}, {intVar("x1"), 3}, {intVar("x2"), 4}, {intVar("x3"), 5},
                               {intVar("x4"), 6}, {intVar("x5"), 7}, {intVar("x6"), 8},
                               {intVar("x7"), 9}}),
                          a, 5, 2));
}

// Many paths over seven indexes apart by constants: one check and one rule
// each, the filter having excluded every other arrangement once.
TEST_F(Construction, PathsCrossOnlyTheArrangementsTheIndexesAllow) {
  Tnode* a = arrayVar("a");
  Tnode* x = intVar("x");
  for (int k = 0; k < 64; ++k) path(tstore->mkLt(x, num(k)), sevenWrites(a, false));
  EXPECT_EQ(ts->getTransitions().size(), 64u);
  EXPECT_TRUE(ts->isSupported()) << ts->unsupportedReason();
  EXPECT_EQ(ts->arrangementChecks(), 64u);
  for (Transition* t : ts->getTransitions()) EXPECT_EQ(t->getUpdates().size(), 8u);
}

// The arrangements of a path are counted as its candidates are made,
// whatever the indexes exclude: eight indexes are past the bound, and the
// path is refused before any of its rules.
TEST_F(Construction, EightWrittenIndexesArePastTheArrangementBound) {
  Tnode* a = arrayVar("a");
  Tnode* i = intVar("i");
  Tnode* value = a;
  for (int j = 0; j < 8; ++j) value = tstore->mkStore(value, tstore->mkPlus(i, num(j)), num(j));
  path(tstore->mkLt(i, num(3)), {{a, tstore->mkStore(a, i, num(1))}});
  path(tstore->mkLt(i, num(3)), {{a, value}});
  EXPECT_FALSE(ts->isSupported());
  EXPECT_NE(ts->unsupportedReason().find("writes 8 array cells, too many ways"), std::string::npos)
      << ts->unsupportedReason();
  EXPECT_EQ(ts->getTransitions().size(), 1u);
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
