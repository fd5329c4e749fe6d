// Instructions: their printed forms, substitution, the calls they contain,
// the liveness transfer and the flat-form test.
#include <gtest/gtest.h>

#include "parsers/front_support.h"

using front_test::printed;

namespace {

// Checks the instruction classes one at a time, on terms over two integers x and y and an integer
// array a, declared in fresh stores for each test. Most tests are tables that pair an instruction
// with its expected text or variable set. They cover printing, substitution, the collection of
// called names, the liveness step and the flat-form test. Calls expected to end the process are
// run through inChild, so the test itself survives them.
class FrontAst : public ::testing::Test {
 protected:
  void SetUp() override {
    front_test::freshStores();
    Snode* i = tstore->getIntSort();
    x = tstore->declareVar("x", i);
    y = tstore->declareVar("y", i);
    a = tstore->declareVar("a", tstore->getSstore()->mkArraySort(i, i));
  }
  Tnode* num(int n) { return tstore->mkNum(n); }

  Tnode* x = nullptr;
  Tnode* y = nullptr;
  Tnode* a = nullptr;
};

TEST_F(FrontAst, PrintsEachStatement) {
  static const char name[] = "f";
  Call* with_result = new Call(name, {x, num(2)});
  with_result->setReturnVar(y);
  // The number of spaces is the indentation handed to the printer. Nested bodies are indented by
  // two more, and a loop without an invariant prints "true" in its place.
  struct {
    Instruction* instr;
    unsigned spaces;
    const char* text;
  } cases[] = {
      {new Assignment(x, tstore->mkPlus(x, num(1))), 2, "  x := (+ x 1);"},
      {new Assumption(tstore->mkLt(x, y)), 0, "assume ( (< x y) )"},
      {new Assertion(tstore->mkEq(x, y)), 1, " assert ( (= x y) )"},
      {new Return(x), 0, "return x;"},
      {new Empty(), 3, "   ;"},
      {new Error(), 0, "ERROR;"},
      {new Call(name), 0, "f ( );"},
      {new Call(name, {x}), 0, "f ( x );"},
      {with_result, 2, "  y = f ( x , 2 );"},
      {new CompoundInstr({new Empty(), new Return(y)}), 1, " ; return y;"},
      {new CompoundInstr(), 4, ""},
      {new While(tstore->mkLt(x, y), new Assignment(x, y)), 2,
       "  while ( (< x y) )\n"
       "    **invariant** ( true )\n"
       "  {\n"
       "    x := y;  }\n"},
      {new While(tstore->mkLt(x, y), tstore->mkLt(y, x), new Empty()), 0,
       "while ( (< x y) )\n"
       "  **invariant** (< y x)\n"
       "{\n"
       "  ;}\n"},
      {new IfThenElse(tstore->mkLt(x, y), new Empty()), 0,
       "if ( (< x y) ) {\n"
       "  ;}\n"},
      {new IfThenElse(tstore->mkLt(x, y), new Empty(), new Assignment(x, y)), 2,
       "  if ( (< x y) ) {\n"
       "    ;  }\n"
       "  else {\n"
       "    x := y;  }\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(printed(c.instr, c.spaces), c.text);
  // With no indentation given, the text is the bare semicolon.
  EXPECT_EQ(printed(static_cast<Instruction*>(new Empty())).size(), 1u);
}

TEST_F(FrontAst, SubstituteCopiesEverythingButTermlessStatements) {
  TnodeMap<Tnode*> none;
  // These hold nothing that a substitution replaces, so the same object comes back.
  Instruction* same[] = {new Return(x), new Empty(), new Error()};
  for (Instruction* i : same) EXPECT_EQ(i->substitute(none), i);
  // These are copied even when the map is empty, including an empty compound and a call without
  // arguments. The copy must be a different object with the same text.
  Instruction* copied[] = {new Assignment(x, y), new Assumption(tstore->mkLt(x, y)),
                           new Assertion(tstore->mkLt(x, y)), new CompoundInstr(),
                           new Call("f"), new While(tstore->mkLt(x, y), new Empty()),
                           new IfThenElse(tstore->mkLt(x, y), new Empty())};
  for (Instruction* i : copied) {
    Instruction* c = i->substitute(none);
    EXPECT_NE(c, i);
    EXPECT_EQ(printed(c), printed(i));
  }

  // x becomes y everywhere below, simultaneously with y becoming 7; a
  // call's result variable and a return's variable stay.
  TnodeMap<Tnode*> sm{{x, y}, {y, num(7)}};
  Call* call = new Call("f", {x, tstore->mkPlus(x, y)});
  call->setReturnVar(x);
  Instruction* tree = new CompoundInstr(
      {new Assignment(x, tstore->mkPlus(x, y)),
       new IfThenElse(tstore->mkLt(x, y), new Assertion(tstore->mkEq(x, num(0))),
                      new Assumption(tstore->mkLt(y, x))),
       new While(tstore->mkLt(x, num(3)), tstore->mkLt(y, x), call), new Return(x)});
  Instruction* s = tree->substitute(sm);
  EXPECT_EQ(printed(s),
            "y := (+ y 7);"
            "if ( (< y 7) ) {\n  assert ( (= y 0) )}\nelse {\n  assume ( (< 7 y) )}\n"
            "while ( (< y 3) )\n  **invariant** (< 7 y)\n{\n  x = f ( y , (+ y 7) );}\n"
            "return x;");
  // The original is untouched.
  EXPECT_EQ(printed(static_cast<CompoundInstr*>(tree)->getInstruction(0)), "x := (+ x y);");
}

TEST_F(FrontAst, CollectsEachCalledNameOnce) {
  // The result is a set of const char*, which compares addresses and not letters. All calls to one
  // procedure must therefore share one array, and the expected set must hold these same pointers.
  static const char f[] = "f";
  static const char g[] = "g";
  // The calls sit at the top level, in both sides of a branch and in a compound inside a loop; f
  // occurs three times but is collected once.
  Instruction* body = new CompoundInstr(
      {new Call(f), new IfThenElse(tstore->mkLt(x, y), new Call(f), new Call(g)),
       new While(tstore->mkLt(x, y), new CompoundInstr({new Call(f)})), new Assignment(x, y)});
  std::set<const char*> calls;
  body->getProcedureCalls(calls);
  EXPECT_EQ(calls, (std::set<const char*>{f, g}));
}

TEST_F(FrontAst, LivenessTransfer) {
  // The step runs backwards over one statement: an assignment removes its target from the live
  // set, then adds what its right side reads. For x := y, {x} becomes {y}; for x := x + 1, x is
  // removed and added again. An assumption only adds: {y} becomes {x, y} for x < 2.
  struct {
    Instruction* instr;
    TnodeSet live_before;
    TnodeSet live_after;
  } cases[] = {
      {new Assignment(x, tstore->mkPlus(x, num(1))), {x}, {x}},
      {new Assignment(x, num(0)), {x, y}, {y}},
      {new Assignment(x, y), {x}, {y}},
      // An array write keeps the array live: it occurs in its own store.
      {new Assignment(a, tstore->mkStore(a, x, y)), {a}, {a, x, y}},
      {new Assumption(tstore->mkLt(x, num(2))), {y}, {x, y}},
  };
  for (auto& c : cases) {
    // liveVariables changes the set it is given, so it works on a copy and the table keeps its
    // input.
    TnodeSet live = c.live_before;
    c.instr->liveVariables(live);
    EXPECT_EQ(live, c.live_after) << printed(c.instr);
  }
  // getVariables collects both sides of an assignment, target included; the number 1 is not a
  // variable and stays out.
  TnodeSet vars;
  (new Assignment(a, tstore->mkStore(a, x, num(1))))->getVariables(vars);
  EXPECT_EQ(vars, (TnodeSet{x, a}));
}

TEST_F(FrontAst, LivenessOfOtherStatementsEndsTheRun) {
  // Liveness and variable collection are defined for the simple statements of a path. Each
  // statement listed here must end the run with code 1 instead of giving an answer.
  std::vector<Instruction*> others = {new IfThenElse(tstore->mkTrue(), new Empty()),
                                      new While(tstore->mkTrue(), new Empty()),
                                      new CompoundInstr(), new Call("f"), new Return(x),
                                      new Empty(), new Error()};
  for (Instruction* i : others) {
    // Both methods are tried on each statement, in separate runs, because the first one would
    // already end the process.
    for (bool live : {true, false}) {
      front_test::Outcome o = front_test::inChild([&] {
        TnodeSet s;
        if (live) i->liveVariables(s);
        else i->getVariables(s);
      });
      EXPECT_TRUE(o.exited);
      EXPECT_EQ(o.code, 1);
      EXPECT_EQ(o.output, "");
    }
  }
}

TEST_F(FrontAst, FlatStatements) {
  // An assignment may hold one operation over variables, such as x + y, but not an operation
  // inside another.
  Tnode* sum = tstore->mkPlus(x, y);
  // In a condition the comparison is itself the one operation, so x < y is flat while x + y < 3 is
  // not.
  Tnode* nested = tstore->mkLt(tstore->mkPlus(x, y), num(3));
  EXPECT_TRUE((new Assignment(x, sum))->isFlat());
  EXPECT_FALSE((new Assignment(x, tstore->mkPlus(sum, tstore->mkTimes(x, y))))->isFlat());
  // An array element as the target is not flat, even with a plain variable on the right.
  EXPECT_FALSE((new Assignment(tstore->mkSelect(a, x), y))->isFlat());
  EXPECT_TRUE((new Assumption(tstore->mkLt(x, y)))->isFlat());
  EXPECT_FALSE((new Assumption(nested))->isFlat());
  EXPECT_FALSE((new Assertion(nested))->isFlat());
  EXPECT_TRUE((new Empty())->isFlat());
  EXPECT_FALSE((new Return(x))->isFlat());
  EXPECT_FALSE((new CompoundInstr())->isFlat());
}

}  // namespace
