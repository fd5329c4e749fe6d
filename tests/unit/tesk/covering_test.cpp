// Safety and covering tests, covering lists and backward simplification, on
// small hand-made node tables over a global counter pc and a local array a.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "covering.h"
#include "fixpoint.h"
#include "global.h"
#include "new_auxiliary_context.h"
#include "setup_fixture.h"
#include "z3.h"

using namespace tesk_engine;

namespace {

// Loads the shared header with an unsafe formula that meets nothing, so that
// node 0 never takes part by accident.
void base(const char* unsafe = "(= a[x] 100)") {
  tesk_test::load(tesk_test::header() + ":unsafe\n:var x\n:cnj " + unsafe + "\n");
}

// Appends a stored node with its predicate; its constant tables stay unknown
// unless the test fills them.
int add_node(const char* formula, int var, int father = -1) {
  int k = ++numbernodes;
  config& n = node_list[k];
  std::memset(&n, 0, sizeof n);
  std::snprintf(n.path_id, sizeof n.path_id, "[%hu]", static_cast<unsigned short>(k));
  n.description = strdup(formula);
  n.var = var;
  n.deleted = 'n';
  n.visited = 'n';
  n.father = father;
  n.depth = 1;
  n.true_number = k;
  define_node_predicate('r', n);
  return k;
}

struct Candidate {
  int info[MAX_VAR] = {};
  int info_bounded[MAX_ARRAYS][MAX_VAR] = {};
};

int covered(const char* formula, int var, int nno = -1, lista_nodi* covering = nullptr) {
  static Candidate c;
  c = Candidate();
  return fixpoint_check(c.info, c.info_bounded, nullptr, var, 'r', formula, node_list,
                        &numbernodes, nno, covering);
}

std::vector<int> entries(const lista_nodi* l) {
  std::vector<int> out;
  for (; l != nullptr; l = l->next) out.push_back(l->numero);
  return out;
}

lista_nodi* make_list(const std::vector<int>& v) {
  lista_nodi* l = nullptr;
  for (auto it = v.rbegin(); it != v.rend(); ++it) l = push_front(l, *it);
  return l;
}

TEST(SafetyCheck, RootsAgainstTheInitialStates) {
  struct Case {
    const char* vars;
    const char* unsafe;
    int nvar;
    int expected;  // 1: cannot meet the initial states
  };
  const Case cases[] = {
      {":var x\n", "(= pc[x] 1)", 1, 0},
      {":var x\n", "(= a[x] 0)", 1, 0},
      {":var x\n", "(= a[x] 3)", 1, 1},
      {":var x\n", "(= pc[x] 2)", 1, 1},
      {":var x\n:var y\n", "(= a[x] 0) (= a[y] 0)", 2, 0},
      {":var x\n:var y\n", "(= a[x] 0) (= a[y] 1)", 2, 1},
      // The unsafe predicate is defined over x and y while node 0 reads z1, z2.
      {":var z1\n:var z2\n:var z3\n", "(= a[z1] 0) (< a[z2] a[z3])", 3, 1},
  };
  for (const Case& c : cases) {
    tesk_test::load(tesk_test::header() + ":unsafe\n" + c.vars + ":cnj " + c.unsafe + "\n");
    int before = calls;
    EXPECT_EQ(safety_check("[0]", c.nvar, 'r'), c.expected) << c.unsafe;
    EXPECT_EQ(calls, before + 1);
  }
}

TEST(SafetyCheck, NodeWithoutIndexVariablesOnlyMeetsWhatItsPredicateAllows) {
  base();
  int t = add_node("true", 0);
  int f = add_node("false", 0);
  EXPECT_EQ(safety_check(node_list[t].path_id, 0, 'r'), 0);
  EXPECT_EQ(safety_check(node_list[f].path_id, 0, 'r'), 1);
}

TEST(CoveringCheck, EarlierNodesCoverUnderRenaming) {
  base();
  add_node("(= a[z1] 5)", 1);
  struct Case {
    const char* formula;
    int var;
    int expected;
  };
  const Case cases[] = {
      {"(= a[z1] 5)", 1, 1},
      {"(= a[z1] 5) (= a[z2] 6)", 2, 1},
      {"(= a[z1] 7) (= a[z2] 5)", 2, 1},  // covered through z1 -> z2
      {"(= a[z1] 6)", 1, 0},
      {"(< a[z1] 6)", 1, 0},
      {"(= a[z1] 2) (= a[z2] 3)", 2, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(covered(c.formula, c.var), c.expected) << c.formula;
}

TEST(CoveringCheck, NodesWithMoreVariablesOrLeftOutNeverCover) {
  base();
  int two = add_node("(= a[z1] 5) (= a[z2] 5)", 2);
  EXPECT_EQ(covered("(= a[z1] 5)", 1), 0);
  EXPECT_EQ(covered("(= a[z1] 5) (= a[z2] 5) (= a[z3] 1)", 3), 1);
  EXPECT_EQ(covered("(= a[z1] 5) (= a[z2] 5)", 2, two), 0);  // the node left out
  node_list[two].deleted = 'y';
  EXPECT_EQ(covered("(= a[z1] 5) (= a[z2] 5)", 2), 0);  // a deleted node covers nothing
}

TEST(CoveringCheck, ContradictoryKnownLocationsPruneMaps) {
  base();
  int n = add_node("(= pc[z1] 3) (= a[z1] 5)", 1);
  node_list[n].info[1] = 3;
  node_list[0].deleted = 'y';  // only node n takes part
  // The only map is pruned by the known location, so nothing is asserted and
  // no check about this node is made.
  Candidate c;
  c.info[1] = 4;
  int before = calls;
  EXPECT_EQ(fixpoint_check(c.info, c.info_bounded, nullptr, 1, 'r', "(= pc[z1] 4) (= a[z1] 5)",
                           node_list, &numbernodes, -1, nullptr),
            0);
  EXPECT_EQ(calls, before + 1);  // only the check after the invariants
  c.info[1] = 3;
  EXPECT_EQ(fixpoint_check(c.info, c.info_bounded, nullptr, 1, 'r', "(= pc[z1] 3) (= a[z1] 5)",
                           node_list, &numbernodes, -1, nullptr),
            1);
}

TEST(CoveringCheck, ChecksAreBatchedByMaxCollectedConf) {
  base();
  for (int k = 0; k < 3; ++k) add_node(("(= a[z1] " + std::to_string(10 + k) + ")").c_str(), 1);
  max_collected_conf = 0;  // a check after every node that asserted an instance
  int before = calls;
  EXPECT_EQ(covered("(= a[z1] 1)", 1), 0);
  int per_node = calls - before;
  max_collected_conf = 100;  // one final check
  before = calls;
  EXPECT_EQ(covered("(= a[z1] 1)", 1), 0);
  int batched = calls - before;
  // Node 0 takes part as well: four nodes, one instance each.
  EXPECT_EQ(per_node, 1 + 4);
  EXPECT_EQ(batched, 1 + 1);
  // Batching never changes the answer.
  EXPECT_EQ(covered("(= a[z1] 11) (= a[z2] 1)", 2), 1);
}

TEST(CoveringCheck, ProvedInvariantsCoverTheirViolations) {
  base();
  number_invariants = 1;
  config& inv = invariants[1];
  std::memset(&inv, 0, sizeof inv);
  std::strcpy(inv.path_id, "[1]");
  inv.var = 1;
  inv.description = strdup("(= a[z1] 7)");
  define_invariant_predicate(inv);
  EXPECT_EQ(covered("(= a[z1] 7) (= a[z2] 1)", 2), 1);
  EXPECT_EQ(covered("(= a[z1] 8)", 1), 0);
  std::free(inv.description);
  std::memset(&inv, 0, sizeof inv);
  number_invariants = 0;
}

TEST(CoveringCheck, ContextIsUnchangedAfterwards) {
  base();
  add_node("(= a[z1] 5)", 1);
  ASSERT_EQ(covered("(= a[z1] 5)", 1), 1);
  ASSERT_EQ(covered("(= a[z1] 6)", 1), 0);
  // Nothing asserted by the tests is left behind: the context is satisfiable.
  EXPECT_EQ(smt_check(), smt_answer::sat);
  EXPECT_FALSE(smt_refused());
}

TEST(BackSimplify, DeletesANodeCoveredByALaterOne) {
  base();
  int older = add_node("(= a[z1] 5) (= a[z2] 6)", 2);
  int newer = add_node("(= a[z1] 5)", 1);
  EXPECT_EQ(back_simplify(newer, node_list, 'r', &numbernodes), 0);
  EXPECT_EQ(node_list[newer].deleted, 'n');
  EXPECT_EQ(back_simplify(older, node_list, 'r', &numbernodes), 1);
  EXPECT_EQ(node_list[older].deleted, 'y');
  EXPECT_EQ(deletednodes, 1);
}

TEST(BackSimplify, NeverDeletesWhenResumingWithChecks) {
  base();
  int older = add_node("(= a[z1] 5) (= a[z2] 6)", 2);
  add_node("(= a[z1] 5)", 1);
  forward_tests = 'y';
  EXPECT_EQ(back_simplify(older, node_list, 'r', &numbernodes), 0);
  EXPECT_EQ(node_list[older].deleted, 'n');
}

TEST(BackSimplify, RecordsAndUndoesCoveringsInAbstractionMode) {
  base();
  int older = add_node("(= a[z1] 5) (= a[z2] 6)", 2);
  int coverer = add_node("(= a[z1] 5)", 1);
  cegar = 2;
  EXPECT_EQ(back_simplify(older, node_list, 'r', &numbernodes), 1);
  EXPECT_EQ(node_list[older].deleted, 'y');
  EXPECT_EQ(node_list[older].coverings_number, 1);
  EXPECT_EQ(entries(node_list[coverer].covered_nodes), std::vector<int>{older});
  EXPECT_EQ(deletednodes, 1);

  uncover(coverer);
  EXPECT_EQ(node_list[older].deleted, 'n');
  EXPECT_EQ(deletednodes, 0);
  EXPECT_EQ(node_list[coverer].covered_nodes, nullptr);
  cegar = 0;
}

TEST(CoveringLists, UncoveringRevivesANodeOnceAndTombstonesItEverywhere) {
  base();
  int covered_node = add_node("(= a[z1] 5) (= a[z2] 6)", 2);
  int c1 = add_node("(= a[z1] 5)", 1);
  int c2 = add_node("(= a[z1] 6)", 1);
  node_list[covered_node].deleted = 'y';
  deletednodes = 1;
  node_list[c1].covered_nodes = make_list({covered_node, covered_node});
  node_list[c2].covered_nodes = make_list({7, covered_node});
  uncover(c1);
  EXPECT_EQ(node_list[covered_node].deleted, 'n');
  EXPECT_EQ(deletednodes, 0);
  EXPECT_EQ(node_list[c1].covered_nodes, nullptr);
  EXPECT_EQ(entries(node_list[c2].covered_nodes), (std::vector<int>{7, UNCOVERED_TOMBSTONE}));
}

TEST(CoveringLists, DescendantsOfARemovedNodeGiveUpTheirCoverings) {
  base();
  int covered_node = add_node("(= a[z1] 5) (= a[z2] 6)", 2);
  int root = add_node("(= a[z1] 9)", 1);
  int child = add_node("(= a[z1] 5)", 1, root);
  int grandchild = add_node("(= a[z1] 4)", 1, child);
  int other = add_node("(= a[z1] 3)", 1);
  node_list[covered_node].deleted = 'y';
  node_list[other].deleted = 'y';
  deletednodes = 2;
  node_list[grandchild].covered_nodes = make_list({covered_node});
  node_list[root].covered_nodes = make_list({other});
  bbss_uncover(root);
  EXPECT_EQ(node_list[covered_node].deleted, 'n');  // covered by a descendant
  EXPECT_EQ(node_list[other].deleted, 'y');         // covered by the node itself
  EXPECT_EQ(deletednodes, 1);
  EXPECT_EQ(node_list[grandchild].covered_nodes, nullptr);
  EXPECT_EQ(entries(node_list[root].covered_nodes), std::vector<int>{other});
}

TEST(CoveringLists, PruningKeepsTheFirstEntry) {
  lista_nodi* l = make_list({-1, 5, UNCOVERED_TOMBSTONE, 7, MINIMIZED_TOMBSTONE});
  l = eliminate_negative_entries(l);
  EXPECT_EQ(entries(l), (std::vector<int>{-1, 5, 7}));
  free_list(l);
  EXPECT_EQ(eliminate_negative_entries(nullptr), nullptr);
}

TEST(CoveringLists, MinimizationDropsCoveringNodesTheOthersMakeUnnecessary) {
  base();
  int n2 = add_node("(= a[z1] 5)", 1);
  int n3 = add_node("(< a[z1] 6)", 1);
  int n4 = add_node("(= a[z1] 6)", 1);
  config nodo = {};
  nodo.var = 2;
  nodo.description = const_cast<char*>("(= a[z1] 5) (= a[z2] 6)");
  lista_nodi* l = make_list({-1, n2, n3, n4});
  minimize_covering(l, nodo);
  // Greedy in list order: n2 goes (n3 covers a[z1] = 5 too), then n3 goes
  // (n4 covers a[z2] = 6 alone), and n4 stays.
  EXPECT_EQ(entries(l), (std::vector<int>{-1, n4}));
  free_list(l);
}

// An undecided check never becomes an answer: a covering test reads it as
// not covered, and a safety test ends the run without a verdict. Z3 answers
// unknown on this quantified axiom once model-based instantiation is off (a
// process-wide setting, hence the child process).
TEST(UnknownAnswerDeathTest, CoveringSaysNotCoveredAndSafetyGivesNoVerdict) {
  auto child = [] {
    Z3_global_param_set("smt.mbqi", "false");
    tesk_test::load(":smt (define f::(-> int int))\n"
                    ":smt (assert (forall (i::int) (> (f i) (f (+ i 1)))))\n" +
                    tesk_test::header() + ":unsafe\n:var x\n:cnj (= a[x] 0)\n");
    add_node("(= a[z1] 6)", 1);
    if (covered("(= a[z1] 7)", 1) != 0) std::exit(4);
    safety_check("[0]", 1, 'r');
    std::exit(3);  // never reached: the unknown answer ends the run
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
