#include "solver.h"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "global.h"
#include "options.h"

namespace {

bool isTimeLimit(const char* name) {
  return std::strcmp(name, ":soft_timeout") == 0 || std::strcmp(name, "soft_timeout") == 0 ||
         std::strcmp(name, ":timeout") == 0 || std::strcmp(name, "timeout") == 0;
}

// Interrupts the check running on the context when the time limit passes.
// This Z3's own "timeout" can deadlock its timer thread when the limit
// expires at the wrong moment, so the limit is kept here instead: one
// watchdog thread per check, always joined before the check returns.
class Watchdog {
 public:
  explicit Watchdog(unsigned ms)
      : thread_([this, ms] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; }))
            Z3_interrupt(z3ctx);
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_one();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;  // last: starts once the rest is ready
};

[[noreturn]] void z3Failure(const z3::exception& e) {
  std::cout.flush();
  std::cerr << "Z3 EXCEPTION: \"" << e.msg() << "\"" << std::endl;
  std::exit(1);
}

const char* const kSolverBanner = "===========================[ SOLVER ]===========================";
const char* const kModelBanner = "===========================[ MODEL ]===========================";

}  // namespace

Solver::Solver() : z3_solver(z3ctx) {
  if (config == nullptr) return;
  setOption(":soft_timeout", config->z3_timeout);
  setOption(":random-seed", config->z3_seed);
}

void Solver::setOption(const char* name, unsigned value) {
  if (isTimeLimit(name)) {
    timeout_ms = value;
    return;
  }
  z3::params p(z3ctx);
  p.set(name, value);
  z3_solver.set(p);
}

void Solver::add(Tnode* t) {
  try {
    // Z3 would take a non-Boolean assertion without complaint; it is a
    // caller's error, reported like the solver's own.
    z3::expr e = t->getZ3Expr();
    if (!e.is_bool()) throw z3::exception(("asserted term is not a formula: " + toString(t)).c_str());
    Z3_solver_assert(z3ctx, z3_solver, e);
    z3ctx.check_error();
  } catch (z3::exception& e) {
    z3Failure(e);
  }
}

void Solver::push(unsigned n) {
  try {
    for (unsigned i = 0; i < n; ++i) z3_solver.push();
  } catch (z3::exception& e) {
    z3Failure(e);
  }
}

void Solver::pop(unsigned n) {
  try {
    for (unsigned i = 0; i < n; ++i) z3_solver.pop();
  } catch (z3::exception& e) {
    z3Failure(e);
  }
}

status Solver::check() {
  try {
    z3::check_result r;
    if (timeout_ms == 0 || timeout_ms == UINT_MAX) {
      r = z3_solver.check();
    } else {
      Watchdog limit(timeout_ms);
      r = z3_solver.check();
    }
    switch (r) {
      case z3::sat:
        return SAT;
      case z3::unsat:
        return UNSAT;
      default:
        return UNKNOWN;
    }
  } catch (z3::exception& e) {
    z3Failure(e);
  }
}

bool Solver::isSat(Tnode* t) {
  push(1);
  add(t);
  status r = check();
  pop(1);
  return r == SAT;
}

void Solver::reset() {
  try {
    z3_solver.reset();
  } catch (z3::exception& e) {
    z3Failure(e);
  }
}

void Solver::printContent(std::ostream& os) {
  os << kSolverBanner << "\n" << z3_solver << "\n" << kSolverBanner << "\n";
}

void Solver::printModel(std::ostream& os) {
  z3::model m = z3_solver.get_model();
  os << kModelBanner << "\n" << m << "\n" << kModelBanner << "\n";
}

void Solver::dumpOnFile(const char* filename) {
  std::ofstream out(filename, std::ios::out | std::ios::trunc);
  if (!out) return;
  Z3_set_ast_print_mode(z3ctx, Z3_PRINT_SMTLIB2_COMPLIANT);
  z3::expr_vector asserted = z3_solver.assertions();
  // With nothing asserted the solver's problem is "true", not an empty
  // disjunction.
  z3::expr formula = asserted.empty() ? z3ctx.bool_val(true) : z3::mk_or(asserted);
  const char* text = Z3_benchmark_to_smtlib_string(z3ctx, "problem", "", "unknown", "", 0, nullptr, formula);
  z3ctx.check_error();
  out << text << "\n";
}
