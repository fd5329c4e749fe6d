/*
 * Does fraction arithmetic on 32-bit parts, with infinities. The four operations deal with
 * infinite operands first, then build an exact numerator and denominator in 128-bit integers and
 * pass them to fromWide, which makes a Rational or falls back to an infinity. Stored denominators
 * are positive or 0, because simplify moves the sign up, but fractions need not be in lowest
 * terms, so comparisons cross-multiply. Each operation returns a new object that the caller owns
 * and leaves its operands unchanged.
 */
#include "rationals.h"

#include <climits>

namespace {

using wide = __int128;

wide wideAbs(wide v) { return v < 0 ? -v : v; }

// Euclid's algorithm on absolute values, so the result is never negative. It is 0 only when both
// arguments are 0, which a caller that divides by it must rule out.
wide wideGcd(wide m, wide n) {
  m = wideAbs(m);
  n = wideAbs(n);
  while (m != 0) {
    wide r = n % m;
    n = m;
    m = r;
  }
  return n;
}

bool fitsInt(wide v) { return v >= INT_MIN && v <= INT_MAX; }

int sign(const Rational* r) {
  if (r->getNumerator() == 0) return 0;
  return (r->getNumerator() < 0) == (r->getDenominator() < 0) ? 1 : -1;
}

// The value's sign matters only under SATURATE: a huge positive result asked to go to minus
// infinity still becomes -oo.
Rational* infinityFor(int value_sign, Rational::Overflow o) {
  if (o == Rational::TO_MINUS_INFINITY) return new Rational(-1, 0);
  if (o == Rational::TO_PLUS_INFINITY) return new Rational(1, 0);
  return new Rational(value_sign < 0 ? -1 : 1, 0);
}

}  // namespace

void Rational::simplify() {
  if (denominator == 0) {
    if (numerator > 0) numerator = 1;
    if (numerator < 0) numerator = -1;
    return;
  }
  if (denominator < 0) {
    // For 4/INT_MIN the common factor is 4, which gives -1/536870912 and fits.
    if (numerator == INT_MIN || denominator == INT_MIN) {
      // Negating would overflow: divide out the common factor first.
      wide n = numerator, d = denominator;
      wide g = wideGcd(n, d);
      n = -n / g;
      d = -d / g;
      if (fitsInt(n) && fitsInt(d)) {
        numerator = static_cast<int>(n);
        denominator = static_cast<int>(d);
      } else {
        // Only 1/INT_MIN-like values end here; keep the sign, lose the size.
        numerator = n < 0 ? -1 : 1;
        denominator = 0;
      }
      return;
    }
    numerator = -numerator;
    denominator = -denominator;
    return;
  }
  // 6/3 becomes 2/1, but 6/4 stays as it is. The denominator is positive here, so the overflowing
  // INT_MIN % -1 cannot arise.
  if (numerator % denominator == 0) {
    numerator /= denominator;
    denominator = 1;
  }
}

void Rational::print(std::ostream& os) const {
  wide n = numerator, d = denominator;
  bool negative = (n < 0 && d > 0) || (n > 0 && d < 0) || (d == 0 && n < 0);
  if (negative) os << "-";
  n = wideAbs(n);
  d = wideAbs(d);
  // Tested before the modulo below, which would otherwise divide by zero.
  if (d == 0) {
    os << "oo";
  } else if (n % d == 0) {
    os << static_cast<long long>(n / d);
  } else {
    os << "(" << static_cast<long long>(n) << "/" << static_cast<long long>(d) << ")"
       << std::endl;
  }
}

int Rational::gcd(int m, int n) {
  wide g = wideGcd(m, n);
  // Only 2^31 fails to fit, when INT_MIN is paired with itself or with 0.
  return fitsInt(g) ? static_cast<int>(g) : INT_MAX;
}

int Rational::lcm(int m, int n) {
  int g = gcd(m, n);
  if (g == 0) return 0;
  wide l = static_cast<wide>(n) * (static_cast<wide>(m) / g);
  return fitsInt(l) ? static_cast<int>(l) : 0;
}

Rational* Rational::fromWide(wide n, wide d, Overflow o) {
  if (d < 0) {
    n = -n;
    d = -d;
  }
  // The common factor is divided out only when a part is too large: 2/4 is kept, while
  // 4294967296/12 becomes 1073741824/3.
  if (!fitsInt(n) || !fitsInt(d)) {
    wide g = wideGcd(n, d);
    if (g > 1) {
      n /= g;
      d /= g;
    }
  }
  if (fitsInt(n) && fitsInt(d)) return new Rational(static_cast<int>(n), static_cast<int>(d));
  return infinityFor(n < 0 ? -1 : 1, o);
}

Rational* Rational::add(Rational* a, Rational* b, Overflow o) {
  // An infinite a decides the result before b is looked at, so oo + -oo is oo.
  if (a->isInfinity()) return new Rational(a->numerator, 0);
  if (b->isInfinity()) return new Rational(b->numerator, 0);
  wide bd = a->denominator, dd = b->denominator;
  wide g = wideGcd(bd, dd);
  // Gives the least common denominator: for 1/6 + 1/4, g is 2 and l is 12, so n is 2 + 3 and the
  // result 5/12.
  wide l = bd / g * dd;
  wide n = static_cast<wide>(a->numerator) * (l / bd) + static_cast<wide>(b->numerator) * (l / dd);
  return fromWide(n, l, o);
}

Rational* Rational::sub(Rational* a, Rational* b, Overflow o) {
  if (a->isInfinity()) return new Rational(a->numerator, 0);
  if (b->isInfinity()) return new Rational(-b->numerator, 0);
  wide bd = a->denominator, dd = b->denominator;
  wide g = wideGcd(bd, dd);
  wide l = bd / g * dd;
  wide n = static_cast<wide>(a->numerator) * (l / bd) - static_cast<wide>(b->numerator) * (l / dd);
  return fromWide(n, l, o);
}

Rational* Rational::mul(Rational* a, Rational* b, Overflow o) {
  if (a->isInfinity() || b->isInfinity()) {
    // A zero factor counts as positive here.
    int sa = sign(a) < 0 ? -1 : 1;
    int sb = sign(b) < 0 ? -1 : 1;
    return new Rational(sa * sb, 0);
  }
  wide n = static_cast<wide>(a->numerator) * b->numerator;
  wide d = static_cast<wide>(a->denominator) * b->denominator;
  return fromWide(n, d, o);
}

Rational* Rational::div(Rational* a, Rational* b, Overflow o) {
  int sa = sign(a) < 0 ? -1 : 1;
  int sb = sign(b) < 0 ? -1 : 1;
  // The direction asked for by the caller wins over the signs; they count only under SATURATE.
  if (a->isInfinity() && b->isInfinity()) return infinityFor(sa * sb, o);
  if (a->isInfinity()) return new Rational(sa * sb, 0);
  if (b->isInfinity()) return new Rational(0);
  if (b->numerator == 0) {
    // A zero divisor gives the infinity of the dividend's sign; 0/0 is not a
    // value, so it goes wherever the caller sends overflows.
    if (a->numerator == 0) return infinityFor(1, o);
    return new Rational(sa, 0);
  }
  // b's numerator is not 0 here, as fromWide requires. If it is negative, so is d, and fromWide
  // moves the sign to the numerator.
  wide n = static_cast<wide>(a->numerator) * b->denominator;
  wide d = static_cast<wide>(a->denominator) * b->numerator;
  return fromWide(n, d, o);
}

bool Rational::gt(Rational* a, Rational* b) {
  if (a->isInfinity() || b->isInfinity()) {
    // Of two infinities, only oo against -oo counts as greater; equal ones do not.
    if (a->isInfinity() && b->isInfinity()) return a->numerator > 0 && b->numerator < 0;
    if (a->isInfinity()) return a->numerator > 0;
    return b->numerator < 0;
  }
  // Cross-multiplication with positive denominators; exact in 128 bits.
  wide an = a->numerator, ad = a->denominator, bn = b->numerator, bdn = b->denominator;
  if (ad < 0) {
    an = -an;
    ad = -ad;
  }
  if (bdn < 0) {
    bn = -bn;
    bdn = -bdn;
  }
  return an * bdn > bn * ad;
}

bool Rational::eq(Rational* a, Rational* b) {
  if (a->isInfinity() || b->isInfinity()) {
    return a->isInfinity() && b->isInfinity() && (a->numerator > 0) == (b->numerator > 0);
  }
  wide an = a->numerator, ad = a->denominator, bn = b->numerator, bdn = b->denominator;
  // Unreduced fractions still match: 1/2 and 2/4 give 4 on both sides.
  return an * bdn == bn * ad;
}
