// The run's options: filled once from the options file named on the command
// line, then only read. No other source of configuration exists.
#ifndef KESTRIN_COMMON_OPTIONS_H
#define KESTRIN_COMMON_OPTIONS_H

#include <string>
#include <vector>

enum in_language { SMT2 = 0, NEW_C = 1 };
enum engine { UNSET = 0, TESK = 1, HORN = 2 };
enum ai_domains { INTERVALS = 0, POLYHEDRA = 1, NONE = 2 };

class Config {
 public:
  int verbosity = 1;
  char* input_file = nullptr;   // owned copy
  char* output_file = nullptr;  // owned copy; read by no pass
  in_language input_language = NEW_C;
  engine fixpoint_engine = UNSET;
  int n_threads = 0;
  bool acceleration = false;
  bool acceleration_vorne = false;
  bool abstraction = false;
  bool dottyPrintCFG = false;
  bool inline_procedures = false;
  bool time_passes = false;
  ai_domains ai_domain = NONE;
  unsigned z3_timeout = 500;
  unsigned z3_seed = 0;
  unsigned bmc_depth = 2;
  unsigned widening_iterations = 3;

  Config() = default;
  ~Config();
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;

  // Reads the command line and the options file it names; returns only on
  // success, otherwise ends the process with status 1.
  void parseOptions(int argc, char** argv);
  // Applies one options-file line; false when the line is not recognised.
  bool parseLine(const std::string& line);
  void printHelp();
  // Writes the default options file; false when it cannot be created.
  bool generateOptionsFile(const char* name);
};

// Appends to `tokens` every maximal run of characters not in `delimiters`.
void Tokenize(const std::string& str, std::vector<std::string>& tokens,
              const std::string& delimiters = " ");

// Non-empty, one optional leading '-', then decimal digits only ("-" counts).
bool isNumber(const std::string& s);

#endif
