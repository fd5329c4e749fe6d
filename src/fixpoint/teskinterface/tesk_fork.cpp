#include "tesk_fork.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace {

// State shared by the launcher and its threads; every field below `lock` is
// read and written only while holding it.
struct Run {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t slot_free = PTHREAD_COND_INITIALIZER;
  int channel[2] = {-1, -1};
  EngineEntry engine = nullptr;
  int verbosity = 1;
  const char* base = nullptr;

  bool stopping = false;       // no further child may be forked
  unsigned running = 0;        // children forked and not yet reaped
  std::unique_ptr<bool[]> alive;
  std::unique_ptr<bool[]> reaped;
};

struct ThreadArg {
  Run* run;
  t_opts* opts;
};

void sendMessage(int fd, const char* msg) {
  // One write of a few bytes: far below the pipe's atomic size, so messages
  // of different writers never interleave.
  const size_t n = std::strlen(msg) + 1;
  ssize_t written;
  do {
    written = write(fd, msg, n);
  } while (written < 0 && errno == EINTR);
}

[[noreturn]] void runChild(Run* run, t_opts* c, int null_fd, pid_t launcher) {
  // No engine outlives the checker: should the checker die (killed by a
  // time limit, say), its children die with it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != launcher) _exit(0);
  close(run->channel[0]);
  dup2(null_fd, STDOUT_FILENO);  // the engine's output is never shown
  close(null_fd);
  c->status = run->engine(c->argc, c->argv);
  if (run->verbosity > 3)
    std::fprintf(stderr, "T[ %u ] DONE ( %d )\n", c->id, c->status);
  char code[16];
  std::snprintf(code, sizeof code, "%d", c->status);
  sendMessage(*c->channel_in, code);
  // No static destructors of the parent and no second flush of copied
  // stdio buffers.
  _exit(0);
}

// Ends a configuration: its "0" and its alive flag, under the mutex.
void reportEnd(Run* run, t_opts* c) {
  pthread_mutex_lock(c->lock);
  if (run->verbosity > 3) std::fprintf(stderr, "T[ %u ] DONE ( 0 )\n", c->id);
  sendMessage(*c->channel_in, "0");
  *c->i_am_alive = false;
  pthread_mutex_unlock(c->lock);
}

void* runInstance(void* p) {
  ThreadArg* arg = static_cast<ThreadArg*>(p);
  Run* run = arg->run;
  t_opts* c = arg->opts;

  pthread_mutex_lock(c->lock);
  *c->i_am_alive = true;
  pthread_mutex_unlock(c->lock);
  sendMessage(*c->channel_in, "OK");

  writeConfigurationFile(run->base, c);

  int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) {
    std::cerr << "Error: unable to open 'out' pipe from TESK" << std::endl;
    std::exit(1);
  }

  pthread_mutex_lock(c->lock);
  while (!run->stopping && run->running >= kMaxRunningChildren)
    pthread_cond_wait(&run->slot_free, c->lock);
  if (run->stopping) {
    pthread_mutex_unlock(c->lock);
    close(null_fd);
    reportEnd(run, c);
    return nullptr;
  }
  std::fflush(nullptr);
  const pid_t launcher = getpid();
  // Forked under the mutex, so that the launcher's stop pass sees every
  // child it must kill; the child never touches the mutex.
  pid_t pid = fork();
  if (pid < 0) {
    std::cerr << "Unable to fork. TESK not executed." << std::endl;
    std::exit(1);
  }
  if (pid == 0) runChild(run, c, null_fd, launcher);
  c->pid = pid;
  ++run->running;
  pthread_mutex_unlock(c->lock);
  close(null_fd);

  // Wait for the child to end without reaping it, so that its pid cannot be
  // reused while the launcher may still signal it; reap under the mutex.
  siginfo_t info;
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  pthread_mutex_lock(c->lock);
  run->reaped[c->id] = true;
  int wstatus;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  --run->running;
  pthread_cond_signal(&run->slot_free);
  pthread_mutex_unlock(c->lock);

  reportEnd(run, c);
  return nullptr;
}

// Splits the channel's byte stream into messages; a read may bring several
// messages or part of one.
class ChannelReader {
 public:
  explicit ChannelReader(int fd) : fd_(fd) {}

  // The next complete message; false when the channel is closed or broken.
  bool next(std::string& msg) {
    for (;;) {
      const size_t end = pending_.find('\0');
      if (end != std::string::npos) {
        msg.assign(pending_, 0, end);
        pending_.erase(0, end + 1);
        return true;
      }
      char buf[256];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      pending_.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  std::string pending_;
};

int verdictOf(const std::string& msg, int current) {
  if (msg == "2") return LAUNCHER_UNSAFE;
  if (msg == "3") return LAUNCHER_SAFE;
  return current;
}

bool allEnded(Run* run, unsigned started) {
  pthread_mutex_lock(&run->lock);
  bool ended = true;
  for (unsigned i = 0; i < started; ++i) ended = ended && !run->alive[i];
  pthread_mutex_unlock(&run->lock);
  return ended;
}

}  // namespace

void writeConfigurationFile(const char* base, const t_opts* c) {
  FILE* out = std::fopen(c->filename, "w");
  if (!out) return;
  if (FILE* in = std::fopen(base, "r")) {
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) std::fwrite(buf, 1, n, out);
    std::fclose(in);
  }
  if (!c->tal.empty()) {
    std::fputs(":term_abstraction_list ", out);
    for (char letter : c->tal) {
      std::fputc(letter, out);
      std::fputc(' ', out);
    }
  }
  std::fclose(out);
}

int runConfigurations(std::vector<t_opts*>& configurations, const char* base,
                      EngineEntry engine, int verbosity, ThreadCreator create_thread) {
  int verdict = LAUNCHER_UNKNOWN;
  if (configurations.empty()) return verdict;

  Run run;
  run.engine = engine;
  run.verbosity = verbosity;
  run.base = base;
  if (pipe(run.channel) != 0) {
    std::cerr << "Error: unable to open the channel pipe to TESK" << std::endl;
    return verdict;
  }
  const size_t n = configurations.size();
  run.alive.reset(new bool[n]());
  run.reaped.reset(new bool[n]());
  std::vector<ThreadArg> args(n);
  std::vector<pthread_t> threads;
  ChannelReader channel(run.channel[0]);
  std::string msg;

  // Start phase: one thread at a time, each acknowledged by its "OK"; any
  // result that arrives meanwhile counts as it would later.
  bool channel_open = true;
  bool creation_failed = false;
  for (size_t i = 0; i < n && verdict == LAUNCHER_UNKNOWN && channel_open; ++i) {
    t_opts* c = configurations[i];
    c->channel_in = &run.channel[1];
    c->lock = &run.lock;
    c->i_am_alive = &run.alive[i];
    args[i] = ThreadArg{&run, c};
    pthread_t thread;
    const int err = create_thread(&thread, nullptr, runInstance, &args[i]);
    if (err != 0) {
      // The run cannot be completed: no waiting for the configurations
      // already started, they are stopped below as after a decisive answer.
      std::cerr << "Error: unable to create thread , " << err << std::endl;
      creation_failed = true;
      break;
    }
    threads.push_back(thread);
    if (verbosity > 3) std::cerr << "Thread #" << i << " generated correctly" << std::endl;
    while ((channel_open = channel.next(msg)) && msg != "OK") verdict = verdictOf(msg, verdict);
    if (verbosity > 3) std::cerr << "Thread #" << i << " started correctly" << std::endl;
  }

  // Result phase: until a decisive answer or until every started
  // configuration has ended. A thread writes its "0" and clears its flag in
  // one critical section, so while a flag is seen set a message is still to
  // come; once all are clear, every message is already in the pipe and is
  // drained without blocking.
  const unsigned started = static_cast<unsigned>(threads.size());
  while (verdict == LAUNCHER_UNKNOWN && channel_open && !creation_failed) {
    if (allEnded(&run, started)) {
      fcntl(run.channel[0], F_SETFL, fcntl(run.channel[0], F_GETFL) | O_NONBLOCK);
      while (verdict == LAUNCHER_UNKNOWN && channel.next(msg)) verdict = verdictOf(msg, verdict);
      break;
    }
    if (!(channel_open = channel.next(msg))) break;
    verdict = verdictOf(msg, verdict);
  }

  // Stop the rest: no further fork, kill the children not yet reaped, wake
  // the threads waiting for a slot, and join every thread.
  pthread_mutex_lock(&run.lock);
  run.stopping = true;
  for (unsigned j = 0; j < started; ++j) {
    t_opts* c = configurations[j];
    if (!run.alive[j]) continue;
    if (verbosity > 3) std::cerr << "Killing thread #" << j << std::endl;
    if (c->pid > 0 && !run.reaped[j]) kill(c->pid, SIGKILL);
  }
  pthread_cond_broadcast(&run.slot_free);
  pthread_mutex_unlock(&run.lock);
  for (pthread_t thread : threads) pthread_join(thread, nullptr);

  close(run.channel[0]);
  close(run.channel[1]);
  pthread_mutex_destroy(&run.lock);
  pthread_cond_destroy(&run.slot_free);
  return verdict;
}
