// Sets the solver layer's process-wide time limit for one scope and puts the
// previous one back, for tests of what a check out of time does.
#ifndef KESTRIN_TESTS_SOLVER_TIME_LIMIT_H
#define KESTRIN_TESTS_SOLVER_TIME_LIMIT_H

#include "yicesl.h"

class SolverTimeLimit {
 public:
  explicit SolverTimeLimit(unsigned ms) : saved_(yicesl_get_time_limit()) {
    yicesl_set_time_limit(ms);
  }
  ~SolverTimeLimit() { yicesl_set_time_limit(saved_); }
  SolverTimeLimit(const SolverTimeLimit&) = delete;
  SolverTimeLimit& operator=(const SolverTimeLimit&) = delete;

 private:
  unsigned saved_;
};

#endif
