#include "tesk_fork.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "out_of_memory.h"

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

// Where a child's standard output goes: an unlinked temporary file, read
// by its thread after the child ended. Unlike a pipe, no sibling child that
// inherited the descriptor can keep the thread waiting, and a flooding
// engine never blocks. /dev/null when no temporary file can be made.
int openEngineOutput() {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = "/tmp";
#ifdef O_TMPFILE
  int fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string name = std::string(dir) + "/kestrin-engine-XXXXXX";
  int tmp = mkostemp(&name[0], O_CLOEXEC);
  if (tmp >= 0) {
    unlink(name.c_str());
    return tmp;
  }
  return open("/dev/null", O_WRONLY | O_CLOEXEC);
}

// The last few kilobytes of what the child wrote: the engine ends its
// output with its message.
std::string outputTail(int fd) {
  constexpr off_t kTail = 8192;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return "";
  const off_t from = st.st_size > kTail ? st.st_size - kTail : 0;
  std::string tail(static_cast<size_t>(st.st_size - from), '\0');
  ssize_t n;
  do {
    n = pread(fd, &tail[0], tail.size(), from);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return "";
  tail.resize(static_cast<size_t>(n));
  if (from > 0) {
    // Drop the partial first line.
    const size_t nl = tail.find('\n');
    tail.erase(0, nl == std::string::npos ? tail.size() : nl + 1);
  }
  return tail;
}

void sendMessage(int fd, const char* msg) {
  // One write of a few bytes: far below the pipe's atomic size, so messages
  // of different writers never interleave.
  const size_t n = std::strlen(msg) + 1;
  ssize_t written;
  do {
    written = write(fd, msg, n);
  } while (written < 0 && errno == EINTR);
}

[[noreturn]] void runChild(Run* run, t_opts* c, int out_fd, pid_t launcher) {
  // Should memory run out here, this configuration ends without a verdict;
  // the run's verdict is the checker's to print.
  enterEngineChild();
  // No engine outlives the checker: should the checker die (killed by a
  // time limit, say), its children die with it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != launcher) _exit(0);
  close(run->channel[0]);
  // The engine's output is never shown; its thread reads the end of it
  // once the child has ended.
  dup2(out_fd, STDOUT_FILENO);
  close(out_fd);
  c->status = run->engine(c->argc, c->argv);
  std::fflush(stdout);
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

  int out_fd = openEngineOutput();
  if (out_fd < 0) {
    if (errno == ENOMEM) outOfMemory();
    c->stop_reason = std::string("no output file for the engine: ") + std::strerror(errno);
    reportEnd(run, c);
    return nullptr;
  }

  pthread_mutex_lock(c->lock);
  while (!run->stopping && run->running >= kMaxRunningChildren)
    pthread_cond_wait(&run->slot_free, c->lock);
  if (run->stopping) {
    pthread_mutex_unlock(c->lock);
    close(out_fd);
    reportEnd(run, c);
    return nullptr;
  }
  std::fflush(nullptr);
  const pid_t launcher = getpid();
  // Forked under the mutex, so that the launcher's stop pass sees every
  // child it must kill; the child never touches the mutex.
  pid_t pid = fork();
  if (pid < 0) {
    // Like a configuration that cannot be started: it ends without an
    // answer, and the others run on.
    const int error = errno;
    pthread_mutex_unlock(c->lock);
    if (error == ENOMEM) outOfMemory();
    close(out_fd);
    c->stop_reason = std::string("the engine process could not be started: ") + std::strerror(error);
    reportEnd(run, c);
    return nullptr;
  }
  if (pid == 0) runChild(run, c, out_fd, launcher);
  c->pid = pid;
  ++run->running;
  pthread_mutex_unlock(c->lock);

  // Wait for the child to end without reaping it, so that its pid cannot be
  // reused while the launcher may still signal it; reap under the mutex.
  siginfo_t info;
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  pthread_mutex_lock(c->lock);
  run->reaped[c->id] = true;
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  --run->running;
  pthread_cond_signal(&run->slot_free);
  pthread_mutex_unlock(c->lock);

  // Before the "0": the launcher reads the reason once every thread ended.
  c->stop_reason = engineStopReason(outputTail(out_fd), wstatus);
  close(out_fd);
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

namespace {

std::string trimmed(const std::string& line) {
  const size_t b = line.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const size_t e = line.find_last_not_of(" \t\r");
  return line.substr(b, e - b + 1);
}

bool startsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Lines that say nothing about why the run ended: rules, statistics, and
// the hints about status files that follow a stopped search.
bool isNoise(const std::string& line) {
  if (line.empty() || line.find_first_not_of("=-") == std::string::npos) return true;
  return startsWith(line, "Max depth:") || startsWith(line, "STATS=") ||
         startsWith(line, "Run TESK ") || startsWith(line, "System status information") ||
         startsWith(line, "!!!!!") || startsWith(line, "#");
}

std::string squeezed(const std::string& s) {
  std::string out;
  for (char ch : s)
    if (ch != ' ' || (!out.empty() && out.back() != ' ')) out += ch;
  return out;
}

}  // namespace

std::string engineStopReason(const std::string& output_tail, int wait_status) {
  if (WIFSIGNALED(wait_status)) {
    const int sig = WTERMSIG(wait_status);
    std::ostringstream os;
    os << "the engine process was killed by signal " << sig;
    if (const char* name = strsignal(sig)) os << " (" << name << ")";
    return os.str();
  }
  std::vector<std::string> lines;
  std::istringstream in(output_tail);
  for (std::string line; std::getline(in, line);) lines.push_back(trimmed(line));
  for (size_t k = lines.size(); k-- > 0;) {
    if (startsWith(lines[k], "STATS=UNSAFE"))
      return "an unsafe answer reached through an over-approximation is no verdict";
    if (isNoise(lines[k])) continue;
    std::string reason = lines[k];
    if (reason == "Execution stopped!") {
      // The statistics say which limit the search reached.
      for (size_t m = k + 1; m < lines.size(); ++m)
        if (startsWith(lines[m], "Max depth:")) {
          reason += " (" + squeezed(lines[m]) + ")";
          break;
        }
    }
    return reason;
  }
  if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) != 0) {
    std::ostringstream os;
    os << "the engine process exited with status " << WEXITSTATUS(wait_status);
    return os.str();
  }
  return "the engine ended without a verdict and without a message";
}

void printStopReasons(const std::vector<t_opts*>& configurations, std::ostream& os) {
  // Reasons in order of first appearance, each with its configurations.
  std::vector<std::pair<std::string, std::vector<unsigned>>> groups;
  for (const t_opts* c : configurations) {
    if (c->stop_reason.empty()) continue;
    auto it = groups.begin();
    while (it != groups.end() && it->first != c->stop_reason) ++it;
    if (it == groups.end()) {
      groups.emplace_back(c->stop_reason, std::vector<unsigned>());
      it = groups.end() - 1;
    }
    it->second.push_back(c->id);
  }
  for (const auto& [reason, ids] : groups) {
    std::string list;
    for (size_t i = 0; i < ids.size();) {
      size_t j = i;
      while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1) ++j;
      if (!list.empty()) list += ", ";
      list += std::to_string(ids[i]);
      if (j > i) list += "-" + std::to_string(ids[j]);
      i = j + 1;
    }
    os << "Engine configuration" << (ids.size() > 1 ? "s " : " ") << list
       << " ended without a verdict: " << reason << std::endl;
  }
}
