// The program model: registration of procedures, the program dump, the
// call graph, the recursion test and the data handed to inlining.
#include <gtest/gtest.h>

#include "parsers/front_support.h"

using front_test::parse;

namespace {

std::string dump(Program* p) {
  std::ostringstream os;
  p->print(os);
  return os.str();
}

std::string callGraph(Program* p) {
  std::ostringstream os;
  p->printCallGraph(os);
  return os.str();
}

TEST(FrontProgram, PrintsProceduresBetweenFrames) {
  Program* p = parse("void f(int x, bool b[]) ;\nint main() ;\n");
  EXPECT_EQ(dump(p),
            "#============== [ PROGRAM ] ==============\n"
            "PROCEDURE 'f'\n"
            "  PRECONDITION: NULL\n"
            "  POSTCONDITION: NULL\n"
            "  RETURN TYPE: VOID\n"
            "  RETURN VAR: NULL\n"
            "  PARAMETERS: \n"
            "    Int  f_x\n"
            "    (Array Int Bool)  f_b\n"
            "  BODY\n"
            "{\n"
            "  ;}\n"
            "\n"
            "PROCEDURE 'main'\n"
            "  PRECONDITION: NULL\n"
            "  POSTCONDITION: NULL\n"
            "  RETURN TYPE: Int\n"
            "  RETURN VAR: @v_0\n"
            "  PARAMETERS: \n"
            "  BODY\n"
            "{\n"
            "  ;}\n"
            "\n"
            "#============== [ PROGRAM ] ==============\n");
}

TEST(FrontProgram, PrintsDefinesSizesAndConditions) {
  Program* p = parse("#define N\n#define M\nint main() { int a[N]; int b[M]; }\n");
  // A define with a value and pre- and postconditions are printed although
  // the language has no way to write them.
  Tnode* m = tstore->mkVar("M");
  p->addDefine(m, tstore->mkNum(4));
  Procedure* main = p->getProcedure("main");
  main->setPrecondition(tstore->mkLt(tstore->mkNum(0), tstore->mkVar("N")));
  main->setPostcondition(tstore->mkTrue());
  std::string text = dump(p);
  EXPECT_EQ(text.substr(0, text.find("PROCEDURE")),
            "#============== [ PROGRAM ] ==============\n"
            "# Symbol defined: N\n"
            "# Symbol defined: M (4)\n"
            "\n"
            "\n"
            "# Array sizes:\n"
            " - main_a --> N\n"
            " - main_b --> M\n"
            "\n");
  EXPECT_NE(text.find("  PRECONDITION: (< 0 N)\n  POSTCONDITION: ( true )\n"), std::string::npos);
}

TEST(FrontProgram, RegistersProceduresByName) {
  Program* p = parse("int f() return 1;\nint g() return f();\n");
  EXPECT_EQ(p->getProcedure("g")->name, "g");
  EXPECT_EQ(p->getProcedure("h"), nullptr);
  EXPECT_FALSE(p->setUpMainProcedure());
  EXPECT_EQ(p->getMainProcedure(), nullptr);
  std::string name = "f";  // found by text, not by pointer
  EXPECT_EQ(p->getProcedure(name.c_str()), p->getProcedure("f"));

  front_test::Outcome o = front_test::inChild([&] {
    p->addProcedure(new Procedure(nullptr, nullptr, "f"));
  });
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.output, "ERROR! Procedure 'f' has already been defined!\n");
}

TEST(FrontProgram, CallGraphAndInliningOrder) {
  // main calls f twice and g; g calls f; f is made before g.
  Program* p = parse(
      "int f(int v) return v;\n"
      "int g(int v) return f(v);\n"
      "void idle() ;\n"
      "int main() { int x; x = f(1); x = g(x) + f(x); }\n");
  p->buildCallGraph();
  EXPECT_EQ(callGraph(p),
            "#============== [ CALL GRAPH ] ==============\n"
            "'g' calls the procedures\n"
            "  f\n"
            "'main' calls the procedures\n"
            "  f\n"
            "  g\n"
            "#============== [ CALL GRAPH ] ==============\n"
            "\n");
  EXPECT_FALSE(p->callGraphHasLoops());
  // The recursion test gives every visited procedure an entry.
  EXPECT_NE(callGraph(p).find("'idle' does not call any procedure."), std::string::npos);

  std::vector<const char*> names;
  std::vector<Instruction*> bodies;
  std::vector<Tnode*> return_vars;
  std::vector<std::vector<Tnode*>*> parameters;
  p->getDataForInlining("main", names, bodies, return_vars, parameters);
  std::vector<std::string> listed(names.begin(), names.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"f", "f", "g", "main"}));
  Procedure* f = p->getProcedure("f");
  EXPECT_EQ(names[0], f->getName());
  EXPECT_EQ(bodies[0], f->getBody());
  EXPECT_EQ(return_vars[0], f->getReturnVar());
  EXPECT_EQ(*parameters[0], f->getParameters());
  EXPECT_NE(parameters[0], parameters[1]);  // each entry has its own copy
  EXPECT_EQ(return_vars[3], p->getProcedure("main")->getReturnVar());
}

TEST(FrontProgram, FindsRecursionAnywhere) {
  struct {
    const char* program;
    bool loops;
  } cases[] = {
      {"int f(int n) return f(n);\nint main() ;\n", true},
      {"int f(int n) return n;\nint g(int n) return f(n) + g(n);\nint main() return f(1);\n", true},
      // A chain k, g, f, h without a cycle.
      {"int h(int n) return n;\nint f(int n) return h(n);\nint g(int n) return f(n);\n"
       "int k(int n) return g(n);\nint main() return 0;\n",
       false},
      {"int main() return 0;\n", false},
  };
  for (const auto& c : cases) {
    Program* p = parse(c.program);
    p->buildCallGraph();
    EXPECT_EQ(p->callGraphHasLoops(), c.loops) << c.program;
  }
  // Mutual recursion needs a procedure called before it is written, which
  // the language refuses; build it by hand.
  Program* p = parse("int f(int n) return n;\nint g(int n) return f(n);\nint main() ;\n");
  Procedure* f = p->getProcedure("f");
  Procedure* g = p->getProcedure("g");
  static_cast<CompoundInstr*>(f->getBody())->addInstruction(new Call(g->getName()));
  p->buildCallGraph();
  EXPECT_TRUE(p->callGraphHasLoops());
}

}  // namespace
