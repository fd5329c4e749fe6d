// The search for a failing run of a program over small values.
#pragma once

#include <cstdint>
#include <string>

#include "program.hpp"

namespace interp {

struct SearchOptions {
  uint64_t seed = 1;
  long budget = 60000;   // runs in all, exhaustive phases and random ones
  long steps = 20000;    // statements and loop turns per run
};

enum class Verdict { Fail, NoFail, Lead };

struct SearchResult {
  Verdict verdict = Verdict::NoFail;
  std::string details;   // lines after the verdict line
};

SearchResult search(const Program& prog, const SearchOptions& opts);

}  // namespace interp
