// The engine's own dialogue: vocabulary, node predicates, covering and safety
// tests, context rebuilds, and the answer and log files.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "script.h"

using namespace yt;

namespace {

// Two arrays: pc is global (one value at every index), b is local; index
// type int; two index variables in use.
std::vector<std::string> vocabulary() {
  std::vector<std::string> v;
  v.push_back("(define j::int)");
  for (int i = 1; i <= 9; ++i) {
    v.push_back("(define z" + std::to_string(i) + "::int)");
    for (const char* a : {"pc", "b"}) {
      v.push_back(std::string("(define ") + a + "[z" + std::to_string(i) + "]::int)");
      if (i == 1) {
        if (std::string(a) == "pc") v.push_back("(define pc[*]::int)");
        v.push_back(std::string("(define ") + a + "[j]::int)");
      }
    }
  }
  v.push_back("(assert (not (= z2 z1)))");
  v.push_back("(assert (= pc[z1] pc[*]))");
  v.push_back("(assert (= pc[z2] pc[*]))");
  v.push_back("(assert (= pc[j] pc[*]))");
  v.push_back("(check)");
  v.push_back("(define (initial x::int pc[x]::int b[x]::int )::bool (and (= pc[x] 1) (= b[x] 0) ))");
  v.push_back("(check)");
  return v;
}

std::string params(int n) {
  std::string s;
  for (int k = 1; k <= n; ++k) {
    std::string z = "z" + std::to_string(k);
    s += z + "::int pc[" + z + "]::int b[" + z + "]::int ";
  }
  return s;
}

std::string nodeDef(const std::string& name, int nvar, const std::string& formula) {
  return "(define (" + name + " " + params(nvar) + ")::bool (and " + formula + "))";
}

std::string cells(int k) {
  std::string z = "z" + std::to_string(k);
  return z + " pc[" + z + "] b[" + z + "] ";
}

// Stored nodes of a small search: r[0] the unsafe states over x and y.
std::vector<std::string> nodes() {
  return {
      "(define (r[0] x::int pc[x]::int b[x]::int y::int pc[y]::int b[y]::int )::bool (and (= pc[x] 3) (= b[x] 1) (= b[y] 1) ))",
      "(check)",
      nodeDef("r[1]", 1, "(= pc[z1] 2) (> b[z1] 0) "),
      nodeDef("r[2]", 1, "(= pc[z1] 2) (<= b[z1] 0) "),
      nodeDef("r[3]", 1, "(= pc[z1] 1) (>= b[z1] 0) "),
      nodeDef("r[4][2]", 2, "(= pc[z1] 4) (< b[z1] b[z2]) "),
  };
}

std::vector<Step> asSteps(const std::vector<std::string>& cmds) {
  std::vector<Step> s;
  for (const auto& c : cmds) s.push_back({c, c == "(check)" ? SAT : OK});
  return s;
}

std::vector<Step> covering(const std::string& candidate, const std::vector<std::string>& negated, Expect answer) {
  std::vector<Step> s{{"(push)", OK}, {"(assert (and " + candidate + "))", OK}};
  for (const auto& n : negated) s.push_back({"(assert (not (" + n + ")))", OK});
  s.push_back({"(check)", answer});
  s.push_back({"(pop)", OK});
  return s;
}

std::vector<Step> safety(const std::string& node, int nvar, Expect answer) {
  std::vector<Step> s{{"(push)", OK}};
  for (int k = 1; k <= nvar; ++k) s.push_back({"(assert (initial " + cells(k) + "))", OK});
  std::string app = "(assert (" + node + "   ";
  for (int k = 1; k <= nvar; ++k) app += cells(k);
  s.push_back({app + "))", OK});
  s.push_back({"(check)", answer});
  s.push_back({"(pop)", OK});
  return s;
}

void append(std::vector<Step>& to, const std::vector<Step>& more) { to.insert(to.end(), more.begin(), more.end()); }

// One round of covering and safety tests with known answers.
std::vector<Step> searchRound() {
  std::vector<Step> s;
  // Covered by r[1] alone.
  append(s, covering("(= pc[z1] 2) (= b[z1] 5) (= b[z2] 1) ", {"r[1] " + cells(1)}, UNSAT));
  // Not covered: b[z1] = 0 is outside r[1]; and the instance at z2 does not help.
  append(s, covering("(= pc[z1] 2) (= b[z1] 0) ", {"r[1] " + cells(1), "r[1] " + cells(2)}, SAT));
  // Covered only by the two nodes together.
  append(s, covering("(= pc[z1] 2) ", {"r[1] " + cells(1)}, SAT));
  append(s, covering("(= pc[z1] 2) ", {"r[1] " + cells(1), "r[2] " + cells(1)}, UNSAT));
  // The unsafe node under a renaming of its variables (x -> z2, y -> z1).
  append(s, covering("(= pc[z2] 3) (= b[z2] 1) (= b[z1] 1) (= b[z1] b[z2]) ", {"r[0] " + cells(1) + cells(2)}, UNSAT));
  append(s, covering("(= pc[z2] 3) (= b[z2] 1) (= b[z1] 2) ", {"r[0] " + cells(1) + cells(2)}, SAT));
  append(s, covering("(= pc[z2] 3) (= b[z2] 1) (= b[z1] 2) ", {"r[0] " + cells(2) + cells(1)}, SAT));
  append(s, covering("(= pc[z2] 3) (= b[z2] 1) (= b[z1] 2) ", {"r[0] " + cells(2) + cells(2)}, UNSAT));
  // A refined node, two variables.
  append(s, covering("(= pc[z1] 4) (= b[z1] 0) (= b[z2] 7) ", {"r[4][2] " + cells(1) + cells(2)}, UNSAT));
  append(s, covering("(= pc[z1] 4) (= b[z1] 0) (= b[z2] 7) ", {"r[4][2] " + cells(2) + cells(1)}, SAT));
  // Safety: r[1] cannot meet the initial states, r[3] can.
  append(s, safety("r[1]", 1, UNSAT));
  append(s, safety("r[3]", 1, SAT));
  append(s, safety("r[4][2]", 2, UNSAT));
  return s;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Splits a log into its commands: balanced top-level forms; comments and
// blanks between them are dropped.
std::vector<std::string> splitCommands(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    char ch = text[i];
    if (ch == ';') {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    if (ch != '(') {
      ++i;
      continue;
    }
    size_t start = i;
    int depth = 0;
    do {
      if (text[i] == ';') {
        while (i < text.size() && text[i] != '\n') ++i;
        continue;
      }
      if (text[i] == '(') ++depth;
      else if (text[i] == ')') --depth;
      ++i;
    } while (i < text.size() && depth > 0);
    out.push_back(text.substr(start, i - start));
  }
  return out;
}

}  // namespace

TEST(YiceslEngineShape, CoveringAndSafetyTestsGiveTheRightAnswers) {
  Ctx c;
  c.run(asSteps(vocabulary()));
  c.run(asSteps(nodes()));
  c.run(searchRound());
}

// reset_SMT: a new context gets the same texts again; the cached parses of
// the old one must serve the new one exactly as fresh parses would.
TEST(YiceslEngineShape, ARebuiltContextAnswersAlike) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("context " + std::to_string(round));
    Ctx c;
    c.run(asSteps(vocabulary()));
    c.run(asSteps(nodes()));
    c.run(searchRound());
  }
}

// The same command text means different things as definitions change; a
// cached parse must never be used under the wrong meaning.
TEST(YiceslEngineShape, SameTextUnderChangedDefinitions) {
  {
    Ctx c;
    c.run({
        {"(define k::int)", OK},
        {"(assert (= k 1))", OK},
        {"(push)", OK},
        {"(define k::int)", OK},  // hides the outer k
        {"(assert (= k 2))", OK},
        {"(check)", SAT},
        {"(pop)", OK},
        {"(push)", OK},
        {"(assert (= k 2))", OK},  // the outer k now
        {"(check)", UNSAT},
        {"(pop)", OK},
        {"(push)", OK},
        {"(define (q y::int )::bool (> y k))", OK},
        {"(assert (q 1))", OK},
        {"(check)", UNSAT},
        {"(pop)", OK},
        {"(push)", OK},
        {"(define (q y::int )::bool (>= y k))", OK},
        {"(assert (q 1))", OK},
        {"(check)", SAT},
        {"(pop)", OK},
    });
  }
  {
    Ctx c;  // a new context: k is now real, q something else again
    c.run({
        {"(define k::real)", OK},
        {"(assert (= k 1))", OK},
        {"(check)", SAT},
        {"(define (q y::int )::bool (< y k))", OK},
        {"(push)", OK},
        {"(assert (q 1))", OK},
        {"(check)", UNSAT},
        {"(pop)", OK},
        {"(assert (= k 2))", OK},
        {"(check)", UNSAT},
    });
  }
  {
    Ctx c;  // k undefined: the cached texts must be refused
    c.run({
        {"(assert (= k 1))", REFUSED},
        {"(assert (q 1))", REFUSED},
        {"(define (q y::int )::bool (>= y 0))", OK},
        {"(assert (q 1))", OK},
        {"(check)", SAT},
    });
  }
}

TEST(YiceslFiles, AnswersAndACommandLogThatReplays) {
  std::string out = ::testing::TempDir() + "yicesl_output.txt";
  std::string log = ::testing::TempDir() + "yicesl_log.txt";
  yicesl_set_output_file(out.c_str());
  yicesl_enable_log_file(log.c_str());
  std::vector<Step> steps = asSteps(vocabulary());
  append(steps, asSteps(nodes()));
  steps.push_back({"\n\n;;Parsing tests\n\n", OK});
  steps.push_back({"(assert (undefined 1))", REFUSED});
  append(steps, searchRound());
  {
    Ctx c;
    c.run(steps);
  }
  yicesl_enable_log_file("");
  // A rebuilt context names the answer file again: the history stays.
  yicesl_set_output_file(out.c_str());
  {
    Ctx c;
    c.run({{"(check)", SAT}});
  }
  yicesl_set_output_file(nullptr);

  // One answer line per check, in order, and the refusal.
  std::vector<std::string> want;
  for (const Step& s : steps) {
    if (s.want == SAT) want.push_back("sat");
    if (s.want == UNSAT) want.push_back("unsat");
    if (s.want == REFUSED) want.push_back("error:");
  }
  std::vector<std::string> wantOut = want;
  wantOut.push_back("sat");
  std::istringstream lines(slurp(out));
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line.rfind("error:", 0) == 0 ? "error:" : line);
  EXPECT_EQ(got, wantOut);

  // The log holds every command; replayed in a new context it gives the
  // same answers.
  std::vector<std::string> cmds = splitCommands(slurp(log));
  ASSERT_EQ(cmds.size(), steps.size() - 1);  // the comment-only text is no command
  Ctx replay;
  std::vector<std::string> again;
  for (const auto& cmd : cmds) {
    if (replay.read(cmd) == 0) again.push_back("error:");
    else if (cmd == "(check)") again.push_back(yicesl_inconsistent(replay.get()) ? "unsat" : "sat");
  }
  EXPECT_EQ(again, want);
  std::remove(out.c_str());
  std::remove(log.c_str());
}
