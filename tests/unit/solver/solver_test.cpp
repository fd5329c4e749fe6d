#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "global.h"
#include "isolated.h"
#include "options.h"
#include "out_of_memory.h"
#include "solver.h"
#include "sstore.h"
#include "tstore.h"
#include "z3_watchdog.h"

namespace {

class SolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sstore = new SStore();
    tstore = new TStore(sstore);
    config = new Config();
    // Generous: the easy checks must not run out of time on a loaded
    // machine; the tests of the limit set their own.
    config->z3_timeout = 30000;
    config->z3_seed = 7;
    solver = new Solver();
    ts = tstore;
    x = ts->declareVar("x", sstore->getIntSort());
    y = ts->declareVar("y", sstore->getIntSort());
    z = ts->declareVar("z", sstore->getIntSort());
  }
  void TearDown() override {
    delete solver;
    delete config;
    delete tstore;
    delete sstore;
    solver = nullptr;
    config = nullptr;
    tstore = nullptr;
    sstore = nullptr;
  }
  // x^3 + y^3 = z^3 over positive integers: beyond what Z3 settles quickly.
  Tnode* fermat3() {
    Tnode* x3 = ts->mkTimes(x, ts->mkTimes(x, x));
    Tnode* y3 = ts->mkTimes(y, ts->mkTimes(y, y));
    Tnode* z3 = ts->mkTimes(z, ts->mkTimes(z, z));
    Tnode* pos = ts->mkAnd(ts->mkAnd(ts->mkLt(0, x), ts->mkLt(0, y)), ts->mkLt(0, z));
    return ts->mkAnd(pos, ts->mkEq(ts->mkPlus(x3, y3), z3));
  }
  static std::string slurp(const char* name) {
    std::ifstream in(name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  TStore* ts = nullptr;
  Tnode *x = nullptr, *y = nullptr, *z = nullptr;
};

TEST_F(SolverTest, DecidesSatAndUnsatAndLeavesNoAssertion) {
  EXPECT_EQ(solver->check(), SAT);
  EXPECT_FALSE(solver->isSat(ts->mkFalse()));
  EXPECT_TRUE(solver->isSat(ts->mkTrue()));
  Tnode* cycle = ts->mkAnd(ts->mkLt(x, y), ts->mkLt(y, x));
  EXPECT_FALSE(solver->isSat(cycle));
  EXPECT_EQ(solver->check(), SAT);  // isSat dropped its assertion

  solver->push(1);
  solver->add(ts->mkLt(x, y));
  EXPECT_EQ(solver->check(), SAT);
  EXPECT_TRUE(solver->isSat(ts->mkLt(y, z)));
  EXPECT_FALSE(solver->isSat(ts->mkLt(y, x)));
  std::ostringstream model;
  solver->printModel(model);
  EXPECT_EQ(model.str().rfind("===========================[ MODEL ]===========================\n", 0), 0u);
  EXPECT_NE(model.str().find("x"), std::string::npos);
  solver->push(2);
  solver->add(ts->mkLt(y, x));
  EXPECT_EQ(solver->check(), UNSAT);
  solver->pop(3);
  solver->push(0);
  EXPECT_EQ(solver->check(), SAT);
  EXPECT_TRUE(solver->isSat(ts->mkLt(y, x)));

  solver->add(ts->mkFalse());
  EXPECT_EQ(solver->check(), UNSAT);
  solver->reset();
  EXPECT_EQ(solver->check(), SAT);
}

long long millisSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
}

TEST_F(SolverTest, TimeoutGivesUnknown) {
  Tnode* hard = fermat3();
  // The configured limit is applied when the facade is made.
  config->z3_timeout = 100;
  Solver limited;
  auto t0 = std::chrono::steady_clock::now();
  limited.add(hard);
  EXPECT_EQ(limited.check(), UNKNOWN);
  EXPECT_LT(millisSince(t0), 5000);

  solver->setOption(":soft_timeout", 1);
  t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(solver->isSat(hard));
  solver->push(1);
  solver->add(hard);
  EXPECT_EQ(solver->check(), UNKNOWN);
  solver->pop(1);
  EXPECT_LT(millisSince(t0), 5000);  // well below the 30000 ms of the options
  solver->setOption(":soft_timeout", 30000);
  EXPECT_TRUE(solver->isSat(ts->mkLt(x, y)));
  // A limit that fires just as a check ends must not spill into the next.
  Z3_interrupt(z3ctx);
  EXPECT_EQ(solver->check(), SAT);
  for (unsigned ms : {1u, 2u, 5u, 10u, 30u}) {
    solver->setOption(":soft_timeout", ms);
    EXPECT_FALSE(solver->isSat(hard));
    EXPECT_TRUE(solver->isSat(ts->mkLt(x, y)));
  }
  solver->setOption(":random-seed", 3);
}

// Under a process or thread limit the watchdog cannot be started. A check
// with a time limit then answers unknown instead of aborting the run (or
// running with nothing to stop it); a check without a limit needs no thread
// and still decides.
int failed_starts = 0;

// Makes every watchdog thread fail to start while it lives.
struct FailingThreadStarts {
  FailingThreadStarts() {
    failed_starts = 0;
    z3_watchdog::thread_starter = [](std::thread&, std::function<void()>) {
      ++failed_starts;
      return false;
    };
  }
  ~FailingThreadStarts() { z3_watchdog::thread_starter = z3_watchdog::startThread; }
};

TEST_F(SolverTest, NoWatchdogThreadGivesUnknownNotAnAbort) {
  FailingThreadStarts failing;
  Tnode* sat = ts->mkLt(x, y);
  Tnode* unsat = ts->mkAnd(ts->mkLt(x, y), ts->mkLt(y, x));
  for (Tnode* f : {sat, unsat}) {
    solver->setOption(":soft_timeout", 30000);
    solver->push(1);
    solver->add(f);
    EXPECT_EQ(solver->check(), UNKNOWN);
    solver->setOption(":soft_timeout", 0);
    EXPECT_EQ(solver->check(), f == sat ? SAT : UNSAT);
    solver->pop(1);
  }
  solver->setOption(":soft_timeout", 30000);
  EXPECT_FALSE(solver->isSat(sat)) << "unknown must not count as satisfiable";
  EXPECT_EQ(failed_starts, 3);
}

// Starts the watchdog, then holds the checking thread back, so that the
// limit passes before the check has begun.
bool lateCheckStart(std::thread& out, std::function<void()> body) {
  bool started = z3_watchdog::startThread(out, std::move(body));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return started;
}

// An interrupt that comes before the check has started is forgotten by Z3;
// on a loaded machine a short limit often passes that early. The check must
// still be stopped, not run unbounded.
TEST_F(SolverTest, LimitPassingBeforeTheCheckStartsStillStopsIt) {
  z3_watchdog::thread_starter = lateCheckStart;
  Tnode* hard = fermat3();
  solver->setOption(":soft_timeout", 1);
  solver->push(1);
  solver->add(hard);
  auto t0 = std::chrono::steady_clock::now();
  status r = solver->check();
  z3_watchdog::thread_starter = z3_watchdog::startThread;
  solver->pop(1);
  EXPECT_EQ(r, UNKNOWN);
  EXPECT_LT(millisSince(t0), 5000);
}

TEST_F(SolverTest, DumpIsReadBackByZ3) {
  const char* name = "solver_dump_test.smt2";
  Tnode* fresh = ts->getNewVar(sstore->getIntSort());  // a name Z3 must quote
  Tnode* f = ts->mkAnd(ts->mkLt(x, fresh), ts->mkNot(ts->mkEq(fresh, ts->mkNum(-3))));
  solver->add(f);
  solver->dumpOnFile(name);
  std::string text = slurp(name);
  EXPECT_NE(text.find("problem"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
  z3::expr_vector back = z3ctx.parse_file(name);
  ASSERT_EQ(back.size(), 1u);
  z3::solver s(z3ctx);
  s.add(back[0] != f->getZ3Expr());
  EXPECT_EQ(s.check(), z3::unsat);

  // Two assertions are written as their disjunction.
  Tnode* g = ts->mkLt(z, y);
  solver->add(g);
  solver->dumpOnFile(name);
  back = z3ctx.parse_file(name);
  ASSERT_EQ(back.size(), 1u);
  z3::solver s2(z3ctx);
  s2.add(back[0] != (f->getZ3Expr() || g->getZ3Expr()));
  EXPECT_EQ(s2.check(), z3::unsat);
  std::remove(name);

  // An unwritable place is silently skipped.
  solver->dumpOnFile("/nonexistent-dir/test.smt2");
  std::ifstream none("/nonexistent-dir/test.smt2");
  EXPECT_FALSE(none.good());
}

TEST_F(SolverTest, PrintContentShowsTheAssertions) {
  solver->add(ts->mkLt(x, y));
  std::ostringstream os;
  solver->printContent(os);
  const std::string banner = "===========================[ SOLVER ]===========================\n";
  EXPECT_EQ(os.str().rfind(banner, 0), 0u);
  EXPECT_NE(os.str().find("(< x y)"), std::string::npos);
  EXPECT_EQ(os.str().substr(os.str().size() - banner.size()), banner);
}

TEST_F(SolverTest, SolverErrorsEndTheRunWithTheirMessage) {
  EXPECT_EXIT(solver->add(x), ::testing::ExitedWithCode(1), "^Z3 EXCEPTION: \"[^\n]*\"\n$");
  EXPECT_EXIT(solver->pop(1), ::testing::ExitedWithCode(1), "^Z3 EXCEPTION: \"[^\n]*\"\n$");
}

// Z3 reports running out of memory as an error of its own rather than as
// std::bad_alloc; the message it gives is the one the checker recognises.
TEST(Z3OutOfMemory, RealExhaustionIsRecognised) {
  SKIP_UNDER_SANITIZED_ALLOCATOR();
  const isolated::Outcome o = isolated::run([] {
    try {
      z3::expr e = z3ctx.int_const("x");
      for (int i = 0;; ++i) e = e + z3ctx.int_val(i);
    } catch (const z3::exception& e) {
      std::printf("%d %s\n", isZ3OutOfMemory(e) ? 1 : 0, e.msg());
    } catch (const std::bad_alloc&) {
      std::printf("std::bad_alloc\n");
    }
  });
  EXPECT_TRUE(o.exitedWith(isolated::kReturned)) << o.describe();
  EXPECT_EQ(o.out, "1 out of memory\n");
}

TEST(Z3OutOfMemory, EndsTheRunUndecidedOtherErrorsStayErrors) {
  struct Case {
    const char* message;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {"out of memory", 0, std::string(kUndecidedVerdict) + "\n",
       "Not enough memory in BMC Preprocessing\n"},
      {"invalid argument", 1, "", "Z3 EXCEPTION: \"invalid argument\"\n"},
      {"out of memory, or not", 1, "", "Z3 EXCEPTION: \"out of memory, or not\"\n"},
  };
  for (const Case& c : cases) {
    const isolated::Outcome o = isolated::run([&] {
      installOutOfMemoryHandlers();
      setRunStep("BMC Preprocessing");
      z3Failure(z3::exception(c.message));
    });
    EXPECT_TRUE(o.exitedWith(c.status)) << c.message << ": " << o.describe();
    EXPECT_EQ(o.out, c.out) << c.message;
    EXPECT_EQ(o.err, c.err) << c.message;
  }
}

}  // namespace
