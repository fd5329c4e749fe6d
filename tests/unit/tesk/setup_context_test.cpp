// The solver context and the root nodes: what is declared and asserted, the
// predicates a rebuilt context keeps, the constant tables of the roots, and
// the entry called more than once in one process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixpoint.h"
#include "global.h"
#include "new_auxiliary_context.h"
#include "scratch.h"
#include "setup_fixture.h"
#include "tesk.h"
#include "yicesl.h"

using namespace tesk_engine;

namespace {

// Loads `text` with the solver's command log written to a file, and returns
// the commands sent during the set-up.
std::vector<std::string> load_logged(const std::string& text) {
  const std::string log = scratch::file("tesk_log");
  const char* name = log.c_str();
  // fresh_engine switches the command log off, so the log can only be turned on after it; the
  // other order would leave nothing to read.
  tesk_test::fresh_engine();
  yicesl_enable_log_file(name);
  {
    tesk_test::TempInput in(text);
    entry_state st;
    set_up_problem(st, in.path());
  }
  smt_delete_context();  // flushes the log
  yicesl_enable_log_file(nullptr);
  std::ifstream f(name);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  std::remove(name);
  return lines;
}

int count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
  return n;
}

TEST(SetupContext, VocabularyGlobalsAndAxiomInstances) {
  // A further unsafe formula over z3 makes three index variables.
  std::vector<std::string> log =
      load_logged(tesk_test::header() + ":system_axiom\n:var x\n:var y\n:cnj (<= a[x] a[y])\n" +
                  ":unsafe\n:var x\n:cnj (= a[x] 5)\n:u_cnj (= a[z3] 1)\n");
  EXPECT_EQ(max_used_index_var, 3);
  EXPECT_EQ(count_prefix(log, "(define z"), 9);  // always nine index variables
  EXPECT_EQ(count_prefix(log, "(define pc[*]::int)"), 1);
  EXPECT_EQ(count_prefix(log, "(define a[*]"), 0);  // only global arrays
  // Three index variables make three unordered pairs, z1 z2, z1 z3 and z2 z3, and each pair is
  // asserted distinct once.
  EXPECT_EQ(count_prefix(log, "(assert (not (= z"), 3);
  // One equation for each index variable in use; the one over j is counted apart, because its text
  // does not begin with pc[z.
  EXPECT_EQ(count_prefix(log, "(assert (= pc[z"), 3);
  EXPECT_EQ(count_prefix(log, "(assert (= pc[j] pc[*]))"), 1);
  // Two axiom variables over three index variables: nine instances, the
  // ones with both variables on the same zi included.
  EXPECT_EQ(count_prefix(log, "(assert (<= a[z"), 9);
  EXPECT_EQ(count_prefix(log, "(assert (<= a[z2] a[z2])"), 1);
  EXPECT_EQ(count_prefix(log, "(define (initial x::int pc[x]::int a[x]::int )::bool (and "), 1);
}

TEST(SetupContext, UnsafePredicateKeepsTheDeclaredNames) {
  std::vector<std::string> log = load_logged(
      tesk_test::header() + ":unsafe\n:var x\n:var y\n:cnj (= a[x] 1) (< a[y] a[x])\n");
  // A position of 0 means the description starts with this text, whatever follows it. The declared
  // x and y have become z1 and z2 here, while the solver's predicate below keeps x and y as its
  // parameters.
  EXPECT_EQ(std::string(node_list[0].description).find("(= a[z1] 1) (< a[z2] a[z1])"), 0u);
  EXPECT_EQ(node_list[0].var, 2);
  EXPECT_EQ(count_prefix(log, "(define (r[0] x::int pc[x]::int a[x]::int y::int pc[y]::int "
                              "a[y]::int )::bool (and (= a[x] 1) (< a[y] a[x])"),
            1);
}

TEST(SetupContext, RootTablesAndKeyBuckets) {
  // Arrays are numbered in the order of declaration, so pc is 1 and a is 2 in the tables below,
  // and the second subscript is the index variable. The :unsafe formula becomes node 0 and the
  // :u_cnj formula node 1.
  tesk_test::load(":global pc int\n:local a int\n:initial\n:var x\n:cnj (= pc 1) (= a[x] 0)\n"
                  ":key_search pc\n"
                  ":unsafe\n:var x\n:var y\n:cnj (= pc 3) (= a[y] 5)\n"
                  ":u_cnj (= pc[z1] 4)\n");
  const config& n0 = node_list[0];
  EXPECT_EQ(n0.info_bounded[1][1], 3);
  EXPECT_EQ(n0.info_bounded[1][2], 3);  // a global has one value at every index
  EXPECT_EQ(n0.info[1], 3);
  EXPECT_EQ(n0.info_bounded[2][2], 5);
  // Only a[y], that is a[z2], has a constant; the entry for z1 stays at 0, which stands for no
  // known value.
  EXPECT_EQ(n0.info_bounded[2][1], 0);
  EXPECT_EQ(node_list[1].true_number, 1);
  EXPECT_STREQ(node_list[1].father_path_id, "[ ]");
  // With :key_search pc the nodes are filed by their value of pc: node 0 has pc = 3 and node 1 has
  // pc = 4, so each of the two buckets holds one node number.
  EXPECT_EQ(key_node_numbers[3], 1);
  EXPECT_EQ(key_nodes[3][0], 0);
  EXPECT_EQ(key_node_numbers[4], 1);
  EXPECT_EQ(key_nodes[4][0], 1);
  EXPECT_EQ(pc_init, 1);
}

TEST(SetupContext, AnInconsistentUnsafeFormulaIsReportedAndKept) {
  // The message is printed during the set-up, so capturing starts before the load, and the load is
  // told not to be quiet.
  testing::internal::CaptureStdout();
  tesk_test::load(":global pc int\n:local f bool\n:initial\n:var x\n:cnj (= pc 1)\n"
                  ":unsafe\n:var x\n:cnj (= f[x] true) (= f[x] false)\n",
                  false);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\n\nThe unsafe formula n.0 is inconsistent!\n\n"), std::string::npos);
  EXPECT_EQ(numbernodes, 0);
  EXPECT_EQ(safety_check("[0]", 1, 'r'), 1);
}

TEST(SetupContext, RebuiltContextKeepsEveryPredicate) {
  tesk_test::load(tesk_test::header() + ":unsafe\n:var x\n:cnj (= a[x] 5)\n");
  // Nodes 1..3 by hand; node 3 has been refined twice.
  for (int k = 1; k <= 3; ++k) {
    config& n = node_list[k];
    std::snprintf(n.path_id, sizeof n.path_id, "[%d]", k);
    n.description = strdup("(= a[z1] 7)");
    n.var = 1;
    // Node 2 counts as deleted, yet the rebuilt context has to know r[2] all the same, as the
    // assertions below require.
    n.deleted = k == 2 ? 'y' : 'n';
  }
  node_list[3].refinements_number = 2;
  numbernodes = 3;
  number_invariants = 1;
  std::strcpy(invariants[1].path_id, "[1]");
  invariants[1].var = 1;
  invariants[1].description = strdup("(= a[z1] 8)");
  reset_SMT('n');
  for (const char* app : {"(assert (r[0] z1 pc[z1] a[z1] ))", "(assert (r[2] z1 pc[z1] a[z1] ))",
                          "(assert (r[3][2] z1 pc[z1] a[z1] ))",
                          "(assert (not (in[1] z1 pc[z1] a[z1] )))"}) {
    // Each application gets its own scope, since r[0] says a[z1] = 5 and r[2] says a[z1] = 7:
    // asserted together they would contradict each other.
    smt_send("(push)");
    EXPECT_EQ(smt_send(app), 1) << app;
    smt_send("(pop)");
  }
  EXPECT_FALSE(smt_refused());
  number_invariants = 0;
}

TEST(SetupEntry, RunsMoreThanOnceInOneProcess) {
  tesk_test::TempInput unsafe(tesk_test::header() + ":unsafe\n:var x\n:cnj (= pc 1)\n");
  tesk_test::TempInput open_problem(tesk_test::header() + ":unsafe\n:var x\n:cnj (= a[x] 5)\n");
  // The arguments are taken by value because argv needs writable characters and points into these
  // very strings, which live until the call returns.
  auto run = [](std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    int r = tesk(static_cast<int>(args.size()), argv.data());
    testing::internal::GetCapturedStdout();
    return r;
  };
  // The unsafe formula pc = 1 already holds in the initial states, and 2 is the result expected
  // for it. -U sets flatten_transitions to 'n'; the next run, without -U, must find the default
  // 'y' again, so the option may not survive from one call to the next.
  EXPECT_EQ(run({"tesk", "-s", "-U", unsafe.path()}), 2);
  EXPECT_EQ(flatten_transitions, 'n');
  EXPECT_EQ(run({"tesk", "-s", unsafe.path()}), 2);
  EXPECT_EQ(flatten_transitions, 'y');
  EXPECT_EQ(run({"tesk", "-U", "-s", unsafe.path()}), 2);
  EXPECT_EQ(flatten_transitions, 'n');
  testing::internal::CaptureStderr();
  EXPECT_EQ(run({"tesk", "-s", unsafe.path(), open_problem.path()}), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Non-option ARGV-elements: "),
            std::string::npos);
}

}  // namespace
