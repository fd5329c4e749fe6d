// Where the search cannot go on: preimages with more index variables than
// the engine supports, texts and formulas beyond their limits, a full node
// table, engine options that do not go together, and the double check of a
// status file (-E). Each ends the run with its message, never with a verdict.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "global.h"
#include "new_auxiliary_context.h"
#include "newconfig.h"
#include "scratch.h"
#include "search_systems.h"
#include "setup_fixture.h"

using namespace tesk_engine;

namespace {

void expand_root() {
  espandi_nodo(0, 'r', &numbernodes, node_list, &max_used_index_var, &safe, newformula);
}

// Loads `text` in a death test's child, its messages sent to standard error.
void load_here(const std::string& text) {
  dup2(STDERR_FILENO, STDOUT_FILENO);
  tesk_test::load(text);
}

// A cell at 0 sets every other cell to 0, so the rule must also be tried
// with its x away from every variable of the node.
std::string resetting_rule() {
  return ":transition\n:var x\n:var j\n:guard (= a[x] 0)\n:numcases 2\n"
         ":case (= x j)\n :val 1\n:case (not (= x j))\n :val 0\n";
}

TEST(SearchFailuresDeathTest, PreimageBeyondTheIndexVariablesEndsTheRun) {
  // A further unsafe formula already uses every index variable; the fresh x
  // of its preimage is one too many.
  std::string further = ":u_cnj";
  for (int k = 1; k <= MAX_INDEX_VARS; ++k) further += " (= a[z" + std::to_string(k) + "] 1)";
  const std::string text = ":local a int\n:initial\n:var x\n:cnj (= a[x] 2)\n"
                           ":unsafe\n:var x\n:cnj (= a[x] 3)\n" +
                           further + "\n" + resetting_rule();
  EXPECT_EXIT(
      {
        load_here(text);
        ASSERT_EQ(node_list[1].var, MAX_INDEX_VARS);
        espandi_nodo(1, 'r', &numbernodes, node_list, &max_used_index_var, &safe, newformula);
      },
      testing::ExitedWithCode(0),
      "Execution aborted: too many index variables \\(at most " + std::to_string(MAX_INDEX_VARS) +
          " index variables are supported\\)!");
}

TEST(SearchFailuresDeathTest, PreimageTextBeyondItsBufferEndsTheRun) {
  // Every occurrence of the cell in the node becomes the rule's long update.
  std::string update = "a[j]";
  while (update.size() + 8 < static_cast<std::size_t>(VALUE_LENGTH)) update = "(+ " + update + " 1)";
  std::string cnj;
  for (int k = 1; cnj.size() + 40 < static_cast<std::size_t>(FINAL_LENGTH); ++k)
    cnj += " (> a[x] " + std::to_string(k) + ")";
  ASSERT_GT((cnj.size() / 12) * update.size(), static_cast<std::size_t>(MAX_STRING_LENGTH));
  const std::string text = ":global pc int\n:local a int\n:initial\n:var x\n:cnj (= pc 1) (= a[x] 0)\n"
                           ":unsafe\n:var x\n:cnj" + cnj + "\n"
                           ":transition\n:var x\n:var j\n:guard (= pc 1)\n:numcases 2\n"
                           ":case (= x j)\n :val pc\n :val " + update + "\n"
                           ":case (not (= x j))\n :val pc\n :val a[j]\n";
  EXPECT_EXIT(
      {
        load_here(text);
        expand_root();
      },
      testing::ExitedWithCode(0), "##### Max string length exceeded ! #####");
}

TEST(SearchFailuresDeathTest, NodeFormulaBeyondItsLimitEndsTheRun) {
  // Distinct linear forms: simplification keeps every literal.
  std::string formula;
  for (int k = 1; formula.size() <= static_cast<std::size_t>(MAX_FORMULA_LENGTH) + 100; ++k)
    formula += " (> (+ a[z1] (* " + std::to_string(k) + " b[z1])) 0)";
  ASSERT_LT(formula.size(), static_cast<std::size_t>(MAX_STRING_LENGTH));
  const std::string text = ":local a int\n:local b int\n:initial\n:var x\n:cnj (= a[x] 0) (= b[x] 0)\n"
                           ":unsafe\n:var x\n:cnj (= a[x] 1)\n"
                           ":transition\n:var x\n:var j\n:guard (= a[x] 0)\n:numcases 2\n"
                           ":case (= x j)\n :val 1\n :val b[j]\n"
                           ":case (not (= x j))\n :val a[j]\n :val b[j]\n";
  EXPECT_EXIT(
      {
        load_here(text);
        // Literal redundancy tests would take one solver call per literal
        // first; they are not what is tested here.
        literals_redundancy_tests = 2;
        node cur;
        cur.content = node_list[0];
        cur.last_trans = 1;
        cur.last_var = 1;
        cur.last_auxvar = 1;
        for (int i = 0; i < MAX_VAR; ++i) cur.last_cases[i] = -1;
        cur.last_cases[1] = 1;
        std::memcpy(newformula, formula.c_str(), formula.size() + 1);
        int nuovo = 0;
        create_config2(newformula, cur, 'r', &numbernodes, node_list, &max_used_index_var, &safe,
                       &nuovo, 0, nullptr, nullptr);
      },
      testing::ExitedWithCode(0), "Max formula length \\(50000 char\\) exceeded!");
}

TEST(SearchFailuresDeathTest, FullNodeTableEndsTheRun) {
  EXPECT_EXIT(
      {
        load_here(tesk_test::kPcCellUnsafe);
        // Every table entry taken by a node at another location, which the
        // covering test passes over without the solver.
        fixed_var = 1;
        intensive_reset = MAX_NODES + 1;
        for (int k = 1; k < MAX_NODES; ++k) {
          node_list[k].var = 1;
          node_list[k].info[1] = 99;
          node_list[k].deleted = 'y';
        }
        numbernodes = MAX_NODES - 1;
        expand_root();
      },
      testing::ExitedWithCode(0),
      "Error: too many nodes \\(max " + std::to_string(MAX_NODES) + "\\)!");
}

// ---------------------------------------------------------------------------
// The entry
// ---------------------------------------------------------------------------

int run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  return tesk(static_cast<int>(args.size()), argv.data());
}

// Options that do not go together end the run with a message and status 0,
// before any search.
TEST(EntryRefusalsDeathTest, IncompatibleOptions) {
  tesk_test::TempInput plain(tesk_test::kMutexSafe);
  tesk_test::TempInput with_search(std::string(tesk_test::kMutexSafe) + "\n:invariant_search\n");
  const char* invariants = "Invariant search is not compatible with option -\\[CN\\] !";
  const char* depth_first =
      "Strong depth-first search is actually not available in combination to abstraction "
      "refinement!";
  const char* resume = "Resume with abstraction/refinement is not supported!";
  struct refusal {
    std::vector<std::string> args;
    const char* message;
  };
  const refusal cases[] = {
      {{"tesk", "-C", "5", "-i", "1", plain.path()}, invariants},
      {{"tesk", "-C", "5", "-c", plain.path()}, invariants},
      {{"tesk", "-a", "-C", "0", plain.path()}, invariants},
      {{"tesk", "-I", "-C", "5", plain.path()}, invariants},
      {{"tesk", "-C", "5", with_search.path()}, invariants},
      {{"tesk", "-A", "5", "-b", "2", plain.path()}, depth_first},
      {{"tesk", "-b", "3", "-A", "5", plain.path()}, depth_first},
      {{"tesk", "-B", "1", "-b", "2", plain.path()}, depth_first},
      {{"tesk", "-A", "5", "-e", plain.path()}, resume},
      {{"tesk", "-e", "-B", "0", plain.path()}, resume},
  };
  for (const refusal& r : cases) {
    std::string line;
    for (const std::string& a : r.args) line += a + " ";
    SCOPED_TRACE(line);
    EXPECT_EXIT(
        {
          dup2(STDERR_FILENO, STDOUT_FILENO);
          run(r.args);
        },
        testing::ExitedWithCode(0), r.message);
  }
  // The same modes with the orders and options they accept answer.
  testing::internal::CaptureStdout();
  EXPECT_EQ(run({"tesk", "-A", "5", "-b", "0", plain.path()}), 3);
  EXPECT_EQ(run({"tesk", "-C", "5", "-b", "1", plain.path()}), 3);
  testing::internal::GetCapturedStdout();
}

// ---------------------------------------------------------------------------
// -E: the double check of an abstraction/refinement run's status file
// ---------------------------------------------------------------------------

class TempStatus {
 public:
  TempStatus() : path_(scratch::file("tesk_double")) {}
  ~TempStatus() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }
  std::string text() const {
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void write(const std::string& t) const { std::ofstream(path_) << t; }

 private:
  std::string path_;
};

TEST(EntryDoubleCheckDeathTest, StatusFileOfAnAbstractionRun) {
  tesk_test::TempInput input(tesk_test::kMutexSafe);
  TempStatus status;
  testing::internal::CaptureStdout();
  EXPECT_EQ(run({"tesk", "-A", "5", "-v", "0", "-F", status.path(), input.path()}), 3);
  testing::internal::GetCapturedStdout();
  const std::string saved = status.text();
  ASSERT_EQ(saved.compare(0, 15, "\n:cegar_status\n"), 0) << saved;

  // Every stored node is tested against the initial states, then the search
  // closes again without backward simplification.
  testing::internal::CaptureStdout();
  EXPECT_EQ(run({"tesk", "-E", "-F", status.path(), input.path()}), 3);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("All nodes in the input file are safe ..."), std::string::npos) << out;

  // -e does not read such a file.
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        run({"tesk", "-e", "-F", status.path(), input.path()});
      },
      testing::ExitedWithCode(0),
      "The status file was  produced in abstraction/refinement mode: please use option -E "
      "\\(instead of -e\\) !");

  // A stored node that meets the initial states is reported, with no verdict.
  std::string bad = saved;
  const std::size_t first = bad.find("\n:configuration n.1\n");
  ASSERT_NE(first, std::string::npos);
  std::size_t formula = first;
  for (int line = 0; line < 4; ++line) formula = bad.find('\n', formula + 1);
  const std::size_t end = bad.find('\n', formula + 1);
  bad.replace(formula + 1, end - formula - 1, " (= s[z1] 1) (= l[z1] 0)");
  status.write(bad);
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        run({"tesk", "-E", "-F", status.path(), input.path()});
      },
      testing::ExitedWithCode(0), "Node n.1 in the input file is UNSAFE!");
}

}  // namespace
