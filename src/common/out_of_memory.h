// What a run does when memory runs out: it ends with the undecided verdict
// and status 0, naming on standard error the step that ran out ("Not enough
// memory in Inlining"), never with an abort. Every way an allocation can
// fail leads here: operator new (through its new-handler, so that neither a
// noexcept context nor a catch that would swallow the failure stands in the
// way), GMP (whose own handler aborts), a std::bad_alloc that nobody caught,
// the generated parsers' own allocations, and Z3's out-of-memory error (see
// z3Failure in solver.h).
//
// An engine child (a process the launcher forks, which runs the engine as a
// function of this same program) inherits all of it; there running out of
// memory ends that child alone, without a verdict.
#ifndef KESTRIN_COMMON_OUT_OF_MEMORY_H
#define KESTRIN_COMMON_OUT_OF_MEMORY_H

#include <cstddef>

// The undecided verdict line (without its newline).
extern const char* const kUndecidedVerdict;

// Sets operator new's handler, GMP's allocation functions and a terminate
// handler, all ending the run as outOfMemory does. Called first thing in
// `main`: after the static initialisers, so that nothing installed there
// (the polyhedra library's set-up) replaces them afterwards.
void installOutOfMemoryHandlers();

// The step now running, named in the message. `step` must live for the
// whole run (a literal). Before the first call: "Set-up".
void setRunStep(const char* step);
const char* runStep();

// Ends the process for lack of memory, from any thread, allocating nothing.
// In the checker: "Not enough memory in <step>" on standard error, then
// what standard output holds so far and the undecided verdict (unless a
// verdict line was printed already), and status 0. When another thread is
// ending the run already, waits for that end. In an engine child: "Not
// enough memory in the engine" on the child's output, status 1, no verdict.
[[noreturn]] void outOfMemory();

// Prints `line` and a newline on standard output, after everything written
// there before, as the one verdict of the run: once printed, neither a
// second call nor outOfMemory prints another.
void printVerdictLine(const char* line);

// Marks this process as an engine child (see above); the first thing a
// forked child does.
void enterEngineChild();

// malloc and realloc that end the run instead of returning null (for
// allocators that cannot report a failure themselves, such as the
// generated scanners and parsers).
void* allocateOrEnd(std::size_t size);
void* reallocateOrEnd(void* block, std::size_t size);

#endif
