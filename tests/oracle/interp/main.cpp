// kestrin_interp: a reference interpreter of kestrin_c that searches for a
// failing run of a program over small values.
#include <pthread.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "program.hpp"
#include "search.hpp"

namespace {

// Goes to standard output when help is asked for, and to standard error after an unknown option, a
// second program or a missing one.
const char* kHelp =
    "usage: kestrin_interp [--seed S] [--budget N] [--steps N] program.kc\n"
    "\n"
    "Searches for a run of the program that reaches a false assertion. Values\n"
    "read before they are written (scalars, array cells, defines) are chosen\n"
    "where they are read: all choices over 0..1, then -1..2, then -2..4, each\n"
    "as far as its share of the budget goes, then at random (seeded by S).\n"
    "\n"
    "  --seed S     seed of the random phase (default 1)\n"
    "  --budget N   runs in all (default 60000)\n"
    "  --steps N    statements and loop turns per run; longer runs are dropped\n"
    "               (default 20000)\n"
    "\n"
    "The first line of the output is the verdict, details follow:\n"
    "  FAIL                  a run reaches a false assertion (the run is shown)\n"
    "  NOFAIL                no run within the budget fails\n"
    "  LEAD                  no run fails, but some run reaches an assertion it\n"
    "                        cannot decide (a quantifier without bounds), or\n"
    "                        fails after an assumption it could not decide\n"
    "  UNSUPPORTED <reason>  the program uses a construct the interpreter does\n"
    "                        not run, or its parser cannot read the program\n"
    "Exit status: 0 NOFAIL, 2 FAIL, 3 LEAD, 4 UNSUPPORTED, 1 bad command line\n"
    "or unreadable file.\n";

// Reads a whole argument as a decimal number of zero or more. The test of *s refuses an empty
// argument, and the test of *end refuses text left after the digits: "12x" stops at 'x'. `out` is
// written even when the result is false, so callers must check the result first.
bool number(const char* s, long& out) {
  char* end = nullptr;
  out = std::strtol(s, &end, 10);
  return *s && !*end && out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  interp::SearchOptions opts;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    long v = 0;
    // Help ends the run at once, so arguments after it are not looked at.
    if (a == "-h" || a == "--help") {
      std::cout << kHelp;
      return 0;
    } else if ((a == "--seed" || a == "--budget" || a == "--steps") && i + 1 < argc) {
      // The increment takes the option's value out of the loop, so it is not read again as a
      // program name.
      if (!number(argv[++i], v)) {
        std::cerr << "kestrin_interp: " << a << " needs a non-negative number\n";
        return 1;
      }
      if (a == "--seed") opts.seed = static_cast<uint64_t>(v);
      else if (a == "--budget") opts.budget = v;
      else opts.steps = v;
    } else if (a.size() > 1 && a[0] == '-') {
      // An option that needs a value but stands last also ends here, because the branch above asks
      // for a following argument. A lone "-" does not: it is one character long and counts as a
      // file name.
      std::cerr << "kestrin_interp: unknown option '" << a << "'\n" << kHelp;
      return 1;
    } else if (file.empty()) {
      file = a;
    } else {
      std::cerr << "kestrin_interp: one program only\n" << kHelp;
      return 1;
    }
  }
  if (file.empty()) {
    std::cerr << kHelp;
    return 1;
  }
  // Binary mode hands the bytes over unchanged; the scanner deals with carriage returns itself.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "kestrin_interp: cannot read '" << file << "'\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();

  // Parsing and evaluation recurse along the nesting of the program: they
  // run on a thread with a stack much larger than the default one.
  struct Job {
    // Carries the input to the thread and the exit status back. It lives on main's stack, which is
    // enough because main joins the thread before it returns.
    std::string text;
    interp::SearchOptions opts;
    int status = 1;
  } job{text.str(), opts};
  // The lambda captures nothing, so it converts to the plain function pointer that pthread_create
  // takes; everything it needs comes through `p`.
  auto work = [](void* p) -> void* {
    Job& j = *static_cast<Job*>(p);
    interp::Program prog;
    // An Unsupported from parsing or searching must be caught here: an exception that left the
    // thread's function would end the process without a verdict.
    try {
      interp::parseProgram(j.text, prog);
      interp::SearchResult r = interp::search(prog, j.opts);
      switch (r.verdict) {
        case interp::Verdict::Fail: std::cout << "FAIL\n" << r.details; j.status = 2; break;
        case interp::Verdict::Lead: std::cout << "LEAD\n" << r.details; j.status = 3; break;
        case interp::Verdict::NoFail: std::cout << "NOFAIL\n" << r.details; j.status = 0; break;
      }
    } catch (const interp::Unsupported& u) {
      std::cout << "UNSUPPORTED " << u.what() << "\n";
      j.status = 4;
    }
    return nullptr;
  };
  pthread_attr_t attr;
  pthread_t thread;
  // The stack size has to be set before the thread is created. 1 << 30 bytes is 1 GiB, about 53 KB
  // for each of the 20000 nesting levels the parser admits, so raising that limit means checking
  // this size too.
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, size_t{1} << 30) != 0 ||
      pthread_create(&thread, &attr, work, &job) != 0) {
    std::cerr << "kestrin_interp: cannot start the interpreter's thread\n";
    return 1;
  }
  // Only after the join is job.status final and readable here.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  std::cout.flush();
  return job.status;
}
