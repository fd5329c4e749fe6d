// Approximated acceleration of counter loops: the appended rule, marked 'a',
// must allow every run of N iterations of the loop (checked by Z3 for
// N = 1..4 at an arbitrary cell), and the loop itself must stay.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "acceleration.h"
#include "accel_smt.h"
#include "global.h"
#include "setup_fixture.h"

using namespace tesk_engine;

namespace {

// Texts are held as std::string copies, so a snapshot keeps its content when transition_list
// changes afterwards. Slot 0 of the vectors stays empty, which lets them share the engine's
// numbering from 1.
struct Rule {
  int var = 0;
  std::string guard;
  std::vector<std::string> cases;                // from 1
  std::vector<std::vector<std::string>> values;  // [case][array], from 1
};

// For a rule with index variables, whatever text the first case holds is replaced by (= x j). A
// comparison through snapshot therefore says nothing about that text, and a test that cares about
// it must read transition_list directly.
Rule snapshot(int t) {
  const transition& tr = transition_list[t];
  Rule r;
  r.var = tr.var;
  r.guard = tr.guard;
  r.cases.assign(static_cast<std::size_t>(tr.num_cases) + 1, "");
  r.values.assign(static_cast<std::size_t>(tr.num_cases) + 1,
                  std::vector<std::string>(static_cast<std::size_t>(current_ARRVAR) + 1));
  for (int c = 1; c <= tr.num_cases; ++c) {
    r.cases[static_cast<std::size_t>(c)] = tr.cases[c];
    for (int a = 1; a <= current_ARRVAR; ++a)
      r.values[static_cast<std::size_t>(c)][static_cast<std::size_t>(a)] = tr.values[c][a];
  }
  // In a rule with index variables the first case is the cell at x.
  if (r.var > 0 && r.cases.size() > 1) r.cases[1] = "(= x j)";
  return r;
}

// Brings runs of blanks and newlines down to one space and drops them at both ends, so that
// expected texts do not depend on the engine's spacing. A blank is only remembered when seen and
// written before the next character, so trailing ones vanish: " (> d 0)  (= pc 4)\n" becomes "(> d
// 0) (= pc 4)".
std::string squash(const std::string& s) {
  std::string out;
  bool blank = false;
  for (char c : s) {
    if (c == ' ' || c == '\n') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// One step of rule r from state k to k + 1 at the arbitrary cell jj: global
// g is g_k, a local array's cell at jj is a_k; `x` names the rule's index
// variable in this step. The rule's texts must read local cells only at j.
std::string rule_step(tesk_test::SmtText& smt, const Rule& r, int k, const std::string& x,
                      const std::string& iteration) {
  // The word map is replaced on each call, so every step gets its own index variable and iteration
  // count while jj stays the same cell throughout.
  smt.words = {{"j", "jj"}, {"x", x}, {"d", iteration}};
  // The index is ignored: pc[z1] and pc[j] both become pc_k, which suits globals, but a[x] and
  // a[y] would both become a_k as well. That is why local cells may be read only at j.
  auto cell = [k](const std::string& name, const std::string&) {
    return name + "_" + std::to_string(k);
  };
  auto next = [&smt, k](int a) {
    std::string s = std::string(array_var[a]) + "_" + std::to_string(k + 1);
    smt.declare(s);
    return s;
  };
  // Globals are equated once, outside the disjunction, with the values of case 1. The model thus
  // relies on every case giving a global the same value.
  std::string f = "(and " + smt.conjunction(r.guard, cell);
  for (int a = 1; a <= current_ARRVAR; ++a)
    if (is_global[a] == 1)
      f += " (= " + next(a) + " " + smt.term(r.values[1][static_cast<std::size_t>(a)], cell) + ")";
  // Each case adds one disjunct with its condition at jj and its local updates. Starting from
  // false means that a cell met by no case makes the step impossible instead of leaving its next
  // value free.
  f += " (or false";
  for (std::size_t c = 1; c < r.cases.size(); ++c) {
    f += " (and " + smt.conjunction(r.cases[c], cell);
    for (int a = 1; a <= current_ARRVAR; ++a)
      if (is_global[a] != 1)
        f += " (= " + next(a) + " " + smt.term(r.values[c][static_cast<std::size_t>(a)], cell) +
             ")";
    f += ")";
  }
  return f + "))";
}

// N iterations of `loop` (each with its own x) imply the accelerated rule
// with n = N and the first iteration's x.
void expect_covers(const Rule& loop, const Rule& accelerated) {
  // Only the implication from the runs to the accelerated rule is checked, not equivalence,
  // because an approximated rule may allow more than the loop does. Each N gets a new SmtText, so
  // no symbols carry over from a shorter run.
  for (int N = 1; N <= 4; ++N) {
    tesk_test::SmtText smt;
    std::string runs = "(and true";
    for (int k = 0; k < N; ++k)
      runs += " " + rule_step(smt, loop, k, "x_" + std::to_string(k), "0");
    runs += ")";
    std::string one = rule_step(smt, accelerated, 0, "x_0", std::to_string(N));
    for (int a = 1; a <= current_ARRVAR; ++a) {
      const std::string from = " " + std::string(array_var[a]) + "_1 ";
      const std::string to = " " + std::string(array_var[a]) + "_" + std::to_string(N) + " ";
      // rule_step writes its target as state 1, which in a longer run is the state after the first
      // iteration. For N = 3, " i_1 " becomes " i_3 ", while the state 0 symbols it reads stay.
      // The search resumes behind the replacement, so it also ends for N = 1, where both texts are
      // equal.
      for (std::size_t p = one.find(from); p != std::string::npos; p = one.find(from, p + to.size()))
        one.replace(p, from.size(), to);
    }
    EXPECT_TRUE(smt.valid("(=> " + runs + " " + one + ")"))
        << "N = " << N << "\naccelerated guard: " << accelerated.guard;
  }
}

// Arrays are numbered in declaration order: pc 1, i 2, n 3, a 4, b 5. The :val lines of the rules
// below must keep this order, and values[c][4] in the tests is therefore the update of a.
const char* kDecls =
    ":global pc int\n:global i int\n:global n int\n:local a int\n:local b int\n"
    ":initial\n:var x\n:cnj (= pc 1) (= i 0) (= a[x] 0)\n"
    ":unsafe\n:var x\n:cnj (= pc 3)\n";

// A loop without index variables writing a[i] from b, stepping i by `step`.
std::string loop_without_x(const std::string& guard, const std::string& step,
                           const std::string& first_condition = "(= i j)") {
  // Both cases set pc to 4, so the guard literal (= pc 4) still holds after a step and the rule
  // can repeat. Changing first_condition leaves the second case at (not (= i j)).
  return std::string(":transition\n:var j\n:guard ") + guard + "\n:numcases 2\n:case " +
         first_condition + "\n :val 4\n :val " + step + "\n :val n\n :val (+ b[j] i)\n :val b[j]\n" +
         ":case (not (= i j))\n :val 4\n :val " + step + "\n :val n\n :val a[j]\n :val b[j]\n";
}

// The same loop with the counter's position as the index variable x.
std::string loop_with_x(const std::string& guard, const std::string& step) {
  // Nothing here ties x to the counter. The caller's guard has to contain (= i x), and without it
  // the loop gets no approximated rule.
  return std::string(":transition\n:var x\n:var j\n:guard ") + guard +
         "\n:numcases 2\n:case (= x j)\n :val 4\n :val " + step +
         "\n :val n\n :val (+ b[j] 7)\n :val b[j]\n"
         ":case (not (= x j))\n :val 4\n :val " + step + "\n :val n\n :val a[j]\n :val b[j]\n";
}

// Flags can only be set after loading, since current_NTRANS counts the rules just loaded.
// new_accelerate turns the flag of a loop it handles to 'n' and leaves 'y' on one it declines,
// which the tests use to tell the two apart.
void load_and_flag(const std::string& text) {
  tesk_test::load(text);
  for (int t = 1; t <= current_NTRANS; ++t) acceleration[t] = 'y';
}

TEST(AccelerateCounter, LoopWithoutIndexVariablesStepsUp) {
  load_and_flag(std::string(kDecls) + loop_without_x("(= pc 4) (< i n)", "(+ i 1)"));
  const Rule loop = snapshot(1);
  new_accelerate(acceleration);
  ASSERT_EQ(current_NTRANS, 2);
  const transition& T = transition_list[2];
  EXPECT_EQ(T.is_global, 'a');
  EXPECT_EQ(T.qe, 'i');
  EXPECT_EQ(T.num_cases, 3);
  EXPECT_EQ(acceleration[1], 'n');
  // The equality on pc, which the loop preserves, stays in the guard. The bound (< i n) moves into
  // the first case, where it is stated for each cell walked over.
  EXPECT_EQ(squash(T.guard), "(> d 0) (= pc[z1] 4)");
  // With i = 2 and d = 3 the first case holds cells 2, 3 and 4, the second those below 2, and the
  // third those from 5 up. The bound becomes (< j n) because the iteration that writes cell j runs
  // with i = j.
  EXPECT_EQ(squash(T.cases[1]), "(<= i[z1] j) (< j (+ i[z1] d)) (= pc[z1] 4) (< j n[z1])");
  EXPECT_EQ(squash(T.cases[2]), "(< j i[z1])");
  EXPECT_EQ(squash(T.cases[3]), "(>= j (+ d i[z1]))");
  EXPECT_EQ(squash(T.values[1][4]), "(+ b[j] j)");  // the counter's value at the cell written
  EXPECT_EQ(squash(T.values[2][4]), "a[j]");
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(squash(T.values[c][2]), "(+ i[j] d)");
  // The loop itself stays.
  EXPECT_EQ(transition_list[1].is_global, 'n');
  EXPECT_EQ(transition_list[1].qe, 'n');
  expect_covers(loop, snapshot(2));
}

TEST(AccelerateCounter, LoopWithoutIndexVariablesStepsDown) {
  load_and_flag(std::string(kDecls) + loop_without_x("(= pc 4) (> i 0)", "(+ -1 i)"));
  const Rule loop = snapshot(1);
  new_accelerate(acceleration);
  ASSERT_EQ(current_NTRANS, 2);
  const transition& T = transition_list[2];
  // Going down from i = 5 with d = 3, the cells written are 5, 4 and 3, and the third case begins
  // at 5 - 3 = 2. The comparisons are mirrored, and the bound (> i 0) becomes (> j 0).
  EXPECT_EQ(squash(T.cases[1]), "(>= i[z1] j) (> j (+ i[z1] (* -1 d))) (= pc[z1] 4) (> j 0)");
  EXPECT_EQ(squash(T.cases[3]), "(<= j (+ (* -1 d) i[z1]))");
  EXPECT_EQ(squash(T.values[2][2]), "(+ i[j] (* -1 d))");
  expect_covers(loop, snapshot(2));
}

TEST(AccelerateCounter, LoopAtIndexVariableBothDirections) {
  for (const char* step : {"(+ i 1)", "(+ i -1)"}) {
    // Character 5 is the first one of the increment: '1' in "(+ i 1)" and '-' in "(+ i -1)".
    const std::string bound = step[5] == '1' ? "(< x n)" : "(> x 0)";
    load_and_flag(std::string(kDecls) + loop_with_x("(= i x) " + bound + " (= pc 4)", step));
    const Rule loop = snapshot(1);
    new_accelerate(acceleration);
    ASSERT_EQ(current_NTRANS, 2) << step;
    const transition& T = transition_list[2];
    // The cell at x keeps a case of its own, so the walked cells in case 4 start strictly beyond
    // it. For x = 2, d = 3 going up, case 4 holds cells 3 and 4, and case 3 starts at 5.
    EXPECT_EQ(T.num_cases, 4);
    EXPECT_EQ(T.var, 1);
    if (step[5] == '1') {
      EXPECT_EQ(squash(T.cases[4]), "(< x j) (< j (+ x d)) (< j n[j]) (= pc[j] 4)");
      EXPECT_EQ(squash(T.cases[3]), "(>= j (+ d x))");
    } else {
      EXPECT_EQ(squash(T.cases[4]), "(> x j) (> j (+ x (* -1 d))) (> j 0) (= pc[j] 4)");
    }
    EXPECT_EQ(T.cases_var[1], 1);
    EXPECT_EQ(squash(T.values[4][4]), "(+ b[j] 7)");
    expect_covers(loop, snapshot(2));
  }
}

TEST(AccelerateCounter, TwoIndexVariablesExcludeTheCellAtY) {
  load_and_flag(std::string(kDecls) +
                ":transition\n:var x\n:var y\n:var j\n:guard (= i x) (< x n) (< a[x] a[y])\n"
                ":numcases 2\n:case (= x j)\n :val pc\n :val (+ i 1)\n :val n\n :val 0\n :val b[j]\n"
                ":case (not (= x j))\n :val pc\n :val (+ i 1)\n :val n\n :val a[j]\n :val b[j]\n");
  new_accelerate(acceleration);
  ASSERT_EQ(current_NTRANS, 2);
  // The guard's a[x] is read at the walked cell as a[j], while a[y] stays fixed. Only the text is
  // compared here: rule_step would turn a[j] and a[y] into the same symbol, so expect_covers
  // cannot judge this rule.
  EXPECT_EQ(squash(transition_list[2].cases[4]),
            "(< x j) (< j (+ x d)) (< j n[j]) (< a[j] a[y]) (not (= y j))");
}

// Loops the approximation does not cover stay alone, without a new rule.
TEST(AccelerateCounter, LoopsThatGetNoApproximatedRule) {
  struct Case {
    const char* what;
    std::string rule;
  };
  // Every entry departs from the accepted shape, for instance by a step other than one, a first
  // case that is not exactly the counter's cell, or two globals moving at once.
  const std::vector<Case> cases = {
      {"step of two", loop_without_x("(= pc 4) (< i n)", "(+ i 2)")},
      {"counter read elsewhere", loop_without_x("(= pc 4) (< i n)", "(+ n 1)")},
      {"first case not at the counter", loop_without_x("(= pc 4) (< i n)", "(+ i 1)", "(= n j)")},
      {"first case narrower than the counter's cell",
       loop_without_x("(= pc 4) (< i n)", "(+ i 1)", "(= i j) (> b[j] 0)")},
      {"no counter position at x", loop_with_x("(< x n) (= pc 4)", "(+ i 1)")},
      {"local counter",
       ":transition\n:var j\n:guard (< i n)\n:numcases 1\n:case true\n"
       " :val pc\n :val i\n :val n\n :val (+ a[j] 1)\n :val b[j]\n"},
      {"two counters",
       ":transition\n:var j\n:guard (< i n)\n:numcases 1\n:case true\n"
       " :val pc\n :val (+ i 1)\n :val (+ n 1)\n :val a[j]\n :val b[j]\n"},
  };
  for (const Case& c : cases) {
    load_and_flag(std::string(kDecls) + c.rule);
    new_accelerate(acceleration);
    EXPECT_EQ(current_NTRANS, 1) << c.what;
    EXPECT_EQ(acceleration[1], 'y') << c.what;
  }
}

TEST(AccelerateCounter, OnlyTopLevelEqualitiesKeepTheirConstant) {
  load_and_flag(std::string(kDecls) +
                loop_without_x("(not (= pc 5)) (= pc 4) (< i n)", "(+ i 1)"));
  new_accelerate(acceleration);
  ASSERT_EQ(current_NTRANS, 2);
  // The 5 under the negation must not be taken for a value of pc. A guard asking for both pc = 5
  // and pc = 4 could never hold, and the new rule would cover no run.
  EXPECT_EQ(squash(transition_list[2].guard), "(> d 0) (= pc[z1] 4)");
}

TEST(AccelerateCounter, ExactRewritingComesFirst) {
  // A one-case counter rule both procedures could take: accelerate rewrites
  // it and new_accelerate leaves it alone.
  load_and_flag(std::string(kDecls) +
                ":transition\n:var j\n:guard (<= i 9)\n:numcases 1\n:case true\n"
                " :val pc\n :val (+ i 1)\n :val n\n :val a[j]\n :val b[j]\n");
  // The order matters: accelerate rewrites the rule in place and clears its flag, so
  // new_accelerate finds nothing left to do. The guard uses <= because a strict bound has no exact
  // form there.
  accelerate(acceleration);
  new_accelerate(acceleration);
  EXPECT_EQ(current_NTRANS, 1);
  // An exactly accelerated rule has qe 'i' and keeps is_global 'n'. An appended approximation also
  // has qe 'i' but is marked 'a'.
  EXPECT_EQ(transition_list[1].qe, 'i');
  EXPECT_EQ(transition_list[1].is_global, 'n');
}

TEST(AccelerateCounterDeathTest, NoRoomForTheNewRule) {
  // Rule numbers stay below the bound; the first new rule takes the bound
  // itself, the second would go beyond it.
  load_and_flag(":max_transitions_number 3\n" + std::string(kDecls) +
                loop_without_x("(= pc 4) (< i n)", "(+ i 1)") + loop_without_x("(= pc 4) (< i n)", "(+ i 1)"));
  // The engine ends the process with code 0 even for this error, so the call runs in a child
  // process. EXPECT_EXIT matches only stderr, hence the redirection of stdout. Two rules are
  // loaded, so the first new one is number 3 and the second would be 4.
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        new_accelerate(acceleration);
      },
      testing::ExitedWithCode(0),
      "\nThe maximum \\(default or declared\\) number of transitions is insufficient for "
      "acceleration. \nPlease increase the bound and re-run!\n");
}

}  // namespace

namespace {

TEST(AccelerateCounter, GuardTooLongForTheFirstCase) {
  std::string guard = "(= pc 4) (< i n)";
  // Each literal takes 17 characters, so forty of them add 680 to the guard.
  for (int k = 0; k < 40; ++k) guard += " (<= b[x] " + std::to_string(100000 + k) + ")";
  // The literals on b become literals on the cells walked over.
  load_and_flag(std::string(kDecls) + loop_with_x("(= i x) " + guard, "(+ i 1)"));
  // Makes sure that loading kept the long guard. With a short one this loop does get a rule, and
  // the expectations below would test nothing about length.
  ASSERT_GT(std::strlen(transition_list[1].guard), 500u);
  new_accelerate(acceleration);
  EXPECT_EQ(current_NTRANS, 1);
  EXPECT_EQ(acceleration[1], 'y');
}

TEST(AccelerateCounter, ShowsTheNewRuleWhenAsked) {
  load_and_flag(std::string(kDecls) + loop_without_x("(= pc 4) (< i n)", "(+ i 1)"));
  silent = 0;
  display_acceleration = 'y';
  testing::internal::CaptureStdout();
  new_accelerate(acceleration);
  const std::string out = testing::internal::GetCapturedStdout();
  silent = 1;
  // The output is compared without squash, so its spacing counts, including the two blanks after
  // (> d 0). Globals appear without an index, as i and not i[z1].
  EXPECT_NE(out.find("\n\nTransition n.1 will be accelerated.\n\n\nHere you are the description "
                     "of the approximated accelerated transition \n(the variable d is an "
                     "existentially quantified integer variable)\n\nTransition n.2\n:var j\n"
                     ":guard (> d 0)  (= pc 4)\n:numcases 3\n:case (<= i j) (< j (+ i d)) "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(":case (< j i)\n:val pc\n:val (+ i d)\n"), std::string::npos) << out;
}

}  // namespace
