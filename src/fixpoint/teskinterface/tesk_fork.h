// Runs engine configurations at once, each in a thread of its own that forks
// one child for the engine, and returns the first decisive answer.
//
// Protocol on the channel pipe (NUL-terminated messages, one write each):
//   "OK"       the configuration's thread started;
//   "<code>"   the child's engine return code ("3" safe, "2" unsafe);
//   "0"        the configuration's thread saw its child end.
// A child's code always precedes its thread's "0".
#ifndef KESTRIN_TESKINTERFACE_TESK_FORK_H
#define KESTRIN_TESKINTERFACE_TESK_FORK_H

#include <pthread.h>

#include <ostream>
#include <string>
#include <vector>

#include "tesk_options.h"

// The engine entry the children call: tesk(argc, argv) in production, a
// stand-in in tests.
using EngineEntry = int (*)(int argc, char** argv);

// How the launcher creates the thread of a configuration: pthread_create in
// production; tests substitute one that fails.
using ThreadCreator = int (*)(pthread_t* thread, const pthread_attr_t* attr,
                              void* (*body)(void*), void* arg);

// At most this many engine children run at once; further configurations
// wait for a free slot (their "OK" is sent when their thread starts).
constexpr unsigned kMaxRunningChildren = 16;

// Verdict codes, as the driver prints them.
enum LauncherVerdict { LAUNCHER_UNKNOWN = 0, LAUNCHER_SAFE = 1, LAUNCHER_UNSAFE = 2 };

// Copies `base` into `c->filename`, then appends ":term_abstraction_list "
// and each letter followed by a blank (no newline) when the list is not
// empty. Silent on failure: the engine reports a missing or empty input.
void writeConfigurationFile(const char* base, const t_opts* c);

// Starts every configuration (their files copied from `base`), reads the
// channel until one answers 3 or 2 or all have ended, then kills the
// remaining children and joins every thread: when this returns, no thread or
// process of the run remains. When a thread cannot be created, the
// configurations already started are stopped the same way at once and the
// verdict so far is returned; a configuration whose engine process cannot be
// forked ends without an answer, its reason saying why. Running out of memory
// in a thread ends the run, in a child only that child (out_of_memory.h).
// `verbosity` gates the per-thread messages.
int runConfigurations(std::vector<t_opts*>& configurations, const char* base,
                      EngineEntry engine, int verbosity,
                      ThreadCreator create_thread = pthread_create);

// Why an engine run ended without a verdict, from the end of its output
// (`output_tail`, possibly starting in the middle of a line) and the wait
// status of its process: the last message the engine printed, skipping its
// decoration, statistics and hints; or how the process ended.
std::string engineStopReason(const std::string& output_tail, int wait_status);

// One line per distinct reason on `os`, naming the configurations that
// stopped for it ("Engine configurations 0-2, 4 ended without a verdict:
// ..."); configurations without a reason are left out.
void printStopReasons(const std::vector<t_opts*>& configurations, std::ostream& os);

#endif
