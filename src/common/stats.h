// Timing blocks: the process's user CPU time and memory size, printed after
// each pass when `time_passes` is set.
#ifndef KESTRIN_COMMON_STATS_H
#define KESTRIN_COMMON_STATS_H

#include <ostream>

// The number at position `field` (from 0) of /proc/<pid>/statm; 0 when that
// file cannot be read.
int memReadStat(int field);

class Stats {
 public:
  double cpuTime();  // user CPU time of this process, in seconds
  long memUsed();    // program size, in bytes
  void printStats(const char* title, std::ostream& os);
};

#endif
