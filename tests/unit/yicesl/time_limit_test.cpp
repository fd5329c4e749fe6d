// The wall-clock limit on the layer's solver calls: a check that cannot be
// decided in time answers unknown, is never read as unsat, and leaves the
// context (and later contexts) working.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "script.h"
#include "solver_time_limit.h"

namespace {

using namespace yt;
using Clock = std::chrono::steady_clock;

// Integer solutions of x^2 = 2y^2 + 1 exist past a million, but Z3's
// nonlinear arithmetic searches for ever without finding one.
const char* const kHard = "(assert (and (= (* x x) (+ (* 2 (* y y)) 1)) (> x 1000000)))";

using Limit = SolverTimeLimit;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

TEST(YiceslTimeLimit, DefaultIsThreeSeconds) { EXPECT_EQ(yicesl_get_time_limit(), 3000u); }

TEST(YiceslTimeLimit, HardCheckAnswersUnknownWithinTheLimitAndIsNeverUnsat) {
  Limit limit(300);
  Ctx c;
  c.run({{"(define x::int)", OK}, {"(define y::int)", OK}, {"(push)", OK}, {kHard, OK}});
  const auto start = Clock::now();
  ASSERT_EQ(c.read("(check)"), 1);
  // The watchdog looks every 15 ms; the rest is room for a loaded machine.
  EXPECT_LT(seconds_since(start), 2.0);
  EXPECT_EQ(yicesl_inconsistent(c.get()), 0);  // consistent: maybe satisfiable
  EXPECT_EQ(yicesl_last_check_unknown(c.get()), 1);
  EXPECT_EQ(yicesl_last_check_timed_out(c.get()), 1);
  EXPECT_EQ(std::string(yicesl_get_last_error_message()),
            "unknown: the solver could not decide the last (check): "
            "a solver check ran out of its time limit (300 ms)");
  // The scope goes and the context decides again; the interrupt that stopped
  // the check must not cancel a later push.
  c.run({{"(pop)", OK}, {"(push)", OK}, {"(assert (> x x))", OK}, {"(check)", UNSAT},
         {"(pop)", OK}, {"(check)", SAT}});
  EXPECT_EQ(yicesl_last_check_timed_out(c.get()), 0);
}

// The watchdog may interrupt just after a check has ended; whatever the
// moment, the calls that follow must not see it.
// Only the hard check runs under the short limit: on a loaded machine a
// plain push can be descheduled for longer than 20 ms.
TEST(YiceslTimeLimit, RepeatedTimeoutsLeaveLaterCommandsAlone) {
  Limit roomy(10000);
  Ctx c;
  c.run({{"(define x::int)", OK}, {"(define y::int)", OK}});
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    c.run({{"(push)", OK}, {kHard, OK}});
    {
      Limit limit(20);
      ASSERT_EQ(c.read("(check)"), 1);
    }
    EXPECT_EQ(yicesl_inconsistent(c.get()), 0);
    EXPECT_EQ(yicesl_last_check_timed_out(c.get()), 1);
    c.run({{"(pop)", OK}, {"(push)", OK}, {"(assert (< x 0))", OK}, {"(assert (> x 0))", OK},
           {"(check)", UNSAT}, {"(pop)", OK}});
  }
}

TEST(YiceslTimeLimit, NoLimitStillDecides) {
  Limit limit(0);
  Ctx c;
  c.run({{"(define x::int)", OK}, {"(push)", OK}, {"(assert (> x 3))", OK}, {"(check)", SAT},
         {"(assert (< x 3))", OK}, {"(check)", UNSAT}, {"(pop)", OK}});
}

// An assert cut short may leave Z3 out of step with the context's scopes: the
// context then answers nothing more, and a new context works as before. Z3
// may also finish an assert it was asked to stop (on a loaded machine the
// interrupt can come when no step of it looks any more): the assert then
// stands and the context goes on. Each attempt checks whichever happened;
// one in five must be cut short.
TEST(YiceslTimeLimit, AssertCutShortRetiresTheContext) {
  // Rewriting this conjunction takes about half a second without a limit.
  std::string pred = "(define (p x::int y::int )::bool (and";
  for (int k = 0; k < 5000; ++k)
    pred += " (/= (* x y) (+ (* " + std::to_string(k) + " x) " + std::to_string(7 * k + 1) + "))";
  pred += "))";
  bool cut_short = false;
  for (int attempt = 0; attempt < 5 && !cut_short; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    Ctx c;
    c.run({{"(define x::int)", OK}, {"(define y::int)", OK}, {pred, OK}});
    Limit limit(20);
    if (c.read("(assert (p x y))") == 1) {
      // It stood: the context still takes commands.
      EXPECT_EQ(c.read("(push)"), 1);
      EXPECT_EQ(c.read("(pop)"), 1);
      continue;
    }
    cut_short = true;
    const std::string refusal = yicesl_get_last_error_message();
    EXPECT_EQ(refusal.rfind("a solver command ran out of its time limit (20 ms) on (assert)", 0), 0u)
        << refusal;
    EXPECT_EQ(c.read("(push)"), 0);
    EXPECT_EQ(c.read("(define z::int)"), 0);
    ASSERT_EQ(c.read("(check)"), 1);
    EXPECT_EQ(yicesl_inconsistent(c.get()), 0);
    EXPECT_EQ(yicesl_last_check_unknown(c.get()), 1);
    EXPECT_EQ(yicesl_last_check_timed_out(c.get()), 1);
    EXPECT_EQ(c.read("; a comment is still fine"), 1);
  }
  EXPECT_TRUE(cut_short);
  Ctx d;
  d.run({{"(define x::int)", OK}, {"(push)", OK}, {"(assert (> x x))", OK}, {"(check)", UNSAT},
         {"(pop)", OK}});
}

// A forked child has no watchdog thread of its parent's; its first timed call
// starts its own, and the limit holds there too.
TEST(YiceslTimeLimitDeathTest, ForkedChildKeepsTheLimit) {
  Limit limit(100);
  {
    Ctx warm;  // the parent's watchdog is running before the fork
    warm.run({{"(define x::int)", OK}, {"(check)", SAT}});
  }
  auto child = [] {
    const auto start = Clock::now();
    yicesl_context c = yicesl_mk_context();
    int fails = 0;
    fails += yicesl_read(c, "(define x::int)") != 1;
    fails += yicesl_read(c, "(define y::int)") != 1;
    fails += yicesl_read(c, kHard) != 1;
    fails += yicesl_read(c, "(check)") != 1;
    fails += yicesl_last_check_timed_out(c) != 1;
    fails += seconds_since(start) > 5.0;
    yicesl_del_context(c);
    std::_Exit(fails);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
