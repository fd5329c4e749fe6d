// The bounded printer quotes terms in messages: the text `print` gives, cut
// after the limit and followed by "...". Its cost must follow the limit,
// never the tree a shared term unfolds to.
#include <cstdint>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

class BoundedPrintTest : public TermTest {
 protected:
  void SetUp() override {
    TermTest::SetUp();
    std::vector<Snode*> ii{intS, intS};
    f = ts->declareVar("f", sstore->mkFunSort(intS, ii));
  }
  // f(t, t) nested `depth` times over x: a tree of 2^depth leaves.
  Tnode* doubling(int depth) {
    Tnode* t = x;
    for (int k = 0; k < depth; ++k) t = ts->mkFunction(f, {t, t});
    return t;
  }
  Tnode* f = nullptr;
};

// Every limit from nothing to past the end: the prefix of the whole text,
// and "..." exactly when something was left out.
TEST_F(BoundedPrintTest, EveryLimitGivesThePrefixOfTheWholeText) {
  Tnode* fib_a = x;
  Tnode* fib_b = y;
  for (int k = 0; k < 6; ++k) {
    Tnode* t = ts->mkPlus(fib_a, fib_b);
    fib_a = fib_b;
    fib_b = t;
  }
  Tnode* terms[] = {
      n(-12345),
      ts->mkTrue(),
      ts->mkKTerm(-3, x),
      ts->mkNot(ts->mkEq(ts->mkSelect(a, x), n(7))),
      ts->mkIte(p, ts->mkStore(a, x, y), a),
      ts->mkFunction(f, {ts->mkMod(x, n(2)), ts->mkDiv(y, z)}),
      ts->mkExists(TnodeSet{x, a}, ts->mkOr(ts->mkLt(ts->mkSelect(a, x), y), ts->mkAnd(q, r))),
      ts->mkForall(TnodeSet{y}, ts->mkLt(fib_b, ts->mkTimes(y, z))),
      doubling(4),
  };
  for (Tnode* t : terms) {
    const std::string whole = P(t);
    SCOPED_TRACE(whole);
    EXPECT_EQ(toBoundedString(t, SIZE_MAX), whole);
    for (std::size_t limit = 0; limit <= whole.size() + 1; ++limit) {
      const bool cut = limit < whole.size();
      EXPECT_EQ(toBoundedString(t, limit), whole.substr(0, limit) + (cut ? "..." : "")) << limit;
      std::ostringstream os;
      EXPECT_EQ(printBounded(os, t, limit), !cut) << limit;
    }
  }
}

TEST_F(BoundedPrintTest, MessagesQuoteShortTermsWholeAndLongOnesCutAtTheBound) {
  std::string heads;
  while (heads.size() < kMessageTermLength) heads += "(f ";
  struct Case {
    Tnode* t;
    std::string expected;
  } cases[] = {
      {ts->mkPlus(x, y), "(+ x y)"},
      {ts->mkExists(TnodeSet{x}, ts->mkEq(ts->mkSelect(a, x), y)),
       "(exists ( (x Int) ) (= y (select a x)))"},
      // 2^100 leaves: only the first 200 characters are made.
      {doubling(100), heads.substr(0, kMessageTermLength) + "..."},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(toBoundedString(c.t), c.expected);
  }
}

// Printing whole stays exact for dumps: a shared term prints its full tree.
TEST_F(BoundedPrintTest, PrintStillWritesTheWholeTree) {
  // len(0) = 1 ("x"); len(k) = "(f " + 2 len(k-1) + " " + ")".
  std::size_t len = 1;
  for (int k = 1; k <= 12; ++k) len = 2 * len + 5;
  EXPECT_EQ(P(doubling(12)).size(), len);
  EXPECT_EQ(toString(doubling(12)).size(), len);
}

}  // namespace
