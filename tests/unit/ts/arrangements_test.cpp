#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "arrangements.h"

namespace {

// An arrangement written as its classes, e.g. "ab|c|d" (classes of equal
// elements first, then the singletons).
std::vector<std::string> all(const std::string& elements) {
  IndexArrangements<char> eda(std::vector<char>(elements.begin(), elements.end()));
  std::vector<std::vector<char>> classes;
  std::vector<char> singletons;
  std::vector<std::string> out;
  while (eda.next(classes, singletons)) {
    std::string s;
    for (auto& c : classes) s += std::string(c.begin(), c.end()) + "|";
    for (char d : singletons) s += std::string(1, d) + "|";
    out.push_back(s);
  }
  return out;
}

TEST(Arrangements, NoIndexGivesTheOneEmptyArrangement) {
  EXPECT_EQ(all(""), (std::vector<std::string>{""}));
}

TEST(Arrangements, OneClassArrangementsComeInDepthFirstSubsetOrder) {
  EXPECT_EQ(all("ab"), (std::vector<std::string>{"a|b|", "ab|"}));
  EXPECT_EQ(all("abc"),
            (std::vector<std::string>{"a|b|c|", "ab|c|", "abc|", "ac|b|", "bc|a|"}));
}

// Every way four or more indexes can coincide must be produced once, also
// those with two separate classes of equal indexes.
TEST(Arrangements, EveryPartitionExactlyOnce) {
  const std::vector<std::pair<std::string, size_t>> bell = {
      {"abcd", 15}, {"abcde", 52}, {"abcdef", 203}};
  for (auto& [elements, count] : bell) {
    std::vector<std::string> got = all(elements);
    EXPECT_EQ(got.size(), count) << elements;
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size()) << elements;
  }
  std::vector<std::string> four = all("abcd");
  for (const char* two_classes : {"ab|cd|", "ac|bd|", "ad|bc|"})
    EXPECT_NE(std::find(four.begin(), four.end(), two_classes), four.end()) << two_classes;
}

TEST(Arrangements, VisitedCountsSkippedCandidates) {
  IndexArrangements<int> eda({1, 2, 3});
  std::vector<std::vector<int>> classes;
  std::vector<int> singletons;
  while (eda.next(classes, singletons)) {
  }
  // Eight subsets (three of them single elements, skipped) and the end.
  EXPECT_GE(eda.visitedCount(), 8u);
}

}  // namespace
