#include "out_of_memory.h"

#include <cxxabi.h>
#include <gmp.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

const char* const kUndecidedVerdict =
    "kestrin was not able to determine the safety of the program (fixed-point computation "
    "returned with 'unknown' status)";

namespace {

std::atomic<const char*> run_step{"Set-up"};
std::atomic<bool> engine_child{false};

// Who owns the verdict line: nobody yet, the normal end printing or having
// printed it, or a thread ending the run for lack of memory.
enum VerdictState : int { kNoVerdict, kPrinting, kPrinted, kEnding };
std::atomic<int> verdict_state{kNoVerdict};

std::terminate_handler previous_terminate = nullptr;

// Once memory is gone nothing below may allocate: raw writes of fixed
// strings, fflush of buffers that exist already, _exit.
void writeAll(int fd, const char* text, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, text, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    text += w;
    n -= static_cast<size_t>(w);
  }
}

void writeText(int fd, const char* text) { writeAll(fd, text, std::strlen(text)); }

void writeMessage() {
  // One write, so that the line is never split by another writer.
  char line[160] = "Not enough memory in ";
  std::strncat(line, run_step.load(), sizeof line - std::strlen(line) - 2);
  std::strcat(line, "\n");
  writeText(STDERR_FILENO, line);
}

// Another thread is ending the process; it will take this one with it.
[[noreturn]] void waitForTheEnd() {
  for (;;) pause();
}

void* gmpAllocate(size_t size) { return allocateOrEnd(size); }

void* gmpReallocate(void* block, size_t, size_t size) { return reallocateOrEnd(block, size); }

void gmpFree(void* block, size_t) { std::free(block); }

// A std::bad_alloc that no one caught (thrown by hand, or through a noexcept
// frame by a library that bypasses operator new) is a lack of memory too;
// anything else ends as it would have.
void onTerminate() {
  if (abi::__cxa_current_exception_type() != nullptr) {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      outOfMemory();
    } catch (...) {
    }
  }
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

}  // namespace

void installOutOfMemoryHandlers() {
  std::set_new_handler(outOfMemory);
  mp_set_memory_functions(gmpAllocate, gmpReallocate, gmpFree);
  std::terminate_handler previous = std::set_terminate(onTerminate);
  if (previous != onTerminate) previous_terminate = previous;
}

void setRunStep(const char* step) { run_step.store(step); }

const char* runStep() { return run_step.load(); }

void outOfMemory() {
  if (engine_child.load()) {
    // The engine's output goes to a file its launcher thread reads for the
    // reason the configuration stopped; the line ends it.
    std::fflush(stdout);
    writeText(STDOUT_FILENO, "\nNot enough memory in the engine\n");
    _exit(1);
  }
  int state = kNoVerdict;
  if (!verdict_state.compare_exchange_strong(state, kEnding)) {
    if (state == kEnding) waitForTheEnd();
    // The verdict is out (or on its way): the run still ends here.
    while (verdict_state.load() == kPrinting) usleep(1000);
    writeMessage();
    std::fflush(stdout);
    _exit(0);
  }
  writeMessage();
  // The banner and anything else already written come before the verdict.
  std::fflush(stdout);
  writeText(STDOUT_FILENO, kUndecidedVerdict);
  writeText(STDOUT_FILENO, "\n");
  _exit(0);
}

void printVerdictLine(const char* line) {
  int state = kNoVerdict;
  if (!verdict_state.compare_exchange_strong(state, kPrinting)) {
    if (state == kEnding) waitForTheEnd();
    return;
  }
  // Written like outOfMemory writes it, so that nothing in between can
  // allocate.
  std::fflush(stdout);
  writeText(STDOUT_FILENO, line);
  writeText(STDOUT_FILENO, "\n");
  verdict_state.store(kPrinted);
}

void enterEngineChild() { engine_child.store(true); }

void* allocateOrEnd(std::size_t size) {
  void* block = std::malloc(size);
  if (block == nullptr && size != 0) outOfMemory();
  return block;
}

void* reallocateOrEnd(void* block, std::size_t size) {
  void* moved = std::realloc(block, size);
  if (moved == nullptr && size != 0) outOfMemory();
  return moved;
}
