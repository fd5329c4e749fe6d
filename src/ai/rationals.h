// Small exact numbers for the bounds of the interval domain: a fraction of
// two 32-bit integers, extended with plus and minus infinity (denominator 0,
// the sign carried by the numerator).
//
// Arithmetic never wraps. Every result is computed exactly in wider
// integers; when it cannot be written with 32-bit parts (even after dividing
// out the common factor) it becomes an infinity. The caller says which one:
// a lower bound must only move down and an upper bound only up, so the
// interval domain asks for -oo and +oo respectively; by default the result
// saturates to the infinity of its own sign.
#ifndef KESTRIN_AI_RATIONALS_H
#define KESTRIN_AI_RATIONALS_H

#include <cstdint>
#include <ostream>

class Rational {
 public:
  // Where an unrepresentable result goes.
  enum Overflow { SATURATE = 0, TO_MINUS_INFINITY = -1, TO_PLUS_INFINITY = 1 };

  explicit Rational(int n) : numerator(n), denominator(1) {}
  Rational(int n, int d) : numerator(n), denominator(d) { simplify(); }

  int getNumerator() const { return numerator; }
  int getDenominator() const { return denominator; }
  bool isInfinity() const { return denominator == 0; }
  bool isPlusInfinity() const { return denominator == 0 && numerator > 0; }
  bool isMinusInfinity() const { return denominator == 0 && numerator < 0; }

  // Infinities get numerator +-1; a negative denominator is moved into the
  // numerator (and nothing else happens in that call); a positive
  // denominator that divides the numerator leaves the quotient over 1.
  void simplify();
  void print(std::ostream& os) const;

  static int gcd(int m, int n);
  // 0 when the least common multiple does not fit 32 bits.
  static int lcm(int m, int n);

  static Rational* add(Rational* a, Rational* b, Overflow o = SATURATE);
  static Rational* sub(Rational* a, Rational* b, Overflow o = SATURATE);
  static Rational* mul(Rational* a, Rational* b, Overflow o = SATURATE);
  static Rational* div(Rational* a, Rational* b, Overflow o = SATURATE);
  static bool gt(Rational* a, Rational* b);
  static bool eq(Rational* a, Rational* b);

  // The exact value n/d when both fit in 32 bits after dividing out their
  // common factor; otherwise the infinity chosen by `o` (for SATURATE, the
  // one of the value's sign). d must not be 0.
  static Rational* fromWide(__int128 n, __int128 d, Overflow o);

 private:
  int numerator;
  int denominator;
};

#endif
