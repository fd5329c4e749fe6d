// Terms are shared, so a formula of depth 100 can stand for a tree of 2^100
// nodes. Every walk of the transition construction and of the engine input
// checks must look at each distinct node once; a walk over paths would not
// end within the test's time limit. The walks must still meet the nodes in
// the order of the plain tree walk, and the counted text length must be the
// printed one.
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "term_walk.h"
#include "ts_support.h"

namespace tstest {
namespace {

// The tree walks as they were, for small terms: every path visited.
void treeVisit(Tnode* t, std::vector<Tnode*>& out) {
  out.push_back(t);
  for (Tnode* c : termChildren(t)) treeVisit(c, out);
}
Tnode* treeReadOverWrite(Tnode* t) {
  for (Tnode* c : termChildren(t))
    if (Tnode* r = treeReadOverWrite(c)) return r;
  if (t->isSelect() && t->getArg(1)->isStore()) return t;
  return nullptr;
}
std::vector<Tnode*> firstVisits(const std::vector<Tnode*>& visits) {
  std::set<Tnode*> seen;
  std::vector<Tnode*> out;
  for (Tnode* n : visits)
    if (seen.insert(n).second) out.push_back(n);
  return out;
}

class SharedTerms : public TsTest {
 protected:
  void SetUp() override {
    TsTest::SetUp();
    pc = intVar("pc");
    x = intVar("x");
    y = intVar("y");
    i = intVar("i");
    k = intVar("k");
    a = arrayVar("a");
    q = intVar("q");
  }

  // b_n = (b_{n-1} && y > n) || (b_{n-1} && x > n): each level uses the one
  // below twice.
  Tnode* chain(int depth, Tnode* leaf) {
    Tnode* f = leaf;
    for (int n = 1; n <= depth; ++n)
      f = tstore->mkOr(tstore->mkAnd(f, tstore->mkLt(num(n), y)),
                       tstore->mkAnd(f, tstore->mkLt(num(n), x)));
    return f;
  }
  // The sum of the two values before, from `first` and y: a Fibonacci loop
  // unrolled `depth` times.
  Tnode* sums(int depth, Tnode* first) {
    Tnode* older = first;
    Tnode* newer = y;
    for (int n = 0; n < depth; ++n) {
      Tnode* next = tstore->mkPlus(older, newer);
      older = newer;
      newer = next;
    }
    return newer;
  }
  Tnode* readOverWrite() { return tstore->mkSelect(tstore->mkStore(a, i, x), k); }

  std::size_t distinctNodes(Tnode* t) {
    std::set<Tnode*> seen;
    std::vector<Tnode*> todo{t};
    while (!todo.empty()) {
      Tnode* n = todo.back();
      todo.pop_back();
      if (!seen.insert(n).second) continue;
      for (Tnode* c : termChildren(n)) todo.push_back(c);
    }
    return seen.size();
  }

  TransitionSystem ts;
  Tnode* pc = nullptr;
  Tnode* x = nullptr;
  Tnode* y = nullptr;
  Tnode* i = nullptr;
  Tnode* k = nullptr;
  Tnode* a = nullptr;
  Tnode* q = nullptr;
};

TEST_F(SharedTerms, DeepTermsStayShared) {
  // The premise of the other tests: the store does not unfold these.
  Tnode* f = chain(100, tstore->mkLt(x, y));
  Tnode* s = sums(100, x);
  EXPECT_GE(f->height(), 100u);
  EXPECT_LT(distinctNodes(f), 1000u);
  EXPECT_GE(s->height(), 99u);
  EXPECT_LT(distinctNodes(s), 1000u);
}

TEST_F(SharedTerms, WalksVisitEachNodeOfADeepFormulaOnce) {
  // (Never printed: their text is exponential.)
  for (Tnode* t : {chain(100, tstore->mkLt(tstore->mkSelect(a, i), x)),
                   tstore->mkLt(sums(100, tstore->mkSelect(a, i)), x)}) {
    std::map<Tnode*, int> visits;
    visitTerm(t, [&](Tnode* n) {
      ++visits[n];
      return true;
    });
    EXPECT_EQ(visits.size(), distinctNodes(t));
    for (auto& [n, count] : visits) EXPECT_EQ(count, 1) << n->height();

    std::size_t asked = 0;
    EXPECT_FALSE(anyNode(t, [&](Tnode* n) {
      ++asked;
      return n->isStore() || n->isForall();
    }));
    EXPECT_EQ(asked, distinctNodes(t));
    EXPECT_TRUE(anyNode(t, [&](Tnode* n) { return n == a; }));
    EXPECT_EQ(findReadOverWrite(t), nullptr);
  }
  // The read of a written cell sits at the bottom, below every path.
  Tnode* row = readOverWrite();
  EXPECT_EQ(findReadOverWrite(chain(100, tstore->mkLt(row, y))), row);
  EXPECT_EQ(findReadOverWrite(tstore->mkLt(sums(100, row), x)), row);
}

// Small shared terms, where the tree walk still ends: the first visits and
// the read found are those of the tree walk.
TEST_F(SharedTerms, WalksMeetNodesInTheOrderOfTheTreeWalk) {
  Tnode* row_i = readOverWrite();
  Tnode* row_x = tstore->mkSelect(tstore->mkStore(a, x, y), i);
  Tnode* nested = tstore->mkSelect(tstore->mkStore(tstore->mkStore(a, i, row_i), k, y), x);
  const std::vector<Tnode*> table = {
      chain(4, tstore->mkLt(x, y)),
      chain(3, tstore->mkAnd(tstore->mkLt(row_i, y), tstore->mkLt(row_x, x))),
      tstore->mkAnd(tstore->mkLt(sums(6, row_x), row_i), tstore->mkEq(row_i, x)),
      tstore->mkOr(tstore->mkLt(nested, y), chain(2, tstore->mkLt(row_x, num(3)))),
      tstore->mkNot(tstore->mkEq(tstore->mkIte(tstore->mkLt(x, y), row_i, sums(4, x)), k)),
      tstore->mkExists(q, tstore->mkAnd(tstore->mkLt(tstore->mkSelect(a, q), sums(3, q)),
                                        tstore->mkLt(row_x, q))),
      tstore->mkEq(tstore->mkTimes(3, sums(5, x)), tstore->mkMod(row_i, num(7))),
  };
  for (Tnode* t : table) {
    SCOPED_TRACE(str(t));
    std::vector<Tnode*> tree;
    treeVisit(t, tree);
    std::vector<Tnode*> walked;
    visitTerm(t, [&](Tnode* n) {
      walked.push_back(n);
      return true;
    });
    EXPECT_EQ(walked, firstVisits(tree));
    EXPECT_EQ(findReadOverWrite(t), treeReadOverWrite(t));

    // A visitor that skips the children of every sum: nodes below a sum are
    // met only where they are reachable otherwise, in tree order.
    std::vector<Tnode*> tree_skip;
    std::function<void(Tnode*)> skipWalk = [&](Tnode* n) {
      tree_skip.push_back(n);
      if (n->isPlus()) return;
      for (Tnode* c : termChildren(n)) skipWalk(c);
    };
    skipWalk(t);
    std::vector<Tnode*> walked_skip;
    visitTerm(t, [&](Tnode* n) {
      walked_skip.push_back(n);
      return !n->isPlus();
    });
    EXPECT_EQ(walked_skip, firstVisits(tree_skip));

    // The first node in tree order that satisfies a predicate is the one
    // the walk stops at.
    for (auto pred : std::vector<std::function<bool(Tnode*)>>{
             [](Tnode* n) { return n->isSelect(); }, [](Tnode* n) { return n->isNum(); },
             [](Tnode* n) { return n->isStore(); }}) {
      Tnode* expected = nullptr;
      for (Tnode* n : tree)
        if (!expected && pred(n)) expected = n;
      Tnode* stopped = nullptr;
      EXPECT_EQ(anyNode(t,
                        [&](Tnode* n) {
                          if (pred(n)) stopped = n;
                          return pred(n);
                        }),
                expected != nullptr);
      EXPECT_EQ(stopped, expected);
    }
  }
}

TEST_F(SharedTerms, CountedLengthIsThePrintedLength) {
  Tnode* sel = tstore->mkSelect(a, tstore->mkPlus(i, num(1)));
  Tnode* conj = tstore->mkAnd(tstore->mkLt(x, y), tstore->mkEq(k, num(-4)));
  Tnode* disj = tstore->mkOr(tstore->mkLt(x, num(10)), tstore->mkNot(conj));
  const std::vector<Tnode*> terms = {
      num(0),
      num(-7),
      tstore->mkNum(std::numeric_limits<int64_t>::min()),
      tstore->mkNum(std::numeric_limits<int64_t>::max()),
      x,
      q,
      a,
      tstore->mkTrue(),
      tstore->mkFalse(),
      tstore->mkTimes(-3, x),
      tstore->mkMinus(x, y),
      tstore->mkTimes(x, y),
      tstore->mkDiv(x, num(2)),
      tstore->mkMod(x, num(12)),
      sel,
      tstore->mkSelect(a, sel),
      conj,
      disj,
      tstore->mkAnd(disj, tstore->mkAnd(conj, tstore->mkOr(disj, tstore->mkLt(q, x)))),
      tstore->mkOr(tstore->mkOr(conj, disj), tstore->mkAnd(disj, tstore->mkEq(sel, y))),
      tstore->mkNot(tstore->mkAnd(disj, conj)),
      tstore->mkEq(tstore->mkLt(x, y), tstore->mkOr(conj, tstore->mkEq(y, q))),
      tstore->mkExists(q, tstore->mkAnd(tstore->mkLt(tstore->mkSelect(a, q), x), conj)),
      tstore->mkOr(tstore->mkExists(q, tstore->mkOr(tstore->mkLt(q, x), conj)), conj),
      tstore->mkAnd(conj, tstore->mkForall(q, tstore->mkAnd(tstore->mkLt(q, x), disj))),
      tstore->mkNot(tstore->mkExists(q, tstore->mkAnd(tstore->mkLt(q, y), conj))),
      chain(3, conj),
      tstore->mkLt(sums(5, sel), x),
  };
  TeskNameMap none;
  TeskNameMap some{{x, 'b'}, {a, 'c'}, {q, 'x'}};
  Tnode* const parents[] = {nullptr, tstore->mkTrue(), conj, disj, tstore->mkNot(conj)};
  const std::size_t unbounded = std::numeric_limits<std::size_t>::max() / 4;
  for (Tnode* t : terms) {
    for (TeskNameMap* names : {&none, &some}) {
      for (Tnode* parent : parents) {
        for (bool skip : {false, true}) {
          std::ostringstream os;
          t->printTESK(os, *names, skip, parent);
          const std::size_t printed = os.str().size();
          SCOPED_TRACE(os.str() + " below " + (parent ? str(parent) : "nothing") +
                       (skip ? " skipping connectors" : ""));
          EXPECT_EQ(teskTextLength(t, *names, skip, parent, unbounded), printed);
          EXPECT_EQ(teskTextLength(t, *names, skip, parent, printed + 1), printed);
          EXPECT_EQ(teskTextLength(t, *names, skip, parent, printed), printed);
          if (printed > 1) {
            EXPECT_EQ(teskTextLength(t, *names, skip, parent, printed - 1), printed - 1);
          }
        }
      }
    }
  }
}

TEST_F(SharedTerms, LengthOfADeepTermSaturatesAtTheCap) {
  TeskNameMap names{{x, 'b'}, {y, 'c'}};
  for (Tnode* t : {chain(100, tstore->mkLt(x, y)), tstore->mkLt(sums(100, x), y)}) {
    EXPECT_EQ(teskTextLength(t, names, false, nullptr, 998), 998u);
    const std::size_t huge = std::numeric_limits<std::size_t>::max() / 4;
    EXPECT_EQ(teskTextLength(t, names, false, nullptr, huge), huge);
  }
}

// A system that holds a deep term in one place is refused for its length at
// that place, with the line the printed text got.
TEST_F(SharedTerms, CheckRefusesADeepTermWhereverItIs) {
  enum Place { kInitial, kGoal, kGuard, kCaseCondition, kNewValue };
  struct Case {
    Place place;
    const char* line;
  };
  const Case cases[] = {
      {kInitial, "a initial formula is longer than the engine reads (999 characters)"},
      {kGoal, "a goal formula is longer than the engine reads (9999 characters)"},
      {kGuard, "a transition guard is longer than the engine reads (999 characters)"},
      {kCaseCondition, "a case condition is longer than the engine reads (499 characters)"},
      {kNewValue, "a new value is longer than the engine reads (499 characters)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TransitionSystem sys;
    sys.setProgramCounter(pc);
    sys.addStateVars(TnodeSet{x, y, a});
    Tnode* deep = chain(100, tstore->mkLt(x, y));
    sys.setInitial(c.place == kInitial ? deep : tstore->mkEq(pc, num(2)));
    sys.addGoal(c.place == kGoal ? deep : tstore->mkEq(pc, num(1)));
    Tnode* lambda = tstore->getNewVar(tstore->getIntSort());
    Tnode* condition =
        c.place == kCaseCondition ? chain(100, tstore->mkEq(lambda, x)) : tstore->mkEq(lambda, x);
    TnodeMap<Tnode*> updates{{pc, num(5)}};
    if (c.place == kNewValue) updates[y] = sums(100, x);
    Transition::CaseSet set{new Transition::Case(condition, updates)};
    Tnode* guard = c.place == kGuard ? deep : tstore->mkEq(pc, num(4));
    sys.getTransitions().insert(new Transition(guard, lambda, nullptr, set));
    std::string r;
    EXPECT_FALSE(sys.checkTESK(r));
    EXPECT_EQ(r, c.line);
  }
}

TEST_F(SharedTerms, DeepGuardWithAnInvariantIsWrittenWithoutIt) {
  ts.setProgramCounter(pc);
  ts.addStateVars(TnodeSet{x, y});
  ts.setInitial(tstore->mkEq(pc, num(2)));
  ts.addGoal(tstore->mkEq(pc, num(1)));
  Tnode* lambda = tstore->getNewVar(tstore->getIntSort());
  Tnode* without = tstore->mkAnd(tstore->mkLt(x, y), tstore->mkEq(pc, num(4)));
  Transition* t = new Transition(tstore->mkAnd(chain(100, tstore->mkLt(num(0), x)), without),
                                 lambda, nullptr,
                                 Transition::CaseSet{new Transition::Case(
                                     tstore->mkTrue(), TnodeMap<Tnode*>{{pc, num(5)}})});
  t->guard_without_invariant = without;
  ts.getTransitions().insert(t);
  ts.setUpVarsNames();
  const std::size_t capacity = TransitionSystem::engineGuardCapacity();
  EXPECT_GE(ts.engineGuardLength(t, t->guard), capacity);
  EXPECT_LT(ts.engineGuardLength(t, without), capacity);
  std::string r;
  EXPECT_TRUE(ts.checkTESK(r)) << r;
  EXPECT_EQ(t->guard, without);
  std::ostringstream short_guard;
  without->printTESK(short_guard, ts.var_to_names, false, nullptr);
  EXPECT_NE(engineInput(&ts).find(":guard " + short_guard.str() + "\n"), std::string::npos);
}

// Through the construction: the reads of written cells are looked for in
// every deep new value, and the check counts, not prints.
TEST_F(SharedTerms, PathWithDeepNewValuesIsBuiltAndRefusedForTheirLength) {
  ts.setProgramCounter(pc);
  ts.addStateVars(TnodeSet{x, y, i, k, a});
  ts.setInitial(tstore->mkEq(pc, num(2)));
  ts.addGoal(tstore->mkEq(pc, num(1)));
  TnodeMap<Tnode*> updates{{x, sums(100, x)}, {y, sums(99, x)}};
  ts.generateTransitions(tstore->mkLt(x, y), updates, 4, 5);
  ASSERT_TRUE(ts.isSupported()) << ts.unsupportedReason();
  EXPECT_EQ(ts.getTransitions().size(), 1u);
  std::string r;
  EXPECT_FALSE(ts.checkTESK(r));
  EXPECT_EQ(r, "a new value is longer than the engine reads (499 characters)");
}

TEST_F(SharedTerms, ReadOfAWrittenCellDeepInANewValueSplitsThePath) {
  ts.setProgramCounter(pc);
  ts.addStateVars(TnodeSet{x, y, i, k, a});
  ts.setInitial(tstore->mkEq(pc, num(2)));
  ts.addGoal(tstore->mkEq(pc, num(1)));
  TnodeMap<Tnode*> updates{{x, sums(100, readOverWrite())}};
  ts.generateTransitions(tstore->mkLt(x, y), updates, 4, 5);
  ASSERT_TRUE(ts.isSupported()) << ts.unsupportedReason();
  // i = k and i != k: the read resolved to x and to a[k].
  ASSERT_EQ(ts.getTransitions().size(), 2u);
  for (Transition* t : ts.getTransitions())
    for (Transition::Case* c : t->getUpdates())
      for (auto& [v, value] : c->getUpdates()) EXPECT_EQ(findReadOverWrite(value), nullptr);
  std::string r;
  EXPECT_FALSE(ts.checkTESK(r));
  EXPECT_EQ(r, "a new value is longer than the engine reads (499 characters)");
}

TEST_F(SharedTerms, DeepGuardWithAUniversalQuantifierIsRefused) {
  ts.setProgramCounter(pc);
  Tnode* all = tstore->mkForall(q, tstore->mkLt(tstore->mkSelect(a, q), x));
  TnodeMap<Tnode*> updates{{x, x}};
  ts.generateTransitions(chain(100, tstore->mkAnd(tstore->mkLt(x, y), all)), updates, 4, 5);
  EXPECT_EQ(ts.unsupportedReason(),
            "the guard of the path from location 4 to location 5 keeps a universal quantifier");
}

TEST_F(SharedTerms, TermWithNoEngineFormDeepInAValueIsNamed) {
  ts.setProgramCounter(pc);
  ts.addStateVars(TnodeSet{x, y});
  ts.setInitial(tstore->mkEq(pc, num(2)));
  ts.addGoal(tstore->mkEq(pc, num(1)));
  Tnode* ite = tstore->mkIte(tstore->mkLt(x, y), x, y);
  Tnode* lambda = tstore->getNewVar(tstore->getIntSort());
  ts.getTransitions().insert(new Transition(
      tstore->mkEq(pc, num(4)), lambda, nullptr,
      Transition::CaseSet{new Transition::Case(
          tstore->mkTrue(), TnodeMap<Tnode*>{{pc, num(5)}, {x, sums(100, ite)}})}));
  std::string r;
  EXPECT_FALSE(ts.checkTESK(r));
  EXPECT_EQ(r, "the engine language has no form for '" + str(ite) + "'");
}

}  // namespace
}  // namespace tstest
