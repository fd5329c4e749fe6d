// Abstraction and refinement on search trees built by the engine's own node
// expansion. The trees are built without abstraction (so every node is the
// exact preimage of its father); the tests then switch the mode on and hand
// nodes to abstract_refine as node creation does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "abstraction.h"
#include "global.h"
#include "new_auxiliary_context.h"
#include "newconfig.h"
#include "search_systems.h"
#include "setup_fixture.h"

using namespace tesk_engine;

namespace {

// pc = 1 --r1 (needs N > 5)--> pc = 2; at pc = 2, r2 adds 1 to a[x].
std::string system(const char* unsafe) {
  return std::string(
             ":smt (define N::int)\n"
             ":global pc int\n:local a int\n"
             ":initial\n:var x\n:cnj (= pc 1) (= a[x] 0)\n"
             ":unsafe\n:var x\n:cnj ") +
         unsafe +
         "\n"
         ":transition\n:var j\n:guard (= pc 1) (> N 5)\n:numcases 1\n:case\n"
         " :val 2\n :val a[j]\n"
         ":transition\n:var x\n:var j\n:guard (= pc 2)\n:numcases 2\n"
         ":case (= x j)\n :val 2\n :val (+ a[j] 1)\n"
         ":case (not (= x j))\n :val 2\n :val a[j]\n";
}

void expand(int k) {
  espandi_nodo(k, 'r', &numbernodes, node_list, &max_used_index_var, &safe, newformula);
}

// Expands node k inside a solver scope, so that the predicates of the nodes
// it makes are not defined (as in abstraction/refinement mode, where the
// refinement defines them).
void expand_undefined(int k) {
  smt_send("(push)");
  expand(k);
  smt_send("(pop)");
}

void abstraction_mode(int mode, const char* term) {
  cegar = mode;
  for (int t = 0; t < 3; ++t) {
    number_of_terms_to_be_abstracted[t] = 1;
    std::strcpy(abstraction_list[t][1], term);
  }
}

int find_node(const char* path) {
  for (int k = 0; k <= numbernodes; ++k)
    if (node_list[k].path != nullptr && std::strcmp(node_list[k].path, path) == 0) return k;
  return -1;
}

struct Outcome {
  int result;
  int cutpoint;
};

Outcome examine(int n) {
  int cut = -100, cut_var = -100, nuovo = node_list[n].father;
  int r = abstract_refine(n, &nuovo, &cut, &cut_var);
  return {r, cut};
}

// Builds node 1 = pre(node 0) along r2 and abstracts it (N is dropped while
// that keeps it safe), then the chain down to pc = 1, a = 0.
int build_chain() {
  expand_undefined(0);
  const int n1 = find_node("[t2_1][0]");
  EXPECT_EQ(n1, 1);
  abstraction_mode(2, "N");
  Outcome o = examine(n1);
  EXPECT_EQ(o.result, 1);
  cegar = 0;
  // From the abstracted node 1 down to the node that meets the initial states.
  expand(1);
  expand(find_node("[t2_1][t2_1][0]"));
  const int n5 = find_node("[t2_1][t2_1][t2_1][0]");
  EXPECT_GT(n5, 0);
  expand_undefined(n5);
  EXPECT_EQ(safe, 0);
  return numbernodes;
}

// Whether the solver finds `a` implies `b` (both over z1).
bool implies(const std::string& a, const std::string& b) {
  smt_send("(push)");
  smt_send("(assert (and " + a + "))");
  smt_send("(assert (not (and " + b + ")))");
  const bool unsat = smt_check() == smt_answer::unsat;
  smt_send("(pop)");
  return unsat;
}

TEST(AbstractRefine, SafeNewNodeIsStoredAbstracted) {
  tesk_test::load(system("(= a[x] 3) (< N 0)"));
  expand_undefined(0);
  ASSERT_EQ(numbernodes, 1);
  ASSERT_NE(std::strstr(node_list[1].description, "N"), nullptr);
  abstraction_mode(2, "N");
  testing::internal::CaptureStdout();
  silent = 0;
  Outcome o = examine(1);
  silent = 1;
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(o.result, 1);
  EXPECT_LT(o.cutpoint, 0);
  EXPECT_EQ(std::strstr(node_list[1].description, "N"), nullptr) << node_list[1].description;
  EXPECT_NE(out.find("\nNode 1 is abstracted"), std::string::npos) << out;
  EXPECT_EQ(node_list[1].deleted, 'n');
  // Its predicate is defined now.
  smt_send("(push)");
  smt_send("(assert (r[1] " + cell_args(1) + "))");
  smt_check();
  smt_send("(pop)");
  EXPECT_FALSE(smt_refused());
}

TEST(AbstractRefine, NothingToEliminateIsNotReportedAsAbstracted) {
  tesk_test::load(system("(= a[x] 3) (< N 0)"));
  expand_undefined(0);
  abstraction_mode(2, "b[z1]");  // a term the formula does not have
  const std::string before = node_list[1].description;
  testing::internal::CaptureStdout();
  silent = 0;
  Outcome o = examine(1);
  silent = 1;
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(out.find("is abstracted"), std::string::npos) << out;
  EXPECT_NE(std::strstr(node_list[1].description, "N"), nullptr);
}

TEST(AbstractRefine, SpuriousPathRefinesTheAbstractedNode) {
  tesk_test::load(system("(= a[x] 3) (< N 0)"));
  const int last = build_chain();
  abstraction_mode(2, "N");
  safe = 1;
  Outcome o = examine(last);
  EXPECT_EQ(o.result, 1);
  EXPECT_LT(o.cutpoint, 0);
  // Node 1 got back what its abstraction dropped; the new node is empty.
  EXPECT_EQ(node_list[1].refinements_number, 1);
  EXPECT_NE(std::strstr(node_list[1].description, "N"), nullptr);
  EXPECT_EQ(node_list[last].deleted, 'y');
  EXPECT_EQ(refinement_cycles, 1);
  // The son of the refined node off the path is marked; the one on it was
  // refined in turn and carries no mark.
  const int off_path = find_node("[t1][t2_1][0]");
  const int on_path = find_node("[t2_1][t2_1][0]");
  ASSERT_GT(off_path, 0);
  ASSERT_GT(on_path, 0);
  EXPECT_EQ(node_list[off_path].father_refined, 'y');
  EXPECT_EQ(node_list[on_path].father_refined, 'n');
  EXPECT_EQ(node_list[on_path].refinements_number, 1);
  EXPECT_FALSE(smt_refused());
}

TEST(AbstractRefine, RefinedNodeNeverBecomesWeakerThanTheFormulaOfItsSons) {
  // Node 1 holds a formula F weaker than its exact one (N < 100 for N < 0);
  // its sons are computed from F and one of them meets the initial states.
  // The path from the root is spurious; its refinement of node 1 may drop
  // a[z1] along that path, but node 1 must still imply F, or the sons
  // computed from F would stop covering its preimage.
  tesk_test::load(system("(= a[x] 3) (< N 0)"));
  expand_undefined(0);
  const std::string F = "(= pc[z1] 2) (= a[z1] 2) (< N 100)";
  std::free(node_list[1].description);
  node_list[1].description = strdup((F + "\n").c_str());
  define_node_predicate('r', node_list[1]);
  expand(1);
  expand(find_node("[t2_1][t2_1][0]"));
  const int n5 = find_node("[t2_1][t2_1][t2_1][0]");
  ASSERT_GT(n5, 0);
  expand_undefined(n5);
  ASSERT_EQ(safe, 0);
  abstraction_mode(2, "a[z1]");
  safe = 1;
  Outcome o = examine(numbernodes);
  EXPECT_EQ(o.result, 1);
  EXPECT_LT(o.cutpoint, 0);
  EXPECT_EQ(node_list[1].refinements_number, 1);
  EXPECT_TRUE(implies(node_list[1].description, F)) << node_list[1].description;
  EXPECT_EQ(node_list[1].visited, 'y');
}

TEST(AbstractRefine, RebuildOptionReexpandsAFirstTimeRefinedNode) {
  // With -R 2 the first refinement replaces the formula and has the node
  // expanded again; without it the node is strengthened in place.
  for (int rebuild_times : {0, 2}) {
    SCOPED_TRACE(rebuild_times);
    tesk_test::load(system("(= a[x] 3) (< N 0)"));
    const int last = build_chain();
    abstraction_mode(2, "N");
    rebuild = rebuild_times;
    safe = 1;
    ASSERT_EQ(node_list[1].visited, 'y');
    examine(last);
    EXPECT_EQ(node_list[1].refinements_number, 1);
    EXPECT_EQ(node_list[1].visited, rebuild_times == 2 ? 'n' : 'y');
  }
}

TEST(AbstractRefine, RealPathIsACounterexampleUnlessAnApproximatedRuleBuiltIt) {
  for (bool approximated : {false, true}) {
    SCOPED_TRACE(approximated);
    tesk_test::load(system("(= a[x] 3)"));
    const int last = build_chain();
    abstraction_mode(2, "N");
    if (approximated) transition_list[1].is_global = 'a';
    safe = 1;
    testing::internal::CaptureStdout();
    silent = 0;
    Outcome o = examine(last);
    silent = 1;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_LT(o.cutpoint, 0);
    if (!approximated) {
      EXPECT_EQ(o.result, 0);
      EXPECT_EQ(node_list[last].deleted, 'n');
    } else {
      // r1 built the new node itself: that node goes.
      EXPECT_EQ(o.result, 1);
      EXPECT_EQ(node_list[last].deleted, 'y');
      EXPECT_NE(out.find("\nNode " + std::to_string(last) +
                         " might have been overapproximated, hence it is discarded."),
                std::string::npos)
          << out;
    }
  }
}

TEST(TraceSafety, ExactCarryAlongEachEdgeAgreesWithTheNodeItself) {
  // Every node of an exactly built tree: its father's formula carried to it
  // meets the initial states exactly when the node does.
  tesk_test::load(system("(= a[x] 3)"));
  expand(0);
  for (int k = 1; k <= numbernodes && safe == 1 && k < 6; ++k) expand(k);
  cegar = 2;
  int checked = 0;
  for (int k = 1; k <= numbernodes; ++k) {
    const config& n = node_list[k];
    if (n.father < 0) continue;
    lista_nodi step{k, nullptr};
    int cut = -100, cut_var = -100;
    const int carried = trace_safety_check(node_list[n.father].description,
                                           node_list[n.father].var, &step, &cut, &cut_var);
    int direct_cut = -100;
    const int direct = trace_safety_check(n.description, n.var, nullptr, &direct_cut, &cut_var);
    EXPECT_EQ(carried, direct) << "node " << k << ": " << n.description;
    EXPECT_LT(cut, 0);
    ++checked;
  }
  EXPECT_GE(checked, 3);
  EXPECT_FALSE(smt_refused());
}

TEST(TestAbstraction, ProvedAbstractionBecomesInvariantNodes) {
  tesk_test::load(system("(= a[x] 3) (< N 0)"));
  cegar = 3;
  const int before = numbernodes;
  EXPECT_EQ(test_abstraction("(= pc[z1] 3)", 1), 'y');
  ASSERT_EQ(numbernodes, before + 1);
  const config& n = node_list[numbernodes];
  EXPECT_EQ(n.father, -1);
  EXPECT_EQ(n.visited, 'y');
  EXPECT_EQ(std::string(n.path), "[i" + std::to_string(numbernodes) + "]");
  EXPECT_EQ(number_invariants, 1);
  // A reachable formula meets the initial states.
  EXPECT_EQ(test_abstraction("(= pc[z1] 2) (= a[z1] 0)", 1), 'u');
  EXPECT_EQ(numbernodes, before + 1);
  // More index variables than the nested searches allow: no answer.
  EXPECT_EQ(test_abstraction("(= pc[z1] 3)", current_MAX_INV_VAR + 1), 'n');
  EXPECT_FALSE(smt_refused());
}

}  // namespace

namespace {

// Without term abstraction lists (abstraction/refinement switched on by an
// accelerated rule), a preimage flattened on a nested index term still keeps
// the record of its terms: path checks carry formulas through it instead of
// withdrawing the node and building it again.
TEST(AbstractRefine, FlattenedNodesKeepTheirTermsWithoutTermLists) {
  tesk_test::load(tesk_test::kNonFlatSafe);
  cegar = 1;
  ASSERT_EQ(there_are_term_abstraction_lists, 'n');
  for (int k = 0; k <= numbernodes && k < 8 && safe == 1; ++k) expand(k);
  int flattened = 0;
  for (int k = 1; k <= numbernodes; ++k) {
    const config& n = node_list[k];
    if (n.number_of_terms_from_flattening >= 1) ++flattened;
    EXPECT_GE(n.father, 0) << "node " << k << " was withdrawn";
  }
  EXPECT_GE(flattened, 1);
  EXPECT_EQ(safe, 1);
  EXPECT_FALSE(smt_refused());
  cegar = 0;
}

}  // namespace
