/*
 * Checks exact fraction arithmetic, ordering and sign handling at the edges of 32-bit range. The
 * small factories build the operands, with a zero denominator standing for an infinity. Arithmetic
 * results are compared as printed text, which also shows whether a fraction was reduced, while the
 * overflow checks ask which infinity came back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>

#include "rationals.h"

namespace {

using R = Rational;

// Finite fractions print in parentheses with a trailing newline, integers and infinities bare, so
// expected strings must match that exactly.
std::string show(const Rational* r) {
  std::ostringstream os;
  r->print(os);
  return os.str();
}

R* q(int n, int d) { return new R(n, d); }
R* pinf() { return new R(1, 0); }
R* minf() { return new R(-1, 0); }

struct ArithCase {
  const char* name;
  // A call through this pointer must pass all three arguments, even though add and mul can be
  // called directly with two.
  R* (*op)(R*, R*, R::Overflow);
  R* a;
  R* b;
  std::string expected;
};

TEST(Rational, ArithmeticOnFiniteAndInfiniteValues) {
  // Reduction is not always to lowest terms: 3/4 div 1/2 gives (3*2)/(4*1) and is expected as 6/4,
  // while 2/2 becomes 1.
  const ArithCase cases[] = {
      {"1/2+1/3", R::add, q(1, 2), q(1, 3), "(5/6)\n"},
      {"1/2+1/2 reduces", R::add, q(1, 2), q(1, 2), "1"},
      {"1/6+1/4", R::add, q(1, 6), q(1, 4), "(5/12)\n"},
      {"5-oo", R::sub, q(5, 1), pinf(), "-oo"},
      {"-oo+7", R::add, minf(), q(7, 1), "-oo"},
      {"oo+-oo takes first", R::add, pinf(), minf(), "oo"},
      {"-2*oo", R::mul, q(-2, 1), pinf(), "-oo"},
      {"-oo*-1", R::mul, minf(), q(-1, 1), "oo"},
      {"0*oo", R::mul, q(0, 1), pinf(), "oo"},
      {"-3/2*1", R::mul, q(-3, 2), q(1, 1), "-(3/2)\n"},
      {"3/4 div 1/2", R::div, q(3, 4), q(1, 2), "(6/4)\n"},
      {"-1 div 0", R::div, q(-1, 1), q(0, 1), "-oo"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(c.op(c.a, c.b, R::SATURATE)), c.expected) << c.name;
  }
}

TEST(Rational, ComparisonsOrderInfinitiesAndCompareValues) {
  // Both flags false means a < b. In the last row the cross products differ by just one, so
  // rounding to double would lose the order.
  struct Case {
    R* a;
    R* b;
    bool gt;
    bool eq;
  } cases[] = {
      {q(0, 1), minf(), true, false},   {minf(), q(0, 1), false, false},
      {pinf(), pinf(), false, true},    {minf(), minf(), false, true},
      {pinf(), minf(), true, false},    {q(1, 2), q(2, 4), false, true},
      {q(2, 3), q(3, 5), true, false},  {q(INT_MAX, 1), q(INT_MIN, 1), true, false},
      {q(INT_MAX, INT_MAX - 1), q(INT_MAX - 1, INT_MAX - 2), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(R::gt(c.a, c.b), c.gt) << show(c.a) << " > " << show(c.b);
    EXPECT_EQ(R::eq(c.a, c.b), c.eq) << show(c.a) << " = " << show(c.b);
  }
}

TEST(Rational, SimplifyMovesTheSignThenReducesExactQuotients) {
  // Construction only moves the sign, giving -4/2; the division to -2/1 waits for simplify().
  R r(4, -2);
  EXPECT_EQ(r.getNumerator(), -4);
  EXPECT_EQ(r.getDenominator(), 2);
  r.simplify();
  EXPECT_EQ(r.getNumerator(), -2);
  EXPECT_EQ(r.getDenominator(), 1);
  R inf(-7, 0);
  EXPECT_EQ(inf.getNumerator(), -1);
  EXPECT_TRUE(inf.isMinusInfinity());
  R m(INT_MIN, -2);  // negating INT_MIN would overflow
  EXPECT_EQ(show(&m), "1073741824");
  EXPECT_EQ(R::gcd(0, 7), 7);
  EXPECT_EQ(R::gcd(12, 18), 6);
  EXPECT_EQ(R::lcm(4, 6), 12);
}

// Results beyond 32 bits never wrap: they are reduced when that makes them
// fit, and otherwise become the infinity the caller asked for.
TEST(Rational, OverflowGoesToTheRequestedInfinityNeverWraps) {
  R* big = q(INT_MAX, 1);
  EXPECT_TRUE(R::add(big, q(1, 1), R::TO_PLUS_INFINITY)->isPlusInfinity());
  EXPECT_TRUE(R::add(big, q(1, 1), R::TO_MINUS_INFINITY)->isMinusInfinity());
  // With no mode given, the infinity follows the sign of the true result, as the two mul checks
  // below also show.
  EXPECT_TRUE(R::add(big, q(1, 1))->isPlusInfinity());
  EXPECT_TRUE(R::mul(q(INT_MIN, 1), q(-1, 1))->isPlusInfinity());
  EXPECT_TRUE(R::mul(big, q(-2, 1))->isMinusInfinity());
  EXPECT_TRUE(R::sub(q(INT_MIN, 1), q(1, 1), R::TO_MINUS_INFINITY)->isMinusInfinity());
  // Large denominators that cancel still give the exact value.
  R* x = R::mul(q(1, 65536), q(65536 * 2, 3));
  EXPECT_TRUE(R::eq(x, q(2, 3)));
  // The denominators are coprime, so the common one is 65537 * 65539 = 4295229443 and nothing
  // cancels; even this tiny sum becomes an infinity.
  R* y = R::add(q(1, 65537), q(1, 65539));  // lcm exceeds 32 bits
  EXPECT_TRUE(y->isPlusInfinity());
  EXPECT_TRUE(R::add(q(1, 65537), q(1, 65539), R::TO_MINUS_INFINITY)->isMinusInfinity());
}

}  // namespace
