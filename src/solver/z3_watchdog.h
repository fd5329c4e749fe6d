// The one way to put a time limit on a Z3 check, for the checker and its
// tests alike.
//
// Z3's own "timeout" parameter is never used: the Z3 this system links
// keeps that limit with timer threads that can deadlock when the limit
// expires at the wrong moment (the checking thread ends up waiting on a
// mutex it already holds, for ever). Here a watchdog thread waits for the
// limit instead and interrupts the context (again and again, until the
// check ends); it is always joined before the check returns, so no thread
// outlives the check and no interrupt reaches a later one.
//
// When no watchdog thread can be started (a process or thread limit), the
// check is not run at all and answers unknown: a check that nothing could
// stop might never end, and unknown is always a sound answer.
#ifndef KESTRIN_SOLVER_Z3_WATCHDOG_H
#define KESTRIN_SOLVER_Z3_WATCHDOG_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <z3++.h>

namespace z3_watchdog {

// Starts `body` on a new thread stored in `out`; false when no thread could
// be created. A variable, so that tests can make thread creation fail.
using ThreadStarter = bool (*)(std::thread& out, std::function<void()> body);

inline bool startThread(std::thread& out, std::function<void()> body) {
  try {
    out = std::thread(std::move(body));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

inline ThreadStarter thread_starter = startThread;

// How often an interrupt is repeated until the check ends.
constexpr std::chrono::milliseconds kRepeat{20};

// `s.check()` within `ms` milliseconds (0: no limit). Unknown when the limit
// passes or when the watchdog cannot be started.
inline z3::check_result checkWithin(z3::solver& s, unsigned ms) {
  if (ms == 0) return s.check();
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  Z3_context ctx = s.ctx();
  std::thread watchdog;
  bool started = thread_starter(watchdog, [&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (done_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done; })) return;
    // Z3 forgets an interrupt that comes before the check has really
    // started (a short limit on a loaded machine), so it is repeated until
    // the check is over.
    do Z3_interrupt(ctx);
    while (!done_cv.wait_for(lock, kRepeat, [&] { return done; }));
  });
  if (!started) return z3::unknown;
  // Joined on every way out, exceptions included: the thread refers to
  // this frame.
  struct Joiner {
    std::mutex& mutex;
    std::condition_variable& done_cv;
    bool& done;
    std::thread& thread;
    ~Joiner() {
      {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
      }
      done_cv.notify_one();
      thread.join();
    }
  } joiner{mutex, done_cv, done, watchdog};
  return s.check();
}

}  // namespace z3_watchdog

#endif
