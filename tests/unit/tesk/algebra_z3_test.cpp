// Soundness of the formula algebra, decided by Z3: simplification keeps a
// conjunction equivalent, Fourier-Motzkin elimination of n gives exactly the
// real shadow (exists n. input) and, over the integers, something implied by
// it, and substitution of a defining equality is exact.
#include <gtest/gtest.h>
#include <z3++.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "global.h"
#include "semplificazione.h"
#include "z3_watchdog.h"

using namespace tesk_engine;

namespace {

// A tiny reader of the engine's prefix syntax into Z3 terms.
class Reader {
 public:
  // The flag fixes one sort for the numerals and variables this reader builds, so two readers on
  // one context can read the same text over the reals and over the integers.
  Reader(z3::context& c, bool real) : c_(c), real_(real) {}

  // The conjunction of every literal of the text (true when empty).
  z3::expr conjunction(const std::string& text) {
    // Text and position are members because the recursive calls of expr() move one shared cursor.
    // Resetting both here lets one reader serve many texts.
    s_ = text;
    i_ = 0;
    z3::expr all = c_.bool_val(true);
    for (;;) {
      // Blanks go before the end test: generated texts end in one, and expr() would otherwise be
      // entered with nothing left to read.
      skip();
      if (i_ >= s_.size()) break;
      all = all && expr();
    }
    return all;
  }

  z3::expr var(const std::string& name) {
    // Z3 identifies a constant by name and sort, so asking for "n" here gives the very constant
    // that a parsed formula contains. The tests rely on this to bind n with exists.
    return real_ ? c_.real_const(name.c_str()) : c_.int_const(name.c_str());
  }

 private:
  void skip() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n')) ++i_;
  }

  std::string word() {
    std::size_t b = i_;
    // Parentheses end a word too: "3)" yields "3" and leaves the closing one for the argument loop
    // of expr().
    while (i_ < s_.size() && s_[i_] != ' ' && s_[i_] != '\n' && s_[i_] != '(' && s_[i_] != ')')
      ++i_;
    return s_.substr(b, i_ - b);
  }

  z3::expr number(const std::string& w) {
    long long v = std::strtoll(w.c_str(), nullptr, 10);
    return real_ ? c_.real_val(static_cast<int64_t>(v)) : c_.int_val(static_cast<int64_t>(v));
  }

  z3::expr expr() {
    skip();
    if (s_[i_] != '(') {
      std::string w = word();
      if (w == "true") return c_.bool_val(true);
      if (w == "false") return c_.bool_val(false);
      // Operators are taken right after an opening parenthesis and do not reach this point, so a
      // leading minus can only start a negative numeral such as -3.
      if (w[0] == '-' || (w[0] >= '0' && w[0] <= '9')) return number(w);
      return var(w);
    }
    ++i_;
    skip();
    std::string op = word();
    std::vector<z3::expr> args;
    // Arguments are read recursively up to the matching parenthesis: "(+ (* 2 x) 1)" gives the
    // operator + with the two terms 2x and 1.
    for (;;) {
      skip();
      if (s_[i_] == ')') {
        ++i_;
        break;
      }
      args.push_back(expr());
    }
    if (op == "not") return !args[0];
    if (op == "=") return args[0] == args[1];
    if (op == "<") return args[0] < args[1];
    if (op == "<=") return args[0] <= args[1];
    if (op == ">") return args[0] > args[1];
    if (op == ">=") return args[0] >= args[1];
    if (op == "*") return args[0] * args[1];
    if (op == "+") {
      // A sum without arguments is 0, and its sort must be chosen here because there is no
      // argument to take it from.
      if (args.empty()) return real_ ? c_.real_val(0) : c_.int_val(0);
      z3::expr s = args[0];
      for (std::size_t k = 1; k < args.size(); ++k) s = s + args[k];
      return s;
    }
    // ADD_FAILURE records the error but does not leave the function, so a value is still needed.
    ADD_FAILURE() << "unexpected operator " << op << " in " << s_;
    return c_.bool_val(true);
  }

  z3::context& c_;
  bool real_;
  std::string s_;
  std::size_t i_ = 0;
};

// The last argument must be the one the conjunction was created with. The returned string is a
// copy, so it outlives the buffer.
std::string printed(cnj* c, const char* e) {
  std::vector<char> buf(WORK_BUFFER_SIZE);
  stampa_cnj(c, buf.data(), e, buf.size());
  return buf.data();
}

// True when f is valid.
bool valid(z3::context& c, const z3::expr& f) {
  // f is valid exactly when its negation has no model. An unknown answer is not unsat, so an
  // undecided check fails the test instead of passing it.
  z3::solver s(c);
  s.add(!f);
  return z3_watchdog::checkWithin(s, 10000) == z3::unsat;
}

// Random conjunctions of linear literals over x, y and n.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  std::string conjunction(bool disequalities) {
    int count = pick(1, 5);
    std::string out;
    for (int k = 0; k < count; ++k) out += literal(disequalities) + " ";
    return out;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  std::string side() {
    static const char* vars[] = {"x", "y", "n"};
    std::string s = "(+";
    // Zero terms give a one-argument sum such as "(+ 4)". A variable may repeat and a coefficient
    // may be 0, so like terms have to be collected and cancelled.
    int terms = pick(0, 3);
    for (int t = 0; t < terms; ++t) {
      int c = pick(-3, 3);
      s += " (* " + std::to_string(c) + " " + vars[pick(0, 2)] + ")";
    }
    s += " " + std::to_string(pick(-5, 5)) + ")";
    return s;
  }

  std::string literal(bool disequalities) {
    static const char* rels[] = {"=", "<", "<=", ">", ">="};
    std::string atom = std::string("(") + rels[pick(0, 4)] + " " + side() + " " + side() + ")";
    if (pick(0, 3) == 0) {
      // The character after the parenthesis is '=' for equalities only, since "<=" and ">=" start
      // with another one.
      bool is_eq = atom[1] == '=';
      // A negated inequality is still one linear bound, but a negated equality allows two separate
      // ranges. Exact projection is tested without those.
      if (is_eq && !disequalities) return atom;
      return "(not " + atom + ")";
    }
    return atom;
  }

  std::mt19937 rng_;
};

TEST(AlgebraZ3, SimplificationKeepsEquivalence) {
  z3::context c;
  Reader r(c, false);
  std::vector<std::string> table = {
      "(<= x 3) (>= x 3)",
      "(< x 3) (= x 5)",
      "(not (= x 3)) (<= x 3) (>= (* 2 y) 4)",
      "(= (* 6 x) (* 4 y)) (< (+ x 1) y)",
      "(<= (+ x y) 3) (<= 4 (+ x y))",
      "(< x 5) (< x 3) (not (< x 1))",
      "(= x 2) (not (= x 3)) (< (+ 1 (* -1 x)) 0)",
      "(not (<= (+ x 1) 0)) (<= (+ (* -1 x) -1) 0)",
  };
  Generator g(12345);
  for (int k = 0; k < 300; ++k) table.push_back(g.conjunction(true));
  for (const std::string& text : table) {
    // "@" occurs in none of the texts, so no variable is projected away and the result must speak
    // of the same x, y and n.
    cnj* l = crea_cnj(text.c_str(), 'n', 'r', "@");
    std::string out = printed(l, "@");
    distruggi_cnj(l, "@");
    z3::expr in = r.conjunction(text);
    z3::expr res = r.conjunction(out);
    EXPECT_TRUE(valid(c, in == res)) << text << "  =>  " << out;
  }
}

TEST(AlgebraZ3, FourierMotzkinIsTheRealShadow) {
  z3::context c;
  Reader real(c, true);
  Reader integer(c, false);
  std::vector<std::string> table = {
      "(<= x n) (<= n y)",
      "(< x n) (<= n y) (<= (* 2 n) (+ x y 1))",
      "(= n (+ x 1)) (<= n 5) (< y n)",
      "(<= (* 2 n) x) (<= y (* 3 n)) (< 0 n)",
      "(<= 5 n) (<= n 3)",
  };
  Generator g(777);
  for (int k = 0; k < 300; ++k) table.push_back(g.conjunction(false));
  for (const std::string& text : table) {
    // Over the reals the result is exactly exists n. input.
    cnj* l = crea_cnj(text.c_str(), 'n', 'r', "n");
    std::string out = printed(l, "n");
    distruggi_cnj(l, "n");
    z3::expr n = real.var("n");
    // Only n is bound. x and y stay free, so validity compares the two sides for all their values:
    // x <= n and n <= y must leave x <= y.
    z3::expr shadow = z3::exists(n, real.conjunction(text));
    EXPECT_TRUE(valid(c, shadow == real.conjunction(out))) << text << "  =>  " << out;

    // Over the integers (n < t read as n + 1 <= t) the result is implied.
    l = crea_cnj(text.c_str(), 'n', 'i', "n");
    out = printed(l, "n");
    distruggi_cnj(l, "n");
    // Equivalence would be too much to ask here: 2n <= x and y <= 3n combine to 2y <= 3x, which x
    // = y = 1 meets although no integer lies between 1/3 and 1/2.
    EXPECT_TRUE(valid(c, z3::implies(integer.conjunction(text), integer.conjunction(out))))
        << text << "  =>  " << out;
  }
}

TEST(AlgebraZ3, DroppedDisequalitiesOnlyWeaken) {
  z3::context c;
  Reader r(c, false);
  Generator g(4242);
  for (int k = 0; k < 200; ++k) {
    std::string text = g.conjunction(true);
    cnj* l = crea_cnj(text.c_str(), 'n', 'i', "n");
    std::string out = printed(l, "n");
    distruggi_cnj(l, "n");
    // With x <= n, n <= y and n != 3, leaving out the last literal gives x <= y. That also admits
    // x = y = 3, which the input excludes, so only the implication is claimed.
    EXPECT_TRUE(valid(c, z3::implies(r.conjunction(text), r.conjunction(out))))
        << text << "  =>  " << out;
  }
}

TEST(AlgebraZ3, SubstitutionIsExact) {
  z3::context c;
  Reader r(c, false);
  std::vector<std::string> table = {
      "(= n (+ x 1)) (< n 5)",
      "(= (+ n x) 3) (<= 0 n) (not (= n y))",
      "(= y (+ (* -1 n) 2)) (< (* 3 n) x)",
      // The substituted coefficient leaves 32 bits: kept as exact text.
      "(= n (* 2147483647 x)) (<= (* 2 n) y) (< (* -3 n) 7)",
  };
  Generator g(99);
  for (int k = 0; k < 300; ++k) table.push_back(g.conjunction(true));
  int substituted = 0;
  for (const std::string& text : table) {
    cnj* l = crea_cnj_trivialQE(text.c_str(), "n");
    // Null means no conjunction was produced by substitution, so there is nothing to compare or
    // destroy.
    if (!l) continue;
    ++substituted;
    std::string out = printed(l, "n");
    distruggi_cnj(l, "n");
    z3::expr n = r.var("n");
    // An equality that gives n as an integer term loses nothing: n = x + 1 with n < 5 is exactly x
    // < 4, and a disequality on n carries over as one on that term.
    z3::expr projected = z3::exists(n, r.conjunction(text));
    EXPECT_TRUE(valid(c, projected == r.conjunction(out))) << text << "  =>  " << out;
  }
  // Skipped texts prove nothing, so at least 51 of the 304 must really have been substituted.
  EXPECT_GT(substituted, 50);
}

TEST(AlgebraZ3, OverflowingResolventsStayExact) {
  z3::context c;
  Reader r(c, true);
  const char* texts[] = {
      "(<= x (* 2147483647 n)) (<= (* 2 n) (+ 2147483647 y))",
      "(<= (* 2147483646 n) (* 2147483647 x)) (<= (* 2147483647 y) (* 2147483645 n))",
  };
  for (const char* text : texts) {
    // Eliminating n multiplies the bounds crosswise. The first text gives 2x <= 2147483647 *
    // (2147483647 + y), whose constant is near 2^62 and far outside 32 bits.
    cnj* l = crea_cnj(text, 'n', 'r', "n");
    std::string out = printed(l, "n");
    distruggi_cnj(l, "n");
    z3::expr n = r.var("n");
    EXPECT_TRUE(valid(c, z3::exists(n, r.conjunction(text)) == r.conjunction(out)))
        << text << "  =>  " << out;
  }
}

}  // namespace
