// The nested search of abstraction testing by levels of index variables:
// nodes with fewer variables are exhausted before any node with more is
// expanded, the answers agree with the table order, and a level above the
// limit gives up instead of closing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "abstraction.h"
#include "global.h"
#include "invariants_check.h"
#include "new_auxiliary_context.h"
#include "search_systems.h"
#include "setup_fixture.h"

using namespace tesk_engine;

namespace {

// A cell at 3 comes from a cell at 4 (same index), or from a cell at 5 that
// sets every other cell to 3 (a fresh index); 4 comes from 7 and 5 from 8.
// From a[z1] = 3 the first node has two index variables, the second one, and
// each has a son.
const char* kTwoLevels =
    ":local a int\n"
    ":initial\n:var x\n:cnj (= a[x] 0)\n"
    ":unsafe\n:var x\n:cnj (= a[x] 3)\n"
    ":transition\n:var x\n:var j\n:guard (= a[x] 5)\n:numcases 2\n"
    ":case (= x j)\n :val 5\n:case (not (= x j))\n :val 3\n"
    ":transition\n:var x\n:var j\n:guard (= a[x] 4)\n:numcases 2\n"
    ":case (= x j)\n :val 3\n:case (not (= x j))\n :val a[j]\n"
    ":transition\n:var x\n:var j\n:guard (= a[x] 7)\n:numcases 2\n"
    ":case (= x j)\n :val 4\n:case (not (= x j))\n :val a[j]\n"
    ":transition\n:var x\n:var j\n:guard (= a[x] 8)\n:numcases 2\n"
    ":case (= x j)\n :val 5\n:case (not (= x j))\n :val a[j]\n";

struct nested_run {
  int status;
  std::vector<int> vars, fathers;
  std::vector<char> visited;
};

int father_of(const config& n) {
  const char* p = n.father_path_id;
  return p[0] == '[' && p[1] >= '0' && p[1] <= '9' ? std::atoi(p + 1) : -1;
}

nested_run run(const char* system, const char* formula, int var, int level_limit) {
  tesk_test::load(system);
  current_MAX_INV_NODES = 150;
  int last = 0;
  nested_run r;
  r.status = nested_search(formula, var, 'i', &last, level_limit);
  for (int j = 0; j <= last; ++j) {
    r.vars.push_back(node_list_inv[j].var);
    r.fathers.push_back(father_of(node_list_inv[j]));
    r.visited.push_back(node_list_inv[j].visited);
  }
  clear_nested_table(last);
  return r;
}

// Children are numbered when their father is expanded, so a father with
// fewer variables expanded later than one with more shows in the numbers.
bool expanded_by_levels(const nested_run& r) {
  const int n = static_cast<int>(r.vars.size());
  for (int c = 1; c < n; ++c)
    for (int d = 1; d < n; ++d) {
      const int p = r.fathers[static_cast<std::size_t>(c)];
      const int q = r.fathers[static_cast<std::size_t>(d)];
      if (p < 0 || q < 0) continue;
      if (r.vars[static_cast<std::size_t>(p)] < r.vars[static_cast<std::size_t>(q)] && c > d)
        return false;
    }
  return true;
}

TEST(NestedLevels, FewerVariablesAreExhaustedFirst) {
  const nested_run table = run(kTwoLevels, "(= a[z1] 3)", 1, 0);
  const nested_run levels = run(kTwoLevels, "(= a[z1] 3)", 1, 5);
  EXPECT_EQ(table.status, 1);
  EXPECT_EQ(levels.status, 1);
  EXPECT_FALSE(expanded_by_levels(table));  // the fixture tells the orders apart
  EXPECT_TRUE(expanded_by_levels(levels));
  EXPECT_EQ(levels.vars.size(), table.vars.size());
  for (char v : levels.visited) EXPECT_EQ(v, 'y');
}

// Both orders reach the same answer: unsafe, closed, unsafe, closed.
TEST(NestedLevels, AnswersAgreeWithTableOrder) {
  struct probe {
    const char* system;
    const char* formula;
    int var;
    int status;
  };
  const probe probes[] = {
      {tesk_test::kMutexSafe, "(= s[z1] 3)", 1, 0},
      {tesk_test::kMutexSafe, "(= s[z1] 3) (= s[z2] 3)", 2, 1},
      {tesk_test::kMutexUnsafe, "(= s[z1] 3)", 1, 0},
      {kTwoLevels, "(= a[z1] 3)", 1, 1},
  };
  for (const probe& p : probes) {
    SCOPED_TRACE(p.formula);
    EXPECT_EQ(run(p.system, p.formula, p.var, 0).status, p.status);
    EXPECT_EQ(run(p.system, p.formula, p.var, 5).status, p.status);
  }
}

// Nodes with two variables wait for a level the limit does not allow: the
// search gives up, it does not close.
TEST(NestedLevels, LevelAboveTheLimitGivesUp) {
  const nested_run r = run(kTwoLevels, "(= a[z1] 3)", 1, 1);
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(node_list_inv[0].description, nullptr);  // the table is left clear
}

// Abstraction testing goes by levels unless index variables may be
// eliminated: the proved nodes come out in the nested table's order.
TEST(NestedLevels, AbstractionTestingUsesLevelsWithoutVariableElimination) {
  for (char elimination : {'n', 'y'}) {
    SCOPED_TRACE(elimination);
    tesk_test::load(kTwoLevels);
    cegar = 3;
    variable_redundancy_test = elimination;
    const int before = numbernodes;
    ASSERT_EQ(test_abstraction("(= a[z1] 3)", 1), 'y');
    std::vector<int> vars;
    for (int k = before + 1; k <= numbernodes; ++k) vars.push_back(node_list[k].var);
    if (elimination == 'n')
      EXPECT_EQ(vars, (std::vector<int>{1, 2, 1, 1, 2}));
    else
      EXPECT_EQ(vars, (std::vector<int>{1, 2, 1, 2, 1}));
    EXPECT_FALSE(smt_refused());
  }
  variable_redundancy_test = 'n';
  cegar = 0;
}

}  // namespace
