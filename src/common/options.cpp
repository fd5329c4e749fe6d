/*
 * Fills Config from the command line and a text file with one option per line. parseOptions checks
 * the arguments, opens the file and feeds each line to parseLine, which splits it with Tokenize
 * and stores the value in the matching member. If the file cannot be opened, generateOptionsFile
 * tries to write a default one and the run ends, so those defaults are read only at the next
 * start. Wrong arguments and rejected lines also end the process with status 1.
 */
#include "options.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// The array comes from new[], so whoever replaces or drops it must use delete[]. The extra byte
// holds the terminator.
char* ownedCopy(const std::string& s) {
  char* copy = new char[s.size() + 1];
  std::memcpy(copy, s.c_str(), s.size() + 1);
  return copy;
}

// Stream extraction of the member's type: out-of-range values clamp, a '-'
// into an unsigned wraps modulo 2^32, and a lone "-" reads as 0.
template <typename T>
void readNumber(const std::string& text, T& member) {
  std::istringstream in(text);
  T value{};
  in >> value;
  member = value;
}

// Each string becomes one line that parseLine reads back on the next run, so an entry must be
// blank, have '#' in its first column or hold an option that parseLine accepts. A flag has no
// "off" value; it is left out by commenting its line, as with #time_passes.
const char* const kDefaultOptionsFile[] = {
    "# ##########################################",
    "#         KESTRIN Configuration File        ",
    "# ##########################################",
    "# . Options may be written in any order",
    "# . Unrecognized options will throw an error",
    "# . Use '#' for line comments",
    "# . Remove this file and execute kestrin to generate a new copy with default values",
    "",
    "### GENERIC CONFIGURATION",
    "# Input language. Options are:",
    "# - kestrin_c (the c-like imperative program language) [default]",
    "# - smt2 (SMT-LIB horn clauses)",
    "input_language kestrin_c",
    "# Set verbosity level",
    "verbose 1",
    "# Prints the timings for all the main passes perfomed",
    "#time_passes",
    "# Timeout for z3 (milliseconds)",
    "z3_timeout 500",
    "# Seed for z3 (to make experiments reproducible)",
    "z3_seed 0",
    "",
    "### ABSTRACTION",
    "# Enables abstraction-refinement loop in the fixpoint engine",
    "abstraction",
    "### ACCELERATION",
    "# Enables acceleration procedure (Sarpen 2013)",
    "acceleration",
    "# Enables acceleration procedure (VORNE 2014)",
    "acceleration_dp",
    "# Number of unwindings that are performed for the BMC approach (only for simple-0-programs [VORNE2014])",
    "bmc_depth 1",
    "",
    "### ABSTRACT INTERPRETATION PASSES",
    "# Abstract domain for a preliminary analysis of the code [not complete]",
    "# Implemented domains are:",
    "# - 'polyhedra'",
    "abstract_domain polyhedra",
    "# Iterations before applying widening",
    "widening_iterations 3",
    "",
    "### CFG OPTIONS",
    "# Export a graphical (graphviz) representation of the Control-Flow graph of the procedures",
    "#produce_dot_cfgs",
    "",
    "### FIXED POINT ENGINE",
    "# Possible options are 'tesk' and 'horn'",
    "fixed_point_engine tesk",
    "# Number of parallel instances of the fixed_point_engine (executed with different options)",
    "# 0 or a negative number allows Kestrin to select the number of threads",
    "n_threads 5",
    "# File whereh the input of the fixed-point engine will be printed (comment out to print on the stdout)",
    "output_file test.in",
};

}  // namespace

// Both pointers must be null or come from ownedCopy; deleting null does nothing.
Config::~Config() {
  delete[] input_file;
  delete[] output_file;
}

// Appends to tokens without clearing it. Runs of delimiters count as one, and leading or trailing
// ones give no empty token, so "  n_threads   5 " yields "n_threads" and "5".
void Tokenize(const std::string& str, std::vector<std::string>& tokens,
              const std::string& delimiters) {
  std::string::size_type start = str.find_first_not_of(delimiters, 0);
  while (start != std::string::npos) {
    std::string::size_type end = str.find_first_of(delimiters, start);
    tokens.push_back(str.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = str.find_first_not_of(delimiters, end);
  }
}

// Digits with an optional leading '-': "+5", "1.5" and "12ms" are refused. Size is not checked
// here, since readNumber clamps.
bool isNumber(const std::string& s) {
  if (s.empty()) return false;
  std::string::size_type i = s[0] == '-' ? 1 : 0;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

void Config::printHelp() {
  std::cout << "Usage: kestrin --config=<config file> <input file>" << std::endl;
  std::cout << "(if 'config file' does not exist, kestrin will generate a new configuration "
               "file with default values)"
            << std::endl;
  std::cout << std::endl;
}

bool Config::generateOptionsFile(const char* name) {
  std::ofstream out(name, std::ios::out | std::ios::trunc);
  if (!out) return false;
  for (const char* line : kDefaultOptionsFile) out << line << '\n';
  // Closing flushes the buffer first, so a write that fails late, as on a full disk, still shows
  // in fail().
  out.close();
  return !out.fail();
}

void Config::parseOptions(int argc, char** argv) {
  // Both arguments are mandatory and their order is fixed: the config option, then the input file.
  if (argc != 3) {
    printHelp();
    std::exit(1);
  }
  const std::string prefix = "--config=";
  const std::string arg = argv[1];
  std::string name;
  if (arg.compare(0, prefix.size(), prefix) == 0) {
    // A path is cut at its first space, so "--config=my file" opens "my". If nothing but white
    // space follows the prefix, name stays empty and is refused below.
    std::istringstream rest(arg.substr(prefix.size()));
    rest >> name;  // the first white-space-delimited word
  }
  if (name.empty()) {
    std::cerr << "Urecognized argument '" << arg << "'." << std::endl;
    printHelp();
    std::exit(1);
  }

  std::ifstream in(name);
  if (!in) {
    std::cerr << "Unable to open file '" << name << "', generating a new option file." << std::endl;
    if (!generateOptionsFile(name.c_str())) std::cerr << "Unable to open file";
    std::exit(1);
  }
  std::string line;
  for (int read = 0; std::getline(in, line); ++read) {
    // Options take effect as they are read, so a later line overrides an earlier one with the same
    // key.
    if (!parseLine(line)) {
      std::cerr << "ERROR: Unrecognized option at line " << read << ": '" << line << "'"
                << std::endl;
      std::exit(1);
    }
  }
  // Any earlier name is released first, so a second call would not leak it.
  delete[] input_file;
  input_file = ownedCopy(argv[2]);
}

bool Config::parseLine(const std::string& line) {
  // Only a '#' in the first column makes a comment. After a leading space it would be taken as the
  // key and the line rejected.
  if (!line.empty() && line[0] == '#') return true;
  std::vector<std::string> tokens;
  // Space is the only separator: a key and value parted by a tab form one token, which matches no
  // key.
  Tokenize(line, tokens, " ");
  if (tokens.empty()) return true;

  const std::string& key = tokens[0];
  // A flag must stand alone on its line: "abstraction" sets it, "abstraction 1" is rejected.
  auto flag = [&](bool& member) {
    if (tokens.size() != 1) return false;
    member = true;
    return true;
  };
  // Words after the number are ignored, so "verbose 2 # more" is accepted. The member's own type
  // sets the range, and refused text leaves the member unchanged.
  auto number = [&](auto& member) {
    if (tokens.size() < 2 || !isNumber(tokens[1])) return false;
    readNumber(tokens[1], member);
    return true;
  };

  if (key == "time_passes") return flag(time_passes);
  if (key == "abstraction") return flag(abstraction);
  if (key == "acceleration") return flag(acceleration);
  if (key == "acceleration_dp") return flag(acceleration_vorne);
  if (key == "produce_dot_cfgs") return flag(dottyPrintCFG);
  if (key == "verbose") return number(verbosity);
  if (key == "z3_timeout") return number(z3_timeout);
  if (key == "z3_seed") return number(z3_seed);
  if (key == "bmc_depth") return number(bmc_depth);
  if (key == "widening_iterations") return number(widening_iterations);
  if (key == "n_threads") {
    if (!number(n_threads)) return false;
    // -1 becomes 30, while 0 is stored as it is.
    if (n_threads < 0) n_threads = 30;
    return true;
  }
  // The keys below need a value, so this must come before tokens[1] is read. An unknown word
  // standing alone is also rejected here.
  if (tokens.size() < 2) return false;
  const std::string& value = tokens[1];
  if (key == "input_language") {
    if (value == "smt2") input_language = SMT2;
    else if (value == "kestrin_c") input_language = NEW_C;
    else return false;
    return true;
  }
  if (key == "abstract_domain") {
    if (value != "polyhedra") return false;
    ai_domain = POLYHEDRA;
    return true;
  }
  if (key == "fixed_point_engine") {
    if (value == "tesk") fixpoint_engine = TESK;
    else if (value == "horn") fixpoint_engine = HORN;
    else return false;
    return true;
  }
  if (key == "output_file") {
    // The option may be repeated: the last name wins and the earlier copy is freed.
    delete[] output_file;
    output_file = ownedCopy(value);
    return true;
  }
  return false;
}
