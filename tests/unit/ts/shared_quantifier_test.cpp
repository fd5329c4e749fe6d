// Guards that use one quantified formula many times: the prenex form binds
// a renamed copy of its variables per use, 2^n after n doublings. A guard
// the engine refuses for that is refused with the count, without the form
// (and its 2^n fresh variables) ever being made; one with few copies is
// made and split as before.
#include <string>

#include "ts_support.h"

namespace tstest {
namespace {

class SharedQuantifier : public TsTest {
 protected:
  // The reported program: c shares its quantifier twice per line.
  static std::string program(int lines) {
    std::string text =
        "int main() {\n"
        "  int a[10]; int x; int y; int i = 0; int j = 0; int m;\n"
        "  bool c = exists (int q) :: a[q] == x;\n";
    for (int k = 1; k <= lines; ++k) text += "  c = c && (c && y > " + std::to_string(k) + ");\n";
    return text +
           "  assume (c);\n"
           "  while (i < m) { i++; j++; }\n"
           "  assert (i == j);\n"
           "}\n";
  }
  static std::string boundLine(const std::string& count) {
    return "a transition guard has " + count +
           " existentially quantified variables, the engine accepts at most 2";
  }
};

TEST_F(SharedQuantifier, DoubledExistentialIsRefusedWithItsCount) {
  struct Case {
    int lines;
    const char* reason;  // empty: the bound is no reason to refuse
  } cases[] = {
      {1, ""},
      {2, "4"},
      {13, "8192"},
      {60, "1152921504606846976"},
      {64, "at least 18446744073709551615"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    TransitionSystem* ts = transitionSystem(program(c.lines));
    const size_t names = tstore->Variable_tgraph.size();
    std::string reason;
    const bool fits = ts->checkTESK(reason);
    if (*c.reason == '\0') {
      EXPECT_TRUE(fits) << reason;
    } else {
      EXPECT_FALSE(fits);
      EXPECT_EQ(reason, boundLine(c.reason));
    }
    // A refused guard made no renamed copy: the store holds the program's
    // names and a few of the construction's own, not 2^lines.
    EXPECT_LT(names, 100u);
    delete ts;
  }
}

// Copies in separate disjuncts of the matrix bind one variable per rule:
// the prenex form is made and split, and the engine takes every rule.
TEST_F(SharedQuantifier, CopiesInSeparateDisjunctsStillGiveRules) {
  TransitionSystem ts;
  Tnode* pc = intVar("pc");
  Tnode* a = arrayVar("a");
  Tnode* x = intVar("x");
  Tnode* y = intVar("y");
  Tnode* q = intVar("q");
  Tnode* p = intVar("p");
  ts.setProgramCounter(pc);
  ts.addStateVars(TnodeSet{a, x, y});
  Tnode* e = tstore->mkExists(q, tstore->mkEq(tstore->mkSelect(a, q), x));
  Tnode* guard = tstore->mkExists(
      p, tstore->mkOr(tstore->mkEq(tstore->mkSelect(a, p), y),
                      tstore->mkOr(tstore->mkAnd(e, tstore->mkLt(num(1), y)),
                                   tstore->mkAnd(e, tstore->mkLt(num(2), y)))));
  TnodeMap<Tnode*> updates{{x, x}};
  ts.generateTransitions(guard, updates, 4, 5);
  EXPECT_EQ(ts.getTransitions().size(), 3u);
  std::string reason;
  EXPECT_TRUE(ts.checkTESK(reason)) << reason;
}

}  // namespace
}  // namespace tstest
