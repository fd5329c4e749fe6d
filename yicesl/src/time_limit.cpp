#include "time_limit.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

namespace yicesl {

namespace {

using Clock = std::chrono::steady_clock;

// The limit of every solver call. The longest single check measured over the
// benchmark programs and the end-to-end cases is far below it (see README).
constexpr unsigned kDefaultLimitMs = 3000;

// The watch shared by the calling thread and the watchdog. Never destroyed:
// the detached watchdog may still look at it while the process exits.
struct Watch {
  std::mutex mu;
  unsigned limitMs = kDefaultLimitMs;
  bool started = false;   // the watchdog thread runs in this process
  bool running = false;   // a timed call is in progress
  bool fired = false;     // the watchdog interrupted it
  Clock::time_point deadline;
  Z3_context ctx = nullptr;
  Z3_solver resetter = nullptr;  // an empty solver; a check on it clears a stray interrupt
  void (*onStuck)() = nullptr;
};

Watch& watch() {
  static Watch* w = new Watch();
  return *w;
}

// A look every hundredth of the limit, 1 to 20 ms: a call overruns its limit
// by at most that much (or by the period of a longer limit set just before).
std::chrono::milliseconds period(unsigned limitMs) {
  return std::chrono::milliseconds(std::clamp(limitMs / 100, 1u, 20u));
}

// Z3 does not always stop at once when interrupted (a nonlinear check was
// seen to go on for 9 s more), though it mostly does within 50 ms. This long
// after its deadline a call counts as stuck.
constexpr std::chrono::milliseconds kStuckAfter{500};

void watchdog() {
  Watch& w = watch();
  std::unique_lock<std::mutex> lock(w.mu);
  for (;;) {
    auto p = period(w.limitMs);
    lock.unlock();
    std::this_thread::sleep_for(p);
    lock.lock();
    // The interrupt is sent under the lock, so it cannot reach a later call.
    if (w.running && Clock::now() >= w.deadline) {
      w.fired = true;
      Z3_interrupt(w.ctx);
      if (w.onStuck && Clock::now() >= w.deadline + kStuckAfter) {
        void (*handler)() = w.onStuck;
        lock.unlock();
        handler();  // ends the process
        lock.lock();
      }
    }
  }
}

// A fork copies the lock in whatever state it is in, but not the thread: the
// child starts its own watchdog at its first timed call.
void beforeFork() { watch().mu.lock(); }
void afterForkParent() { watch().mu.unlock(); }
void afterForkChild() {
  Watch& w = watch();
  w.started = false;
  w.running = false;
  w.mu.unlock();
}

// Called with the lock held.
bool startWatchdog() {
  static bool forkHandlers = false;
  if (!forkHandlers) {
    if (pthread_atfork(beforeFork, afterForkParent, afterForkChild) != 0) return false;
    forkHandlers = true;
  }
  try {
    std::thread(watchdog).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace

unsigned timeLimitMs() {
  Watch& w = watch();
  std::lock_guard<std::mutex> lock(w.mu);
  return w.limitMs;
}

void setTimeLimitMs(unsigned ms) {
  Watch& w = watch();
  std::lock_guard<std::mutex> lock(w.mu);
  w.limitMs = ms;
}

void setStuckHandler(void (*handler)()) {
  Watch& w = watch();
  std::lock_guard<std::mutex> lock(w.mu);
  w.onStuck = handler;
}

std::string timeLimitText() {
  unsigned ms = timeLimitMs();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

TimedCall::TimedCall(Z3_context c) : c_(c) {
  Watch& w = watch();
  std::lock_guard<std::mutex> lock(w.mu);
  if (w.limitMs == 0) {
    watched_ = true;
    return;
  }
  if (!w.started) w.started = startWatchdog();
  if (!w.started) return;
  watched_ = true;
  active_ = true;
  w.ctx = c;
  w.running = true;
  w.fired = false;
  w.deadline = Clock::now() + std::chrono::milliseconds(w.limitMs);
}

bool TimedCall::finish() {
  if (!active_) return ranOut_;
  active_ = false;
  Watch& w = watch();
  {
    std::lock_guard<std::mutex> lock(w.mu);
    w.running = false;
    ranOut_ = w.fired;
    w.fired = false;
  }
  if (ranOut_) {
    // The interrupt may have come after the call returned; Z3 then keeps it
    // and would cancel the next push. A check resets it, and one on an
    // empty solver is immediate.
    if (!w.resetter) {
      w.resetter = Z3_mk_simple_solver(c_);
      Z3_solver_inc_ref(c_, w.resetter);
    }
    Z3_solver_check(c_, w.resetter);
  }
  return ranOut_;
}

}  // namespace yicesl
