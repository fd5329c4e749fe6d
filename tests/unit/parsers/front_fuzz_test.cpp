// Robustness of the kestrin_c front end: truncated and mutated versions of
// the programs in tests/fuzz/corpus must each be accepted, or refused with
// exactly one message that carries a plausible line number; never a crash,
// a hang or a message from deeper layers. The mutants are generated from a
// fixed seed, so a failure repeats; FRONT_FUZZ_ROUNDS raises the number of
// random mutants per program (default 30).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <random>
#include <regex>

#include "parsers/front_support.h"

namespace {

std::string corpusDir() {
  std::string here = __FILE__;  // tests/unit/parsers/front_fuzz_test.cpp
  return here.substr(0, here.rfind("/unit/")) + "/fuzz/corpus";
}

std::vector<std::string> corpusFiles() {
  std::vector<std::string> files;
  if (DIR* d = opendir(corpusDir().c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 3 && name.substr(name.size() - 3) == ".kc")
        files.push_back(corpusDir() + "/" + name);
    }
    closedir(d);
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Fragments that make mutants look like programs rather than noise.
const char* const kFragments[] = {
    "(", ")", "{", "}", "[", "]", ";", ",", "::", "=", "==", "++", "--", "-", "!", "&&",
    "||", "==>", "int ", "bool ", "void ", "while (", "for (", "if (", "else ", "return ",
    "assert (", "assume (", "invariant: ", "forall (int i) :: ", "exists (bool b) :: ",
    "#define N ", "#define N 3\n", "main", "f(", "x", "a[", "0", "2147483647", "2147483648",
    "true", "false", "/*", "*/", "//", "\n", "\r", "?", ".", "\"", "int main() ;\n",
    "void f(void, int x) ;\n", "int g(int a[N]) return a[0];\n", "skip", "~", "iff",
};

std::vector<std::string> mutants(const std::string& text, unsigned rounds, std::mt19937& rng) {
  std::vector<std::string> out;
  // Truncations at evenly spread points.
  const size_t cuts = 20;
  for (size_t k = 0; k < cuts; ++k) out.push_back(text.substr(0, text.size() * k / cuts));
  auto pick = [&](size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  for (unsigned r = 0; r < rounds; ++r) {
    std::string m = text;
    unsigned edits = 1 + static_cast<unsigned>(pick(4));
    for (unsigned e = 0; e < edits && !m.empty(); ++e) {
      size_t pos = pick(m.size());
      switch (pick(5)) {
        case 0:  // delete a short span
          m.erase(pos, 1 + pick(8));
          break;
        case 1:  // insert a fragment
          m.insert(pos, kFragments[pick(sizeof kFragments / sizeof *kFragments)]);
          break;
        case 2:  // any byte at all
          m[pos] = static_cast<char>(pick(256));
          break;
        case 3: {  // repeat a line
          size_t start = m.rfind('\n', pos);
          start = start == std::string::npos ? 0 : start + 1;
          size_t end = m.find('\n', pos);
          end = end == std::string::npos ? m.size() : end + 1;
          m.insert(start, m.substr(start, end - start));
          break;
        }
        default:  // swap two bytes
          std::swap(m[pos], m[pick(m.size())]);
      }
    }
    out.push_back(m);
  }
  return out;
}

const std::regex kMessage(
    "(At line ([0-9]+): [^\n]+|Syntax error at line ([0-9]+) near '[^\n]*'|"
    "ERROR! Procedure '[^\n]*' has already been defined!)\n");
const std::string kWarning =
    "WARNING: kestrin will abstract away the value of the define and try to prove the "
    "parametric program. In case of unsafe results the counterexample might be spurious.\n";

// Why the outcome of parsing `text` is unacceptable, or "" when it is fine.
std::string judge(const std::string& text, const front_test::Outcome& o) {
  if (!o.exited) return "killed by signal " + std::to_string(o.code);
  std::string rest = o.output;
  while (rest.compare(0, kWarning.size(), kWarning) == 0) rest.erase(0, kWarning.size());
  if (o.code == 0) return rest.empty() ? "" : "accepted with output: " + rest;
  if (o.code != 1) return "exit status " + std::to_string(o.code);
  std::smatch m;
  if (!std::regex_match(rest, m, kMessage)) return "unexpected output: " + rest;
  std::string line = m[2].matched ? m[2].str() : m[3].str();
  if (!line.empty()) {
    long lines = 1 + std::count(text.begin(), text.end(), '\n');
    if (std::stol(line) < 1 || std::stol(line) > lines) return "line out of range: " + rest;
  }
  return "";
}

TEST(FrontFuzz, MutatedProgramsAreAcceptedOrRefusedCleanly) {
  std::vector<std::string> files = corpusFiles();
  ASSERT_GE(files.size(), 3u) << "corpus missing in " << corpusDir();
  unsigned rounds = 30;
  if (const char* env = std::getenv("FRONT_FUZZ_ROUNDS")) rounds = static_cast<unsigned>(std::atoi(env));
  std::mt19937 rng(20261217);
  // Warm the solver context once here rather than in every child.
  front_test::parse("int main() ;");
  std::ofstream null_stream("/dev/null");
  unsigned failures = 0;
  for (const std::string& file : files) {
    std::string original = readFile(file);
    // The corpus itself is valid.
    front_test::Outcome o = front_test::parseInChild(original);
    EXPECT_EQ(o.code, 0) << file << ": " << o.output;
    for (const std::string& text : mutants(original, rounds, rng)) {
      front_test::Outcome r = front_test::inChild(
          [&] {
            Program* p = front_test::parse(text);
            p->print(null_stream);
            p->setUpMainProcedure();
          },
          20);
      std::string why = judge(text, r);
      if (!why.empty() && ++failures <= 5)
        ADD_FAILURE() << file << ": " << why << "\n--- input ---\n" << text;
    }
  }
  EXPECT_EQ(failures, 0u);
}

}  // namespace
