// Candidate invariant generators on node formulas over local arrays pc, a, b.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "global.h"
#include "invariants_gen.h"
#include "setup_fixture.h"

using namespace tesk_engine;

namespace {

// Declares pc, a and b in that order, which makes them arrays 1, 2 and 3; the signature and mask
// tests below rely on a being number 2. No transition is given, since the generators only take
// formulas. The tests count candidates from zero after this call.
void base() {
  tesk_test::load(
      ":local pc int\n:local a int\n:local b int\n"
      ":initial\n:var x\n:cnj (= pc[x] 1) (= a[x] 0) (= b[x] 0)\n"
      ":unsafe\n:var x\n:var y\n:cnj (= pc[x] 3) (= pc[y] 3)\n");
}

std::vector<std::string> candidates() {
  std::vector<std::string> out;
  // The candidate table starts at 1 but the returned vector at 0, so c[0] is candidate 1.
  for (int k = 1; k <= number_cand_invariants; ++k) out.push_back(cand_invariants[k].description);
  return out;
}

// The text with single blanks, without leading and trailing ones.
std::string tidy(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') c = ' ';
    // A blank is dropped at the start or after another blank, so at most one can be left at the
    // end for the loop below.
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

const char* kTwoVars = "(= pc[z1] 3) (= pc[z2] 4) (< a[z1] a[z2])";

TEST(CandidateSynthesis, OneVariableGroupsDropMixedLiterals) {
  base();
  // The literal over both z1 and z2 fits neither group. The group of z2 is renamed to z1, which
  // turns pc[z2] = 4 into pc[z1] = 4.
  make_invariants(kTwoVars, 2);
  std::vector<std::string> c = candidates();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(tidy(c[0]), "(= pc[z1] 3)");
  EXPECT_EQ(tidy(c[1]), "(= pc[z1] 4)");
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(cand_invariants[k].var, 1);
    EXPECT_EQ(cand_invariants[k].deleted, 'i');
  }
}

TEST(CandidateSynthesis, TwoVariableGroupKeepsThePairAndNoDuplicates) {
  base();
  make_invariants2(kTwoVars, 2);
  ASSERT_EQ(number_cand_invariants, 1);
  EXPECT_EQ(tidy(cand_invariants[1].description), tidy(kTwoVars));
  EXPECT_EQ(cand_invariants[1].var, 2);
  // The same literals in another order are the same candidate.
  make_invariants2("(< a[z1] a[z2]) (= pc[z2] 4) (= pc[z1] 3)", 2);
  EXPECT_EQ(number_cand_invariants, 1);
  // With three variables every pair gets its group; a literal over z1 alone
  // joins each group of z1.
  make_invariants2("(= b[z1] 7) (= pc[z2] 4) (= pc[z3] 5)", 3);
  std::vector<std::string> c = candidates();
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(tidy(c[1]), "(= b[z1] 7) (= pc[z2] 4)");
  EXPECT_EQ(tidy(c[2]), "(= b[z1] 7) (= pc[z2] 5)");
  EXPECT_EQ(tidy(c[3]), "(= pc[z1] 4) (= pc[z2] 5)");
}

TEST(CandidateSynthesis, ConstantAbstractionNeedsADefiningEquality) {
  base();
  abstract_constants("(= a[z1] 1) (= b[z1] 1)", 1);
  ASSERT_EQ(number_cand_invariants, 1);
  EXPECT_EQ(cand_invariants[1].var, 1);
  EXPECT_EQ(std::string(cand_invariants[1].description).find('@'), std::string::npos);
  // a[z1] = b[z1] and a[z1] > 0, in whatever form.
  EXPECT_EQ(test_equivalence("(= a[z1] b[z1]) (> a[z1] 0)"), 1) << cand_invariants[1].description;
  // The same shape with 3 in place of 1 must add nothing, so the count stays at one.
  abstract_constants("(= a[z1] 3) (= b[z1] 3)", 1);
  EXPECT_EQ(number_cand_invariants, 1);
}

TEST(CandidateSynthesis, OldConstantAbstractionDropsOneLargeConstantAtATime) {
  base();
  // Constants 5 and 7 each cost one candidate their literal, while b[z1] = 1 stays in both.
  old_abstract_constants("(= a[z1] 5) (= b[z1] 1) (= pc[z1] 7)", 1);
  std::vector<std::string> c = candidates();
  ASSERT_EQ(c.size(), 2u);
  for (const std::string& s : c) EXPECT_NE(s.find("(= b[z1] 1)"), std::string::npos) << s;
  EXPECT_EQ(c[0].find("a[z1]"), std::string::npos) << c[0];
  EXPECT_EQ(c[1].find("pc[z1]"), std::string::npos) << c[1];
}

TEST(CandidateSynthesis, SignatureProjectionRemovesAbstractedArrays) {
  base();
  abstract_signatures[1][2] = 1;  // a is abstracted
  // For z2, a[z2] < b[z2] says nothing once a is gone, because some integer always lies below
  // b[z2]; only pc = 5 remains, renamed to z1.
  s_make_invariants("(= pc[z1] 3) (= a[z1] 2) (= b[z1] 4) (= pc[z2] 5) (< a[z2] b[z2])", 2);
  std::vector<std::string> c = candidates();
  ASSERT_EQ(c.size(), 2u);
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(cand_invariants[k].deleted, 'a');
    EXPECT_EQ(cand_invariants[k].var, 1);
    EXPECT_EQ(c[static_cast<std::size_t>(k - 1)].find("a[z"), std::string::npos);
    EXPECT_EQ(c[static_cast<std::size_t>(k - 1)].find("z2"), std::string::npos);
  }
  EXPECT_EQ(test_equivalence("(= pc[z1] 3) (= b[z1] 4)"), 1);
  EXPECT_EQ(test_equivalence("(= pc[z1] 5)"), 1);
}

TEST(CandidateSynthesis, PairProjectionRenamesTheKeptVariables) {
  base();
  s_make_invariants2("(= pc[z1] 3) (= pc[z2] 5) (= pc[z3] 6) (< b[z2] b[z3])", 3);
  // The pair (2, 3) keeps the literal between them, renamed to z1 and z2.
  EXPECT_EQ(test_equivalence("(= pc[z1] 5) (= pc[z2] 6) (< b[z1] b[z2])"), 1);
  // In the pair (1,3), z3 becomes z2, and the literal on b is lost because it mentions the dropped
  // z2.
  EXPECT_EQ(test_equivalence("(= pc[z1] 3) (= pc[z2] 6)"), 1);
  for (int k = 1; k <= number_cand_invariants; ++k) EXPECT_EQ(cand_invariants[k].var, 2);
}

TEST(CandidateSynthesis, ProjectionHelpers) {
  base();
  // Both projections rewrite the text in place, so they need a writable buffer and its size.
  char text[WORK_BUFFER_SIZE];
  std::strcpy(text, "(= pc[z1] 3) (= a[z1] b[z1]) (< a[z1] 4) (= pc[z2] 1)");
  int mask[MAX_ARRAYS] = {};
  mask[2] = 1;
  // Eliminating a from a = b and a < 4 must leave b < 4, not just delete both literals.
  project(text, 2, mask, sizeof text);
  EXPECT_EQ(std::string(text).find("a[z"), std::string::npos) << text;
  EXPECT_NE(std::string(text).find("b[z1]"), std::string::npos) << text;  // b < 4 survives
  std::strcpy(text, "(= pc[z1] 3) (= pc[z2] 1) (= pc[z3] 2)");
  // With 3 variables and a start at 2, both z2 and z3 go and only z1 is left.
  project_var(text, 3, 2, sizeof text);
  EXPECT_EQ(tidy(text), "(= pc[z1] 3)");
  std::strcpy(text, "(= pc[z1] 3) (= pc[z2] 1)");
  project_var(text, 2, 2, sizeof text);  // only from a variable below the count
  EXPECT_EQ(tidy(text), "(= pc[z1] 3) (= pc[z2] 1)");
  // No generator has run in this test, so the 1 for a blank text does not come from matching a
  // stored candidate.
  EXPECT_EQ(test_equivalence("   "), 1);
}

}  // namespace
