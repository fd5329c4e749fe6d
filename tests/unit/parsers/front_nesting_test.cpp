// The bounds on statement nesting: each if (each else-if of a chain), while
// and for is a level, and a call is one level above the levels of the
// procedure it calls; loops (while, for) have a lower bound of their own,
// counted the same way. A program as deep as a bound is read, one level
// or loop deeper is refused with the line of the statement (or call) that
// goes too deep.
#include <gtest/gtest.h>

#include <string>

#include "parsers/front_support.h"

namespace {

constexpr unsigned B = kMaxStatementDepth;
constexpr unsigned L = kMaxLoopDepth;

std::string times(const std::string& s, unsigned n) {
  std::string out;
  out.reserve(s.size() * n);
  for (unsigned k = 0; k < n; ++k) out += s;
  return out;
}

// `levels` copies of `open`, one a line (the k-th copy on the k-th line),
// around `inner`, then `close` as many times.
std::string nest(const std::string& open, unsigned levels, const std::string& inner,
                 const std::string& close) {
  return times(open + "\n", levels) + inner + "\n" + times(close, levels);
}

// main declares x and n on its first line; its statements start on line 2.
std::string mainWith(const std::string& statements) {
  return "int main() { int x = 0; int n;\n" + statements + "}\n";
}

// The messages, at the line of the statement or call that goes too deep.
std::string tooDeepAt(unsigned line) {
  return "At line " + std::to_string(line) +
         ": statement nested too deeply (more than 1000 levels)\n";
}

std::string loopTooDeepAt(unsigned line) {
  return "At line " + std::to_string(line) + ": loop nested too deeply (more than 100 loops)\n";
}

std::string callTooDeepAt(const char* callee, unsigned line, bool loops = false) {
  return "At line " + std::to_string(line) + ": the call of '" + callee + "' nests " +
         (loops ? "loops too deeply (more than 100 loops)\n"
                : "statements too deeply (more than 1000 levels)\n");
}

// A chain of procedures f0 .. f<n-1>, each calling the one before at its
// top level, and main calling the last one: n levels of calls.
std::string callChain(unsigned n) {
  std::string text = "void f0(int v) { assert (v >= 0); }\n";
  for (unsigned k = 1; k < n; ++k)
    text += "void f" + std::to_string(k) + "(int v) { f" + std::to_string(k - 1) + "(v); }\n";
  return text + "int main() { f" + std::to_string(n - 1) + "(1); }\n";
}

// void f and int g, each nesting `inner` copies of `open` (one a line, with
// y and v in scope), then main nesting `outer` copies of `main_open` around
// the statement `call`. f and g take inner + 3 lines each, main's first line
// one more: the call stands on line 2 * inner + 8 + outer.
std::string calledFrom(const std::string& open, unsigned inner, const std::string& main_open,
                       unsigned outer, const std::string& call) {
  return "void f(int v) { int y = 0;\n" + nest(open, inner, "y = y + 1;", "}") +
         "}\nint g(int v) { int y = 0;\n" + nest(open, inner, "y = y + 1;", "}") +
         "return y; }\n" + mainWith(nest(main_open, outer, call, "}"));
}

struct NestCase {
  const char* name;
  std::string accepted;  // exactly as deep as the bound
  std::string refused;   // one level deeper
  std::string message;
};

TEST(FrontNesting, OneLevelPastTheBoundIsRefusedWithItsLine) {
  // Nests of one statement kind, one level a line: the level past the bound
  // stands on line bound + 2.
  auto levels = [](const char* name, const std::string& open, const std::string& inner,
                   const std::string& close) {
    return NestCase{name, mainWith(nest(open, B, inner, close)),
                    mainWith(nest(open, B + 1, inner, close)), tooDeepAt(B + 2)};
  };
  auto loops = [](const char* name, const std::string& open, const std::string& inner,
                  const std::string& close) {
    return NestCase{name, mainWith(nest(open, L, inner, close)),
                    mainWith(nest(open, L + 1, inner, close)), loopTooDeepAt(L + 2)};
  };
  // `call` in main below as many branches (or loops) as the bound leaves
  // beside the callee's B / 2 branches (L / 2 loops), less `more`, the
  // depth the call adds to where it stands; one deeper is refused.
  auto called = [](const char* name, bool loops, const char* callee, const std::string& call,
                   unsigned more = 0) {
    const unsigned inner = loops ? L / 2 : B / 2;
    const unsigned outer = loops ? L - inner - more : B - 1 - inner - more;
    const std::string open = loops ? "while (y < v) {" : "if (y < v) {";
    const std::string main_open = loops ? "while (x < n) {" : "if (x < n) {";
    return NestCase{name, calledFrom(open, inner, main_open, outer, call),
                    calledFrom(open, inner, main_open, outer + 1, call),
                    callTooDeepAt(callee, 2 * inner + 8 + outer + 1, loops)};
  };
  const NestCase cases[] = {
      levels("if", "if (x < n) {", "x = 1;", "}"),
      levels("if without braces", "if (x < n)", "x = 1;", ""),
      levels("else-if chain", "if (x == 0) x = 1; else", "x = 2;", ""),
      loops("while", "while (x < n) {", "x = x + 1;", "}"),
      loops("while without braces", "while (x < n)", "x = x + 1;", ""),
      loops("while with invariant", "while (x < n) invariant: x >= 0; {", "x = x + 1;", "}"),
      loops("while with invariant, without braces", "while (x < n) invariant: x >= 0;",
            "x = x + 1;", ""),
      loops("for", "for (x = 0; x < n; x++) {", "n = n - 1;", "}"),
      // Loops below branches: the branches count as levels, not as loops.
      {"loops inside branches",
       mainWith(nest("if (x < n)", B - L - 1, nest("while (x < n)", L, "x = 1;", ""), "")),
       mainWith(nest("if (x < n)", B - L - 1, nest("while (x < n)", L + 1, "x = 1;", ""), "")),
       loopTooDeepAt(B + 1)},
      {"branches inside loops",
       mainWith(nest("while (x < n)", L, nest("if (x < n)", B - L, "x = 1;", ""), "")),
       mainWith(nest("while (x < n)", L, nest("if (x < n)", B - L + 1, "x = 1;", ""), "")),
       tooDeepAt(B + 2)},
      // A call stands one level above the callee's levels, and among the
      // loops around it, whether it is a statement or inside an expression
      // (hoisted in front of its statement, at the same depth).
      called("statement call, levels", false, "f", "f(x);"),
      called("statement call, loops", true, "f", "f(x);"),
      called("expression call, levels", false, "g", "x = g(x) + 1;"),
      called("expression call, loops", true, "g", "x = g(x);"),
      called("call in a branch's condition, levels", false, "g", "if (g(x) > 0) x = 1;"),
      // The calls of a loop's condition, invariant or increment also run at
      // the end of its body, inside the loop: one level and one loop more.
      called("call in a loop's condition, levels", false, "g", "while (x < g(x)) x = x + 1;", 1),
      called("call in a for loop's condition, loops", true, "g", "for (x = 0; x < g(n); x++) ;", 1),
      called("call in a loop's invariant, loops", true, "g",
             "while (x < n) invariant: g(x) >= 0; x = x + 1;", 1),
      // A call in the right operand of &&, || or ==> runs in a branch on
      // the left operand: one level more, no loop more. A left operand
      // naming a quantified variable guards nothing.
      called("call under &&, levels", false, "g", "if (x > 0 && g(x) > 0) x = 1;", 1),
      called("call under || and &&, levels", false, "g", "assert (x > 0 || (n > 0 && g(x) > 0));",
             2),
      called("call under ==>, loops", true, "g", "assert (x > 0 ==> g(x) > 0);"),
      // In a chain, each operand's calls stand inside the guard of the one
      // before.
      called("second call of a chain, levels", false, "g",
             "assert (x > 0 && g(x) > 0 && g(n) > 0);", 2),
      called("third call of a chain, levels", false, "g",
             "assert (x > 0 || g(x) > 0 || n > 0 || g(n) > 0 || g(x) > 1);", 3),
      called("call under a quantified guard, levels", false, "g",
             "assert (forall (int k) :: k > 0 ==> g(x) > k);"),
      called("guarded call in a loop's condition, levels", false, "g",
             "while (x < n && g(x) > 0) x = x + 1;", 2),
      {"chain of calls", callChain(B), callChain(B + 1), callTooDeepAt("f1000", B + 2)},
  };
  for (const NestCase& c : cases) {
    front_test::Outcome ok = front_test::parseInChild(c.accepted);
    EXPECT_TRUE(ok.exited && ok.code == 0) << c.name << ": " << ok.output;
    EXPECT_EQ(ok.output, "") << c.name;
    front_test::Outcome refused = front_test::parseInChild(c.refused);
    EXPECT_TRUE(refused.exited) << c.name;
    EXPECT_EQ(refused.code, 1) << c.name;
    EXPECT_EQ(refused.output, c.message) << c.name;
  }
}

TEST(FrontNesting, StatementsInARowAreNotNested) {
  // Every level is closed again: statements one after another, and calls of
  // a procedure nested one loop below the bound, never add up.
  const unsigned n = 3 * B;
  const std::string deep_procedure =
      "void f(int v) { int y = 0;\n" + nest("while (y < v) {", L - 1, "y = y + 1;", "}") + "}\n";
  const std::string cases[] = {
      mainWith(times("while (x < n) { x = x + 1; }\n", n)),
      mainWith(times("if (x < n) { x = 1; } else { x = 2; }\n", n)),
      mainWith(times("for (x = 0; x < n; x++) ;\n", n)),
      deep_procedure + mainWith(times("f(x);\n", n)),
      // Nested as deep as allowed, and again after it.
      mainWith(nest("while (x < n) {", L, ";", "}") + nest("while (x < n) {", L, ";", "}") +
               nest("if (x < n) {", B, ";", "}")),
  };
  for (const std::string& text : cases) {
    front_test::Outcome o = front_test::parseInChild(text);
    EXPECT_TRUE(o.exited && o.code == 0) << o.output << "\n" << text.substr(0, 200);
    EXPECT_EQ(o.output, "");
  }
}

TEST(FrontNesting, EachProgramStartsAtLevelZero) {
  // A refused program ends the process, but a program read to its end must
  // leave nothing open for the next one read in the same process.
  front_test::Outcome o = front_test::inChild([] {
    const std::string deep =
        mainWith(nest("while (x < n) {", L, nest("if (x < n) {", B - L, ";", "}"), "}"));
    for (int k = 0; k < 3; ++k) front_test::parse(deep);
    front_test::parse(callChain(B));
    front_test::parse(callChain(B));
  });
  EXPECT_TRUE(o.exited && o.code == 0) << o.output;
  EXPECT_EQ(o.output, "");
}

}  // namespace
