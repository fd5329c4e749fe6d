// Command scripts for the solver layer tests: each step is one command with
// the outcome it must have.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "yicesl.h"

namespace yt {

enum Expect {
  OK,       // accepted
  REFUSED,  // refused with a message
  SAT,      // a (check) that is accepted and answers sat
  UNSAT,    // a (check) that is accepted and answers unsat
};

struct Step {
  std::string cmd;
  Expect want;
};

// Owns one context; deleting it also clears the sticky error.
class Ctx {
 public:
  Ctx() : c_(yicesl_mk_context()) {}
  ~Ctx() { yicesl_del_context(c_); }
  Ctx(const Ctx&) = delete;
  Ctx& operator=(const Ctx&) = delete;
  yicesl_context get() const { return c_; }
  int read(const std::string& cmd) { return yicesl_read(c_, cmd.c_str()); }

  // Runs the steps in order; a failing step names its position and text.
  void run(const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
      const Step& s = steps[i];
      SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + s.cmd.substr(0, 200));
      std::string before = yicesl_get_last_error_message();
      int ok = read(s.cmd);
      if (s.want == REFUSED) {
        EXPECT_EQ(ok, 0) << "accepted";
        EXPECT_STRNE(yicesl_get_last_error_message(), "") << "refused without a message";
        continue;
      }
      EXPECT_EQ(ok, 1) << "refused: " << yicesl_get_last_error_message();
      if (s.want == SAT || s.want == UNSAT) {
        EXPECT_EQ(yicesl_last_check_unknown(c_), 0);
        EXPECT_EQ(yicesl_inconsistent(c_) != 0, s.want == UNSAT);
      }
    }
  }

 private:
  yicesl_context c_;
};

}  // namespace yt
