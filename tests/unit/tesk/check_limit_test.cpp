// Solver checks that run out of the layer's time limit: each test of the
// engine reads the unknown answer on its safe side, and a claim that would
// need a decided check becomes "no verdict", with the reason on its last line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "acceleration.h"
#include "fixpoint.h"
#include "global.h"
#include "new_auxiliary_context.h"
#include "setup_fixture.h"
#include "yicesl.h"
#include "solver_time_limit.h"

using namespace tesk_engine;

namespace {

// x^2 = 2y^2 + 1 past a million over two cells: satisfiable, but Z3's
// nonlinear arithmetic never finds a solution.
const char* const kHardNode = "(= (* a[z1] a[z1]) (+ (* 2 (* b[z1] b[z1])) 1)) (> a[z1] 1000000)";

// Easy alone (a = 1, b = 0), hard once a node below a million is taken away.
const char* const kPell = "(= (* a[z1] a[z1]) (+ (* 2 (* b[z1] b[z1])) 1))";
const char* const kBelowAMillion = "(<= a[z1] 1000000)";

// Two local arrays the initial states leave free.
std::string decls() {
  return ":global pc int\n:local a int\n:local b int\n"
         ":initial\n:var x\n:cnj (= pc 1)\n"
         ":unsafe\n:var x\n:cnj (= pc 7)\n";
}

// A short limit for the whole process (the tests that need it run in a
// death test's child or put the default back). The tests use a second: only
// the hard checks wait for it, and the decided ones keep room for a loaded
// machine.
using Limit = SolverTimeLimit;

int add_node(char mode, const char* formula) {
  int k = ++numbernodes;
  config& n = node_list[k];
  std::memset(&n, 0, sizeof n);
  std::snprintf(n.path_id, sizeof n.path_id, "[%hu]", static_cast<unsigned short>(k));
  n.description = strdup(formula);
  n.var = 1;
  n.deleted = 'n';
  n.visited = 'n';
  n.father = -1;
  n.depth = 1;
  n.true_number = k;
  define_node_predicate(mode, n);
  return k;
}

TEST(CheckLimitDeathTest, MainSearchSafetyTestEndsWithoutAVerdict) {
  auto child = [] {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    tesk_test::load(decls());
    Limit limit(1000);
    const int k = add_node('r', kHardNode);
    safety_check(node_list[k].path_id, 1, 'r');
    std::exit(3);  // never reached
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0),
              "meets the initial states.\nA solver check ran out of its time limit "
              "\\(1 s\\)\\.\n");
}

// In the nested search of a candidate invariant, "can meet the initial
// states" only drops the candidate, so an unknown reads that way.
TEST(CheckLimit, CandidateSafetyTestReadsUnknownAsMeeting) {
  tesk_test::load(decls());
  Limit limit(1000);
  const int k = add_node('i', kHardNode);
  EXPECT_EQ(safety_check(node_list[k].path_id, 1, 'i'), 0);
}

TEST(CheckLimit, CoveringTestReadsUnknownAsNotCovered) {
  tesk_test::load(decls());
  Limit limit(1000);
  // Covered only if no solution lies past a million: the check cannot tell.
  add_node('r', kBelowAMillion);
  int info[MAX_VAR] = {};
  int info_bounded[MAX_ARRAYS][MAX_VAR] = {};
  EXPECT_EQ(fixpoint_check(info, info_bounded, nullptr, 1, 'r', kPell, node_list, &numbernodes,
                           -1, nullptr),
            0);
  // A decided check still covers.
  EXPECT_EQ(fixpoint_check(info, info_bounded, nullptr, 1, 'r', "(< a[z1] 5)", node_list,
                           &numbernodes, -1, nullptr),
            1);
}

// Every check out of time costs the whole limit; a run stops at the second.
TEST(CheckLimitDeathTest, SecondCheckOutOfTimeEndsTheRun) {
  auto child = [] {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    tesk_test::load(decls());
    Limit limit(1000);
    add_node('r', kBelowAMillion);
    int info[MAX_VAR] = {};
    int info_bounded[MAX_ARRAYS][MAX_VAR] = {};
    // One check out of time each; the run goes on after the first.
    if (fixpoint_check(info, info_bounded, nullptr, 1, 'r', kPell, node_list, &numbernodes, -1,
                       nullptr) != 0)
      std::exit(4);
    fixpoint_check(info, info_bounded, nullptr, 1, 'r', kPell, node_list, &numbernodes, -1,
                   nullptr);
    std::exit(3);  // never reached
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0),
              "\nSolver checks ran out of their time limit \\(1 s\\) twice\\.\n");
}

// An update becomes the identity only when the guard is proved to fix it; once
// a test of a rule runs out of time, its other updates stay as they are.
TEST(CheckLimit, IdentityUpdateNeedsAProof) {
  Limit limit(1000);
  // Setting up runs the identity tests once: pc at once, then i runs out of
  // time and s is not tested.
  tesk_test::load(
      ":global pc int\n:global i int\n:global s int\n:local a int\n"
      ":initial\n:var x\n:cnj (= pc 1)\n:unsafe\n:var x\n:cnj (= pc 7)\n"
      ":transition\n:var j\n"
      ":guard (= pc 4) (= (* i i) (+ (* 2 (* s s)) 1)) (> i 1000000)\n"
      ":numcases 1\n:case true\n :val 4\n :val (+ i 1)\n :val (+ s 0)\n :val a[j]\n");
  const transition& tr = transition_list[1];
  auto trim = [](const char* s) {
    std::string t = s;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  };
  EXPECT_EQ(trim(tr.values[1][1]), "pc[j]");       // decided: pc is 4
  EXPECT_EQ(trim(tr.values[1][2]), "(+ i[j] 1)");  // undecided: kept
  EXPECT_EQ(trim(tr.values[1][3]), "(+ s[j] 0)");  // not tested after that
  EXPECT_TRUE(tr.identity_tests_out_of_time);
  const int before = calls;
  customize_transition(1);  // acceleration runs them again: no more checks
  EXPECT_EQ(calls, before);
  EXPECT_EQ(trim(tr.values[1][2]), "(+ i[j] 1)");
}

// A command the solver could not finish in time is no syntax error: the run
// ends without a verdict and says why.
TEST(CheckLimitDeathTest, CommandCutShortEndsTheRunWithItsReason) {
  auto child = [] {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    tesk_test::load(decls());
    std::string pred = "(define (big x::int y::int )::bool (and";
    for (int k = 0; k < 5000; ++k)
      pred += " (/= (* x y) (+ (* " + std::to_string(k) + " x) " + std::to_string(7 * k + 1) + "))";
    pred += "))";
    smt_send(pred);
    smt_send("(define u::int)");
    smt_send("(define v::int)");
    Limit limit(20);
    smt_send("(assert (big u v))");
    if (smt_check() != smt_answer::unknown) std::exit(4);
    error_check();
    std::exit(3);  // never reached
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0),
              "A solver command ran out of its time limit \\(20 ms\\)\\.\n");
}

}  // namespace
