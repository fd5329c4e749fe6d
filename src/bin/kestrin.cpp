// kestrin: reads one program, runs the passes in their fixed order, decides
// simple-0 programs with Z3 and hands every other program to the engine
// launcher, then prints exactly one verdict line.
#include <gmp.h>
#include <z3++.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <ppl.hh>

#include "global.h"
#include "options.h"
#include "stats.h"

namespace {

// The verdict reuses the solver's result codes: 1 safe, 2 unsafe.
enum Verdict { VERDICT_UNKNOWN = 0, VERDICT_SAFE = 1, VERDICT_UNSAFE = 2 };

void printVerdict(int verdict) {
  switch (verdict) {
    case VERDICT_SAFE:
      std::cout << "The program is safe" << std::endl;
      break;
    case VERDICT_UNSAFE:
      std::cout << "The program is unsafe" << std::endl;
      break;
    default:
      std::cout << "kestrin was not able to determine the safety of the program "
                   "(fixed-point computation returned with 'unknown' status)"
                << std::endl;
  }
}

int unreadableInput(const char* program, const char* file) {
  std::cerr << program << ": cannot read input file '" << file << "'" << std::endl;
  return 1;
}

int run(int argc, char** argv) {
  Stats stats;
  int verdict = VERDICT_UNKNOWN;

  std::cout << "# This is kestrin v0.2 (Beta)" << std::endl;
  unsigned major = 0, minor = 0, build = 0, revision = 0;
  Z3_get_version(&major, &minor, &build, &revision);

  config = new Config();
  config->parseOptions(argc, argv);

  std::cout << "# Linked to Z3 version " << major << "." << minor << "." << build << "."
            << revision << std::endl;
  std::cout << "# Random seed for Z3 set to " << config->z3_seed << std::endl;
  std::cout << "# Using gmp v. " << gmp_version << std::endl;
  std::cout << "# Linked to PPL version " << Parma_Polyhedra_Library::version() << std::endl;

  FILE* input = std::fopen(config->input_file, "r");
  if (!input) return unreadableInput(argv[0], config->input_file);
  std::fclose(input);

  // The front ends and the passes are not built yet: every readable input
  // ends undecided.
  if (config->time_passes) stats.printStats("Parsing", std::cerr);

  const bool time_passes = config->time_passes;
  delete config;
  config = nullptr;
  printVerdict(verdict);
  if (time_passes) stats.printStats("End", std::cerr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const z3::exception& e) {
    std::cerr << "Z3 EXCEPTION: \"" << e.msg() << "\"" << std::endl;
    return 1;
  }
}
