// Loads an engine input text the way the engine's entry does, up to (and
// including) rule preprocessing and flattening, so that tests can look at
// the tables and the solver context afterwards.
#ifndef TESK_TEST_SETUP_FIXTURE_H
#define TESK_TEST_SETUP_FIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "global.h"
#include "scratch.h"
#include "tesk.h"
#include "yicesl.h"

namespace tesk_test {

// A temporary file holding `text`, removed with the object.
class TempInput {
 public:
  explicit TempInput(const std::string& text) {
    path_ = scratch::file("tesk_setup");
    FILE* f = std::fopen(path_.c_str(), "w");
    if (f == nullptr) std::abort();
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  ~TempInput() { std::remove(path_.c_str()); }
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

// Fresh engine state with the entry's defaults, quiet unless asked.
inline void fresh_engine(bool quiet = true) {
  using namespace tesk_engine;
  reset_run_state();
  set_defaults();
  allocate_work_buffers();
  if (quiet) silent = 1;
  yicesl_set_output_file(nullptr);
  yicesl_enable_log_file(nullptr);
}

// Reads and sets up `text` as the entry does before its root safety tests.
inline void load(const std::string& text, bool quiet = true) {
  fresh_engine(quiet);
  TempInput in(text);
  tesk_engine::entry_state st;
  tesk_engine::set_up_problem(st, in.path());
}

// The declarations shared by most test inputs: a global location counter pc,
// a local array a and the initial states pc = 1, a = 0 everywhere.
inline std::string header() {
  return ":global pc int\n"
         ":local a int\n"
         ":initial\n:var x\n:cnj (= pc 1) (= a[x] 0)\n";
}

}  // namespace tesk_test

#endif  // TESK_TEST_SETUP_FIXTURE_H
