// Engine configurations: how many engine runs the launcher starts, with which
// arguments, and which term abstraction list each one gets.
#ifndef KESTRIN_TESKINTERFACE_TESK_OPTIONS_H
#define KESTRIN_TESKINTERFACE_TESK_OPTIONS_H

#include <pthread.h>
#include <sys/types.h>

#include <string>
#include <vector>

// One engine configuration: built here, run by one launcher thread and one
// forked child (tesk_fork.h).
struct t_opts {
  unsigned id = 0;
  pid_t pid = 0;                       // the child, 0 until forked
  int* channel_in = nullptr;           // write end of the launcher's channel
  pthread_mutex_t* lock = nullptr;     // the launcher's mutex
  bool* i_am_alive = nullptr;          // this configuration's alive flag
  char filename[32] = {0};             // "test_%d.in"
  int argc = 0;
  char** argv = nullptr;               // owned, null-terminated
  std::vector<char> tal;               // term abstraction list: engine letters
  int status = 0;
  // Why the engine run ended, when it ended without a verdict: the last
  // message of its output or how its process ended (filled by its thread).
  std::string stop_reason;

  t_opts() = default;
  t_opts(const t_opts&) = delete;
  t_opts& operator=(const t_opts&) = delete;
  ~t_opts();
};

// Configurations are built lazily in a fixed order, but never more than this
// many: with no bound from the options and abstraction on, their number grows
// with the factorial of the scalars. The first ones keep their order.
constexpr unsigned kMaxConfigurations = 64;

// Builds the configurations for `n_threads` (0: no bound) with the engine
// letters of the scalar state variables in identity order. Each gets its id,
// file name, argument vector and list; the launcher fills in its channel,
// mutex and alive flag.
std::vector<t_opts*> buildConfigurations(unsigned n_threads, bool acceleration,
                                         bool abstraction,
                                         const std::vector<char>& scalar_letters);

#endif
