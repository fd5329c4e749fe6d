/*
 * Samples the process's user CPU time and its size from /proc on each call, and prints both as one
 * titled block.
 */
#include "stats.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int memReadStat(int field) {
  std::string name = "/proc/" + std::to_string(getpid()) + "/statm";
  FILE* in = std::fopen(name.c_str(), "r");
  if (!in) return 0;
  int value = 0;
  // Reads the fields in order, each overwriting the last, so field 2 takes three reads.
  for (int i = 0; i <= field; ++i) {
    if (std::fscanf(in, "%d", &value) != 1) {
      value = 0;
      break;
    }
  }
  std::fclose(in);
  return value;
}

double Stats::cpuTime() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec) / 1000000;
}

long Stats::memUsed() {
  return static_cast<long>(memReadStat(0)) * sysconf(_SC_PAGESIZE);
}

void Stats::printStats(const char* title, std::ostream& os) {
  const std::string rule(28, '-');
  os << "#" << rule << "[ " << title << " ]" << rule << std::endl;
  os << "# CPU.Time.used..................: " << cpuTime() << " s" << std::endl;
  os << "# Memory.used....................: "
     << static_cast<double>(memUsed()) / 1048576 << " MB" << std::endl;
  // Matches the heading's width: two rules of 28 plus four bracket and blank characters make 60.
  os << "#" << std::string(60 + std::string(title).size(), '-') << std::endl;
}
