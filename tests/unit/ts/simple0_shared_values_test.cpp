// A loop body that computes each value from the one before it twice, line
// after line, gives the self-loop updates that are graphs of a few hundred
// shared nodes whose trees have 2^100. The simple-0 test and both proof
// obligations must read each distinct node once: a walk along the paths
// would not end, and ctest's time limit fails the test.
#include <string>

#include "cfg_simple0.h"
#include "ts_support.h"

namespace tstest {
namespace {

class Simple0SharedValues : public TsTest {};

// Every turn writes at a[i] the value (x + c) + (x + d) built a hundred
// times over from x = y.
std::string sharedValueLoop(const std::string& assertion) {
  std::string body;
  for (int k = 0; k < 100; ++k) body += "x = (x + c) + (x + d); ";
  return "int main() { int a[10]; int i = 0; int n; int x; int y; int c; int d; "
         "assume(y >= 0 && c >= 0 && d >= 0); "
         "while (i < n) { x = y; " + body + "a[i] = x; i++; } " + assertion + " }";
}

TEST_F(Simple0SharedValues, ObligationsOverSharedUpdatesAreBuiltAndDecided) {
  struct Case {
    const char* assertion;
    status accelerated;  // the accelerated obligation: SAT when the error is reachable
  };
  const Case cases[] = {
      {"assert(forall (int k) :: (0 <= k && k < i) ==> a[k] >= 0);", UNSAT},
      // y = c = d = 0 writes 0.
      {"assert(forall (int k) :: (0 <= k && k < i) ==> a[k] > 0);", SAT},
  };
  for (const Case& c : cases) {
    CFG* cfg = analyse(sharedValueLoop(c.assertion));
    ASSERT_TRUE(cfg->isSuperFlat()) << c.assertion;
    ASSERT_TRUE(cfg->selfLoopsAreSimpleKAssignment()) << c.assertion;
    testing::internal::CaptureStderr();
    Tnode* accelerated = cfg->getAcceleratedProofObligation();
    std::string err = testing::internal::GetCapturedStderr();
    // The written value is shown by its size, not as its text.
    EXPECT_NE(err.find("u: (a term of more than 65536 nodes)"), std::string::npos) << err;
    solver->push(1);
    solver->add(accelerated);
    EXPECT_EQ(solver->check(), c.accelerated) << c.assertion;
    solver->pop(1);
    // One turn of the loop already reaches the error when there is one.
    Tnode* bounded = cfg->getBMCProofObligation(1);
    EXPECT_EQ(bounded->isTrue(), c.accelerated == SAT) << c.assertion;
  }
}

}  // namespace
}  // namespace tstest
