// Case vectors, the identifications offered for a rule, and preimage texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "newconfig.h"
#include "preimage.h"
#include "search_fixture.h"
#include "search_systems.h"

namespace {

using namespace tesk_test;
using pairs_t = std::vector<std::pair<int, int>>;

pairs_t identifications_of(int t, int n) {
  int raw[200][2];
  int count = tesk_engine::identifications(t, n, raw, 200);
  pairs_t out;
  for (int i = 0; i < count; ++i) out.emplace_back(raw[i][0], raw[i][1]);
  return out;
}

const char* kThreeCases = R"(:global g int
:local a int
:initial
:var x
:cnj (= g 0)
:unsafe
:var x
:cnj (= g 1)
:transition
:var j
:guard (= g 0)
:numcases 3
:case (< a[j] 0)
:val g
:val 0
:case (= a[j] 0)
:val g
:val 1
:case (> a[j] 0)
:val g
:val 2
)";

// Without index variables every case fits every node variable; the first
// variable turns fastest.
TEST(SearchCaseVectors, RuleWithoutIndexVariablesRunsOverEveryCase) {
  load(kThreeCases);
  int vec[tesk_engine::MAX_VAR] = {0, 1, 1};
  std::vector<std::pair<int, int>> seen{{1, 1}};
  while (tesk_engine::aggiorna0(vec, 1, 2)) seen.emplace_back(vec[1], vec[2]);
  const pairs_t expected{{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(vec[1], 1);  // back at the first vector
  EXPECT_EQ(vec[2], 1);
  EXPECT_EQ(tesk_engine::aggiorna0(vec, 1, 0), 0);  // no variable: one empty vector
}

// With x standing for z2 only the case for the cell at x fits z2, and only
// the other case fits z1: one vector.
TEST(SearchCaseVectors, OneVariableRuleGivesTheCellAtXItsOwnCase) {
  load(kMutexSafe);
  int vec[tesk_engine::MAX_VAR] = {0, tesk_engine::initialize_cases(1, 2, 1),
                                   tesk_engine::initialize_cases(2, 2, 1)};
  EXPECT_EQ(vec[1], 2);
  EXPECT_EQ(vec[2], 1);
  EXPECT_EQ(tesk_engine::aggiorna(vec, 1, 2, 2), 0);
}

TEST(SearchIdentifications, FreshIndexesWhereTheRuleChangesOtherCells) {
  // Rule 1 of the mutex changes the cell at x only; rule 2 also the lock.
  load(kMutexSafe);
  EXPECT_EQ(identifications_of(1, 2), (pairs_t{{1, 1}, {2, 1}}));
  EXPECT_EQ(identifications_of(2, 2), (pairs_t{{1, 1}, {2, 1}, {3, 1}}));
  // A node without index variables still tries one (fresh) x.
  EXPECT_EQ(identifications_of(1, 0), (pairs_t{{1, 1}}));

  // Two index variables: y may be fresh, and both may be, since the rule
  // writes the flag the node reads.
  load(kTwoFreshUnsafe);
  EXPECT_EQ(identifications_of(1, 1), (pairs_t{{1, 2}, {2, 1}, {2, 3}}));

  // A rule whose only change is in its case for the indices other than x and
  // y keeps complexity 0, and still needs x away from the node.
  load(kOthersResetUnsafe);
  EXPECT_EQ(tesk_engine::transition_list[1].complexity, 0);
  EXPECT_EQ(identifications_of(1, 1), (pairs_t{{1, 2}, {2, 1}, {2, 3}}));

  load(kThreeCases);
  EXPECT_EQ(identifications_of(1, 3), (pairs_t{{1, 1}}));
}

// A one-case rule over global arrays alone: the case written for x also
// describes every other index.
TEST(SearchCaseVectors, OneCaseRuleOverGlobalsFitsEveryIndex) {
  load(R"(:global pc int
:initial
:var x
:cnj (= pc 1)
:unsafe
:var x
:cnj (= pc 3)
:transition
:var x
:var j
:guard (= pc[x] 1) (= x x)
:numcases 1
:case (= x j)
:val 2
)");
  EXPECT_EQ(tesk_engine::initialize_cases(2, 1, 1), 1);
  EXPECT_EQ(verdict_of(R"(:global pc int
:initial
:var x
:cnj (= pc 1)
:unsafe
:var z1
:var z2
:cnj (= pc 2)
:transition
:var x
:var j
:guard (= pc[x] 1) (= x x)
:numcases 1
:case (= x j)
:val 2
)"),
            2);
}

// The preimage text of mutex rule 2 (x for z2) into "both critical": the
// guard and the case conditions over the node variables, the node formula
// after the updates, and the global lock at the dummy index z1 everywhere.
TEST(SearchPreimage, TextOfOneCombination) {
  load(kMutexSafe);
  static tesk_engine::node cur;
  cur.content = tesk_engine::node_list[0];
  cur.last_trans = 2;
  cur.last_var = 2;
  cur.last_auxvar = 1;
  for (int& c : cur.last_cases) c = -1;
  cur.last_cases[1] = 2;
  cur.last_cases[2] = 1;
  tesk_engine::create_newformula(cur, tesk_engine::newformula);
  // Compared with single blanks: the spacing is the builder's own.
  std::string text;
  for (const char* p = tesk_engine::newformula; *p; ++p)
    if (!(*p == ' ' && !text.empty() && text.back() == ' ')) text += *p;
  EXPECT_NE(text.find("(= s[z2] 2)"), std::string::npos) << text;
  EXPECT_NE(text.find("(= l[z1] 0)"), std::string::npos) << text;
  EXPECT_NE(text.find("(not (= z2 z1))"), std::string::npos) << text;
  EXPECT_NE(text.find("(= 3 3)"), std::string::npos) << text;   // s[z2] after the step
  EXPECT_NE(text.find("(= s[z1] 3)"), std::string::npos) << text;  // z1 unchanged
  EXPECT_EQ(text.find("l[z2]"), std::string::npos) << text;
}

TEST(SearchPreimage, GlobalCellsMoveToTheDummyIndex) {
  load(kPcCellSafe);
  struct row {
    const char* in;
    const char* out;
  };
  for (const row& r : {row{"(= pc[z3] 1)", "(= pc[z1] 1)"},
                       row{"(= a[z3] pc[z12])", "(= a[z3] pc[z1] )"},
                       row{"(= a[i[z2]] 0)", "(= a[i[z1]] 0)"},
                       row{"(= apc[z2] 0)", "(= apc[z2] 0)"}}) {
    char buf[64];
    std::strcpy(buf, r.in);
    tesk_engine::globals_to_dummy_index(buf);
    EXPECT_STREQ(buf, r.out);
  }
}

}  // namespace
