// The status file: what a stopped search saves is what a resumed one reads
// back, and a file that is damaged or belongs to another problem ends the run
// with a message instead of filling the tables with it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "search_fixture.h"
#include "search_systems.h"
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
  void SetUp() override {
    char name[] = "/tmp/tesk_status_XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path_ = name;
  }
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

// Each damage is found before anything of the file reaches the tables.
TEST_F(SearchStatusFile, DamagedFilesEndTheRunWithAMessage) {
  const std::string good = stopped_file();
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    std::size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) t.replace(at, from.size(), to);
    return t;
  };
  struct damage {
    const char* what;
    std::string text;
    const char* message;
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
      {"proved invariants", replaced("1 0 0 \n", "1 0 4 \n"), "proved invariants"},
      {"candidate invariants", replaced("1 0 0 \n", "1 5 0 \n"), "candidate invariants"},
      {"bad flag", replaced("\n[0]\nn\n", "\n[0]\nq\n"), "bad node flag"},
  };
  for (const damage& d : cases) {
    SCOPED_TRACE(d.what);
    write(d.text);
    EXPECT_EXIT(resume(kNonFlatSafe), ::testing::ExitedWithCode(0), d.message);
  }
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
