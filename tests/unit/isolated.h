// Runs code that ends its process (as a whole run of the checker does) in a
// forked child, under an address-space limit, with its standard output and
// error going to files: the tests see what a user of the program would see,
// byte for byte, and its exit.
#ifndef KESTRIN_TESTS_UNIT_ISOLATED_H
#define KESTRIN_TESTS_UNIT_ISOLATED_H

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "scratch.h"

namespace isolated {

// AddressSanitizer replaces malloc and operator new and ends the process
// itself when an allocation fails (no new-handler, no null): tests of what
// the program does then have nothing to observe under it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedAllocator = true;
#else
constexpr bool kSanitizedAllocator = false;
#endif
#define SKIP_UNDER_SANITIZED_ALLOCATOR()                                             \
  do {                                                                                \
    if (isolated::kSanitizedAllocator)                                                \
      GTEST_SKIP() << "AddressSanitizer ends the process when an allocation fails"; \
  } while (0)

// Returned by the child when the code returned instead of ending it.
constexpr int kReturned = 77;

// Address space the child may use beyond what it had when forked: room for
// a few threads, far from what the failing allocations of the tests ask.
constexpr rlim_t kHeadroom = 512ull << 20;

// An allocation that can never fit under the limit.
constexpr std::size_t kHuge = 8ull << 30;

struct Outcome {
  int wait_status = 0;
  std::string out;
  std::string err;

  bool exitedWith(int code) const { return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == code; }
  std::string describe() const {
    std::ostringstream os;
    if (WIFEXITED(wait_status)) os << "exit " << WEXITSTATUS(wait_status);
    else if (WIFSIGNALED(wait_status)) os << "signal " << WTERMSIG(wait_status);
    os << "\n--- stdout:\n" << out << "--- stderr:\n" << err;
    return os.str();
  }
};

inline long addressSpaceNow() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  statm >> pages;
  return pages * sysconf(_SC_PAGESIZE);
}

inline std::string slurp(const std::string& name) {
  std::ifstream in(name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline Outcome run(const std::function<void()>& body) {
  const std::string out = scratch::file("stdout");
  const std::string err = scratch::file("stderr");
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_TRUNC);
    const int e = open(err.c_str(), O_WRONLY | O_TRUNC);
    if (o < 0 || e < 0 || dup2(o, STDOUT_FILENO) < 0 || dup2(e, STDERR_FILENO) < 0) _exit(90);
    close(o);
    close(e);
    const rlim_t limit = static_cast<rlim_t>(addressSpaceNow()) + kHeadroom;
    const rlimit rl{limit, limit};
    if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(91);
    body();
    std::fflush(nullptr);
    _exit(kReturned);
  }
  Outcome outcome;
  if (pid < 0) return outcome;
  while (waitpid(pid, &outcome.wait_status, 0) < 0) {
  }
  outcome.out = slurp(out);
  outcome.err = slurp(err);
  scratch::remove(out);
  scratch::remove(err);
  return outcome;
}

}  // namespace isolated

#endif
