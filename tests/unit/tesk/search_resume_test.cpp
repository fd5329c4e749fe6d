// A search with invariant search, stopped by its node limit and resumed from
// its status file, ends exactly like the same search run without a stop: the
// same answer and the same status file, proved invariants and tested
// candidates included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "global.h"
#include "scratch.h"
#include "search_systems.h"
#include "setup_fixture.h"

namespace {

// The engine input the checker writes for a program that copies the minimum
// of an array: invariants are proved from the seventh node on, and the
// search ends unsafe after eleven.
const char* kMinimumUnsafe = R"(:eevar e int
:map_back pc
:global a int
:map_back main_a
:local b int
:map_back main_n
:global c int
:map_back main_m
:global d int
:map_back main_i
:global f int
:initial
:var x
:cnj (= a 2)
:unsafe
:var x
:cnj (= 1 a)
:transition
:var j
:guard (< 1 c)  (= a 2)
:numcases 1
:case true
 :val 5
 :val b[j]
 :val c
 :val b[0]
 :val 0
:transition
:var j
:guard (not (< b[f] d) )  (< f c)  (not (< f 0) )  (not (< (+ c (* -1 f) )  0) )  (not (< (+ c -2)  0) )  (= a 5)
:numcases 1
:case true
 :val 5
 :val b[j]
 :val c
 :val d
 :val (+ f 1)
:transition
:var j
:guard (= a 5)  (= d b[0])  (not (< f c) )  (not (< f 0) )  (not (< (+ c (* -1 f) )  0) )  (not (< (+ c -2)  0) )
:numcases 1
:case true
 :val 3
 :val b[j]
 :val c
 :val d
 :val f
:transition
:var j
:guard (= a 5)  (< b[f] d)  (< f c)  (not (< f 0) )  (not (< (+ c (* -1 f) )  0) )  (not (< (+ c -2)  0) )
:numcases 1
:case true
 :val 5
 :val b[j]
 :val c
 :val b[f]
 :val (+ f 1)
:transition
:var j
:guard (= a 5)  (not (= d b[0]) )  (not (< f c) )  (not (< f 0) )  (not (< (+ c (* -1 f) )  0) )  (not (< (+ c -2)  0) )
:numcases 1
:case true
 :val 1
 :val b[j]
 :val c
 :val d
 :val f
:variable_redundancy_test
)";

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class TempName {
 public:
  TempName() : path_(scratch::file("tesk_resume")) {}
  ~TempName() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

int run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  const int r = tesk(static_cast<int>(args.size()), argv.data());
  testing::internal::GetCapturedStdout();
  return r;
}

// The ninth number of the counters line: the proved invariants.
int proved_invariants(const std::string& status) {
  std::istringstream in(status);
  std::string blank, header;
  std::getline(in, blank);
  std::getline(in, header);
  int c[9] = {};
  for (int& v : c) in >> v;
  return c[8];
}

struct stop_case {
  const char* name;
  const char* text;
  int first_limit;  // the stopped run
  int with_invariants;  // whether its status file must hold proved invariants
};

TEST(SearchResume, ResumedRunEndsLikeAnUninterruptedOne) {
  const stop_case cases[] = {
      {"minimum, stopped after invariants were proved", kMinimumUnsafe, 7, 1},
      {"minimum, stopped with more invariants", kMinimumUnsafe, 9, 1},
      {"minimum, stopped before any invariant", kMinimumUnsafe, 5, 0},
      {"non-flat safe system", tesk_test::kNonFlatSafe, 1, 0},
  };
  for (const stop_case& c : cases) {
    tesk_test::TempInput input(c.text);
    for (const char* second_limit : {"10", "50001"}) {
      SCOPED_TRACE(std::string(c.name) + ", then up to " + second_limit + " nodes");
      TempName whole, parts;
      const int uninterrupted =
          run({"tesk", "-v", "0", "-i", "3", "-d", second_limit, "-F", whole.path(), input.path()});
      EXPECT_EQ(run({"tesk", "-v", "0", "-i", "3", "-d", std::to_string(c.first_limit), "-F",
                     parts.path(), input.path()}),
                0);
      const std::string stopped = file_text(parts.path());
      ASSERT_NE(stopped.find("\n:status\n"), std::string::npos);
      if (c.with_invariants) {
        EXPECT_GE(proved_invariants(stopped), 1);
      }
      const int resumed = run({"tesk", "-v", "0", "-i", "3", "-e", "-d", second_limit, "-F",
                               parts.path(), input.path()});
      EXPECT_EQ(resumed, uninterrupted);
      EXPECT_EQ(file_text(parts.path()), file_text(whole.path()));
    }
  }
}

}  // namespace
