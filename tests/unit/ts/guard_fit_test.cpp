// Invariants of the abstract interpretation make rule guards longer; a
// guard the engine cannot keep is written without its invariant. These tests
// run the real engine on what the writer produces, so the writer's idea of
// the engine's guard field is checked against the engine itself.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ts_support.h"

namespace tstest {
namespace {

// The stand-alone engine binary of this build (next to the test directory).
std::string engineBinary() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  std::string dir(self, static_cast<std::size_t>(n));
  dir = dir.substr(0, dir.rfind('/'));
  return dir + "/../tesk";
}

// Runs the engine on `input` in a scratch directory of its own and returns
// what it printed. A node limit keeps a run that gets past the reader short.
std::string runEngine(const std::string& input) {
  const char* tmp = getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kestrin_guard_fit_XXXXXX";
  std::vector<char> name(dir.begin(), dir.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) return "mkdtemp failed";
  dir = name.data();
  {
    std::ofstream f(dir + "/test.in");
    f << input;
  }
  std::string cmd = "cd '" + dir + "' && '" + engineBinary() +
                    "' -d 20 -F status.txt test.in 2>&1; rm -rf '" + dir + "'";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t k;
    while ((k = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, k);
    pclose(p);
  }
  return out;
}

bool engineAnswered(const std::string& out) {
  return out.find("System is SAFE!") != std::string::npos ||
         out.find("System is UNSAFE!") != std::string::npos;
}

class GuardFit : public TsTest {
 protected:
  void SetUp() override {
    TsTest::SetUp();
    pc = intVar("pc");
    x = intVar("x");
    y = intVar("y");
    ts.setProgramCounter(pc);
    ts.addStateVars(TnodeSet{x, y});
    ts.setInitial(tstore->mkEq(pc, num(2)));
    ts.addGoal(tstore->mkEq(pc, num(1)));
  }

  // x < base, x < base + 1, ...: `count` literals.
  Tnode* literals(int count, int base) {
    Tnode* f = tstore->mkTrue();
    for (int k = 0; k < count; ++k) f = tstore->mkAnd(f, tstore->mkLt(x, num(base + k)));
    return f;
  }

  Transition* ruleFrom(int location) {
    for (Transition* t : ts.getTransitions()) {
      std::string g = str(t->guard);
      if (g.find("(= pc " + std::to_string(location) + ")") != std::string::npos) return t;
    }
    ADD_FAILURE() << "no rule from location " << location;
    return nullptr;
  }

  TransitionSystem ts;
  Tnode* pc = nullptr;
  Tnode* x = nullptr;
  Tnode* y = nullptr;
};

TEST_F(GuardFit, InvariantThatWouldOverflowIsLeftOutAndOneThatFitsIsKept) {
  // Long enough to overflow only once the engine has marked every scalar
  // as a cell, which its reader does not check: the file reads fine and the
  // engine stops later.
  Tnode* long_invariant = literals(55, 100000);
  Tnode* short_invariant = tstore->mkLt(y, num(777));
  TnodeMap<Tnode*> step{{x, tstore->mkPlus(x, num(1))}, {y, y}};
  ts.generateTransitions(tstore->mkLt(x, y), step, 4, 5, long_invariant);
  TnodeMap<Tnode*> back{{x, x}, {y, tstore->mkPlus(y, num(2))}};
  ts.generateTransitions(tstore->mkLt(y, x), back, 5, 4, short_invariant);
  TnodeMap<Tnode*> fail{{x, x}, {y, y}};
  ts.generateTransitions(tstore->mkLt(num(3), x), fail, 4, 1);
  ASSERT_EQ(ts.getTransitions().size(), 3u);

  Transition* from4 = ruleFrom(4);
  Transition* from5 = ruleFrom(5);
  ASSERT_TRUE(from4 && from5);
  ts.setUpVarsNames();
  const std::size_t capacity = TransitionSystem::engineGuardCapacity();
  ASSERT_NE(from4->guard_without_invariant, nullptr);
  EXPECT_GE(ts.engineGuardLength(from4, from4->guard), capacity);
  EXPECT_LT(ts.engineGuardLength(from4, from4->guard_without_invariant), capacity);
  std::ostringstream printed;
  from4->guard->printTESK(printed, ts.var_to_names, false, nullptr);
  EXPECT_LT(printed.str().size() + 2, capacity) << "the reader itself would refuse it";

  std::string r;
  ASSERT_TRUE(ts.checkTESK(r)) << r;
  std::string input = engineInput(&ts);
  EXPECT_EQ(input.find("(< b 100000)"), std::string::npos) << "the long invariant was written";
  EXPECT_NE(input.find("(< c 777)"), std::string::npos) << "the short invariant was dropped";
  EXPECT_EQ(str(from4->guard), "(and (< x y) (= pc 4))");
  EXPECT_EQ(from4->guard_without_invariant, nullptr);
  EXPECT_NE(from5->guard_without_invariant, nullptr);

  std::string out = runEngine(input);
  EXPECT_EQ(out.find("Text too long"), std::string::npos) << out;
  EXPECT_TRUE(engineAnswered(out)) << out;
}

// The writer's count of the characters the engine needs for a guard, checked
// at the edge of the engine's field with the engine itself: one character
// below the capacity is read and run, one above is refused. A rule without
// bound variables gets "[z1]" after every scalar, one with them "[x]".
TEST_F(GuardFit, EngineGuardLengthMatchesTheEngineAtTheEdge) {
  struct Shape {
    const char* name;
    bool existential;
  };
  const Shape shapes[] = {{"plain", false}, {"existential", true}};
  const std::size_t capacity = TransitionSystem::engineGuardCapacity();
  Tnode* a = arrayVar("a");
  Tnode* q = intVar("q");

  for (const Shape& shape : shapes) {
    for (std::size_t target : {capacity - 1, capacity + 1}) {
      SCOPED_TRACE(std::string(shape.name) + " " + std::to_string(target));
      // Literals over x up to just below the target, then three literals
      // whose numerals take the remaining characters (each digit added is
      // one character, nothing else changes).
      auto build = [&](int count, int d1, int d2, int d3, TransitionSystem& sys) {
        sys.setProgramCounter(pc);
        sys.addStateVars(TnodeSet{x, y, a});
        sys.setInitial(tstore->mkEq(pc, num(2)));
        sys.addGoal(tstore->mkEq(pc, num(1)));
        auto pow10 = [](int d) {
          int v = 1;
          for (int k = 0; k < d; ++k) v *= 10;
          return v;
        };
        Tnode* g = literals(count, 100000);
        g = tstore->mkAnd(g, tstore->mkLt(y, num(pow10(d1))));
        g = tstore->mkAnd(g, tstore->mkLt(num(-pow10(d2)), y));
        g = tstore->mkAnd(g, tstore->mkLt(num(-pow10(d3)), x));
        if (shape.existential)
          g = tstore->mkAnd(g, tstore->mkExists(q, tstore->mkLt(tstore->mkSelect(a, q), x)));
        TnodeMap<Tnode*> u{{x, x}, {y, y}, {a, a}};
        sys.generateTransitions(g, u, 4, 5);
        sys.setUpVarsNames();
        Transition* t = *sys.getTransitions().begin();
        return sys.engineGuardLength(t, t->guard);
      };
      int count = 0;
      for (;; ++count) {
        TransitionSystem probe;
        if (build(count + 1, 0, 0, 0, probe) > target) break;
      }
      TransitionSystem probe;
      std::size_t rest = target - build(count, 0, 0, 0, probe);
      ASSERT_LE(rest, 24u);
      int d1 = static_cast<int>(std::min<std::size_t>(rest, 8));
      int d2 = static_cast<int>(std::min<std::size_t>(rest - d1, 8));
      int d3 = static_cast<int>(rest - d1 - d2);
      TransitionSystem sys;
      ASSERT_EQ(build(count, d1, d2, d3, sys), target);
      std::string r;
      ASSERT_TRUE(sys.checkTESK(r)) << r;
      std::string out = runEngine(engineInput(&sys));
      if (target < capacity) {
        EXPECT_EQ(out.find("Text too long"), std::string::npos) << out;
        EXPECT_TRUE(engineAnswered(out)) << out;
      } else {
        EXPECT_NE(out.find("Text too long for a guard"), std::string::npos) << out;
      }
    }
  }
}

// Only what the abstract interpretation prepends counts as an invariant; a
// loop invariant the program states is an assumption of its own and stays
// in the guard.
TEST_F(GuardFit, OnlyPrependedAssumptionsAreInvariants) {
  CFG* cfg = analyse(
      "int main() { int i; int n; i = 0;\n"
      "  while (i < n) invariant: i <= n; { i = i + 1; }\n"
      "}\n");
  Tnode* i = tstore->mkVar("main_i");
  ASSERT_NE(i, nullptr);
  Tnode* prepended = tstore->mkLt(num(-1), i);
  Tnode* stated = tstore->mkLeq(i, tstore->mkVar("main_n"));
  int checked = 0;
  int stating = 0;
  for (BasicPath* p : cfg->basic_paths) {
    TnodeMap<Tnode*> updates;
    TnodeSet live;
    Tnode* before = p->generateGuardAndUpdates(updates, live);
    Tnode* invariant = nullptr;
    EXPECT_EQ(p->generateGuardAndUpdates(updates, live, &invariant), before);
    EXPECT_TRUE(invariant->isTrue());
    if (!solver->isSat(tstore->mkAnd(before, tstore->mkNot(stated)))) ++stating;

    p->addAssumptionAtBegin(new Assumption(prepended));
    BasicPath* copy = p->duplicate();
    for (BasicPath* q : {p, copy}) {
      Tnode* guard = q->generateGuardAndUpdates(updates, live, &invariant);
      EXPECT_EQ(invariant, prepended);
      EXPECT_EQ(guard, before) << str(guard);
      // Without being asked apart, the invariant is a conjunct of the guard.
      Tnode* whole = q->generateGuardAndUpdates(updates, live);
      EXPECT_FALSE(solver->isSat(tstore->mkNot(tstore->mkEq(whole, tstore->mkAnd(prepended, before)))))
          << str(whole);
    }
    ++checked;
  }
  EXPECT_GE(checked, 3);
  EXPECT_GE(stating, 2) << "the paths that leave the loop head assume the stated invariant";
}

}  // namespace
}  // namespace tstest
