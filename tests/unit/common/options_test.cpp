/*
 * Drives option parsing from single tokens up to a whole generated file, then checks the layout of
 * a statistics block. Lines go to Config::parseLine, whose return value says whether the line was
 * accepted, and the members are read back afterwards. One Config can take many lines, and a later
 * line overwrites what an earlier one set, so tests that need built-in values start from a new
 * object. The last Config test closes the loop by writing a default file and parsing it into a
 * second Config.
 */
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>

#include "options.h"
#include "stats.h"

TEST(Tokenize, SplitsOnEveryDelimiterRun) {
  // The existing element must survive, since Tokenize appends to the vector and leaves clearing to
  // the caller. Only the characters passed as delimiters split, so the tab stays inside "3\t4".
  std::vector<std::string> tokens{"kept"};
  Tokenize("  verbose   3\t4 ", tokens, " ");
  EXPECT_EQ(tokens, (std::vector<std::string>{"kept", "verbose", "3\t4"}));
  tokens.clear();
  Tokenize("", tokens, " ");
  EXPECT_TRUE(tokens.empty());
}

TEST(IsNumber, OptionalMinusThenDigits) {
  EXPECT_TRUE(isNumber("007"));
  EXPECT_TRUE(isNumber("-12"));
  // Digits after the sign are not required, so a lone minus counts as a number; "n_threads -" is
  // accepted further down and reads as 0.
  EXPECT_TRUE(isNumber("-"));
  EXPECT_FALSE(isNumber(""));
  EXPECT_FALSE(isNumber("--1"));
  EXPECT_FALSE(isNumber("1e3"));
  EXPECT_FALSE(isNumber("+1"));
  EXPECT_FALSE(isNumber("3\r"));
}

TEST(ConfigDefaults, BuiltInValues) {
  Config c;
  EXPECT_EQ(c.verbosity, 1);
  EXPECT_EQ(c.input_language, NEW_C);
  EXPECT_EQ(c.fixpoint_engine, UNSET);
  EXPECT_EQ(c.ai_domain, NONE);
  EXPECT_EQ(c.z3_timeout, 500u);
  EXPECT_EQ(c.bmc_depth, 2u);
  EXPECT_EQ(c.widening_iterations, 3u);
  EXPECT_FALSE(c.abstraction || c.acceleration || c.acceleration_vorne || c.time_passes ||
               c.dottyPrintCFG);
}

TEST(ConfigParseLine, NumbersReadAsTheirMemberType) {
  Config c;
  EXPECT_TRUE(c.parseLine("verbose 3 4"));
  // The surplus word 4 is ignored.
  EXPECT_EQ(c.verbosity, 3);
  EXPECT_TRUE(c.parseLine("z3_timeout -1"));
  // The member is unsigned, so -1 wraps to 2^32 - 1 = 4294967295.
  EXPECT_EQ(c.z3_timeout, 4294967295u);
  EXPECT_TRUE(c.parseLine("bmc_depth 007"));
  EXPECT_EQ(c.bmc_depth, 7u);
  EXPECT_TRUE(c.parseLine("verbose 99999999999"));
  // 99999999999 does not fit an int and is clamped to the largest one instead of wrapping.
  EXPECT_EQ(c.verbosity, INT_MAX);
  EXPECT_TRUE(c.parseLine("n_threads -1"));
  // A count of -1 is replaced by 30, while an explicit 0 below is kept as 0.
  EXPECT_EQ(c.n_threads, 30);
  EXPECT_TRUE(c.parseLine("n_threads -"));
  EXPECT_EQ(c.n_threads, 0);
  EXPECT_TRUE(c.parseLine("n_threads 0"));
  EXPECT_EQ(c.n_threads, 0);
  EXPECT_TRUE(c.parseLine("widening_iterations 9"));
  EXPECT_EQ(c.widening_iterations, 9u);
}

TEST(ConfigParseLine, RecognisedAndRefusedLines) {
  struct Case {
    const char* line;
    bool accepted;
  };
  // A # starts a comment only in the first column. A flag refuses an argument, yet input_language
  // tolerates an extra word. Names are case-sensitive, and a trailing carriage return makes a flag
  // unknown.
  const Case cases[] = {
      {"", true},
      {"   ", true},
      {"#anything at all", true},
      {"  # indented", false},
      {"time_passes", true},
      {"time_passes on", false},
      {"verbose\t3", false},
      {"verbose", false},
      {"verbose x", false},
      {"Verbose 1", false},
      {"fixed_point_engine z3", false},
      {"abstract_domain intervals", false},
      {"input_language smt2 extra", true},
      {"output_file any.thing", true},
      {"acceleration\r", false},
      {"\r", false},
  };
  for (const Case& k : cases) {
    Config c;
    EXPECT_EQ(c.parseLine(k.line), k.accepted) << "line '" << k.line << "'";
  }
}

TEST(ConfigParseLine, WordsAndFlagsSetTheirMembers) {
  Config c;
  for (const char* line : {"input_language smt2", "abstract_domain polyhedra",
                           "fixed_point_engine horn", "abstraction", "acceleration",
                           "acceleration_dp", "produce_dot_cfgs", "time_passes",
                           "output_file out.in"})
    ASSERT_TRUE(c.parseLine(line)) << line;
  EXPECT_EQ(c.input_language, SMT2);
  EXPECT_EQ(c.ai_domain, POLYHEDRA);
  EXPECT_EQ(c.fixpoint_engine, HORN);
  EXPECT_TRUE(c.abstraction && c.acceleration && c.acceleration_vorne && c.dottyPrintCFG &&
              c.time_passes);
  EXPECT_STREQ(c.output_file, "out.in");
}

TEST(ConfigGenerate, DefaultFileParsesToTheDocumentedRun) {
  const char* name = "generated_default.options";
  Config writer;
  ASSERT_TRUE(writer.generateOptionsFile(name));
  std::ifstream in(name);
  std::string line;
  int lines = 0;
  // Separate from the writer, so the values checked below can come only from the file or the
  // built-in defaults.
  Config c;
  while (std::getline(in, line)) {
    ++lines;
    EXPECT_TRUE(c.parseLine(line)) << line;
  }
  // Counts every line, comments and blanks included, so adding a line to the generated file means
  // changing this number.
  EXPECT_EQ(lines, 53);
  EXPECT_TRUE(c.abstraction && c.acceleration && c.acceleration_vorne);
  // The built-in depth is 2, so reading 1 shows that the file's value was applied.
  EXPECT_EQ(c.bmc_depth, 1u);
  EXPECT_EQ(c.ai_domain, POLYHEDRA);
  EXPECT_EQ(c.fixpoint_engine, TESK);
  EXPECT_EQ(c.n_threads, 5);
  EXPECT_FALSE(c.time_passes);
  std::remove(name);
}

TEST(Stats, BlockLinesMatchInLength) {
  Stats stats;
  std::ostringstream out;
  stats.printStats("Parsing", out);
  std::istringstream lines(out.str());
  std::string first, cpu, mem, last;
  std::getline(lines, first);
  std::getline(lines, cpu);
  std::getline(lines, mem);
  std::getline(lines, last);
  EXPECT_EQ(first, "#----------------------------[ Parsing ]----------------------------");
  // One #, 28 dashes, the 11 characters of "[ Parsing ]" and 28 more dashes make 68.
  EXPECT_EQ(first.size(), 68u);
  EXPECT_EQ(last.size(), first.size());
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(cpu.rfind("# CPU.Time.used..................: ", 0), 0u);
  EXPECT_EQ(cpu.substr(cpu.size() - 2), " s");
  EXPECT_EQ(mem.substr(mem.size() - 3), " MB");
  EXPECT_GT(stats.memUsed(), 0);
  EXPECT_EQ(memReadStat(1000), 0);  // past the last field
}
