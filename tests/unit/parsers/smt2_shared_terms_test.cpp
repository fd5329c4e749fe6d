// A let chain whose every binding uses the one before it twice is a term of
// a few hundred shared nodes whose tree has 2^100. The checks that the front
// end makes on each asserted clause must read each distinct node once: one
// that walks the paths would not end (the child's alarm, or ctest's time
// limit, fails the test).
#include <gtest/gtest.h>

#include <string>

#include "clause.h"
#include "global.h"
#include "smt2_support.h"
#include "tstore.h"

namespace {

using smt2_test::freshStores;
using smt2_test::parse;
using smt2_test::parseInChild;

constexpr int kDepth = 100;

// (assert (forall ((x Int) (y Int)) (=> <l_depth> (P x y)))) where l_0 is
// `first` and l_k is `step` over l_{k-1} and k.
std::string letChainClause(int depth, const std::string& first,
                           const std::string& (*step)(int, std::string&)) {
  std::string s =
      "(set-logic HORN)\n(declare-fun P (Int Int) Bool)\n"
      "(assert (forall ((x Int) (y Int)) (=> (let ((l0 " + first + ")) ";
  std::string close;
  std::string buffer;
  for (int k = 1; k <= depth; ++k) {
    s += "(let ((l" + std::to_string(k) + " " + step(k, buffer) + ")) ";
    close += ")";
  }
  return s + "l" + std::to_string(depth) + close + ") (P x y))))\n(check-sat)\n";
}

// (l && y > k) || (l && x > k): 2^k disjuncts.
const std::string& orOfAnds(int k, std::string& out) {
  std::string p = "l" + std::to_string(k - 1), n = std::to_string(k);
  out = "(or (and " + p + " (> y " + n + ")) (and " + p + " (> x " + n + ")))";
  return out;
}

// (l || y > k) || (l || x > k): one cube of negated atoms once negated.
const std::string& orOfOrs(int k, std::string& out) {
  std::string p = "l" + std::to_string(k - 1), n = std::to_string(k);
  out = "(or (or " + p + " (> y " + n + ")) (or " + p + " (> x " + n + ")))";
  return out;
}

Tnode* iv(const char* name) {
  Tnode* v = tstore->mkVar(name);
  return v ? v : tstore->declareVar(name, tstore->getIntSort());
}

TEST(Smt2SharedTerms, ALetChainPastTheCapacityIsRefusedWithItsLine) {
  auto o = parseInChild(letChainClause(kDepth, "(> x 0)", orOfAnds), 120);
  ASSERT_TRUE(o.exited);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err,
            "The problem is too large to check: the clause asserted at line 3 has more than 16384 "
            "disjuncts (capacity 16384)\n");
}

TEST(Smt2SharedTerms, ASharedClauseWithinTheCapacityIsSplit) {
  HornProblem* hp = parse(letChainClause(kDepth, "(> x 0)", orOfOrs));
  ASSERT_EQ(hp->clauses.size(), 1u);
  Clause* c = *hp->clauses.begin();
  EXPECT_EQ(c->positive.size(), 1u);
  // x > 0 and, for each k, x > k and y > k; x > 1 .. x > 100 repeat none.
  EXPECT_EQ(c->negative.size(), 2u * kDepth + 1);
}

TEST(Smt2SharedTerms, ClauseChecksReadSharedNodesOnce) {
  freshStores();
  Tnode* x = iv("x");
  Tnode* y = iv("y");
  Tnode* conj = tstore->mkLt(tstore->mkNum(0), x);
  Tnode* disj = conj;
  for (int k = 1; k <= kDepth; ++k) {
    Tnode* ax = tstore->mkLt(tstore->mkNum(k), x);
    Tnode* ay = tstore->mkLt(tstore->mkNum(k), y);
    conj = tstore->mkAnd(tstore->mkAnd(conj, ax), tstore->mkAnd(conj, ay));
    disj = tstore->mkOr(tstore->mkAnd(disj, ax), tstore->mkAnd(disj, ay));
  }
  // One disjunct, a conjunction of 201 literals, read as a graph.
  EXPECT_FALSE(Clause::tooLarge(conj));
  EXPECT_TRUE(Clause::canSplit(conj));
  // 2^100 disjuncts.
  EXPECT_TRUE(Clause::tooLarge(disj));
  // An if-then-else below the shared connectives: not a clause.
  Tnode* b = tstore->mkVar("b") ? tstore->mkVar("b") : tstore->declareVar("b", tstore->getBoolSort());
  Tnode* ite = tstore->mkEq(tstore->mkIte(b, x, y), tstore->mkNum(0));
  EXPECT_FALSE(Clause::canSplit(tstore->mkAnd(conj, tstore->mkIte(b, ite, b))));
}

// Messages quote a bounded prefix of the term: each refusal below names an
// Int let chain whose tree has 2^100 nodes, so a message that printed it
// whole would never end.
TEST(Smt2SharedTerms, RefusalsQuoteABoundedPrefixOfASharedTerm) {
  std::string chain = "(let ((t0 x)) ";
  std::string close = ")";
  for (int k = 1; k <= kDepth; ++k) {
    std::string p = "t" + std::to_string(k - 1);
    chain += "(let ((t" + std::to_string(k) + " (+ " + p + " (- " + p + " y)))) ";
    close += ")";
  }
  const std::string last = "t" + std::to_string(kDepth);
  const std::string head =
      "(set-logic HORN)\n(declare-fun P (Int) Bool)\n(declare-fun Q (Int) Bool)\n"
      "(declare-fun x () Int)\n(declare-fun y () Int)\n";
  struct Case {
    const char* name;
    std::string assertion;
    bool on_stderr;
    std::string before;  // the message up to the quoted term
    std::string after;   // the message after it
  } cases[] = {
      {"assert of an Int", "(assert " + chain + last + close + ")", false,
       "At line 6: argument of 'assert' must be of sort Bool, not Int: '", "'\n"},
      {"if-then-else below a connective",
       "(assert (forall ((z Int)) " + chain + "(or (P z) (ite (> " + last + " 0) (> z 0) (< z 0)))" +
           close + "))",
       false,
       "At line 6: assertion is not a clause (a quantifier or if-then-else below a connective): '",
       "'\n"},
      {"two heads",
       "(assert (forall ((z Int)) " + chain + "(or (P z) (Q z) (> " + last + " z))" + close + "))", true,
       "ERROR: clause\n    '", " is not a horn clause'\n\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto o = parseInChild(head + c.assertion + "\n(check-sat)\n", 60);
    ASSERT_TRUE(o.exited);
    EXPECT_EQ(o.code, 1);
    const std::string& text = c.on_stderr ? o.err : o.out;
    ASSERT_EQ(text.size(), c.before.size() + kMessageTermLength + 3 + c.after.size()) << text;
    EXPECT_EQ(text.substr(0, c.before.size()), c.before);
    EXPECT_EQ(text.substr(c.before.size() + kMessageTermLength), "..." + c.after);
  }
}

}  // namespace
