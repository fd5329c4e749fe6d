// Index-term flattening and index-variable elimination.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "flattening.h"
#include "global.h"
#include "new_auxiliary.h"

using namespace tesk_engine;

namespace {

// The flat indexes here are x, y, j and z with one or two digits. One other index makes the whole
// text non-flat, while a text without cells is flat.
TEST(Flatness, Indexes) {
  struct Case {
    const char* text;
    int flat;
  } cases[] = {
      {"(= x 1)", 1},        {"a[z12]", 1},          {"b[j]", 1},       {"(= a[x] b[y])", 1},
      {"", 1},               {"a[z123]", 0},         {"a[(+ x 1)]", 0}, {"a[b[x]]", 0},
      {"a[z]", 0},           {"a[xy]", 0},           {"a[n]", 0},       {"(= a[z1] b[$1])", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(total_flat(c.text), c.flat) << c.text;
  // isflat judges a single index, and accepts the text with or without its opening bracket.
  EXPECT_EQ(isflat("x]"), 1);
  EXPECT_EQ(isflat("[x]"), 1);
  EXPECT_EQ(isflat("[z9]"), 1);
  EXPECT_EQ(isflat("[w]"), 0);
}

class Flatten : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int k = 0; k < 10; ++k) {
      // The strings own the memory that terms points into, so they must not be resized once the
      // pointers are taken.
      slots[k].assign(FLAT_TERM_LENGTH, '\0');
      terms[k] = slots[k].data();
    }
    terms[10] = nullptr;
  }
  // Returns the number of placeholders. The flattened text is left in f1 and the term behind $k in
  // terms[k], counted from 1; f0 is free to be reused as the output of replace().
  int run(const char* text) {
    std::strcpy(f0.data(), text);
    return flatten(f0.data(), f1.data(), terms, f0.size());
  }
  std::vector<char> f0 = std::vector<char>(WORK_BUFFER_SIZE);
  std::vector<char> f1 = std::vector<char>(WORK_BUFFER_SIZE);
  std::vector<std::string> slots = std::vector<std::string>(10);
  char* terms[11];
};

TEST_F(Flatten, EqualTermsShareOnePlaceholder) {
  // The two indexes differ only in blanks, so they count as one term and its definition is
  // appended once.
  EXPECT_EQ(run("(= a[(+ x 1)] b[(+  x 1)])"), 1);
  EXPECT_STREQ(f1.data(), "(= a[$1] b[$1]) (= $1 (+ x 1)) ");
  EXPECT_STREQ(terms[1], "(+ x 1)");
}

TEST_F(Flatten, NestedCellsAndDistinctTerms) {
  // Outer indexes are numbered first: b[c[x]] becomes $1 and n becomes $2. The definition of $1
  // still holds the nested index c[x], which then becomes $3.
  EXPECT_EQ(run("(< a[b[c[x]]] a[n]) (= a[z1] 0)"), 3);
  EXPECT_STREQ(f1.data(),
               "(< a[$1] a[$2]) (= a[z1] 0) (= $1 b[$3])  (= $2 n)  (= $3 c[x]) ");
  // Placeholders are not index variables until replace() maps them.
  EXPECT_EQ(total_flat(f1.data()), 0);
  // Entry k is the variable number for $k and entry 0 is unused, so $1, $2 and $3 become z2, z3
  // and z4.
  int sub[10] = {0, 2, 3, 4};
  replace(f0.data(), f1.data(), sub, f0.size());
  EXPECT_EQ(total_flat(f0.data()), 1);
  // A word is not a prefix match of a longer word.
  EXPECT_EQ(run("(< a[n] a[nn])"), 2);
}

TEST_F(Flatten, TooManyTermsEndsTheRun) {
  std::string text;
  for (int i = 1; i <= 9; ++i) text += "(= a[(+ x " + std::to_string(i) + ")] 0) ";
  // Nine distinct terms are the most that fit. The tenth, added below, ends the process with
  // status 0, hence the exit test in a child.
  EXPECT_EQ(run(text.c_str()), 9);
  text += "(= a[(+ x 10)] 0)";
  EXPECT_EXIT(run(text.c_str()), ::testing::ExitedWithCode(0), "");
}

TEST_F(Flatten, ReplaceWritesTheChosenVariables) {
  int sub[10] = {0, 3, 1};
  run("(= a[(+ x 1)] b[c[y]])");
  replace(f0.data(), f1.data(), sub, f0.size());
  EXPECT_STREQ(f0.data(), "(= a[z3] b[z1]) (= z3 (+ x 1))  (= z1 c[y]) ");
}

TEST(NextSub, AdmissibleVectorsInOrder) {
  auto all = [](int nvar, int oldvar) {
    std::vector<std::vector<int>> out;
    int sub[10];
    // The enumeration starts from all ones. next_sub() only moves on to the next vector, so the
    // caller has to use this first one before calling it.
    for (int i = 1; i <= nvar; ++i) sub[i] = 1;
    if (nvar > 0) out.emplace_back(sub + 1, sub + nvar + 1);
    while (next_sub(sub, nvar, oldvar) == 'n') out.emplace_back(sub + 1, sub + nvar + 1);
    return out;
  };
  using V = std::vector<std::vector<int>>;
  // An entry may exceed the largest of oldvar and the entries before it by at most one, so fresh
  // variables are introduced in order. With oldvar 1, the first entry is 1 or 2, and 3 may follow
  // only a 2.
  EXPECT_EQ(all(2, 1), (V{{1, 1}, {1, 2}, {2, 1}, {2, 2}, {2, 3}}));
  EXPECT_EQ(all(1, 0), (V{{1}}));
  EXPECT_EQ(all(2, 0), (V{{1, 1}, {1, 2}}));
  EXPECT_EQ(all(1, 2), (V{{1}, {2}, {3}}));
  // Set partitions of 3 fresh variables: Bell(3) = 5.
  EXPECT_EQ(all(3, 0).size(), 5u);
  // With no variables to choose there is no further vector, and the answer is 'y' at once.
  int none[1] = {0};
  EXPECT_EQ(next_sub(none, 0, 3), 'y');
}

TEST(RemoveNonFlat, KeepsFlatLiteralsOnly) {
  char s[200] = "(= a[x] 1) (= a[b[x]] 1) true  (< c[(+ z1 1)] 0) false p\n(= a[y] 2)";
  // Bare words are kept like flat literals. The text behind the newline is left out, even though
  // (= a[y] 2) is flat.
  EXPECT_STREQ(remove_non_flat_literals(s, sizeof s), "(= a[x] 1) true false p ");
}

// ---- index-variable elimination ------------------------------------------

class Eliminate : public ::testing::Test {
 protected:
  // Elimination reads the engine's global array tables, so the fixture declares a local array a
  // and a global g there, and TearDown() clears the entries for the tests that follow.
  void SetUp() override {
    std::strcpy(array_var[1], "a");
    std::strcpy(type_array[1], "int");
    is_global[1] = 0;
    std::strcpy(array_var[2], "g");
    std::strcpy(type_array[2], "int");
    is_global[2] = 1;
    current_ARRVAR = 2;
    silent = 1;
    // -1 stands for a variable not yet decided; a run sets 0 for one that is kept and 1 for one
    // that is removed.
    for (int& e : elim) e = -1;
  }
  void TearDown() override {
    array_var[1][0] = array_var[2][0] = '\0';
    is_global[2] = 0;
    current_ARRVAR = 0;
    silent = 0;
  }
  // Rewrites f in place and returns the variable count. elim is not reset here, so a second run in
  // the same test starts from the decisions of the first.
  int run(const char* text, int nvar, int nref = 1) {
    std::strcpy(f.data(), text);
    return eliminate_variables(f.data(), nvar, 'n', nref, elim, f.size());
  }
  std::vector<char> f = std::vector<char>(WORK_BUFFER_SIZE);
  int elim[10];
};

TEST_F(Eliminate, DefinedVariableIsRemoved) {
  EXPECT_EQ(run("(= a[z1] 3) (= z2 (+ z1 1))", 2), 1);
  // Facts that z2 is not negative and differs from z1 join the formula before z1 + 1 replaces z2.
  // They turn into 0 <= 1 + z1 and 0 != 1.
  EXPECT_STREQ(f.data(), " (= a[z1] 3) (<= 0 (+ 1 z1 )) (not (= 0 1))");
  EXPECT_EQ(elim[1], 0);
  EXPECT_EQ(elim[2], 1);
}

TEST_F(Eliminate, EqualVariablesMakeTheFormulaFalse) {
  // The distinctness fact becomes 0 != 0: false, though not re-simplified.
  EXPECT_EQ(run("(= a[z1] 3) (= z2 z1)", 2), 1);
  EXPECT_STREQ(f.data(), " (= a[z1] 3) (<= 0 z1) (not (= 0 0))");
}

TEST_F(Eliminate, LocalCellsAndFixedCountsKeepVariables) {
  // z2 has a definition but also indexes the local cell a[z2], so it must stay, and the formula
  // comes back without the added facts.
  EXPECT_EQ(run("(= a[z1] 3) (= a[z2] 4) (= z2 (+ z1 1))", 2), 2);
  EXPECT_STREQ(f.data(), "(= a[z1] 3) (= a[z2] 4) (= z2 (+ z1 1))");
  EXPECT_EQ(elim[1], 0);
  EXPECT_EQ(elim[2], 0);

  // A single variable, a count of ten and a formula that is already false all return their count
  // unchanged. elim still holds the zeros of the first run.
  EXPECT_EQ(run("(= z1 5)", 1), 1);
  EXPECT_STREQ(f.data(), "(= z1 5)");
  EXPECT_EQ(run("(= z1 5)", 10), 10);
  EXPECT_EQ(run(" false (= z1 z2)", 2), 2);
  EXPECT_STREQ(f.data(), " false (= z1 z2)");
}

TEST_F(Eliminate, AVariableKeptOnceStaysKept) {
  // The text is the one from which z2 is removed in DefinedVariableIsRemoved; the preset 0 alone
  // keeps it here.
  elim[2] = 0;
  EXPECT_EQ(run("(= a[z1] 3) (= z2 (+ z1 1))", 2), 2);
  EXPECT_EQ(elim[2], 0);
  // The appended facts stay in the formula.
  EXPECT_NE(std::strstr(f.data(), "(>= z2 0)"), nullptr);
}

TEST_F(Eliminate, GlobalCellsAreRewrittenAndLaterVariablesRenumbered) {
  // z2 is defined and indexes only a global cell; z3 indexes a local one.
  EXPECT_EQ(run("(= a[z1] 0) (= z2 (+ g[z2] 1)) (= a[z3] g[z3])", 3), 2);
  // A global cell has the same value at any index, so g[z2] and g[z3] can be written g[z1]. That
  // leaves z2 free to go, and the old z3 takes its number.
  EXPECT_EQ(std::strstr(f.data(), "z3"), nullptr) << f.data();
  EXPECT_NE(std::strstr(f.data(), "a[z2]"), nullptr) << f.data();
  EXPECT_NE(std::strstr(f.data(), "g[z1]"), nullptr) << f.data();
  EXPECT_EQ(std::strstr(f.data(), "g[z0]"), nullptr) << f.data();
  // elim keeps the numbering from before the run: entry 3 describes the variable now written z2.
  EXPECT_EQ(elim[1], 0);
  EXPECT_EQ(elim[2], 1);
  EXPECT_EQ(elim[3], 0);
}

TEST_F(Eliminate, KeptNumbersNeverHideAVariable) {
  // With nref = 3 the numbers stay: removing z2 leaves z3 in the formula, so
  // the count must still cover it.
  int n = run("(= a[z1] 0) (= z2 (+ z1 1)) (= a[z3] 1)", 3, 3);
  EXPECT_NE(std::strstr(f.data(), "a[z3]"), nullptr) << f.data();
  // Only two variables remain, but the result is the highest number in use, so a loop up to it
  // still reaches z3.
  EXPECT_EQ(n, 3);
  EXPECT_EQ(elim[2], 1);
}

}  // namespace
