// The C interface of the solver layer: contexts, the sticky error text and
// the answer and log files.
#include "yicesl.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "layer.h"
#include "time_limit.h"

// Holds only the solver state. The error text and both files are process-wide, so all contexts
// share them.
struct yicesl_context_s {
  yicesl::Context impl;
};

namespace {

// A successful command leaves the old text in place; only a new message or yicesl_del_context
// replaces it.
std::string& lastError() {
  static std::string s;
  return s;
}

// A process-wide output file, written through a large buffer.
struct OutFile {
  FILE* f = nullptr;
  std::string path;
  // Naming the open file again keeps writing it: a rebuilt context names its
  // files again, and the history must survive that.
  void open(const char* name) {
    // After a failed open f is null, so naming the same file again retries it.
    if (f && name && path == name) return;
    close();
    if (!name || !*name) return;
    path = name;
    f = std::fopen(name, "w");
    // Must come before the first write to the stream. Up to 64 KiB then waits in memory until a
    // flush or close.
    if (f) std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
    else lastError() = std::string("cannot open '") + name + "' for writing";
  }
  void close() {
    if (f) std::fclose(f);
    f = nullptr;
    path.clear();
  }
  void flush() {
    if (f) std::fflush(f);
  }
  ~OutFile() { close(); }
};

OutFile& outputFile() {
  static OutFile o;
  return o;
}

OutFile& logFile() {
  static OutFile o;
  return o;
}

void setError(const std::string& msg) {
  lastError() = msg;
  if (FILE* f = outputFile().f) std::fprintf(f, "error: %s\n", msg.c_str());
}

}  // namespace

extern "C" {

const char* yicesl_version(void) { return "yicesl 1.0 (Z3 backend)"; }

yicesl_context yicesl_mk_context(void) {
  auto* c = new yicesl_context_s();
  if (FILE* f = logFile().f) std::fputs(";; new context\n", f);
  return c;
}

// A null ctx still clears the error text and flushes; the files stay open for later contexts.
void yicesl_del_context(yicesl_context ctx) {
  delete ctx;
  lastError().clear();
  outputFile().flush();
  logFile().flush();
}

void yicesl_set_output_file(const char* file_name) { outputFile().open(file_name); }

void yicesl_enable_log_file(const char* file_name) { logFile().open(file_name); }

int yicesl_read(yicesl_context ctx, const char* cmd) {
  if (!cmd) {
    setError("no command text");
    return 0;
  }
  size_t len = std::strlen(cmd);
  // Logged before the command runs, so refused commands appear in the log too.
  if (FILE* f = logFile().f) {
    std::fwrite(cmd, 1, len, f);
    std::fputc('\n', f);
  }
  if (!ctx) {
    setError("no context");
    return 0;
  }
  if (!ctx->impl.read(cmd, len)) {
    setError(ctx->impl.error());
    return 0;
  }
  if (ctx->impl.justChecked()) {
    int a = ctx->impl.lastAnswer();
    if (a == 3) {
      std::string why = ctx->impl.unknownReason();
      // Drops one outer pair of parentheses: "(incomplete)" becomes "incomplete". The size test
      // keeps front() and back() off an empty string.
      if (why.size() >= 2 && why.front() == '(' && why.back() == ')') why = why.substr(1, why.size() - 2);
      // Bypasses setError because unknown is an answer, not a refusal: the output file gets
      // "unknown" without an "error:" line, and the call returns 1.
      lastError() = "unknown: the solver could not decide the last (check): " + why;
    }
    if (FILE* f = outputFile().f) std::fputs(a == 1 ? "sat\n" : a == 2 ? "unsat\n" : "unknown\n", f);
  }
  return 1;
}

// 0 also covers unknown, no answer yet and a null ctx, so it does not prove consistency.
int yicesl_inconsistent(yicesl_context ctx) { return ctx && ctx->impl.lastAnswer() == 2 ? 1 : 0; }

int yicesl_last_check_unknown(yicesl_context ctx) { return ctx && ctx->impl.lastAnswer() == 3 ? 1 : 0; }

int yicesl_last_check_timed_out(yicesl_context ctx) { return ctx && ctx->impl.checkTimedOut() ? 1 : 0; }

// Applies to every context, from the next timed call on; a call in progress keeps its deadline.
void yicesl_set_time_limit(unsigned milliseconds) { yicesl::setTimeLimitMs(milliseconds); }

unsigned yicesl_get_time_limit(void) { return yicesl::timeLimitMs(); }

// With the default 3000 ms limit, the handler runs no sooner than 3500 ms into a call.
void yicesl_set_stuck_handler(void (*handler)(void)) { yicesl::setStuckHandler(handler); }

// The pointer is into the shared string, so copy the text before making another call that may
// change it.
const char* yicesl_get_last_error_message(void) { return lastError().c_str(); }

}  // extern "C"
