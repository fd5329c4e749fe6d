#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <poll.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "isolated.h"
#include "out_of_memory.h"
#include "scratch_dir.h"
#include "tesk_fork.h"
#include "tesk_options.h"

namespace {

std::string join(const t_opts* c) {
  std::string s;
  for (int i = 0; i < c->argc; ++i) s += std::string(i ? "|" : "") + c->argv[i];
  return s;
}

std::string letters(const t_opts* c) { return std::string(c->tal.begin(), c->tal.end()); }

struct Built {
  std::vector<t_opts*> configurations;
  ~Built() {
    for (t_opts* c : configurations) delete c;
  }
};

TEST(Configurations, CountsFollowBoundAndAbstraction) {
  struct Case {
    unsigned n_threads;
    bool abstraction;
    std::vector<char> scalars;
    size_t expected;
  };
  const Case cases[] = {
      {1, true, {'b', 'c'}, 1},          {2, true, {'b', 'c'}, 2},
      {5, false, {'b', 'c'}, 3},         {5, true, {'b', 'c'}, 5},
      {30, true, {'b', 'c'}, 3 + 4},     {0, false, {'b', 'c'}, 1},
      {0, true, {'b', 'c', 'd'}, 16},    {0, true, {}, 1},
      {5, true, {}, 3},                  {0, true, {'b', 'c', 'd', 'e', 'f', 'g'}, kMaxConfigurations},
  };
  for (const Case& k : cases) {
    Built b{buildConfigurations(k.n_threads, true, k.abstraction, k.scalars)};
    EXPECT_EQ(b.configurations.size(), k.expected)
        << "n_threads " << k.n_threads << " abstraction " << k.abstraction << " scalars "
        << k.scalars.size();
  }
}

TEST(Configurations, DefaultOptionsWithTwoScalars) {
  Built b{buildConfigurations(5, true, true, {'b', 'c'})};
  ASSERT_EQ(b.configurations.size(), 5u);
  const char* argv[] = {"tesk|-s|test_0.in", "tesk|-s|-Z|-C5|test_1.in", "tesk|-s|-Z|-C5|test_2.in",
                        "tesk|-s|-Z|-C5|test_3.in", "tesk|-s|-Z|-A5|test_4.in"};
  const char* tals[] = {"", "", "bc", "b", "bc"};
  for (unsigned k = 0; k < 5; ++k) {
    const t_opts* c = b.configurations[k];
    EXPECT_EQ(c->id, k);
    EXPECT_EQ(join(c), argv[k]);
    EXPECT_EQ(letters(c), tals[k]);
    EXPECT_EQ(c->argv[c->argc], nullptr);
  }
}

TEST(Configurations, AbstractionOffKeepsTheBlankFlag) {
  Built b{buildConfigurations(5, false, false, {'b'})};
  ASSERT_EQ(b.configurations.size(), 3u);
  EXPECT_EQ(join(b.configurations[1]), "tesk|-s|-s|-s |test_1.in");
  EXPECT_EQ(join(b.configurations[2]), "tesk|-s|-s|-s |test_2.in");
  EXPECT_TRUE(b.configurations[2]->tal.empty());
}

TEST(Configurations, SelectionsComeDepthFirst) {
  Built b{buildConfigurations(0, false, true, {'b', 'c', 'd'})};
  std::string all;
  for (size_t k = 1; k < b.configurations.size(); ++k) all += letters(b.configurations[k]) + ";";
  EXPECT_EQ(all, "b;bc;bcd;bd;bdc;c;cb;cbd;cd;cdb;d;db;dbc;dc;dcb;");
  EXPECT_EQ(join(b.configurations[3]), "tesk|-s|-s|-C5|test_3.in");
  EXPECT_EQ(join(b.configurations[4]), "tesk|-s|-s|-A5|test_4.in");
}

// ---------------------------------------------------------------------------
// Launcher runs with stand-in engines. The behaviour of configuration k is
// chosen by the file name it receives ("test_k.in"); the table is set before
// the run, so the forked children see it.

enum Behaviour { SAFE, UNSAFE, NOTHING, CRASH, SLEEP, FLOOD, EXIT, OUT_OF_MEMORY };
std::map<int, Behaviour> behaviour;

// When open, a sleeping engine first writes one byte here, so that a test
// can tell that its child has been forked and is running.
int sleepers[2] = {-1, -1};

char* volatile sink = nullptr;
volatile std::size_t huge = isolated::kHuge;
void allocate() { sink = new char[huge]; }

int standInEngine(int argc, char** argv) {
  int k = -1;
  std::sscanf(argv[argc - 1], "test_%d.in", &k);
  switch (behaviour[k]) {
    case SAFE: return 3;
    case UNSAFE: return 2;
    case NOTHING: return 0;
    case CRASH: raise(SIGSEGV); return 0;
    case SLEEP:
      if (sleepers[1] >= 0 && write(sleepers[1], "s", 1) != 1) std::_Exit(9);
      sleep(60);
      return 3;
    case FLOOD: {
      std::string line(1000, 'x');
      for (int i = 0; i < 20000; ++i) std::printf("%s\n", line.c_str());
      std::fflush(stdout);
      return 2;
    }
    case EXIT: std::exit(0);
    case OUT_OF_MEMORY: allocate(); return 3;
  }
  return 0;
}

int threadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

class Launcher : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    behaviour.clear();
  }

  // Runs `bs` (one behaviour per configuration) and checks that nothing of
  // the run remains afterwards.
  int run(const std::vector<Behaviour>& bs, double* seconds = nullptr,
          ThreadCreator create_thread = pthread_create,
          std::vector<std::string>* stop_reasons = nullptr) {
    for (size_t k = 0; k < bs.size(); ++k) behaviour[static_cast<int>(k)] = bs[k];
    Built b{buildConfigurations(static_cast<unsigned>(bs.size()), false, true, {'b', 'c', 'd'})};
    EXPECT_EQ(b.configurations.size(), bs.size());
    const auto start = std::chrono::steady_clock::now();
    const int verdict =
        runConfigurations(b.configurations, "test.in", standInEngine, 1, create_thread);
    if (seconds)
      *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (stop_reasons)
      for (const t_opts* c : b.configurations) stop_reasons->push_back(c->stop_reason);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child of the run remains";
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(threadCount(), 1) << "a thread of the run remains";
    return verdict;
  }
};

TEST_F(Launcher, DecisiveAnswersWin) {
  EXPECT_EQ(run({SAFE}), LAUNCHER_SAFE);
  EXPECT_EQ(run({UNSAFE}), LAUNCHER_UNSAFE);
  EXPECT_EQ(run({NOTHING, NOTHING, SAFE}), LAUNCHER_SAFE);
  EXPECT_EQ(run({CRASH, EXIT, UNSAFE}), LAUNCHER_UNSAFE);
}

TEST_F(Launcher, NoDecisiveAnswerIsUnknown) {
  EXPECT_EQ(run({NOTHING}), LAUNCHER_UNKNOWN);
  EXPECT_EQ(run({CRASH, EXIT, NOTHING, CRASH}), LAUNCHER_UNKNOWN);
}

TEST_F(Launcher, SlowConfigurationsAreKilledOnceOneDecides) {
  double seconds = 0;
  EXPECT_EQ(run({SLEEP, SLEEP, UNSAFE, SLEEP}, &seconds), LAUNCHER_UNSAFE);
  EXPECT_LT(seconds, 20.0);
}

// Thread creation that succeeds `creations_left` times, then fails. Before
// failing it waits (for a minute at most, however loaded the machine) until
// every configuration started so far has its engine child running, and
// records how many it saw and when it failed: only then does the stop have
// children to kill.
int creations_left = 0;
int running_at_failure = -1;
std::chrono::steady_clock::time_point failed_at;
int failingCreate(pthread_t* thread, const pthread_attr_t* attr, void* (*body)(void*), void* arg) {
  static int created = 0;
  if (creations_left-- > 0) {
    ++created;
    return pthread_create(thread, attr, body, arg);
  }
  running_at_failure = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (running_at_failure < created && std::chrono::steady_clock::now() < deadline) {
    pollfd p{sleepers[0], POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    char byte;
    if (read(sleepers[0], &byte, 1) == 1) ++running_at_failure;
  }
  created = 0;
  failed_at = std::chrono::steady_clock::now();
  return EAGAIN;
}

TEST_F(Launcher, ThreadCreationFailureStopsTheStartedOnesAtOnce) {
  // The configurations already started sleep for a minute once their
  // children run, and the last one (never started) would answer safe: the
  // run must kill the running children at once and keep the verdict it had.
  ASSERT_EQ(pipe(sleepers), 0);
  struct ClosePipe {
    ~ClosePipe() {
      close(sleepers[0]);
      close(sleepers[1]);
      sleepers[0] = sleepers[1] = -1;
    }
  } close_pipe;
  for (int started : {0, 1, 3}) {
    creations_left = started;
    running_at_failure = -1;
    std::vector<std::string> reasons;
    testing::internal::CaptureStderr();
    const int verdict = run({SLEEP, SLEEP, SLEEP, SAFE}, nullptr, failingCreate, &reasons);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - failed_at).count();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(verdict, LAUNCHER_UNKNOWN) << started << " started";
    EXPECT_LT(seconds, 20.0) << started << " started";
    // Every started configuration had its child forked before the stop, and
    // the stop killed it.
    ASSERT_EQ(running_at_failure, started);
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(reasons[k].rfind("the engine process was killed by signal 9", 0) == 0, k < started)
          << "configuration " << k << ", " << started << " started: " << reasons[k];
    EXPECT_NE(err.find("Error: unable to create thread , " + std::to_string(EAGAIN)),
              std::string::npos)
        << err;
    for (int k = 0; k < 4; ++k) {
      const std::string name = "test_" + std::to_string(k) + ".in";
      EXPECT_EQ(access(name.c_str(), F_OK) == 0, k < started) << name << ", " << started << " started";
      std::remove(name.c_str());
    }
  }
}

TEST_F(Launcher, FloodingOutputNeverBlocks) {
  double seconds = 0;
  EXPECT_EQ(run({FLOOD}, &seconds), LAUNCHER_UNSAFE);
  EXPECT_LT(seconds, 30.0);
}

TEST_F(Launcher, ConfigurationFilesCarryTheirLists) {
  EXPECT_EQ(run({NOTHING, NOTHING, NOTHING, NOTHING}), LAUNCHER_UNKNOWN);
  auto content = [](const char* name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  EXPECT_EQ(content("test_0.in"), ":comment base\n");
  EXPECT_EQ(content("test_2.in"), ":comment base\n:term_abstraction_list b c d ");
  EXPECT_EQ(content("test_3.in"), ":comment base\n:term_abstraction_list b ");
}

TEST_F(Launcher, MoreConfigurationsThanRunningSlots) {
  std::vector<Behaviour> bs(kMaxRunningChildren + 4, NOTHING);
  bs.back() = SAFE;
  Built b{buildConfigurations(static_cast<unsigned>(bs.size()), false, true, {'b', 'c', 'd', 'e'})};
  ASSERT_EQ(b.configurations.size(), bs.size());
  for (size_t k = 0; k < bs.size(); ++k) behaviour[static_cast<int>(k)] = bs[k];
  EXPECT_EQ(runConfigurations(b.configurations, "test.in", standInEngine, 1), LAUNCHER_SAFE);
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

// Running out of memory, as the checker runs the launcher: its handlers
// installed, the banner written. An engine child that runs out ends its own
// configuration without an answer and prints no verdict of its own; a
// launcher thread that runs out ends the run undecided.
TEST_F(Launcher, AnEngineOutOfMemoryEndsOnlyItsConfiguration) {
  SKIP_UNDER_SANITIZED_ALLOCATOR();
  for (Behaviour other : {NOTHING, SAFE}) {
    const isolated::Outcome o = isolated::run([&] {
      installOutOfMemoryHandlers();
      setRunStep("Fixpoint computation");
      std::cout << "# banner" << std::endl;
      std::vector<std::string> reasons;
      const int verdict = run({OUT_OF_MEMORY, other}, nullptr, pthread_create, &reasons);
      std::cout << "verdict " << verdict << "\nreason 0: " << reasons[0] << std::endl;
    });
    EXPECT_TRUE(o.exitedWith(isolated::kReturned)) << o.describe();
    const int expected = other == SAFE ? LAUNCHER_SAFE : LAUNCHER_UNKNOWN;
    const std::string head = "# banner\nverdict " + std::to_string(expected) + "\nreason 0: ";
    const std::string ran_out = head + "Not enough memory in the engine\n";
    if (other == SAFE) {
      // The other configuration may answer before the one that runs out
      // has reported, and that one is then killed: either way the answer
      // stands.
      EXPECT_TRUE(o.out == ran_out ||
                  o.out == head + "the engine process was killed by signal 9 (Killed)\n")
          << o.out;
    } else {
      EXPECT_EQ(o.out, ran_out);
    }
    EXPECT_EQ(o.err, "");
  }
}

int allocatingCreate(pthread_t* thread, const pthread_attr_t* attr, void* (*)(void*), void*) {
  return pthread_create(thread, attr, [](void*) -> void* {
    allocate();
    return nullptr;
  }, nullptr);
}

TEST_F(Launcher, ALauncherThreadOutOfMemoryEndsTheRunUndecided) {
  SKIP_UNDER_SANITIZED_ALLOCATOR();
  const isolated::Outcome o = isolated::run([] {
    installOutOfMemoryHandlers();
    setRunStep("Fixpoint computation");
    std::cout << "# banner\n";
    std::vector<t_opts*> configurations = buildConfigurations(2, false, false, {});
    runConfigurations(configurations, "test.in", standInEngine, 1, allocatingCreate);
  });
  EXPECT_TRUE(o.exitedWith(0)) << o.describe();
  EXPECT_EQ(o.out, "# banner\n" + std::string(kUndecidedVerdict) + "\n");
  EXPECT_EQ(o.err, "Not enough memory in Fixpoint computation\n");
}

}  // namespace
