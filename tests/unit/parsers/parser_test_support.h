// What the tests of both front ends share: fresh term stores, input text as a
// file, and running code in a child process to see how it ends (the front
// ends end the process on every error).
#ifndef KESTRIN_TESTS_PARSER_TEST_SUPPORT_H
#define KESTRIN_TESTS_PARSER_TEST_SUPPORT_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "global.h"
#include "options.h"
#include "sstore.h"
#include "tstore.h"

namespace parser_test {

// Names are global to a store, so every input gets a new one.
inline void freshStores() {
  if (!sstore) sstore = new SStore();
  tstore = new TStore(sstore);  // the old store's nodes stay valid until exit
  if (!config) config = new Config();
}

inline FILE* textFile(const std::string& text) {
  FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  return f;
}

// The whole content of `f`, which is closed.
inline std::string slurp(FILE* f) {
  std::string s;
  std::rewind(f);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) s.append(buffer, n);
  std::fclose(f);
  return s;
}

struct ChildOutcome {
  bool exited = false;  // false: killed by a signal
  int code = 0;         // exit status, or the signal number
  std::string out;      // standard output (with standard error when interleaved)
  std::string err;      // standard error, when not interleaved
};

// Runs `body` in a child process (which exits with 0 when `body` returns).
inline ChildOutcome runInChild(const std::function<void()>& body, unsigned timeout_seconds,
                               bool interleaved) {
  std::fflush(stdout);
  std::fflush(stderr);
  FILE* out = std::tmpfile();
  FILE* err = interleaved ? nullptr : std::tmpfile();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(out), 1);
    dup2(fileno(interleaved ? out : err), 2);
    alarm(timeout_seconds);
    body();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ChildOutcome o;
  o.exited = WIFEXITED(status);
  o.code = o.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  o.out = slurp(out);
  if (err) o.err = slurp(err);
  return o;
}

}  // namespace parser_test

#endif
