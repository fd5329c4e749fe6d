// The backward search on small systems with known answers: every search
// order, the nodes the level order leaves behind, limits and resuming.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "newconfig.h"
#include "scratch.h"
#include "search_fixture.h"
#include "search_systems.h"
#include "status_file.h"

namespace {

using namespace tesk_test;

struct known_answer {
  const char* name;
  const char* text;
  int verdict;  // 3 safe, 2 unsafe
};

const known_answer kSystems[] = {
    {"one index, safe", kOneIndexSafe, 3},
    {"one index, unsafe", kOneIndexUnsafe, 2},
    {"mutual exclusion with a lock", kMutexSafe, 3},
    {"mutual exclusion without the lock", kMutexUnsafe, 2},
    {"guard over two cells away from the node", kTwoFreshUnsafe, 2},
    {"update of every other index", kOthersResetUnsafe, 2},
    {"array read at an array cell, unsafe", kNonFlatUnsafe, 2},
    {"array read at an array cell, safe", kNonFlatSafe, 3},
    {"global program counter, safe", kPcCellSafe, 3},
    {"global program counter, unsafe", kPcCellUnsafe, 2},
    {"cycle closed by covering", kCoveringSafe, 3},
    {"further unsafe formula", kFurtherUnsafe, 2},
};

TEST(SearchVerdicts, EveryOrderGivesTheKnownAnswer) {
  for (const known_answer& s : kSystems)
    for (int order : {0, 1, 2, 3}) {
      SCOPED_TRACE(std::string(s.name) + ", order " + std::to_string(order));
      search_options o;
      o.order = order;
      EXPECT_EQ(verdict_of(s.text, o), s.verdict);
    }
}

// A candidate that an earlier node covers is not stored: the cycle 1 -> 2 ->
// 1 leaves one node only, and the search ends.
TEST(SearchVerdicts, CoveredPreimagesAreNotStored) {
  EXPECT_EQ(verdict_of(kCoveringSafe), 3);
  EXPECT_EQ(tesk_engine::numbernodes, 1);
}

// Nodes below the level the scan has reached are still expanded before the
// search may answer: here the level scan starts above every node.
TEST(SearchVerdicts, NodesBelowTheExploredLevelAreExpanded) {
  for (const known_answer& s : kSystems) {
    SCOPED_TRACE(s.name);
    load(s.text);
    tesk_engine::entry_state st;
    search_options o;
    tesk_engine::breadth = 1;
    st.ferma = o.node_limit;
    if (tesk_engine::safety_check("[0]", tesk_engine::num_index_var_in_unsafe, 'r') == 0)
      tesk_engine::safe = 0;
    st.restart = 'y';  // keeps the cursor as given
    st.explored_var = tesk_engine::MAX_INDEX_VARS;
    st.explored_depth = 1;
    ASSERT_TRUE(tesk_engine::run_backward_search(st));
    EXPECT_EQ(tesk_engine::print_results(st), s.verdict);
  }
}

// A search stopped by a limit is no proof: neither 3 nor 2.
TEST(SearchLimits, StoppedSearchGivesNoVerdict) {
  struct limited {
    const char* text;
    search_options o;
  };
  search_options nodes;
  nodes.node_limit = 1;
  search_options depth;
  depth.order = 0;
  depth.depth_limit = 1;
  for (const limited& l : {limited{kNonFlatSafe, nodes}, limited{kMutexUnsafe, nodes},
                           limited{kMutexSafe, depth}, limited{kMutexUnsafe, depth}}) {
    EXPECT_EQ(verdict_of(l.text, l.o), 0);
  }
}

class TempFile {
 public:
  TempFile() : path_(scratch::file("tesk_status")) {}
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A search stopped at every small node limit and resumed from its status
// file reaches the answer of the uninterrupted search.
TEST(SearchLimits, ResumeReachesTheSameAnswer) {
  for (const known_answer& s : kSystems) {
    const int whole = verdict_of(s.text);
    const int total = tesk_engine::numbernodes;
    for (int limit = 1; limit < total; ++limit) {
      SCOPED_TRACE(std::string(s.name) + ", stopped at " + std::to_string(limit) + " nodes");
      TempFile status;
      load(s.text);
      tesk_engine::entry_state st;
      st.backupFile = status.path();
      search_options o;
      o.node_limit = limit;
      ASSERT_TRUE(search_loaded(st, o));
      if (tesk_engine::safe != 1) continue;  // found before the limit
      ASSERT_EQ(tesk_engine::print_results(st), 0);
      tesk_engine::write_status_file(st, tesk_engine::status_form::stopped);

      load(s.text);
      tesk_engine::entry_state again;
      again.backupFile = status.path();
      again.restart = 'y';
      if (tesk_engine::safety_check("[0]", tesk_engine::num_index_var_in_unsafe, 'r') == 0)
        tesk_engine::safe = 0;
      tesk_engine::resume_search(again);
      ASSERT_TRUE(tesk_engine::run_backward_search(again));
      EXPECT_EQ(tesk_engine::print_results(again), whole);
    }
  }
}

}  // namespace
