// Mangled scripts never crash the Horn-clause front end: every run either
// succeeds or ends with one of its messages and exit status 1.
#include <gtest/gtest.h>

#include <random>

#include "smt2_support.h"

namespace {

// Damages each of these scripts 80 times with a few random edits and parses every result in a
// child process, so that a crash ends the child and not the test run. The generator's seed is
// fixed, so a failing script comes up again on the next run; changing the scripts, the alphabet or
// the order of the draws gives other mangled scripts.
const char* const kCorpus[] = {
    "(set-logic HORN)\n(declare-fun P (Int) Bool)\n"
    "(assert (forall ((x Int)) (=> (= x 0) (P x))))\n"
    "(assert (forall ((x Int)) (=> (and (P x) (< x 10)) (P (+ x 1)))))\n"
    "(assert (forall ((x Int)) (=> (and (P x) (> x 10)) false)))\n(check-sat)\n",
    "(set-logic HORN)\n(declare-fun I ((Array Int Int) Int) Bool)\n"
    "(assert (forall ((a (Array Int Int)) (n Int)) (=> (>= n 0) (I (store a 0 n) n))))\n"
    "(assert (forall ((a (Array Int Int)) (n Int)) (=> (and (I a n) (not (= (select a 0) n))) false)))\n",
    "(set-logic HORN)\n(declare-fun R (Int Int) Bool)\n(declare-fun b () Bool)\n"
    "(assert (forall ((x Int) (y Int)) (let ((z (+ x y)) (w (* 2 x))) (=> (and (R x y) b (ite b (< z w) "
    "(> z w))) (R z (- w 1))))))\n(assert (exists ((k Int)) (R k (mod k 3))))\n(check-sat)\n(exit)\n",
};

const char kAlphabet[] = "()_ |;\"\n\r:#xb0123456789abcPRIntBoolforallexistsletandornot=><+-*/!~.{";

TEST(Smt2Fuzz, MangledScriptsEndWithAMessageNeverACrash) {
  std::mt19937 rng(20261217);
  unsigned runs = 0;
  for (const char* base : kCorpus) {
    const std::string script(base);
    for (int k = 0; k < 80; ++k) {
      std::string mangled = script;
      const int edits = 1 + static_cast<int>(rng() % 4);
      // Erasing can leave nothing, and a remainder by a size of zero is undefined, so the loop
      // stops there.
      for (int e = 0; e < edits && !mangled.empty(); ++e) {
        size_t at = rng() % mangled.size();
        // The minus 1 leaves out the literal's closing NUL.
        char c = kAlphabet[rng() % (sizeof kAlphabet - 1)];
        switch (rng() % 3) {
          case 0: mangled.erase(at, 1 + rng() % 3); break;
          case 1: mangled.insert(at, 1, c); break;
          default: mangled[at] = c;
        }
      }
      auto o = smt2_test::parseInChild(mangled);
      ++runs;
      ASSERT_TRUE(o.exited) << "signal " << o.code << " on:\n" << mangled;
      if (o.code == 0) continue;
      EXPECT_EQ(o.code, 1) << mangled;
      // The first two messages may follow other output, so they are searched for anywhere; the
      // third must open standard error.
      const bool message = o.out.find("At line ") != std::string::npos ||
                           o.out.find("Syntax error at line ") != std::string::npos ||
                           o.err.rfind("ERROR: clause\n", 0) == 0;
      EXPECT_TRUE(message) << "output:\n" << o.out << o.err << "on:\n" << mangled;
    }
  }
  // 3 scripts times 80 rounds, to be changed with either.
  EXPECT_EQ(runs, 240u);
}

}  // namespace
