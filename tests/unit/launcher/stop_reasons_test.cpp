// Why engine configurations ended without a verdict: read from the end of
// each child's output and its wait status, grouped on standard error.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "scratch_dir.h"
#include "tesk_fork.h"
#include "tesk_options.h"

namespace {

int exited(int code) { return code << 8; }  // a wait status

TEST(StopReason, LastMessageOfTheOutput) {
  struct Case {
    const char* tail;
    int wait_status;
    const char* reason;
  } cases[] = {
      // An engine error: the message is the last thing printed, often
      // without a final newline.
      {"\nTESK - version 2.5  \n----\n\nMaximum number of (declared / default) transitions "
       "exceeded!",
       exited(0), "Maximum number of (declared / default) transitions exceeded!"},
      {"banner\n\nToo many terms to be replaced for flattening!\n\n", exited(0),
       "Too many terms to be replaced for flattening!"},
      // A stopped search: hints and rules are skipped, the statistics say
      // which limit was reached.
      {"\n\nExecution stopped!\n \nSystem status information available on file status.txt\n"
       "\nRun TESK on the same problem with option -e to continue.\n\n\n"
       "==========\nMax depth:7   #nodes:50001   #deleted nodes:3   #SMT-solver calls:9    "
       "#invariants found:0\n==========\n",
       exited(0),
       "Execution stopped! (Max depth:7 #nodes:50001 #deleted nodes:3 #SMT-solver calls:9 "
       "#invariants found:0)"},
      {"\n\n !!!!! WARNING: status files produced in abstract-refine mode are unsuitable for "
       "resuming !!!!!\n\nExecution stopped!\n", exited(0), "Execution stopped!"},
      // An unsafe answer the engine does not return as a verdict.
      {"\nSTATS=UNSAFE:3:10:2:40:0\n", exited(0),
       "an unsafe answer reached through an over-approximation is no verdict"},
      // No message: how the process ended.
      {"", exited(1), "the engine process exited with status 1"},
      {"\n\n=====\n", exited(0), "the engine ended without a verdict and without a message"},
      {"Error: out of memory!", SIGKILL, "the engine process was killed by signal 9 (Killed)"},
      // A tail cut in the middle of a line starts after its first newline
      // (the reader drops the partial line before this is called).
      {"   Execution aborted: too many index variables (at most 9 index variables are "
       "supported)!   \n",
       exited(0),
       "Execution aborted: too many index variables (at most 9 index variables are supported)!"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(engineStopReason(c.tail, c.wait_status), c.reason) << c.tail;
}

TEST(StopReason, OneLinePerReasonWithTheConfigurations) {
  std::vector<t_opts*> cs;
  const char* reasons[] = {"A!", "A!", "B!", "A!", "", "A!", "A!", "A!"};
  for (unsigned k = 0; k < 8; ++k) {
    cs.push_back(new t_opts);
    cs.back()->id = k;
    cs.back()->stop_reason = reasons[k];
  }
  std::ostringstream os;
  printStopReasons(cs, os);
  EXPECT_EQ(os.str(),
            "Engine configurations 0-1, 3, 5-7 ended without a verdict: A!\n"
            "Engine configuration 2 ended without a verdict: B!\n");
  for (t_opts* c : cs) delete c;

  std::ostringstream none;
  printStopReasons({}, none);
  EXPECT_EQ(none.str(), "");
}

// ---------------------------------------------------------------------------
// Through the launcher, with stand-in engines chosen by configuration.

enum Behaviour { MESSAGE_AND_EXIT, STOPPED, SILENT_RETURN, SIGNAL, FLOOD_THEN_MESSAGE, SAFE };
std::map<int, Behaviour> behaviour;

int standIn(int argc, char** argv) {
  int k = -1;
  std::sscanf(argv[argc - 1], "test_%d.in", &k);
  switch (behaviour[k]) {
    case MESSAGE_AND_EXIT:
      // As the engine's fatal errors: printed, flushed by exit.
      std::printf("\nbanner\n\nToo many terms to be replaced for flattening!\n");
      std::exit(0);
    case STOPPED:
      // Still buffered when the engine returns: the child must flush it.
      std::printf("\n\nExecution stopped!\n \n==\nMax depth:2   #nodes:9\n==\n");
      return 0;
    case SILENT_RETURN: return 0;
    // SIGKILL: a crash signal would be caught by the sanitizers of a
    // sanitized build, which then exit with a status instead.
    case SIGNAL: raise(SIGKILL); return 0;
    case FLOOD_THEN_MESSAGE: {
      std::string line(1000, 'x');
      for (int i = 0; i < 5000; ++i) std::printf("%s\n", line.c_str());
      std::printf("\nMax formula length (50000 char) exceeded!\n\n");
      std::exit(0);
    }
    case SAFE: return 3;
  }
  return 0;
}

class StopReasons : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    behaviour.clear();
  }
  const char* prefix() const override { return "reasons"; }
};

TEST_F(StopReasons, EachConfigurationKeepsWhyItStopped) {
  const std::vector<Behaviour> bs{MESSAGE_AND_EXIT, STOPPED, SILENT_RETURN, SIGNAL,
                                  FLOOD_THEN_MESSAGE};
  for (size_t k = 0; k < bs.size(); ++k) behaviour[static_cast<int>(k)] = bs[k];
  std::vector<t_opts*> cs = buildConfigurations(5, false, true, {'b', 'c'});
  ASSERT_EQ(cs.size(), bs.size());
  ASSERT_EQ(setenv("TMPDIR", dir_.c_str(), 1), 0);
  EXPECT_EQ(runConfigurations(cs, "test.in", standIn, 1), LAUNCHER_UNKNOWN);
  unsetenv("TMPDIR");
  EXPECT_EQ(cs[0]->stop_reason, "Too many terms to be replaced for flattening!");
  EXPECT_EQ(cs[1]->stop_reason, "Execution stopped! (Max depth:2 #nodes:9)");
  EXPECT_EQ(cs[2]->stop_reason, "the engine ended without a verdict and without a message");
  EXPECT_EQ(cs[3]->stop_reason.rfind("the engine process was killed by signal 9", 0), 0u)
      << cs[3]->stop_reason;
  EXPECT_EQ(cs[4]->stop_reason, "Max formula length (50000 char) exceeded!");
  // The outputs were temporary files of TMPDIR (here the working
  // directory) and are gone.
  std::vector<std::string> names;
  if (DIR* d = opendir(".")) {
    while (dirent* e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
  }
  for (const std::string& n : names)
    EXPECT_TRUE(n == "." || n == ".." || n.rfind("test", 0) == 0) << n;
  for (t_opts* c : cs) delete c;
}

TEST_F(StopReasons, ADecisiveAnswerStillEndsTheRun) {
  behaviour[0] = MESSAGE_AND_EXIT;
  behaviour[1] = SAFE;
  std::vector<t_opts*> cs = buildConfigurations(2, false, false, {});
  EXPECT_EQ(runConfigurations(cs, "test.in", standIn, 1), LAUNCHER_SAFE);
  for (t_opts* c : cs) delete c;
}

}  // namespace
