// The wall-clock limit on the layer's solver calls. One watchdog thread per
// process looks at the call in progress a few times per limit and interrupts
// Z3 once that call has run past its deadline (again at every look, since Z3
// forgets an interrupt that comes before a check has really started).
//
// Z3's own "timeout" parameter is not used: the Z3 this system links keeps it
// with timer threads that can deadlock when the limit expires at the wrong
// moment. Its resource limit ("rlimit") is not used either: it is
// deterministic, but Z3 does not count resources in every loop, and a
// nonlinear check with a small rlimit still ran for more than a minute.
#pragma once

#include <z3.h>

#include <string>

namespace yicesl {

// The limit of each call in milliseconds; 0 means no limit.
unsigned timeLimitMs();
void setTimeLimitMs(unsigned ms);

// Called on the watchdog thread when a call is still running 0.5 s after its
// deadline although it has been interrupted again and again; it must end
// the process. Null (the default) keeps interrupting.
void setStuckHandler(void (*handler)());

// The limit as a reader sees it: "3 s", "250 ms".
std::string timeLimitText();

// Puts the limit on the Z3 call made during its life. Cheap: two uncontended
// lock/unlock pairs and a clock read; no thread is woken.
class TimedCall {
 public:
  explicit TimedCall(Z3_context c);
  ~TimedCall() { finish(); }
  TimedCall(const TimedCall&) = delete;
  TimedCall& operator=(const TimedCall&) = delete;

  // False when a limit is in force but no watchdog thread could be started:
  // the call must not be made, since nothing could stop it.
  bool watched() const { return watched_; }

  // Ends the watch; true when the watchdog interrupted the call. Leaves no
  // interrupt behind for later calls.
  bool finish();

 private:
  Z3_context c_;
  bool watched_ = false;
  bool active_ = false;
  bool ranOut_ = false;
};

}  // namespace yicesl
