// Proofs of candidate invariants by nested searches, and bound discovery, on
// small systems over a global location counter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "global.h"
#include "invariants_check.h"
#include "new_auxiliary_context.h"
#include "setup_fixture.h"

using namespace tesk_engine;

namespace {

// pc walks 1 -> 2 -> 1 while i counts up; the step into location 2 needs
// i < N, so at location 2 always i < N. Location 3 is never reached.
const char* kCounter =
    ":smt (define N::int)\n"
    ":global pc int\n"
    ":global i int\n"
    ":local a int\n"
    ":initial\n:var x\n:cnj (= pc 1) (= i 0) (= a[x] 0)\n"
    ":unsafe\n:var x\n:cnj (= pc 3)\n"
    ":transition\n:var j\n:guard (= pc 1) (< i N)\n:numcases 1\n:case\n"
    " :val 2\n :val i\n :val a[j]\n"
    ":transition\n:var j\n:guard (= pc 2) (>= i 0)\n:numcases 1\n:case\n"
    " :val 1\n :val (+ i 1)\n :val a[j]\n";

int add_candidate(const char* formula, int var, char kind = 'i') {
  int k = ++number_cand_invariants;
  config& c = cand_invariants[k];
  std::memset(&c, 0, sizeof c);
  c.description = strdup(formula);
  c.var = var;
  c.deleted = kind;
  return k;
}

TEST(InvariantCheck, UnreachableLocationIsProvedAndStored) {
  tesk_test::load(kCounter);
  int k = add_candidate("(= pc[z1] 3)", 1);
  EXPECT_EQ(check_invariants(k), 1);
  ASSERT_GE(number_invariants, 1);
  EXPECT_STREQ(invariants[1].path_id, "[1]");
  EXPECT_EQ(invariants[1].var, 1);
  EXPECT_NE(std::strstr(invariants[1].description, "pc[z1]"), nullptr);
  // The invariant's predicate is defined: asserting its negation at z1
  // together with pc = 3 is refused by nothing and is unsatisfiable.
  smt_send("(push)");
  smt_send("(assert (= pc[z1] 3))");
  smt_send("(assert (not (in[1] " + cell_args(1) + ")))");
  EXPECT_EQ(smt_check(), smt_answer::unsat);
  smt_send("(pop)");
  EXPECT_FALSE(smt_refused());
  // The nested table is left empty for the next proof.
  EXPECT_EQ(node_list_inv[0].description, nullptr);
}

TEST(InvariantCheck, CandidateMeetingTheInitialStatesIsRejectedAtOnce) {
  tesk_test::load(kCounter);
  const int before = calls;
  int k = add_candidate("(= pc[z1] 1) (= i[z1] 0)", 1);
  EXPECT_EQ(check_invariants(k), 0);
  EXPECT_EQ(number_invariants, 0);
  EXPECT_EQ(calls - before, 1);  // one safety test, no expansion
}

TEST(InvariantCheck, ReachableStateIsNotAnInvariant) {
  tesk_test::load(kCounter);
  // i = 1 at location 1 is reached after one round (when N > 0).
  int k = add_candidate("(= pc[z1] 1) (= i[z1] 1)", 1);
  EXPECT_EQ(check_invariants(k), 0);
  EXPECT_EQ(number_invariants, 0);
  EXPECT_FALSE(smt_refused());
}

TEST(InvariantCheck, GivingUpIsNoProof) {
  tesk_test::load(kCounter);
  // i >= 5 at location 1 is reachable only after many rounds; with a nested
  // table of two nodes the search gives up before it meets the initial
  // states, and nothing is stored.
  current_MAX_INV_NODES = 2;
  int k = add_candidate("(= pc[z1] 1) (>= i[z1] 5)", 1);
  EXPECT_EQ(check_invariants(k), 0);
  EXPECT_EQ(number_invariants, 0);
}

TEST(InvariantCheck, NestedDeclarationsDoNotLeakIntoTheMainSearch) {
  tesk_test::load(kCounter);
  const int before = max_used_index_var;
  int k = add_candidate("(= pc[z1] 3) (= a[z2] 1)", 2);
  check_invariants(k);
  EXPECT_EQ(max_used_index_var, before);
  EXPECT_FALSE(smt_refused());
}

TEST(BoundDiscovery, ProvedBoundStrengthensTheGuardOnlyWithAbstraction) {
  struct Case {
    int cegar_mode;
    bool extended;
  };
  for (Case c : {Case{0, false}, Case{1, true}}) {
    SCOPED_TRACE(c.cegar_mode);
    tesk_test::load(kCounter);
    cegar = c.cegar_mode;
    const std::string guard_before = transition_list[2].guard;
    const std::string guard1_before = transition_list[1].guard;
    markE = 'y';
    determinebounds();
    markE = 'n';
    // Both guards read i; at location 2 the bound i < N is proved.
    bool asked = false;
    for (int k = 1; k <= number_cand_invariants; ++k)
      asked = asked || std::strcmp(cand_invariants[k].description,
                                   "(= pc[z1] 2) (>= i[z1] N) ") == 0;
    EXPECT_TRUE(asked);
    EXPECT_GE(number_invariants, 1);
    EXPECT_EQ(number_explored_cand_invariants, 1 + number_cand_invariants);
    const std::string g = transition_list[2].guard;
    if (c.extended) {
      ASSERT_GE(g.size(), std::strlen(" (< i[z1] N) "));
      EXPECT_EQ(g.substr(g.size() - std::strlen(" (< i[z1] N) ")), " (< i[z1] N) ");
    } else {
      EXPECT_EQ(g, guard_before);
    }
    // The rule at location 1 reads i too, but i < N does not hold there
    // (i = N is reached at location 1), so its guard gets nothing.
    EXPECT_EQ(transition_list[1].guard, guard1_before);
  }
}

TEST(BoundDiscovery, LocalFirstArrayGivesNoCandidates) {
  tesk_test::load(
      ":smt (define N::int)\n"
      ":local pc int\n:global i int\n"
      ":initial\n:var x\n:cnj (= pc[x] 1) (= i 0)\n"
      ":unsafe\n:var x\n:cnj (= pc[x] 3)\n"
      ":transition\n:var x\n:var j\n:guard (= pc[x] 1) (< i N)\n:numcases 2\n"
      ":case (= x j)\n :val 2\n :val i\n"
      ":case (not (= x j))\n :val pc[j]\n :val i\n");
  cegar = 1;
  markE = 'y';
  determinebounds();
  markE = 'n';
  EXPECT_EQ(number_cand_invariants, 0);
}

TEST(BoundDiscovery, RestoresTheNestedNodeLimit) {
  tesk_test::load(kCounter);
  current_MAX_INV_NODES = 77;
  markE = 'y';
  determinebounds();
  markE = 'n';
  EXPECT_EQ(current_MAX_INV_NODES, 77);
}

}  // namespace
