// What the kestrin_c builder makes of programs: store names, statement
// trees, hoisted calls, defines, array sizes, quantifiers and precedence.
#include <gtest/gtest.h>

#include "parsers/front_support.h"

using front_test::parse;
using front_test::printed;
using front_test::shape;

namespace {

CompoundInstr* bodyOf(Program* p, const char* name) {
  Procedure* proc = p->getProcedure(name);
  EXPECT_NE(proc, nullptr) << name;
  return static_cast<CompoundInstr*>(proc->getBody());
}

// The statement at `path` (indexes into nested compounds).
Instruction* at(Instruction* i, std::initializer_list<unsigned> path) {
  for (unsigned k : path) i = static_cast<CompoundInstr*>(i)->getInstruction(k);
  return i;
}

TEST(FrontBuilder, BuildsTheCountingLoop) {
  Program* p = parse(
      "int main() {\n"
      "  int x = 0;\n"
      "  while (x < 10) x++;\n"
      "  assert (x == 10);\n"
      "}\n");
  CompoundInstr* body = bodyOf(p, "main");
  // The ";" after the initialiser is a statement of its own; the loop sits
  // between two uses of the (empty) compound of its hoisted calls.
  EXPECT_EQ(shape(body), "C[A,E,C[C[],W(C[A,C[]])],T]");
  auto* h = at(body, {2, 0});
  auto* loop = static_cast<While*>(at(body, {2, 1}));
  EXPECT_EQ(at(loop->getBody(), {1}), h);
  EXPECT_TRUE(loop->getInvariant()->isTrue());
  EXPECT_EQ(printed(loop->getCondition()), "(< main_x 10)");
  EXPECT_EQ(printed(at(loop->getBody(), {0})), "main_x := (+ main_x 1);");
  EXPECT_EQ(printed(at(body, {0})), "main_x := 0;");
  EXPECT_EQ(printed(at(body, {3})), "assert ( (= main_x 10) )");

  Procedure* main = p->getProcedure("main");
  EXPECT_EQ(main->getReturnType(), tstore->getIntSort());
  ASSERT_NE(main->getReturnVar(), nullptr);
  EXPECT_TRUE(main->getParameters().empty());
  EXPECT_TRUE(p->setUpMainProcedure());
  EXPECT_EQ(p->getMainProcedure(), main);
}

TEST(FrontBuilder, NamesLocalsAfterTheirProcedure) {
  Program* p = parse(
      "void f(int x, bool b[], int a[N]) ;\n"
      "int main() { int x; bool y; int z[3]; }\n");
  std::vector<Tnode*>& params = p->getProcedure("f")->getParameters();
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(printed(params[0]), "f_x");
  EXPECT_EQ(params[1]->getSort(),
            tstore->getSstore()->mkArraySort(tstore->getIntSort(), tstore->getBoolSort()));
  EXPECT_EQ(tstore->mkVar("main_y")->getSort(), tstore->getBoolSort());
  EXPECT_NE(tstore->mkVar("main_z"), nullptr);
  EXPECT_EQ(tstore->mkVar("x"), nullptr);
  // N is no defined symbol, so f_a has no size; main_z has 3.
  ASSERT_EQ(p->array_sizes.size(), 1u);
  EXPECT_EQ(printed(p->array_sizes.begin()->second), "3");
  EXPECT_EQ(p->getProcedure("f")->getReturnType(), nullptr);
  EXPECT_EQ(p->getProcedure("f")->getReturnVar(), nullptr);
}

TEST(FrontBuilder, DefinesAreFreeSymbolsAndSizeArrays) {
  front_test::Outcome o = front_test::inChild([] {
    Program* p = parse(
        "#define N 5\n"
        "int main() { int a[N]; a[0] = N; }\n");
    Tnode* n = tstore->mkVar("N");
    if (!n || p->define_symbols.size() != 1 || p->define_symbols.count(n) != 1 ||
        p->define_symbols[n] != nullptr || p->array_sizes[tstore->mkVar("main_a")] != n)
      std::exit(3);
  });
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.output,
            "WARNING: kestrin will abstract away the value of the define and try to prove the "
            "parametric program. In case of unsafe results the counterexample might be "
            "spurious.\n");
}

TEST(FrontBuilder, StatementTreesWithoutCalls) {
  // Body of main after "int x; int a[2];" (two statements: E, E).
  struct {
    const char* statements;
    const char* shape;
  } cases[] = {
      {"for (x = 0; x < 2; x++) a[x] = 0;", "C[E,E,C[A,W(C[A,A])]]"},
      {"for (x = 0; x < 2; x++) { a[x] = 0; x = x; }", "C[E,E,C[A,W(C[C[A,A],A])]]"},
      {"while (x < 2) invariant: x >= 0; x++;", "C[E,E,C[W(A)]]"},
      {"while (x < 2) { x++; }", "C[E,E,C[C[],W(C[C[A],C[]])]]"},
      {"if (x < 2) x = 1;", "C[E,E,C[I(C[A],null)]]"},
      {"int y = 2 int z[x]; return y;", "C[E,E,A,E,C[A,R]]"},
      {"assume (x > 0); assert (x > 0);", "C[E,E,U,T]"},
  };
  for (const auto& c : cases) {
    Program* p = parse(std::string("int main() { int x; int a[2]; ") + c.statements + " }");
    EXPECT_EQ(shape(bodyOf(p, "main")), c.shape) << c.statements;
  }
}

TEST(FrontBuilder, HoistsCallsOutOfExpressionsInCompletionOrder) {
  Program* p = parse(
      "int f(int v) return v;\n"
      "int g(int v) return v;\n"
      "void h(int v) ;\n"
      "int main() {\n"
      "  int x;\n"
      "  x = f(x) + 1;\n"
      "  x = f(x) + g(x);\n"
      "  h(g(f(x)));\n"
      "  return f(x);\n"
      "}\n");
  CompoundInstr* body = bodyOf(p, "main");
  ASSERT_EQ(shape(body), "C[E,C[K,A],C[K,K,A],C[K,K,K],E,C[K,C[A,R]]]");

  auto* call = static_cast<Call*>(at(body, {1, 0}));
  EXPECT_STREQ(call->getProcedureName(), "f");
  EXPECT_EQ(call->getProcedureName(), p->getProcedure("f")->getName());
  Tnode* v = call->getReturnVar();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(static_cast<Assignment*>(at(body, {1, 1}))->getRHS(),
            tstore->mkPlus(v, tstore->mkNum(1)));

  auto* first = static_cast<Call*>(at(body, {2, 0}));
  auto* second = static_cast<Call*>(at(body, {2, 1}));
  EXPECT_STREQ(first->getProcedureName(), "f");
  EXPECT_STREQ(second->getProcedureName(), "g");
  EXPECT_NE(first->getReturnVar(), second->getReturnVar());
  EXPECT_EQ(static_cast<Assignment*>(at(body, {2, 2}))->getRHS(),
            tstore->mkPlus(first->getReturnVar(), second->getReturnVar()));

  // h(g(f(x))): innermost first, each result feeding the next call; the
  // statement call itself has no result variable.
  auto* cf = static_cast<Call*>(at(body, {3, 0}));
  auto* cg = static_cast<Call*>(at(body, {3, 1}));
  auto* ch = static_cast<Call*>(at(body, {3, 2}));
  EXPECT_STREQ(cf->getProcedureName(), "f");
  EXPECT_EQ(cg->getArguments(), std::vector<Tnode*>{cf->getReturnVar()});
  EXPECT_EQ(ch->getArguments(), std::vector<Tnode*>{cg->getReturnVar()});
  EXPECT_EQ(ch->getReturnVar(), nullptr);

  // return e: the result variable gets e, then returns.
  Tnode* rv = p->getProcedure("main")->getReturnVar();
  auto* ret_call = static_cast<Call*>(at(body, {5, 0}));
  auto* assign = static_cast<Assignment*>(at(body, {5, 1, 0}));
  EXPECT_EQ(assign->getLHS(), rv);
  EXPECT_EQ(assign->getRHS(), ret_call->getReturnVar());
  EXPECT_EQ(static_cast<Return*>(at(body, {5, 1, 1}))->getVariable(), rv);
}

TEST(FrontBuilder, LoopConditionCallsRunBeforeEveryTest) {
  Program* p = parse(
      "bool c(int v) return v < 3;\n"
      "int k(int v) return v;\n"
      "int main() {\n"
      "  int x;\n"
      "  int a[2];\n"
      "  while (c(x)) x++;\n"
      "  while (c(x)) invariant: x >= 0; x++;\n"
      "  for (x = k(0); c(x); a[k(x)]++) x = x;\n"
      "}\n");
  CompoundInstr* body = bodyOf(p, "main");
  ASSERT_EQ(shape(body),
            "C[E,E,C[C[K],W(C[A,C[K]])],C[C[K],W(C[A,C[K]])],"
            "C[C[K,A],C[K],W(C[A,C[K],A,C[K]])]]");
  for (unsigned k : {2u, 3u}) {
    Instruction* h = at(body, {k, 0});
    auto* loop = static_cast<While*>(at(body, {k, 1}));
    EXPECT_EQ(at(loop->getBody(), {1}), h) << "loop " << k;
    EXPECT_EQ(loop->getCondition(), static_cast<Call*>(at(h, {0}))->getReturnVar());
  }
  EXPECT_EQ(printed(static_cast<While*>(at(body, {3, 1}))->getInvariant()),
            "(not (< main_x 0))");

  // for: the initialisation's call runs once; the condition's call before
  // every test; the call in the increment with the increment.
  Instruction* cond_calls = at(body, {4, 1});
  auto* loop = static_cast<While*>(at(body, {4, 2}));
  EXPECT_STREQ(static_cast<Call*>(at(body, {4, 0, 0}))->getProcedureName(), "k");
  EXPECT_STREQ(static_cast<Call*>(at(cond_calls, {0}))->getProcedureName(), "c");
  EXPECT_EQ(at(loop->getBody(), {3}), cond_calls);
  auto* index_call = static_cast<Call*>(at(loop->getBody(), {1, 0}));
  EXPECT_STREQ(index_call->getProcedureName(), "k");
  Tnode* a = tstore->mkVar("main_a");
  Tnode* i = index_call->getReturnVar();
  EXPECT_EQ(static_cast<Assignment*>(at(loop->getBody(), {2}))->getRHS(),
            tstore->mkStore(a, i, tstore->mkPlus(tstore->mkSelect(a, i), tstore->mkNum(1))));
}

TEST(FrontBuilder, IfStatementsAndElseBinding) {
  Program* p = parse(
      "int main() {\n"
      "  int x;\n"
      "  if (x > 0) if (x > 1) x = 1; else x = 2;\n"
      "  if (x > 0) { x = 3; x = 4; } else ;\n"
      "}\n");
  CompoundInstr* body = bodyOf(p, "main");
  EXPECT_EQ(shape(body), "C[E,C[I(C[C[I(C[A],C[A])]],null)],C[I(C[A,A],C[E])]]");
}

TEST(FrontBuilder, ArrayElementUpdatesWriteTheWholeArray) {
  Program* p = parse(
      "int main() {\n"
      "  int a[4];\n"
      "  int i;\n"
      "  a[i] = a[i] + 1;\n"
      "  a[i]++;\n"
      "  a[i]--;\n"
      "}\n");
  CompoundInstr* body = bodyOf(p, "main");
  auto* assign = static_cast<Assignment*>(at(body, {2}));
  auto* inc = static_cast<Assignment*>(at(body, {3}));
  auto* dec = static_cast<Assignment*>(at(body, {4}));
  Tnode* a = tstore->mkVar("main_a");
  Tnode* i = tstore->mkVar("main_i");
  EXPECT_EQ(assign->getLHS(), a);
  EXPECT_EQ(inc->getLHS(), a);
  EXPECT_EQ(inc->getRHS(), assign->getRHS());
  EXPECT_EQ(dec->getRHS(), tstore->mkStore(a, i, tstore->mkMinus(tstore->mkSelect(a, i),
                                                                  tstore->mkNum(1))));
}

TEST(FrontBuilder, OperatorPrecedenceAndGrouping) {
  // Each assertion's formula against the term built by hand, for x, y, z of
  // type int and p, q, r of type bool.
  using Build = Tnode* (*)(Tnode* x, Tnode* y, Tnode* z, Tnode* p, Tnode* q, Tnode* r);
  struct {
    const char* expr;
    Build expected;
  } cases[] = {
      {"p ==> q ==> r",
       [](Tnode*, Tnode*, Tnode*, Tnode* p, Tnode* q, Tnode* r) {
         return tstore->mkImplies(p, tstore->mkImplies(q, r));
       }},
      {"p || q && r",
       [](Tnode*, Tnode*, Tnode*, Tnode* p, Tnode* q, Tnode* r) {
         return tstore->mkAnd(tstore->mkOr(p, q), r);
       }},
      {"!p && q",
       [](Tnode*, Tnode*, Tnode*, Tnode* p, Tnode* q, Tnode*) {
         return tstore->mkAnd(tstore->mkNot(p), q);
       }},
      {"x + y * z < 3",
       [](Tnode* x, Tnode* y, Tnode* z, Tnode*, Tnode*, Tnode*) {
         return tstore->mkLt(tstore->mkPlus(x, tstore->mkTimes(y, z)), tstore->mkNum(3));
       }},
      {"-x * y == z",
       [](Tnode* x, Tnode* y, Tnode* z, Tnode*, Tnode*, Tnode*) {
         return tstore->mkEq(tstore->mkTimes(tstore->mkUMinus(x), y), z);
       }},
      {"x - y - z > 0",
       [](Tnode* x, Tnode* y, Tnode* z, Tnode*, Tnode*, Tnode*) {
         return tstore->mkGt(tstore->mkMinus(tstore->mkMinus(x, y), z), tstore->mkNum(0));
       }},
      {"x / y % z != 0",
       [](Tnode* x, Tnode* y, Tnode* z, Tnode*, Tnode*, Tnode*) {
         return tstore->mkNeq(tstore->mkMod(tstore->mkDiv(x, y), z), tstore->mkNum(0));
       }},
      {"+x >= -3 || x <= y",
       [](Tnode* x, Tnode* y, Tnode*, Tnode*, Tnode*, Tnode*) {
         return tstore->mkOr(tstore->mkGeq(x, tstore->mkUMinus(tstore->mkNum(3))),
                             tstore->mkLeq(x, y));
       }},
      {"p = = q",
       [](Tnode*, Tnode*, Tnode*, Tnode* p, Tnode* q, Tnode*) { return tstore->mkEq(p, q); }},
  };
  const char* head = "void main(int x, int y, int z, bool p, bool q, bool r) assert (";
  for (const auto& c : cases) {
    Program* prog = parse(std::string(head) + c.expr + ");");
    auto* assertion = static_cast<Assertion*>(at(bodyOf(prog, "main"), {0}));
    auto v = [](const char* n) { return tstore->mkVar((std::string("main_") + n).c_str()); };
    EXPECT_EQ(assertion->getAssertion(),
              c.expected(v("x"), v("y"), v("z"), v("p"), v("q"), v("r")))
        << c.expr << ": " << printed(assertion->getAssertion());
  }
  // A quantifier's body reaches as far right as it can.
  Program* prog = parse(std::string(head) + "forall (int i) :: i < x && p);");
  Tnode* f = static_cast<Assertion*>(at(bodyOf(prog, "main"), {0}))->getAssertion();
  ASSERT_TRUE(f->isForall());
  EXPECT_TRUE(f->getArg(1)->isAnd());
  prog = parse(std::string(head) + "(forall (int i) :: i < x) && p);");
  f = static_cast<Assertion*>(at(bodyOf(prog, "main"), {0}))->getAssertion();
  ASSERT_TRUE(f->isAnd());
}

TEST(FrontBuilder, AssignsTheValueOfAComparison) {
  Program* p = parse("void main(bool b, int y, int z) b = y == z;");
  auto* assign = static_cast<Assignment*>(at(bodyOf(p, "main"), {0}));
  EXPECT_EQ(assign->getRHS(), tstore->mkEq(tstore->mkVar("main_y"), tstore->mkVar("main_z")));
}

TEST(FrontBuilder, QuantifiersBindFreshIntegerVariables) {
  Program* p = parse(
      "int id(int v) return v;\n"
      "int main() {\n"
      "  int a[3];\n"
      "  assert (forall (int i, int j) :: a[i] <= a[j] || exists (int i2) :: a[i2] == i);\n"
      "  assert (exists (int i) :: a[i] == 0);\n"
      "  assert (forall (int i) :: a[i] < id(a[0]));\n"
      "}\n");
  CompoundInstr* body = bodyOf(p, "main");
  Tnode* f = static_cast<Assertion*>(at(body, {1}))->getAssertion();
  ASSERT_TRUE(f->isForall());
  const TnodeSet& bound = static_cast<Forall*>(f)->getQuantVars();
  EXPECT_EQ(bound.size(), 2u);
  for (Tnode* v : bound) {
    EXPECT_EQ(v->getSort(), tstore->getIntSort());
    EXPECT_EQ(printed(v).substr(0, 3), "@v_");
  }
  // A quantified name is not left in scope: the second assertion reuses i.
  // A call inside a quantifier is hoisted when it does not depend on the
  // bound variables.
  EXPECT_TRUE(static_cast<Assertion*>(at(body, {2}))->getAssertion()->isExists());
  EXPECT_EQ(tstore->mkVar("main_i"), nullptr);
  EXPECT_EQ(shape(at(body, {3})), "C[K,T]");
}

TEST(FrontBuilder, CallsInRightOperandsRunUnderTheirGuard) {
  // Body of main after "int x; int y; int a[2];" (three statements). A call
  // in the right operand of &&, ==> (||) runs in the branch where the left
  // operand holds (fails); one anywhere else runs unconditionally.
  struct {
    const char* statement;
    const char* shape;      // of the statement
    const char* guard;      // the condition of its first branch, if any
  } cases[] = {
      {"assert (x > 0 && f(x) > 0);", "C[I(C[K],null),T]", "(< 0 main_x)"},
      {"assert (x > 0 ==> f(x) > 0);", "C[I(C[K],null),T]", "(< 0 main_x)"},
      {"assert (x > 0 || f(x) > 0);", "C[I(C[],C[K]),T]", "(< 0 main_x)"},
      {"assert (f(x) > 0 && x > 0);", "C[K,T]", ""},
      {"assert (x > 0 && y > 0);", "T", ""},
      {"assert (f(x) > 0 && g(y) > 0);", "C[K,I(C[K],null),T]", ""},
      // Guards nest: g runs when x > 0 holds and y > 0 does not.
      {"assert (x > 0 && (y > 0 || g(y) > 0));", "C[I(C[I(C[],C[K])],null),T]", "(< 0 main_x)"},
      // A chain of one operator puts each operand's calls inside the guard
      // of the one before, so that k guarded calls make k + 1 ways through;
      // an operand without calls joins the next guard's condition.
      {"assert (x > 0 && f(x) > 0 && g(y) > 0);", "C[I(C[K,I(C[K],null)],null),T]", "(< 0 main_x)"},
      {"assert ((x > 0 && f(x) > 0) && g(y) > 0);", "C[I(C[K,I(C[K],null)],null),T]",
       "(< 0 main_x)"},
      {"assert (x > 0 || f(x) > 0 || g(y) > 0);", "C[I(C[],C[K,I(C[],C[K])]),T]", "(< 0 main_x)"},
      {"assert (x > 0 && f(x) > 0 && y > 0 && g(y) > 0);", "C[I(C[K,I(C[K],null)],null),T]",
       "(< 0 main_x)"},
      // Operators of different kinds are not a chain.
      {"assert ((x > 0 && f(x) > 0) || g(y) > 0);", "C[I(C[K],null),I(C[],C[K]),T]", ""},
      // A left operand that reads an array the call may write is kept in a
      // Boolean set on both branches, and the operator uses that.
      {"assert (a[0] > 0 && set(a) > 0);", "C[I(C[A,K],C[A]),T]", ""},
      {"assert (a[0] > 0 || set(a) > 0);", "C[I(C[A],C[A,K]),T]", ""},
      // Inside a quantifier, a left operand naming its variable guards
      // nothing; one that does not name it still guards.
      {"assert (forall (int k) :: k > 0 ==> f(x) > a[k]);", "C[K,T]", ""},
      {"assert (forall (int k) :: x > 0 ==> f(x) > a[k]);", "C[I(C[K],null),T]", "(< 0 main_x)"},
      // A chain inside a quantifier: an operand that names the variable
      // ends the guarding (g runs under no guard), and one read without
      // calls there is tested with the next guard, beside the first.
      {"assert (forall (int k) :: x > 0 && f(x) > a[k] && g(y) > 0);", "C[I(C[K],null),K,T]",
       "(< 0 main_x)"},
      {"assert (forall (int k) :: x > 0 && f(x) > 0 && y > 0 && g(y) > a[k]);",
       "C[I(C[K],null),I(C[K],null),T]", "(< 0 main_x)"},
      {"assert (x > 0 ==> forall (int k) :: k > 0 ==> f(x) > a[k]);", "C[I(C[K],null),T]",
       "(< 0 main_x)"},
  };
  for (const auto& c : cases) {
    Program* p = parse(std::string("int f(int v) return v;\nint g(int v) return v;\n"
                                   "int set(int b[]) { b[0] = 1; return 1; }\n"
                                   "int main() { int x; int y; int a[2]; ") +
                       c.statement + " }");
    Instruction* s = at(bodyOf(p, "main"), {3});
    EXPECT_EQ(shape(s), c.shape) << c.statement;
    if (*c.guard) {
      ASSERT_TRUE(s->isCompound() && at(s, {0})->isIfThenElse()) << c.statement;
      EXPECT_EQ(printed(static_cast<IfThenElse*>(at(s, {0}))->getCondition()), c.guard)
          << c.statement;
    }
  }
}

TEST(FrontBuilder, GuardedOperatorsUseTheValuesSeenByTheirCalls) {
  Program* p = parse(
      "int f(int v) return v;\n"
      "int set(int b[]) { b[0] = 1; return 1; }\n"
      "int main() { int x; int a[2];\n"
      "  assert (x > 0 && f(x) > 0);\n"
      "  assert (a[0] > 0 || set(a) > 0);\n"
      "}\n");
  CompoundInstr* body = bodyOf(p, "main");
  // A scalar left operand cannot change under the call: the operator uses it.
  auto* call = static_cast<Call*>(at(static_cast<IfThenElse*>(at(body, {2, 0}))->getIfBranch(), {0}));
  Tnode* x = tstore->mkVar("main_x");
  Tnode* zero = tstore->mkNum(0);
  EXPECT_EQ(static_cast<Assertion*>(at(body, {2, 1}))->getAssertion(),
            tstore->mkAnd(tstore->mkGt(x, zero), tstore->mkGt(call->getReturnVar(), zero)));
  // A left operand reading a[0] is kept in b before set runs: b := true
  // where it holds, b := false and the call where it does not.
  auto* guard = static_cast<IfThenElse*>(at(body, {3, 0}));
  auto* kept_true = static_cast<Assignment*>(at(guard->getIfBranch(), {0}));
  auto* kept_false = static_cast<Assignment*>(at(guard->getElseBranch(), {0}));
  Tnode* b = kept_true->getLHS();
  EXPECT_EQ(b->getSort(), tstore->getBoolSort());
  EXPECT_EQ(kept_false->getLHS(), b);
  EXPECT_TRUE(kept_true->getRHS()->isTrue());
  EXPECT_TRUE(kept_false->getRHS()->isFalse());
  auto* set = static_cast<Call*>(at(guard->getElseBranch(), {1}));
  EXPECT_EQ(static_cast<Assertion*>(at(body, {3, 1}))->getAssertion(),
            tstore->mkOr(b, tstore->mkGt(set->getReturnVar(), zero)));
}

TEST(FrontBuilder, AChainTestsEachOperandWhereItsCallsEnd) {
  Program* p = parse(
      "int f(int v) return v;\n"
      "int set(int b[]) { b[0] = 1; return 1; }\n"
      "int main() { int x; int y; int a[2];\n"
      "  assert (x > 0 && f(x) > 0 && y > 0 && a[0] > 0 && set(a) > 0);\n"
      "}\n");
  // if (x > 0) { f; if (r > 0 && y > 0 && a[0] > 0) { b := true; set } else b := false }
  Instruction* s = at(bodyOf(p, "main"), {3});
  ASSERT_EQ(shape(s), "C[I(C[K,I(C[A,K],C[A])],null),T]");
  auto* outer = static_cast<IfThenElse*>(at(s, {0}));
  auto* f = static_cast<Call*>(at(outer->getIfBranch(), {0}));
  auto* inner = static_cast<IfThenElse*>(at(outer->getIfBranch(), {1}));
  Tnode* zero = tstore->mkNum(0);
  Tnode* x_pos = tstore->mkGt(tstore->mkVar("main_x"), zero);
  Tnode* f_pos = tstore->mkGt(f->getReturnVar(), zero);
  Tnode* y_pos = tstore->mkGt(tstore->mkVar("main_y"), zero);
  Tnode* a0_pos = tstore->mkGt(tstore->mkSelect(tstore->mkVar("main_a"), zero), zero);
  EXPECT_EQ(inner->getCondition(), tstore->mkAnd(tstore->mkAnd(f_pos, y_pos), a0_pos));
  // The part read before set runs is kept in b; x > 0 cannot change.
  Tnode* b = static_cast<Assignment*>(at(inner->getIfBranch(), {0}))->getLHS();
  auto* set = static_cast<Call*>(at(inner->getIfBranch(), {1}));
  EXPECT_EQ(static_cast<Assertion*>(at(s, {1}))->getAssertion(),
            tstore->mkAnd(tstore->mkAnd(x_pos, b), tstore->mkGt(set->getReturnVar(), zero)));
}

TEST(FrontBuilder, LoopHeadsRepeatTheirGuardedCalls) {
  Program* p = parse(
      "int f(int v) return v;\n"
      "int main() { int x; while (x > 0 && f(x) > 0) x--; }\n");
  // The guarded call stands before the loop and again at the end of its
  // body: the same compound, so the guard is tested anew each time.
  Instruction* loop = at(bodyOf(p, "main"), {1});
  EXPECT_EQ(shape(loop), "C[C[I(C[K],null)],W(C[A,C[I(C[K],null)]])]");
  EXPECT_EQ(at(loop, {0}), at(static_cast<While*>(at(loop, {1}))->getBody(), {1}));
}

TEST(FrontBuilder, ScopesOfLoopBodies) {
  // A name declared in a braced loop body is gone after it, so a sibling
  // body may not declare it again (store names are per procedure), and
  // using it after the loop is an error.
  front_test::Outcome o = front_test::parseInChild(
      "int main() {\n"
      "  while (true) { int t; t = 1; }\n"
      "  t = 2;\n"
      "}\n");
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.output, "At line 3: variable not declared: 't' (4)\n");
  o = front_test::parseInChild(
      "int main() {\n"
      "  while (true) { int t; }\n"
      "  while (true) { int t; }\n"
      "}\n");
  EXPECT_EQ(o.output, "At line 3: Already declared variable 't' (5)\n");
  // Declarations in if branches stay in the procedure's scope.
  Program* p = parse("int main() { if (true) { int t; } t = 1; }");
  EXPECT_EQ(shape(bodyOf(p, "main")), "C[C[I(C[E],null)],A]");
}

TEST(FrontBuilder, ProceduresMayCallThemselvesButNotLaterOnes) {
  Program* p = parse("int f(int n) return f(n - 1);\nint main() ;\n");
  std::set<const char*> calls;
  bodyOf(p, "f")->getProcedureCalls(calls);
  EXPECT_EQ(calls, std::set<const char*>{p->getProcedure("f")->getName()});
}

TEST(FrontBuilder, VoidParameterListIsEmpty) {
  Program* p = parse("int main(void) ;");
  EXPECT_TRUE(p->getProcedure("main")->getParameters().empty());
}

TEST(FrontBuilder, DeepNestingEndsWithMemoryExhausted) {
  // One parser stack entry per open parenthesis; the stacks stop growing
  // at 1048576 entries.
  std::string text = "int main() assert (" + std::string(1100000, '(');
  front_test::Outcome o = front_test::parseInChild(text);
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.output, "At line 1: memory exhausted\n");
  // Well below the limit nesting is fine.
  Program* p = parse("int main() assert (" + std::string(5000, '(') + "true" +
                     std::string(5000, ')') + ");");
  EXPECT_EQ(shape(bodyOf(p, "main")), "C[T]");
}

}  // namespace
