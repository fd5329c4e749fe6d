// What the engine's set-up makes of small inputs: the stored rules, the
// dummy indexes of global arrays, case classes, complexity, known
// post-values, existential variables and the flattening of rules.
#include <gtest/gtest.h>

#include <string>

#include "global.h"
#include "new_auxiliary_context.h"
#include "preproc.h"
#include "setup_fixture.h"

using namespace tesk_engine;

namespace {

// Blanks and newlines collapsed to one blank, none at the ends nor before a
// closing parenthesis (renaming an index keeps a text's length by blanks).
std::string squash(const char* text) {
  std::string out;
  bool blank = false;
  for (const char* p = text; *p; ++p) {
    if (*p == ' ' || *p == '\n') {
      // A blank is only noted here and written when a further character arrives, so blanks at the
      // end are never written, and those at the start are dropped because `out` is still empty.
      // For example " (= x  1 )" becomes "(= x 1)".
      blank = !out.empty();
      continue;
    }
    if (blank && *p != ')') out += ' ';
    blank = false;
    out += *p;
  }
  return out;
}

const char* kUnsafe = ":unsafe\n:var x\n:cnj (= a[x] 9)\n";

// A two-variable rule over pc (global) and a, b (local): case 2 is j = y and
// case 3 the other cells; `y_update` and `rest_update` are b's new values.
std::string two_var_rule(const char* y_update, const char* rest_update, const char* extra = "") {
  // The arrays are numbered pc 1, a 2 and b 3. Case 1 leaves every array as it is, so whatever
  // changes in b comes from the two updates passed in, and `:compl 1` is a declared complexity
  // that the engine may keep or replace.
  return std::string(":global pc int\n:local a int\n:local b int\n") +
         ":initial\n:var x\n:cnj (= pc 1) (= a[x] 0) (= b[x] 0)\n" + kUnsafe +
         ":transition\n:var x\n:var y\n:var j\n:compl 1\n"
         ":guard (= pc 3) (< a[x] a[y])\n:numcases 3\n" +
         ":case (= x j)\n :val pc\n :val a[j]\n :val b[j]\n" + ":case (= y j)" + extra +
         "\n :val pc\n :val a[j]\n :val " + y_update + "\n" +
         ":case (not (= y j))\n :val pc\n :val a[j]\n :val " + rest_update + "\n";
}

TEST(SetupReader, StoresRulesWithDummyIndexesOfGlobals) {
  tesk_test::load(tesk_test::header() + kUnsafe +
                  ":transition\n:var x\n:var j\n:guard (= pc 1) (= a[x] 0)\n:numcases 2\n"
                  ":case (= x j)\n :val 2\n :val 1\n:case (not (= x j))\n :val 2\n :val a[j]\n");
  ASSERT_EQ(current_NTRANS, 1);
  const transition& t = transition_list[1];
  EXPECT_EQ(t.var, 1);
  EXPECT_EQ(t.num_cases, 2);
  EXPECT_EQ(squash(t.guard), "(= pc[x] 1) (= a[x] 0)");
  EXPECT_EQ(squash(t.cases[1]), "");  // case 1 is j = x whatever the line says
  EXPECT_EQ(squash(t.cases[2]), "(not (= x j))");
  EXPECT_EQ(squash(t.values[2][2]), "a[j]");
  EXPECT_EQ(squash(initial), "(= pc[x] 1) (= a[x] 0)");
  EXPECT_EQ(squash(node_list[0].description), "(= a[z1] 9)");
  // Both cases write 2 to the global pc, so its value after the rule is known. For a only case 1
  // counts, the one for j = x, which writes 1.
  EXPECT_EQ(t.info_post, 2);
  EXPECT_EQ(t.info_post_bounded[2], 1);
  EXPECT_EQ(pc_init, 1);
}

TEST(SetupReader, UniversalGuardsMultiplyTheCases) {
  tesk_test::load(tesk_test::header() + kUnsafe +
                  ":transition\n:var x\n:var j\n:guard (= a[x] 0)\n"
                  ":uguard (< a[j] 5)\n:uguard (> a[j] 7)\n:numcases 3\n"
                  ":case (= x j)\n :val pc\n :val 1\n"
                  ":case (< j x)\n :val pc\n :val 2\n"
                  ":case (> j x)\n :val pc\n :val 3\n");
  const transition& t = transition_list[1];
  // Case 1 is kept whole, and each of the other two cases is split once per :uguard line: 1 + 2 *
  // 2 = 5.
  ASSERT_EQ(t.num_cases, 5);
  EXPECT_EQ(stopping_failures, 'y');
  EXPECT_EQ(squash(t.cases[2]), "(< j x) (< a[j] 5)");
  EXPECT_EQ(squash(t.cases[3]), "(< j x) (> a[j] 7)");
  EXPECT_EQ(squash(t.cases[5]), "(> j x) (> a[j] 7)");
  // The updates are copied along with the split: slots 2 and 3 come from the input's case 2 and
  // carry its 2, slots 4 and 5 come from its case 3 and carry its 3.
  EXPECT_EQ(squash(t.values[3][2]), "2");
  EXPECT_EQ(squash(t.values[4][2]), "3");
}

TEST(SetupPreprocess, CaseClassesAndComplexity) {
  struct Case {
    const char* y_update;
    const char* rest_update;
    int complexity;
  };
  const Case cases[] = {
      {"b[j]", "7", 1},  // only the other cells change: the input's :compl stays
      {"7", "b[j]", 1},  // only the cell at y changes
      {"7", "8", 2},     // both, with two index variables
      {"b[j]", "b[j]", 0},
  };
  for (const Case& c : cases) {
    tesk_test::load(two_var_rule(c.y_update, c.rest_update));
    const transition& t = transition_list[1];
    // The class tells where a case can hold: 1 for j = x, 2 for j = y and 3 for a case that
    // excludes j = y. A case whose text settles none of these gets 0, as a later test shows.
    EXPECT_EQ(t.cases_var[1], 1);
    EXPECT_EQ(t.cases_var[2], 2);
    EXPECT_EQ(t.cases_var[3], 3);
    EXPECT_EQ(t.complexity, c.complexity) << c.y_update << " / " << c.rest_update;
  }
}

TEST(SetupPreprocess, SingleCaseRulesHaveComplexityZero) {
  // The input declares complexity 2, but the only case is the one at x, so no other cell can
  // change and the declared number is replaced by 0.
  tesk_test::load(":global pc int\n:initial\n:var x\n:cnj (= pc 1)\n"
                  ":unsafe\n:var x\n:cnj (= pc 5)\n"
                  ":transition\n:var x\n:var j\n:compl 2\n:guard (= pc x)\n:numcases 1\n"
                  ":case (= x j)\n :val 5\n");
  EXPECT_EQ(transition_list[1].complexity, 0);
}

TEST(SetupPreprocess, KnownValuesAfterTheRule) {
  // The tables are indexed by array number, here pc 1, a 2 and f 3, and hold the value at x after
  // the rule. For a bool, 1 stands for true and 2 for false, which leaves 0 free to mean that
  // nothing is known.
  tesk_test::load(":global pc int\n:local a int\n:local f bool\n"
                  ":initial\n:var x\n:cnj (= pc 1) (= a[x] 0) (= f[x] true)\n" +
                  std::string(kUnsafe) +
                  // Rule 1: numerals and false at x.
                  ":transition\n:var x\n:var j\n:guard (= a[x] 0)\n:numcases 2\n"
                  ":case (= x j)\n :val 4\n :val 7\n :val false\n"
                  ":case (not (= x j))\n :val 4\n :val a[j]\n :val f[j]\n"
                  // Rule 2: unchanged cells whose value the guard forces.
                  ":transition\n:var x\n:var j\n:guard (= pc 3) (= a[x] 6) (= f[x] true)\n"
                  ":numcases 2\n"
                  ":case (= x j)\n :val pc\n :val a[j]\n :val f[j]\n"
                  ":case (not (= x j))\n :val pc\n :val (+ a[j] 1)\n :val f[j]\n"
                  // Rule 3: an update computed from the cell, and a text that only
                  // starts with digits.
                  ":transition\n:var x\n:var j\n:guard (= a[x] 0)\n:numcases 2\n"
                  ":case (= x j)\n :val pc\n :val (+ a[j] 1)\n :val f[j]\n"
                  ":case (not (= x j))\n :val pc\n :val a[j]\n :val f[j]\n");
  const transition& r1 = transition_list[1];
  EXPECT_EQ(r1.info_post, 4);
  EXPECT_EQ(r1.info_post_bounded[2], 7);
  EXPECT_EQ(r1.info_post_bounded[3], 2);
  const transition& r2 = transition_list[2];
  // No case changes pc and the guard demands pc = 3, so 3 is still its value afterwards. The same
  // holds for a at x with 6; the second case adds 1 to a, but only in cells other than x.
  EXPECT_EQ(r2.info_post, 3);
  EXPECT_EQ(r2.info_post_bounded[2], 6);
  EXPECT_EQ(r2.info_post_bounded[3], 1);
  const transition& r3 = transition_list[3];
  EXPECT_EQ(r3.info_post, 0);
  // The guard fixes a[x] = 0, but the sum (+ a[j] 1) is not evaluated to 1: the computed update is
  // recorded as unknown.
  EXPECT_EQ(r3.info_post_bounded[2], 0);
}

TEST(SetupPreprocess, ValueAtYIsKnownOnlyWhenEveryCaseThatCanHoldThereAgrees) {
  // Case 2 (j = y) writes 7; case 3 never holds at y.
  tesk_test::load(two_var_rule("7", "8"));
  EXPECT_EQ(transition_list[1].info_posty_bounded[3], 7);
  // Case 2 holds at y only when a[y] < 0; otherwise the third case, now of
  // class 0, writes 8 there: no value at y is known.
  tesk_test::load(std::string(":global pc int\n:local a int\n:local b int\n") +
                  ":initial\n:var x\n:cnj (= pc 1) (= a[x] 0) (= b[x] 0)\n" + kUnsafe +
                  ":transition\n:var x\n:var y\n:var j\n"
                  ":guard (= pc 3) (< a[x] a[y])\n:numcases 3\n"
                  ":case (= x j)\n :val pc\n :val a[j]\n :val b[j]\n"
                  ":case (= y j) (< a[j] 0)\n :val pc\n :val a[j]\n :val 7\n"
                  ":case (>= a[j] 0)\n :val pc\n :val a[j]\n :val 8\n");
  EXPECT_EQ(transition_list[1].cases_var[3], 0);
  // With a[y] = 2, say, case 2 fails and case 3 writes 8, while a[y] = -1 gives 7. Recording
  // either number would be wrong for some states, so the entry has to be 0.
  EXPECT_EQ(transition_list[1].info_posty_bounded[3], 0);
}

TEST(SetupPreprocess, ExistentialVariableOfEachRule) {
  const std::string decl = ":eevar e int\n:eevar r real\n:global pc int\n:local a int\n"
                           ":initial\n:var x\n:cnj (= pc 1) (= a[x] 0)\n" +
                           std::string(kUnsafe);
  tesk_test::load(decl +
                  ":transition\n:var j\n:guard (= pc 1) (< e 3)\n:numcases 1\n"
                  ":case (= j j)\n :val 2\n :val (+ a[j] e)\n"
                  ":transition\n:var j\n:guard (= pc 1)\n:numcases 1\n:case (= j j)\n"
                  " :val 2\n :val r\n"
                  ":transition\n:var j\n:guard (= pc 1)\n:numcases 1\n:case (= j j)\n"
                  " :val 2\n :val a[j]\n");
  // The letter follows the type of the existential variable a rule uses: e occurs in the guard and
  // an update of rule 1, r only in an update of rule 2, and rule 3 uses neither although both are
  // declared.
  EXPECT_EQ(transition_list[1].qe, 'i');
  EXPECT_EQ(transition_list[2].qe, 'r');
  EXPECT_EQ(transition_list[3].qe, 'n');
}

TEST(SetupPreprocessDeathTest, ARuleWithBothExistentialVariablesEndsTheRun) {
  // The load ends the process itself, so it runs in the child process of a death test. The
  // expected exit status is 0, and the empty pattern accepts whatever is printed to stderr.
  EXPECT_EXIT(tesk_test::load(":eevar e int\n:eevar r real\n:global pc int\n"
                              ":initial\n:var x\n:cnj (= pc 1)\n"
                              ":transition\n:var j\n:guard (< e r)\n:numcases 1\n"
                              ":case (= j j)\n :val 2\n"),
              ::testing::ExitedWithCode(0),
              "");
}

TEST(SetupPreprocess, ArraysReadByEachRule) {
  // The name a is also the start of ab, so reads have to be matched by whole names: the guard's
  // a[x] must count for a and not for ab.
  tesk_test::load(":global pc int\n:local a int\n:local ab int\n:local c int\n"
                  ":initial\n:var x\n:cnj (= pc 1) (= a[x] 0)\n" + std::string(kUnsafe) +
                  ":transition\n:var x\n:var j\n:guard (= a[x] 0)\n:numcases 2\n"
                  ":case (= x j)\n :val pc\n :val a[j]\n :val ab[j]\n :val c[j]\n"
                  ":case (not (= x j))\n :val pc\n :val a[j]\n :val ab[j]\n :val c[j]\n");
  find_abstraction_info();
  const transition& t = transition_list[1];
  EXPECT_EQ(t.abstraction[2], 1);  // a, read in the guard
  EXPECT_EQ(t.abstraction[3], 0);  // ab only in its own update
  EXPECT_EQ(t.abstraction[4], 0);
}

// Flattening: a global counter i and k, local arrays a and b.
std::string flat_input(const std::string& rule) {
  // The arrays are numbered pc 1, i 2, k 3, a 4 and b 5, which is how the second subscript of
  // values is to be read in the tests below.
  return ":global pc int\n:global i int\n:global k int\n:local a int\n:local b int\n"
         ":initial\n:var x\n:cnj (= pc 1) (= i 0) (= k 1) (= a[x] 0) (= b[x] 0)\n"
         ":unsafe\n:var x\n:cnj (= b[x] 5)\n" +
         rule;
}

TEST(SetupFlattening, OneIndexTermBecomesTheIndexVariableX) {
  testing::internal::CaptureStdout();
  tesk_test::load(flat_input(":transition\n:var j\n:guard (= pc 1) (> a[i] 0)\n:numcases 1\n"
                             ":case (= j j)\n :val pc\n :val i\n :val k\n :val a[j]\n"
                             " :val (+ a[i] 1)\n"),
                  false);
  std::string out = testing::internal::GetCapturedStdout();
  const transition& t = transition_list[1];
  EXPECT_EQ(t.var, 1);
  EXPECT_EQ(t.complexity, 1);
  // The one case (= j j) covers all cells, so it is divided into j = x and the rest, and both
  // halves carry the same updates.
  EXPECT_EQ(t.num_cases, 2);
  // The term i in a[i] has been replaced by x, and the added literal (= x i[x]) keeps x tied to
  // it; without that literal the rule could fire for any x with a[x] > 0.
  EXPECT_EQ(squash(t.guard), "(= pc[x] 1) (> a[x] 0) (= x i[x])");
  EXPECT_EQ(squash(t.cases[1]), "(= x j)");
  EXPECT_EQ(squash(t.cases[2]), "(not (= x j))");
  EXPECT_EQ(t.cases_var[1], 1);
  EXPECT_EQ(t.cases_var[2], 0);
  for (int c = 1; c <= 2; ++c) {
    EXPECT_EQ(squash(t.values[c][5]), "(+ a[x] 1)");
    EXPECT_EQ(squash(t.values[c][4]), "a[j]");
    EXPECT_EQ(squash(t.values[c][2]), "i[j]");
  }
  EXPECT_NE(out.find("\nTransition n.1 has been flattened.\n"), std::string::npos);
}

TEST(SetupFlattening, RulesThatCannotBeFlattenedStayAsTheyWere) {
  struct Case {
    const char* what;
    int var;
    const char* rule;
  };
  // Each row breaks one condition for flattening. In the second, i = k is possible, and then x and
  // y would have to name the same index, which distinct index variables cannot do.
  const Case cases[] = {
      {"three terms", 0,
       ":transition\n:var j\n:guard (> a[i] 0) (> a[k] 0) (> a[(+ i 1)] 0)\n:numcases 1\n"
       ":case (= j j)\n :val pc\n :val i\n :val k\n :val a[j]\n :val b[j]\n"},
      {"terms the guard allows to be equal", 0,
       ":transition\n:var j\n:guard (> a[i] 0) (> a[k] 0)\n:numcases 1\n"
       ":case (= j j)\n :val pc\n :val i\n :val k\n :val a[j]\n :val b[j]\n"},
      {"a rule with index variables", 1,
       ":transition\n:var x\n:var j\n:guard (> a[i] 0) (= a[x] 0)\n:numcases 2\n"
       ":case (= x j)\n :val pc\n :val i\n :val k\n :val a[j]\n :val b[j]\n"
       ":case (not (= x j))\n :val pc\n :val i\n :val k\n :val a[j]\n :val b[j]\n"},
      {"a global rule", 0,
       ":g_transition\n:var j\n:guard (> a[i] 0)\n:numcases 1\n"
       ":case (= j j)\n :val pc\n :val i\n :val k\n :val a[j]\n :val b[j]\n"},
  };
  for (const Case& c : cases) {
    tesk_test::load(flat_input(c.rule));
    std::string before = squash(transition_list[1].guard);
    EXPECT_EQ(transition_list[1].var, c.var) << c.what;
    EXPECT_EQ(before.find("(= x"), std::string::npos) << c.what;
    // Asking again gives 0 for a rule that was left alone; a rule already flattened gives 1, as
    // the next test checks.
    EXPECT_EQ(flat_transition(1), 0) << c.what;
  }
}

TEST(SetupFlattening, TwoTermsKeptApartByTheGuard) {
  tesk_test::load(flat_input(":transition\n:var j\n:guard (< i k) (> a[i] a[k])\n:numcases 3\n"
                             ":case (= j i)\n :val pc\n :val i\n :val k\n :val a[k]\n :val b[j]\n"
                             ":case (= j k)\n :val pc\n :val i\n :val k\n :val a[i]\n :val b[j]\n"
                             ":case (not (= j i)) (not (= j k))\n :val pc\n :val i\n :val k\n"
                             " :val a[j]\n :val b[j]\n"));
  const transition& t = transition_list[1];
  ASSERT_EQ(t.var, 2);
  EXPECT_EQ(t.complexity, 2);
  // x stands for i and y for k, in the order in which a[i] and a[k] occur. The scalars i and k
  // have one value at every index, so writing them all at x is enough.
  EXPECT_EQ(squash(t.guard), "(< i[x] k[x]) (> a[x] a[y]) (= x i[x]) (= y k[x])");
  EXPECT_EQ(squash(t.cases[1]), "(= x j)");
  EXPECT_EQ(squash(t.cases[2]), "(= y j)");
  EXPECT_EQ(squash(t.cases[3]), "(not (= x j)) (not (= y j))");
  // The rule swaps the two cells: at j = x the input's a[k] has become a[y], and at j = y its a[i]
  // has become a[x].
  EXPECT_EQ(squash(t.values[1][4]), "a[y]");
  EXPECT_EQ(squash(t.values[2][4]), "a[x]");
  EXPECT_EQ(squash(t.values[3][4]), "a[j]");
  EXPECT_EQ(flat_transition(1), 1);
}

TEST(SetupFlattening, TheCaseForTheFirstTermMayComeSecond) {
  // Case 2 is j = i (the guard's first term) and case 1 the other cells: the
  // new rule's case j = x must take case 2's updates.
  tesk_test::load(flat_input(":transition\n:var j\n:guard (< i k) (> a[i] a[k])\n:numcases 2\n"
                             ":case (not (= j i))\n :val pc\n :val i\n :val k\n :val a[j]\n"
                             " :val b[j]\n"
                             ":case (= j i)\n :val pc\n :val i\n :val k\n :val a[k]\n"
                             " :val b[j]\n"));
  const transition& t = transition_list[1];
  ASSERT_EQ(t.var, 2);
  // The guard, not the order of the cases, decides which term becomes x, so this text comes out
  // exactly as in the test before.
  EXPECT_EQ(squash(t.guard), "(< i[x] k[x]) (> a[x] a[y]) (= x i[x]) (= y k[x])");
  EXPECT_EQ(squash(t.cases[1]), "(= x j)");
  EXPECT_EQ(squash(t.values[1][4]), "a[y]");  // a[i] takes a[k]
  EXPECT_EQ(squash(t.values[2][4]), "a[j]");  // every other cell keeps its value
}

}  // namespace
