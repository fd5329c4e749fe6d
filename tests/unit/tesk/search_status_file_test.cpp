// The status file: what a stopped search saves is what a resumed one reads
// back, and a file that is damaged or belongs to another problem ends the run
// with a message instead of filling the tables with it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "search_fixture.h"
#include "search_systems.h"
#include "new_auxiliary_context.h"
#include "scratch.h"
#include "status_file.h"

namespace {

using namespace tesk_test;

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SearchStatusFile : public ::testing::Test {
 protected:
  void SetUp() override { path_ = scratch::file("tesk_status"); }
  void TearDown() override { std::remove(path_.c_str()); }

  // The non-flat safe system stopped after two nodes, saved to path_.
  std::string stopped_file() {
    load(kNonFlatSafe);
    tesk_engine::entry_state st;
    st.backupFile = path_;
    search_options o;
    o.node_limit = 2;
    search_loaded(st, o);
    tesk_engine::write_status_file(st, tesk_engine::status_form::stopped);
    return file_text(path_);
  }

  // The non-flat safe system searched to its end with invariant search at
  // verbosity 0: the file holds proved invariants and tested candidates.
  std::string invariant_file() {
    tesk_test::TempInput input(kNonFlatSafe);
    std::string args[] = {"tesk", "-v", "0", "-i", "3", "-F", path_, input.path()};
    char* argv[9] = {};
    for (int i = 0; i < 8; ++i) argv[i] = &args[i][0];
    testing::internal::CaptureStdout();
    EXPECT_EQ(tesk(8, argv), 3);
    testing::internal::GetCapturedStdout();
    return file_text(path_);
  }

  void write(const std::string& text) {
    std::ofstream out(path_);
    out << text;
  }

  // Loads `problem` and resumes from path_; messages go to standard error so
  // that death tests can read them.
  void resume(const char* problem, char mark = 'n') {
    dup2(2, 1);
    load(problem);
    tesk_engine::markE = mark;
    tesk_engine::forward_tests = mark;  // -E sets both
    tesk_engine::entry_state st;
    st.backupFile = path_;
    st.restart = 'y';
    tesk_engine::resume_search(st);
  }

  std::string path_;
};

TEST_F(SearchStatusFile, ResumeRestoresNodesAndCursor) {
  stopped_file();
  const int saved = tesk_engine::numbernodes;
  std::vector<std::string> formulas;
  for (int k = 1; k <= saved; ++k) formulas.emplace_back(tesk_engine::node_list[k].description);

  load(kNonFlatSafe);
  tesk_engine::entry_state st;
  st.backupFile = path_;
  st.restart = 'y';
  tesk_engine::resume_search(st);
  ASSERT_EQ(tesk_engine::numbernodes, saved);
  for (int k = 1; k <= saved; ++k) {
    const tesk_engine::config& n = tesk_engine::node_list[k];
    EXPECT_EQ(std::string(n.description), formulas[static_cast<std::size_t>(k - 1)]);
    EXPECT_EQ(n.father, 0);
    EXPECT_EQ(n.depth, 2);
    EXPECT_EQ(n.deleted, 'n');
  }
  EXPECT_EQ(st.explored_var, 1);
  EXPECT_EQ(st.explored_depth, 1);
}

TEST_F(SearchStatusFile, CompleteSearchRestartsTheLevels) {
  load(kMutexSafe);
  tesk_engine::entry_state st;
  st.backupFile = path_;
  search_loaded(st);
  tesk_engine::write_status_file(st, tesk_engine::status_form::complete);
  const std::string text = file_text(path_);
  // explored_var 0 and the next node 1 in the counters.
  std::istringstream in(text);
  std::string blank, header;
  int c[9];
  std::getline(in, blank);
  std::getline(in, header);
  EXPECT_EQ(header, ":status");
  for (int& v : c) in >> v;
  EXPECT_EQ(c[2], tesk_engine::numbernodes);
  EXPECT_EQ(c[3], 0);
  EXPECT_EQ(c[5], 1);
  EXPECT_NE(text.find("\n:invariants\n"), std::string::npos);
  EXPECT_NE(text.find("\n:candidate invariants\n"), std::string::npos);
}

// `text` with the first `from` replaced by `to`; a `from` the text lacks is
// a fault of the test itself.
std::string withReplacement(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A damaged status file and the message its reading must end with.
struct damage {
  const char* what;
  std::string text;
  const char* message;
};

// Each damage is found before anything of the file reaches the tables.
TEST_F(SearchStatusFile, DamagedFilesEndTheRunWithAMessage) {
  const std::string good = stopped_file();
  auto replaced = [&](const std::string& from, const std::string& to) {
    return withReplacement(good, from, to);
  };
  const damage cases[] = {
      {"no header", "\nhello\n", "is not a legal status file"},
      {"empty file", "", "is not a legal status file"},
      {"node count beyond the table", replaced("1 2 2 ", "1 2 99999999 "), "bad counters line"},
      {"negative counter", replaced("1 2 2 ", "1 2 -2 "), "bad counters line"},
      {"too few counters", "\n:status\n1 2\n", "bad counters line"},
      {"more index variables than declared", replaced("\n2\n (=", "\n7\n (="),
       "bad number of index variables"},
      {"father after the node", replaced("\n[0]\nn\n", "\n[5]\nn\n"), "bad father label"},
      {"label out of order", replaced("\n[2]\n", "\n[7]\n"), "bad node label"},
      {"array of another problem", replaced("b[z1]", "q[z1]"), "is not a formula over"},
      {"index variable beyond the node", replaced("b[z1]", "b[z8]"), "is not a formula over"},
      {"non-flat formula", replaced("b[z1]", "b[c[z1]]"), "is not a formula over"},
      {"truncated file", good.substr(0, good.find(":configuration n.2") + 25),
       "the file ends before"},
      {"missing node", replaced("1 2 2 ", "1 2 3 "), "fewer nodes than its counters"},
      {"invariants the file does not hold", replaced("1 0 0 \n", "1 0 4 \n"),
       "fewer invariants than its counters"},
      {"candidate invariants", replaced("1 0 0 \n", "1 5 0 \n"), "candidate invariants"},
      {"bad flag", replaced("\n[0]\nn\n", "\n[0]\nq\n"), "bad node flag"},
  };
  for (const damage& d : cases) {
    SCOPED_TRACE(d.what);
    write(d.text);
    EXPECT_EXIT(resume(kNonFlatSafe), ::testing::ExitedWithCode(0), d.message);
  }
}

// Proved invariants come back with their labels, formulas (as written) and
// predicates; tested candidates come back as tested.
TEST_F(SearchStatusFile, ProvedInvariantsAreReadBack) {
  const std::string text = invariant_file();
  const int proved = tesk_engine::number_invariants;
  ASSERT_GE(proved, 1);
  std::vector<std::string> formulas;
  for (int k = 1; k <= proved; ++k) formulas.emplace_back(tesk_engine::invariants[k].description);
  const int candidates = tesk_engine::number_cand_invariants;

  resume(kNonFlatSafe);
  ASSERT_EQ(tesk_engine::number_invariants, proved);
  for (int k = 1; k <= proved; ++k) {
    const tesk_engine::config& inv = tesk_engine::invariants[k];
    EXPECT_EQ(std::string(inv.path_id), "[" + std::to_string(k) + "]");
    EXPECT_EQ(std::string(inv.description), formulas[static_cast<std::size_t>(k - 1)]);
    // Its predicate is defined again: asserting it is accepted.
    std::string app = "(assert (in[" + std::to_string(k) + "] ";
    for (int z = 1; z <= inv.var; ++z) app += tesk_engine::cell_args(z);
    app += "))";
    tesk_engine::smt_send("(push)");
    EXPECT_EQ(tesk_engine::smt_send(app), 1) << app;
    tesk_engine::smt_send("(pop)");
  }
  // Every candidate of the finished search was tested.
  EXPECT_EQ(tesk_engine::number_cand_invariants, candidates);
  EXPECT_EQ(tesk_engine::number_explored_cand_invariants, candidates + 1);
  EXPECT_FALSE(tesk_engine::smt_refused());
}

TEST_F(SearchStatusFile, DamagedInvariantsEndTheRunWithAMessage) {
  const std::string good = invariant_file();
  ASSERT_NE(good.find("\n:invariant n.1\n[1]\n1\n(= a[z1] 5) \n"), std::string::npos) << good;
  auto replaced = [&](const std::string& from, const std::string& to) {
    return withReplacement(good, from, to);
  };
  const damage cases[] = {
      {"label out of order", replaced("\n:invariant n.1\n[1]\n", "\n:invariant n.1\n[4]\n"),
       "bad invariant label"},
      {"header out of order", replaced("\n:invariant n.2\n", "\n:invariant n.5\n"),
       "bad invariant header"},
      {"three index variables", replaced("[1]\n1\n(= a[z1] 5)", "[1]\n3\n(= a[z1] 5)"),
       "bad invariant index variables"},
      {"array of another problem", replaced("(= a[z1] 5) \n", "(= q[z1] 5) \n"),
       "invariant 1 is not a formula over"},
      {"empty formula", replaced("(= a[z1] 5) \n", "  \n"), "invariant 1 is not a formula over"},
      {"more invariants than counted", replaced("0 3 \n", "0 2 \n"),
       "more invariants than its counters"},
      {"a tested candidate after one still to test",
       [&] {
         std::string t = replaced("\nc \n", "\ni \n");
         t.replace(t.find(" 1 0 3 \n"), 8, " 1 1 3 \n");
         return t;
       }(),
       "bad candidate flag"},
      {"an invariant that meets the initial states", replaced("(= a[z1] 5) \n", "(= a[z1] 0) \n"),
       "Invariant n.1 of the status file .* meets the initial states"},
  };
  for (const damage& d : cases) {
    SCOPED_TRACE(d.what);
    write(d.text);
    EXPECT_EXIT(resume(kNonFlatSafe), ::testing::ExitedWithCode(0), d.message);
  }
  // With -E a proved invariant is part of the safety invariant being checked.
  std::string t = replaced("(= a[z1] 5) \n", "(= a[z1] 0) \n");
  t.replace(t.find(":status"), 7, ":cegar_status");
  write(t);
  EXPECT_EXIT(resume(kNonFlatSafe, 'y'), ::testing::ExitedWithCode(0),
              "Invariant n.1 in the input file is UNSAFE!");
}

TEST_F(SearchStatusFile, FileOfAnotherProblemIsRefused) {
  stopped_file();
  EXPECT_EXIT(resume(kMutexSafe), ::testing::ExitedWithCode(0), "is not a formula over");
}

TEST_F(SearchStatusFile, PlainStatusFileWithResumeForAbstraction) {
  stopped_file();
  EXPECT_EXIT(resume(kNonFlatSafe, 'y'), ::testing::ExitedWithCode(0),
              "please use option -e \\(instead of -E\\)");
}

TEST_F(SearchStatusFile, MissingFileEndsWithStatusOne) {
  std::remove(path_.c_str());
  EXPECT_EXIT(resume(kNonFlatSafe), ::testing::ExitedWithCode(1), "Cannot open input file");
}

}  // namespace
