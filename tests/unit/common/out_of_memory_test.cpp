// Running out of memory ends a run with the undecided verdict and status 0,
// whichever allocation fails and wherever. Each case runs as a whole process
// would (isolated.h): handlers installed, a banner written but not flushed,
// then a failing allocation.
#include <gmp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "isolated.h"
#include "out_of_memory.h"

namespace {

using isolated::kHuge;

// The pointer itself is volatile, so storing an allocation's result here is a visible effect and
// the compiler cannot drop the allocation as unused.
char* volatile sink = nullptr;
volatile std::size_t huge = kHuge;  // not a constant the compiler can judge

const std::string kBanner = "# This is kestrin\n";
const std::string kUndecided = std::string(kUndecidedVerdict) + "\n";

// A run up to `step`, where `fail` runs out of memory.
isolated::Outcome runOutIn(const char* step, const std::function<void()>& fail) {
  // The handlers go in before anything can fail, and the step name is set before `fail` because
  // the message on stderr quotes it. If `fail` returns, the outcome carries kReturned instead of
  // an exit status chosen by a handler.
  return isolated::run([&] {
    installOutOfMemoryHandlers();
    std::cout << kBanner;  // still buffered when memory runs out
    setRunStep(step);
    fail();
  });
}

void allocate() { sink = new char[huge]; }

// No allocation fails here, so a new-handler is never called; the undecided ending has to come
// from the handling of an uncaught exception.
void throwBadAlloc() { throw std::bad_alloc(); }

TEST(OutOfMemory, EveryFailingAllocationEndsTheRunUndecided) {
  // A sanitizer brings its own allocator, which need not fail on a huge request the way the
  // ordinary one does.
  SKIP_UNDER_SANITIZED_ALLOCATOR();
  struct Case {
    const char* what;
    std::function<void()> fail;
  };
  // An exception cannot leave a noexcept function or a thread's function: std::terminate runs
  // instead, and a catch block around the caller would never see it. These cases therefore cover
  // endings that a try block in main could not provide.
  const std::vector<Case> cases = {
      {"operator new", allocate},
      {"operator new in a noexcept function", []() noexcept { allocate(); }},
      {"a standard container", [] { std::vector<char> v(huge); sink = v.data(); }},
      {"a string", [] { std::string s; s.reserve(huge); sink = &s[0]; }},
      {"another thread", [] { std::thread(allocate).join(); }},
      {"another thread, in a noexcept function",
       [] { std::thread([]() noexcept { allocate(); }).join(); }},
      {"GMP",
       [] {
         mpz_t z;
         // The size is given in bits, hence the factor 8 to ask for `huge` bytes. GMP allocates
         // through its own memory functions and not through operator new, so it needs separate
         // coverage.
         mpz_init2(z, static_cast<mp_bitcnt_t>(huge) * 8);
         sink = reinterpret_cast<char*>(z->_mp_d);
       }},
      {"a std::bad_alloc that nobody catches",
       [] { std::thread([] { throw std::bad_alloc(); }).join(); }},
      {"a std::bad_alloc thrown through noexcept", []() noexcept { throwBadAlloc(); }},
      {"allocateOrEnd", [] { sink = static_cast<char*>(allocateOrEnd(huge)); }},
      {"reallocateOrEnd",
       [] { sink = static_cast<char*>(reallocateOrEnd(std::malloc(16), huge)); }},
  };
  for (const Case& c : cases) {
    const isolated::Outcome o = runOutIn("Inlining", c.fail);
    EXPECT_TRUE(o.exitedWith(0)) << c.what << ": " << o.describe();
    // Comparing the whole output shows that the buffered banner was flushed, that it precedes the
    // verdict and that neither appears twice.
    EXPECT_EQ(o.out, kBanner + kUndecided) << c.what;
    EXPECT_EQ(o.err, "Not enough memory in Inlining\n") << c.what;
  }
}

TEST(OutOfMemory, ThreadsRunningOutTogetherPrintOneVerdict) {
  SKIP_UNDER_SANITIZED_ALLOCATOR();
  const isolated::Outcome o = runOutIn("Fixpoint computation", [] {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
      threads.emplace_back([&] {
        ++ready;
        // Each thread spins until all six have started, so their allocations fail as close
        // together as possible and compete to end the process. One verdict and one message must
        // still come out.
        while (ready.load() < 6) {
        }
        allocate();
      });
    for (std::thread& t : threads) t.join();
  });
  EXPECT_TRUE(o.exitedWith(0)) << o.describe();
  EXPECT_EQ(o.out, kBanner + kUndecided);
  EXPECT_EQ(o.err, "Not enough memory in Fixpoint computation\n");
}

TEST(OutOfMemory, AVerdictPrintedBeforeStands) {
  SKIP_UNDER_SANITIZED_ALLOCATOR();
  const isolated::Outcome o = runOutIn("Fixpoint computation", [] {
    printVerdictLine("The program is safe");
    printVerdictLine("The program is unsafe");  // a second verdict is never printed
    allocate();
  });
  EXPECT_TRUE(o.exitedWith(0)) << o.describe();
  // The failed allocation after the verdict adds no undecided line; it shows only on stderr, and
  // the status stays 0.
  EXPECT_EQ(o.out, kBanner + "The program is safe\n");
  EXPECT_EQ(o.err, "Not enough memory in Fixpoint computation\n");
}

TEST(OutOfMemory, VerdictLineComesAfterTheBanner) {
  const isolated::Outcome o = runOutIn("Parsing", [] { printVerdictLine("The program is unsafe"); });
  // Nothing fails in this run, so the callback returns normally, and the test needs no skip under
  // a sanitizer.
  EXPECT_TRUE(o.exitedWith(isolated::kReturned)) << o.describe();
  EXPECT_EQ(o.out, kBanner + "The program is unsafe\n");
  EXPECT_EQ(o.err, "");
}

TEST(OutOfMemory, AnEngineChildEndsWithoutAVerdict) {
  SKIP_UNDER_SANITIZED_ALLOCATOR();
  // The child's output is what its launcher thread reads the reason from.
  const isolated::Outcome o = runOutIn("Fixpoint computation", [] {
    enterEngineChild();
    // Left without a newline on purpose: the expected output has one before the message, so the
    // reason starts on its own line even after partial output.
    std::printf("engine line");
    allocate();
  });
  // In a child the ending differs in three ways: the status is 1, the message goes to stdout with
  // stderr empty, and it names the engine instead of the step set earlier.
  EXPECT_TRUE(o.exitedWith(1)) << o.describe();
  EXPECT_EQ(o.out, kBanner + "engine line\nNot enough memory in the engine\n");
  EXPECT_EQ(o.err, "");
}

TEST(OutOfMemory, OtherUncaughtExceptionsStillEndAsBefore) {
  const isolated::Outcome o =
      runOutIn("Parsing", [] { std::thread([] { throw std::runtime_error("boom"); }).join(); });
  // The exception leaves the thread's function and ends in std::terminate. Only running out of
  // memory may turn that into a verdict, so a runtime_error must still abort with SIGABRT and
  // leave its text on stderr.
  EXPECT_TRUE(WIFSIGNALED(o.wait_status) && WTERMSIG(o.wait_status) == SIGABRT) << o.describe();
  EXPECT_EQ(o.out.find(kUndecidedVerdict), std::string::npos);
  EXPECT_NE(o.err.find("boom"), std::string::npos) << o.err;
}

}  // namespace
