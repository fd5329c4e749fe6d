// Flattening maps that give one index variable two different numerals are
// skipped, with every map that shares the clashing prefix, and no other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flattening.h"

using namespace tesk_engine;

namespace {

using Vectors = std::vector<std::vector<int>>;

// Every admissible vector, as node creation walks them without skipping.
Vectors all(int nvar, int oldvar) {
  Vectors out;
  int sub[10];
  for (int i = 1; i <= nvar; ++i) sub[i] = 1;
  do out.emplace_back(sub + 1, sub + nvar + 1);
  while (next_sub(sub, nvar, oldvar) == 'n');
  return out;
}

// The vectors node creation tries: the same walk, skipping clashes.
Vectors tried(int nvar, int oldvar, std::vector<std::string> terms) {
  std::vector<char*> t;
  for (std::string& s : terms) t.push_back(&s[0]);
  Vectors out;
  int sub[10];
  for (int i = 1; i <= nvar; ++i) sub[i] = 1;
  do {
    if (skip_numeral_clash(sub, nvar, oldvar, t.data())) continue;
    out.emplace_back(sub + 1, sub + nvar + 1);
  } while (next_sub(sub, nvar, oldvar) == 'n');
  return out;
}

bool isNumeral(const std::string& s) {
  std::size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// The vectors of `all` in which no two different numerals share a variable.
Vectors consistent(int nvar, int oldvar, const std::vector<std::string>& terms) {
  Vectors out;
  for (const std::vector<int>& v : all(nvar, oldvar)) {
    bool clash = false;
    for (int p = 0; p < nvar; ++p)
      for (int q = 0; q < p; ++q)
        clash = clash || (v[p] == v[q] && isNumeral(terms[p]) && isNumeral(terms[q]) &&
                          std::stoll(terms[p]) != std::stoll(terms[q]));
    if (!clash) out.push_back(v);
  }
  return out;
}

TEST(NumeralClash, SkipsExactlyTheMapsWithoutStates) {
  struct Case {
    int oldvar;
    std::vector<std::string> terms;
  } cases[] = {
      {1, {"0", "1"}},
      {1, {"0", "1", "2", "3", "4"}},
      {3, {"0", "1", "2", "3"}},
      {2, {"0", "(+x1)", "1", "-1"}},  // a term that is no numeral may share
      {1, {"3", "3"}},                 // equal numerals may share
      {2, {"7", "n[z1]", "-7", "7"}},
      {1, {"i[z1]", "0"}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.terms.size());
    EXPECT_EQ(tried(n, c.oldvar, c.terms), consistent(n, c.oldvar, c.terms))
        << c.terms.size() << " terms, " << c.oldvar << " existing variables";
  }
}

// Eight numerals over one existing variable: the walk tries one map per
// choice of the numeral that reuses z1 (or none), not the Bell number of maps.
TEST(NumeralClash, EightNumeralsTryNineMaps) {
  std::vector<std::string> terms{"0", "1", "2", "3", "4", "5", "6", "7"};
  EXPECT_EQ(all(8, 1).size(), 21147u);
  EXPECT_EQ(tried(8, 1, terms).size(), 9u);
}

}  // namespace
