// Exact acceleration: a rewritten rule taken with n = N must mean exactly N
// iterations of the original rule (checked by Z3 for N = 1..4), and rules
// whose n-fold iteration has no exact form here must stay unchanged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "acceleration.h"
#include "accel_smt.h"
#include "global.h"
#include "setup_fixture.h"

using namespace tesk_engine;

namespace {

// A snapshot of one rule's texts.
struct Rule {
  int var = 0;
  std::string guard;
  std::vector<std::string> cases;                // from 1
  std::vector<std::vector<std::string>> values;  // [case][array], from 1
};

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
  return r;
}

std::string trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \n") - b + 1);
}

int array_number(const std::string& name) {
  for (int a = 1; a <= current_ARRVAR; ++a)
    if (name == array_var[a]) return a;
  ADD_FAILURE() << "no array " << name;
  return 1;
}

// The cells a rule changes, per state k: a global g is g_k; a local array a
// without index variables is modelled at one cell j (a_j_k), and with x at
// the cell x (a_x_k) and at one other cell (a_o_k). `here` is the cell the
// text speaks of: "x" or "o" (j stands for it).
std::string cell_symbol(const std::string& name, const std::string& index, int k,
                        const std::string& here) {
  const int a = array_number(name);
  const std::string s = "_" + std::to_string(k);
  if (is_global[a] == 1) return name + s;
  if (index == "j") return name + "_" + here + s;
  return name + "_" + index + s;
}

// The cells of the model: per local array the cells in `where`.
std::vector<std::pair<int, std::string>> model_cells(const std::vector<std::string>& where) {
  std::vector<std::pair<int, std::string>> out;
  for (int a = 1; a <= current_ARRVAR; ++a) {
    if (is_global[a] == 1)
      out.push_back({a, ""});
    else
      for (const std::string& w : where) out.push_back({a, w});
  }
  return out;
}

std::string state_symbol(int a, const std::string& where, int k) {
  return std::string(array_var[a]) + (where.empty() ? "" : "_" + where) + "_" + std::to_string(k);
}

// One step of `r` from state k to state k + 1, with every case of the model's
// cells fixed: cell "x" (or "j") takes case 1, cell "o" case 2. The guard
// and the updates are kept apart.
struct Step {
  std::string guard;
  std::string updates;
};

Step step(tesk_test::SmtText& smt, const Rule& r, int k, const std::string& iteration) {
  smt.words["d"] = iteration;
  smt.words["D"] = iteration;
  const std::string here = r.var == 0 ? "j" : "x";
  auto at = [&](const std::string& where) {
    return [&, where](const std::string& n, const std::string& i) {
      return cell_symbol(n, i, k, where);
    };
  };
  Step s;
  s.guard = smt.conjunction(r.guard, at(here));
  s.updates = "(and true";
  std::vector<std::string> where = r.var == 0 ? std::vector<std::string>{"j"}
                                              : std::vector<std::string>{"x", "o"};
  for (auto [a, w] : model_cells(where)) {
    const std::size_t c = (w == "o" && r.cases.size() > 2) ? 2 : 1;
    const std::string next = state_symbol(a, w, k + 1);
    smt.declare(next);
    s.updates += " (= " + next + " " +
                 smt.term(r.values[c][static_cast<std::size_t>(a)], at(w.empty() ? here : w)) + ")";
  }
  s.updates += ")";
  return s;
}

// The rewritten rule with n = N is the original iterated N times: with the
// intermediate states defined by the original updates, the accelerated step
// from state 0 to state N holds exactly when every guard on the way and the
// last update do.
void expect_exact(const Rule& before, const Rule& after) {
  for (int N = 1; N <= 4; ++N) {
    tesk_test::SmtText smt;
    std::string defs = "(and true";
    std::string iterated = "(and true";
    for (int k = 0; k < N; ++k) {
      Step s = step(smt, before, k, "n_unused");
      iterated += " " + s.guard;
      if (k + 1 < N) defs += " " + s.updates;
      else iterated += " " + s.updates;
    }
    defs += ")";
    iterated += ")";
    Step acc = step(smt, after, 0, std::to_string(N));
    std::string accelerated = "(and " + acc.guard + " " + acc.updates + ")";
    // step() writes the target as state 1: rename it to state N.
    for (int a = 1; a <= current_ARRVAR; ++a) {
      for (const std::string& w : {std::string(""), std::string("j"), std::string("x"),
                                   std::string("o")}) {
        const std::string one = " " + state_symbol(a, w, 1) + " ";
        const std::string target = " " + state_symbol(a, w, N) + " ";
        for (std::size_t p = accelerated.find(one); p != std::string::npos;
             p = accelerated.find(one, p + target.size()))
          accelerated.replace(p, one.size(), target);
      }
    }
    EXPECT_TRUE(smt.valid("(=> " + defs + " (= " + iterated + " " + accelerated + "))"))
        << "N = " << N << "\noriginal guard: " << before.guard << "\naccelerated guard: "
        << after.guard;
  }
}

const char* kDecls =
    ":global pc int\n:global i int\n:global s int\n:local a int\n"
    ":initial\n:var x\n:cnj (= pc 1) (= i 0) (= s 5) (= a[x] 0)\n"
    ":unsafe\n:var x\n:cnj (= pc 3)\n";

std::string one_case_rule(const std::string& guard, const std::string& i_update,
                          const std::string& s_update, const std::string& a_update,
                          const std::string& condition = "true") {
  return std::string(":transition\n:var j\n:guard ") + guard + "\n:numcases 1\n:case " +
         condition + "\n" +
         " :val pc\n :val " + i_update + "\n :val " + s_update + "\n :val " + a_update + "\n";
}

void load_and_flag(const std::string& text) {
  tesk_test::load(text);
  for (int t = 1; t <= current_NTRANS; ++t) acceleration[t] = 'y';
}

TEST(AccelerateExact, CountersAndLocalsWithoutIndexVariables) {
  load_and_flag(std::string(kDecls) +
                one_case_rule("(= pc 1) (<= i 9) (>= s 0) (>= i -3)", "(+ i 1)", "(+ s -2)",
                              "(+ 3 a[j])"));
  const Rule before = snapshot(1);
  accelerate(acceleration);
  const Rule after = snapshot(1);
  EXPECT_EQ(acceleration[1], 'n');
  EXPECT_EQ(transition_list[1].qe, 'i');
  EXPECT_STREQ(int_evar, "d");
  EXPECT_EQ(after.values[1][2], "(+ i[z1] (* 1 d)) ");
  EXPECT_EQ(after.values[1][3], "(+ s[z1] (* -2 d)) ");
  // A local array's cells are all moved, each by its own old value.
  EXPECT_EQ(after.values[1][4], "(+ a[j] (* 3 d)) ");
  EXPECT_NE(after.guard.find("(<= (+ i[z1] (* 1 d)) 10)"), std::string::npos) << after.guard;
  EXPECT_NE(after.guard.find(" (>= d 1) "), std::string::npos);
  expect_exact(before, after);
}

TEST(AccelerateExact, CaseConditionOnCellsThatStay) {
  load_and_flag(std::string(kDecls) +
                one_case_rule("(<= i 9)", "(+ i 1)", "s", "(+ a[j] 2)", "(< j s)"));
  const Rule before = snapshot(1);
  accelerate(acceleration);
  ASSERT_EQ(transition_list[1].qe, 'i');
  EXPECT_EQ(snapshot(1).cases[1], before.cases[1]);
}

TEST(AccelerateExact, OneIndexVariableMovesTheCellAtX) {
  load_and_flag(std::string(kDecls) +
                ":transition\n:var x\n:var j\n:guard (<= a[x] 20) (>= a[x] -5) (<= i 7)\n"
                ":numcases 2\n:case (= x j)\n :val pc\n :val (+ i[j] 2)\n :val s\n"
                " :val (+ a[j] 3)\n"
                ":case (not (= x j))\n :val pc\n :val (+ i[j] 2)\n :val s\n :val a[j]\n");
  const Rule before = snapshot(1);
  accelerate(acceleration);
  const Rule after = snapshot(1);
  ASSERT_EQ(transition_list[1].qe, 'i') << after.guard;
  EXPECT_EQ(after.values[1][4], "(+ a[x] (* 3 d)) ");
  EXPECT_EQ(after.values[1][2], "(+ i[x] (* 2 d)) ");
  EXPECT_EQ(after.values[2][2], after.values[1][2]);  // a global has one value
  EXPECT_EQ(trim(after.values[2][4]), "a[j]");
  expect_exact(before, after);
}

// Each of these keeps the rule as it was: no exact n-fold form (strict or
// equality bounds on a moving cell, updates of other forms), or not asked.
TEST(AccelerateExact, RulesThatStayUnchanged) {
  struct Case {
    const char* what;
    std::string rule;
  };
  const std::vector<Case> cases = {
      {"strict bound", one_case_rule("(< i 10)", "(+ i 1)", "s", "a[j]")},
      {"equality on a moving cell", one_case_rule("(= i 3)", "(+ i 1)", "s", "a[j]")},
      {"equality written the other way", one_case_rule("(= 3 i)", "(+ i -1)", "s", "a[j]")},
      {"bound on two cells", one_case_rule("(<= (+ i s) 10)", "(+ i 1)", "s", "a[j]")},
      {"update from another array", one_case_rule("(<= i 9)", "(+ s 1)", "s", "a[j]")},
      {"constant update", one_case_rule("(<= i 9)", "4", "s", "a[j]")},
      {"product update", one_case_rule("(<= i 9)", "(* 2 i)", "s", "a[j]")},
      {"increment beyond 32 bits", one_case_rule("(<= i 9)", "(+ i 4294967296)", "s", "a[j]")},
      {"non-flat update", one_case_rule("(<= i 9)", "(+ i 1)", "s", "(+ a[i] 1)")},
      {"existential variable", one_case_rule("(<= i e)", "(+ i 1)", "s", "a[j]")},
      {"case condition on a moving cell",
       one_case_rule("(<= i 9)", "(+ i 1)", "s", "(+ a[j] 1)", "(< a[j] 5)")},
      {"case condition on a moving global",
       one_case_rule("(<= i 9)", "(+ i 1)", "s", "a[j]", "(< j i)")},
  };
  for (const Case& c : cases) {
    std::string text = std::string(kDecls) + c.rule;
    if (c.rule.find(" e)") != std::string::npos) text = ":eevar e int\n" + text;
    load_and_flag(text);
    const Rule before = snapshot(1);
    accelerate(acceleration);
    const Rule after = snapshot(1);
    EXPECT_EQ(after.guard, before.guard) << c.what;
    for (std::size_t k = 1; k < before.values.size(); ++k)
      for (std::size_t a = 1; a < before.values[k].size(); ++a)
        EXPECT_EQ(trim(after.values[k][a]), trim(before.values[k][a])) << c.what;
    EXPECT_EQ(acceleration[1], 'y') << c.what;
  }
}

TEST(AccelerateExact, OnlyFlaggedRulesAndNotWhenResumingWithChecks) {
  load_and_flag(std::string(kDecls) + one_case_rule("(<= i 9)", "(+ i 1)", "s", "a[j]") +
                one_case_rule("(<= i 9)", "(+ i 1)", "s", "a[j]"));
  acceleration[2] = 'n';
  const Rule second = snapshot(2);
  accelerate(acceleration);
  EXPECT_EQ(transition_list[1].qe, 'i');
  EXPECT_EQ(snapshot(2).guard, second.guard);

  load_and_flag(std::string(kDecls) + one_case_rule("(<= i 9)", "(+ i 1)", "s", "a[j]"));
  markE = 'y';
  const Rule before = snapshot(1);
  accelerate(acceleration);
  new_accelerate(acceleration);
  EXPECT_EQ(snapshot(1).guard, before.guard);
  EXPECT_EQ(current_NTRANS, 1);
  markE = 'n';
}

TEST(AccelerateExact, AnnouncesTheRuleAndShowsItWhenAsked) {
  load_and_flag(std::string(kDecls) + one_case_rule("(<= i 9)", "(+ i 1)", "s", "a[j]"));
  silent = 0;
  display_acceleration = 'y';
  testing::internal::CaptureStdout();
  accelerate(acceleration);
  const std::string out = testing::internal::GetCapturedStdout();
  silent = 1;
  EXPECT_NE(out.find("\n\nTransition n.1 will be accelerated.\n"), std::string::npos);
  EXPECT_NE(out.find("(the variable d is an existentially quantified integer variable)"),
            std::string::npos);
  // Global cells are shown without their dummy index.
  EXPECT_NE(out.find(":val (+ i (* 1 d)) \n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nTransition n.1\n:var j\n:guard "), std::string::npos);
}

// ---------------------------------------------------------------------------
// The iteration variable
// ---------------------------------------------------------------------------

TEST(AccelerateExact, IterationVariableAvoidsArrayNames) {
  const std::string base = ":global pc int\n:global i int\n";
  load_and_flag(base + ":global d int\n:initial\n:var x\n:cnj (= pc 1)\n" +
                ":transition\n:var j\n:guard (<= i 9)\n:numcases 1\n:case true\n"
                " :val pc\n :val (+ i 1)\n :val d\n");
  accelerate(acceleration);
  EXPECT_STREQ(int_evar, "D");
  EXPECT_EQ(std::string(transition_list[1].values[1][2]), "(+ i[z1] (* 1 D)) ");

  // A declared integer existential is used as it is.
  load_and_flag(":eevar k int\n" + base + ":initial\n:var x\n:cnj (= pc 1)\n" +
                ":transition\n:var j\n:guard (<= i 9)\n:numcases 1\n:case true\n"
                " :val pc\n :val (+ i 1)\n");
  accelerate(acceleration);
  EXPECT_EQ(std::string(transition_list[1].values[1][2]), "(+ i[z1] (* 1 k)) ");
}

TEST(AccelerateExactDeathTest, NoFreeNameForTheIterationVariable) {
  const std::string text = ":global pc int\n:global d int\n:global D int\n"
                           ":initial\n:var x\n:cnj (= pc 1)\n"
                           ":transition\n:var j\n:guard (= pc 1)\n:numcases 1\n:case true\n"
                           " :val pc\n :val d\n :val D\n";
  const char* message =
      "For acceleration TESK needs the name of an existentially quantified integer variable.\n"
      "Default names seem to coincide .*\nPlease specify another name X \\(one character only!\\) "
      "by inserting a line like\n\n:eevar X int \nin the specification file.";
  // The name is settled first: the set-up stops the run although no rule is
  // flagged. (Everything that ends the run runs inside EXPECT_EXIT, or the
  // test process itself would end here.)
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        tesk_test::load(text);
      },
      testing::ExitedWithCode(0), message);
  // Either procedure stops the run when it finds the name unsettled, with
  // or without flagged rules.
  for (bool flagged : {false, true}) {
    SCOPED_TRACE(flagged ? "flagged" : "not flagged");
    for (auto procedure : {accelerate, new_accelerate}) {
      EXPECT_EXIT(
          {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            if (flagged)
              load_and_flag(":eevar k int\n" + text);
            else
              tesk_test::load(":eevar k int\n" + text);
            int_evar[0] = '@';  // as if no name had been given
            procedure(acceleration);
          },
          testing::ExitedWithCode(0), message);
    }
  }
  // A declared integer existential leaves no clash, and with -E nothing runs.
  tesk_test::load(":eevar k int\n" + text);
  EXPECT_STREQ(int_evar, "k");
  tesk_test::fresh_engine();
  markE = 'y';
  {
    tesk_test::TempInput in(text);
    tesk_engine::entry_state st;
    tesk_engine::set_up_problem(st, in.path());
  }
  markE = 'n';
  EXPECT_STREQ(int_evar, "@");
}

// ---------------------------------------------------------------------------
// determine_increment and customize_transition
// ---------------------------------------------------------------------------

TEST(AccelerateParts, IncrementOfAnUpdate) {
  tesk_test::load(std::string(kDecls));  // arrays pc, i, s, a
  struct Row {
    const char* update;
    int array;
    int expected;
    bool accepted;
  };
  const std::vector<Row> rows = {
      {"i[j]", 2, 0, true},           {"  i[x] ", 2, 0, true},
      {"(+ i[j] 5)", 2, 5, true},     {"(+   i[x]   -7 )", 2, -7, true},
      {"(+ 12 i[j])", 2, 12, true},   {"(+ -1 i[x])", 2, -1, true},
      {"(+ s[j] 5)", 2, 0, false},    {"(+ i[j] k)", 2, 0, false},
      {"(+ i[j] 1 2)", 2, 0, false},  {"(+ i[j] 1) i[j]", 2, 0, false},
      {"(* 2 i[j])", 2, 0, false},    {"5", 2, 0, false},
      {"(+ i[j] 2147483648)", 2, 0, false},
      {"(+ i[j] 2147483647)", 2, 2147483647, true},
      {"ii[j]", 2, 0, false},         {"(+ i[j]5)", 2, 0, false},
      {"i[j]", 0, 0, false},          {"i[j]", 99, 0, false},
  };
  for (const Row& r : rows) {
    char ok = 'y';
    EXPECT_EQ(determine_increment(r.update, &ok, r.array), r.expected) << r.update;
    EXPECT_EQ(ok, r.accepted ? 'y' : 'n') << r.update;
  }
}

TEST(AccelerateParts, GuardThatFixesAGlobalMakesItsUpdateTheIdentity) {
  tesk_test::load(std::string(kDecls) +
                  ":transition\n:var j\n:guard (= pc 4) (<= i 9)\n:numcases 2\n:case (= i j)\n"
                  " :val 4\n :val (+ i 1)\n :val 5\n :val 0\n"
                  ":case (not (= i j))\n :val 4\n :val (+ i 1)\n :val 5\n :val a[j]\n");
  const int before = calls;
  customize_transition(1);
  const transition& tr = transition_list[1];
  EXPECT_EQ(trim(tr.values[1][1]), "pc[j]");
  EXPECT_EQ(trim(tr.values[2][1]), "pc[j]");
  EXPECT_EQ(trim(tr.values[1][3]), "5");  // the guard says nothing of s
  EXPECT_EQ(trim(tr.values[1][2]), "(+ i[j] 1)");
  EXPECT_EQ(trim(tr.values[1][4]), "0");  // locals are never touched
  EXPECT_EQ(calls - before, 3);           // one test per global array
}

TEST(AccelerateParts, NoSolverTestForTwoIndexVariables) {
  tesk_test::load(std::string(kDecls) +
                  ":transition\n:var x\n:var y\n:var j\n:guard (= pc 4) (< a[x] a[y])\n"
                  ":numcases 2\n:case (= x j)\n :val 4\n :val i\n :val s\n :val 0\n"
                  ":case (not (= x j))\n :val 4\n :val i\n :val s\n :val a[j]\n");
  const int before = calls;
  customize_transition(1);
  EXPECT_EQ(calls, before);
  EXPECT_EQ(trim(transition_list[1].values[1][1]), "4");
}

}  // namespace

namespace {

// Every orientation of a bound, on a cell moving either way, by various steps.
TEST(AccelerateExact, BoundsOfEveryOrientation) {
  const std::vector<std::string> bounds = {"(<= i 9)", "(>= i -4)", "(<= 3 i)", "(>= 12 i)",
                                           "(<= i s)"};
  for (const char* step : {"(+ i 1)", "(+ i 3)", "(+ -1 i)", "(+ i -5)"}) {
    for (const std::string& b : bounds) {
      load_and_flag(std::string(kDecls) + one_case_rule("(= pc 1) " + b, step, "s", "a[j]"));
      const Rule before = snapshot(1);
      accelerate(acceleration);
      if (b.find(" s)") != std::string::npos) {
        EXPECT_EQ(transition_list[1].qe, 'n') << b;  // a bound on two cells
        continue;
      }
      ASSERT_EQ(transition_list[1].qe, 'i') << step << " " << b;
      expect_exact(before, snapshot(1));
    }
  }
}

// Texts that would not fit the rule's fields leave the rule as it was.
TEST(AccelerateExact, GuardTooLongForTheAcceleratedForm) {
  std::string decls = ":global pc int\n:global i int\n";
  std::string guard = "(<= i 9)";
  for (int k = 1; k <= 22; ++k) {
    decls += ":global g" + std::to_string(k) + " int\n";
    guard += " (<= g" + std::to_string(k) + " 10000000) (>= g" + std::to_string(k) + " -10000000)";
  }
  std::string rule = ":transition\n:var j\n:guard " + guard + "\n:numcases 1\n:case true\n" +
                     " :val pc\n :val (+ i 1)\n";
  for (int k = 1; k <= 22; ++k) rule += " :val g" + std::to_string(k) + "\n";
  load_and_flag(decls + ":initial\n:var x\n:cnj (= pc 1)\n" + rule);
  ASSERT_GT(std::strlen(transition_list[1].guard), 980u);
  const Rule before = snapshot(1);
  accelerate(acceleration);
  EXPECT_EQ(transition_list[1].qe, 'n');
  EXPECT_EQ(snapshot(1).guard, before.guard);
  EXPECT_EQ(acceleration[1], 'y');
}

}  // namespace

namespace {

// Random rules of the variable-free shape: whatever accelerate makes of them
// is the exact n-fold iteration, or the rule is left alone.
TEST(AccelerateExact, RandomRulesAreRewrittenExactlyOrNotAtAll) {
  std::mt19937 rng(20261217);
  auto pick = [&rng](const std::vector<std::string>& v) {
    return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng)];
  };
  auto num = [&rng]() { return std::to_string(std::uniform_int_distribution<int>(-6, 6)(rng)); };
  int accelerated = 0;
  for (int round = 0; round < 120; ++round) {
    std::string guard = "(= pc 1)";
    const int literals = std::uniform_int_distribution<int>(0, 2)(rng);
    for (int l = 0; l < literals; ++l) {
      const std::string cell = pick({"i", "s"});
      guard += " " + pick({"(<= " + cell + " " + num() + ")", "(>= " + cell + " " + num() + ")",
                           "(<= " + num() + " " + cell + ")", "(< " + cell + " " + num() + ")",
                           "(= " + cell + " " + num() + ")", "(>= " + num() + " " + cell + ")"});
    }
    const std::string i_update = pick({"i", "(+ i " + num() + ")", "(+ " + num() + " i)", "7"});
    const std::string s_update = pick({"s", "(+ s " + num() + ")", "(+ " + num() + " s)"});
    const std::string a_update = pick({"a[j]", "(+ a[j] " + num() + ")"});
    load_and_flag(std::string(kDecls) + one_case_rule(guard, i_update, s_update, a_update));
    const Rule before = snapshot(1);
    accelerate(acceleration);
    if (transition_list[1].qe == 'i') {
      ++accelerated;
      expect_exact(before, snapshot(1));
    } else {
      EXPECT_EQ(snapshot(1).guard, before.guard) << guard;
    }
  }
  EXPECT_GT(accelerated, 30);
}

}  // namespace
