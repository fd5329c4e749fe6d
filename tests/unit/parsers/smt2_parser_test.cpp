// The Horn-clause grammar and builder: the clauses built from assertions,
// the meaning of the term forms, and every message a bad script draws.
#include <gtest/gtest.h>

#include <iostream>

#include "smt2_support.h"

using smt2_test::inChild;
using smt2_test::parse;
using smt2_test::parseInChild;
using smt2_test::printed;

namespace {

// Checks what the Horn-clause front end makes of a script, in two ways. Scripts that should be
// accepted are mostly parsed in the test process, where the returned problem, its clauses and the
// global term store can be inspected. Scripts that should be refused end their process, so they
// run in a child, and its exit status and both output streams are compared. Most expectations are
// whole strings, so a change of wording, of printing order or of the numbering of fresh variables
// shows up here. The declarations below go in front of assertions that need ready-made names.
const char* const kHeader =
    "(set-logic HORN)\n"
    "(declare-fun P (Int) Bool)\n"
    "(declare-fun Q (Int) Bool)\n"
    "(declare-fun x () Int)\n"
    "(declare-fun y () Int)\n"
    "(declare-fun z () Int)\n"
    "(declare-fun b () Bool)\n"
    "(declare-fun a () (Array Int Int))\n"
    "(declare-fun r () Real)\n";

// The one clause of `script` (after the header) as "N: ... P: ..." lines.
std::string clauseOf(const std::string& assertion) {
  HornProblem* hp = parse(std::string(kHeader) + assertion);
  // This has to be an EXPECT: a fatal gtest assertion returns without a value, which a function
  // returning a string cannot do.
  EXPECT_EQ(hp->clauses.size(), 1u);
  // Reading the first element of an empty container is undefined. The empty string matches no
  // expected clause, so the caller's comparison fails as well.
  if (hp->clauses.empty()) return "";
  std::ostringstream os;
  (*hp->clauses.begin())->print(os);
  return os.str();
}

// The implication P(x) => P(x + 1) is the disjunction of not P(x) and P(x + 1), so the clause must
// hold one positive literal, the head, and one negative literal, the body.
TEST(Smt2Parser, InductiveStepIsOneLinearClause) {
  // The capture starts before parsing because check-sat prints while the script is being read.
  testing::internal::CaptureStdout();
  HornProblem* hp = parse(
      "(set-logic HORN)\n"
      "(declare-fun P (Int) Bool)\n"
      "(assert (forall ((x Int)) (=> (P x) (P (+ x 1)))))\n"
      "(check-sat)\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Solving...\nThe problem is linear, producing the transition system\n");
  ASSERT_EQ(hp->clauses.size(), 1u);
  Clause* c = *hp->clauses.begin();
  // These sizes are fatal checks since the lines below take the first element of each set.
  ASSERT_EQ(c->positive.size(), 1u);
  ASSERT_EQ(c->negative.size(), 1u);
  Tnode* head = *c->positive.begin();
  Tnode* body = *c->negative.begin();
  ASSERT_TRUE(body->isNot());
  // The bound variable is a fresh one, the same in body and head.
  Tnode* v = body->getArg(1)->getArg(1);
  // A search from the end limited to position 0 is a test for a prefix; the number after it is
  // left open.
  EXPECT_EQ(printed(v).rfind("@v_", 0), 0u);
  // This compares pointers, not printed text: it holds only if the store hands back the node it
  // already has when an equal term is built again. The term must be built in the same store the
  // script was parsed into.
  EXPECT_EQ(head, tstore->mkFunction(tstore->mkVar("P"), {tstore->mkPlus(v, tstore->mkNum(1))}));
  EXPECT_TRUE(tstore->mkVar("x") == nullptr);  // nothing named x was declared
}

// The script grows between its check-sat commands, and each verdict covers what stands above it.
// The first sees no clause and the second one clause with only P in its body, so both report
// linear. The third also sees a clause with P and Q in its body, which makes the problem
// non-linear.
TEST(Smt2Parser, CheckSatSolvesWithTheClausesReadSoFar) {
  testing::internal::CaptureStdout();
  HornProblem* hp = parse(std::string(kHeader) +
                          "(check-sat)\n"
                          "(assert (=> (and (P x) (> x 0)) (Q x)))\n"
                          "(check-sat)\n"
                          "(assert (=> (and (P x) (Q x)) false))\n"
                          "(check-sat)\n"
                          "(exit)\n"
                          "(assert (=> (P y) (P y)))\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Solving...\nThe problem is linear, producing the transition system\n"
            "Solving...\nThe problem is linear, producing the transition system\n"
            "Solving...\nThe problem is NOT linear. Not supported...\n");
  // Reading goes on after exit; clauses keep the order of the assertions.
  ASSERT_EQ(hp->clauses.size(), 3u);
  std::vector<std::string> heads;
  // A clause whose conclusion is false has no positive literal, so a dash stands for its head.
  for (Clause* c : hp->clauses) heads.push_back(c->positive.empty() ? "-" : printed(*c->positive.begin()));
  // The last clause, P(y) => P(y), is true whatever P is, and yet it is kept.
  EXPECT_EQ(heads, (std::vector<std::string>{"(Q x)", "-", "(P y)"}));
}

struct ClauseCase {
  const char* assertion;
  const char* clause;
};

// Each row pins the printed normal form of one assertion. In (=> (<= x y) (>= z x)) the premise is
// negated to y < x, and z >= x is written as not z < x; both print under [N], because only an
// applied predicate can be the head. Constants are folded too: (* 2 x 3) becomes 6 times x, and x
// - y becomes x plus -1 times y.
TEST(Smt2Parser, TermFormsBuildTheirTerms) {
  const ClauseCase cases[] = {
      // (+ x x) counts x twice; and/or count a repeated argument once.
      {"(assert (=> (P (+ x x)) (P x)))",
       "CLAUSE: \n -- linear clause --\n  [N] (not (P (* 2 x )))\n  [P] (P x)\n"},
      {"(assert (or (> x 0) (> x 0)))", "CLAUSE: \n -- linear clause --\n  [N] (< 0 x)\n"},
      {"(assert (P (+ x)))", "CLAUSE: \n -- linear clause --\n  [P] (P x)\n"},
      {"(assert (P (* 2 x 3)))", "CLAUSE: \n -- linear clause --\n  [P] (P (* 6 x ))\n"},
      {"(assert (P (- x y)))", "CLAUSE: \n -- linear clause --\n  [P] (P (+ x (* (- 1) y )))\n"},
      {"(assert (P (- x)))", "CLAUSE: \n -- linear clause --\n  [P] (P (* (- 1) x ))\n"},
      {"(assert (P (~ x)))", "CLAUSE: \n -- linear clause --\n  [P] (P (* (- 1) x ))\n"},
      {"(assert (P (mod x 2)))", "CLAUSE: \n -- linear clause --\n  [P] (P (mod x 2))\n"},
      {"(assert (P (select (store a 0 x) y)))",
       "CLAUSE: \n -- linear clause --\n  [P] (P (select (store a 0 x) y))\n"},
      {"(assert (P (ite b x y)))", "CLAUSE: \n -- linear clause --\n  [P] (P (ite b x y))\n"},
      {"(assert (=> (<= x y) (>= z x)))",
       "CLAUSE: \n -- linear clause --\n  [N] (< y x)\n  [N] (not (< z x))\n"},
      {"(assert (not (< r x)))", "CLAUSE: \n -- linear clause --\n  [N] (not (< r x))\n"},
      {"(assert (= b true))", "CLAUSE: \n -- linear clause --\n  [N] (= ( true ) b)\n"},
      // A plain constraint has no head.
      {"(assert (> x 0))", "CLAUSE: \n -- linear clause --\n  [N] (< 0 x)\n"},
      // Lets: bindings are replaced by their terms, a later binding sees an
      // earlier one.
      {"(assert (let ((u (+ x 1)) (w (+ u 1))) (P w)))",
       "CLAUSE: \n -- linear clause --\n  [P] (P (+ 1 (+ x 1)))\n"},
      {"(assert (let ((u 1)) (let ((w (+ u 1))) (P w))))",
       "CLAUSE: \n -- linear clause --\n  [P] (P 2)\n"},
      // A quantified variable named like a declared constant binds nothing.
      {"(assert (forall ((x Int)) (P x)))", "CLAUSE: \n -- linear clause --\n  [P] (P x)\n"},
      // The whole quantifier prefix goes, whatever its quantifiers.
      {"(assert (exists ((k Int)) (forall ((l Int)) (=> (and (P k) (Q l)) false))))",
       "CLAUSE: \n -- non-linear clause --\n  [N] (not (P @v_0))\n  [N] (not (Q @v_9))\n"},
  };
  for (const ClauseCase& c : cases) EXPECT_EQ(clauseOf(c.assertion), c.clause) << c.assertion;
}

// The set-info lines cover a symbol, a decimal, a string and no value at all. Only the assertion
// may leave a trace, and its quoted name holds a space, so it must be read as one symbol both
// where it is declared and where it is used.
TEST(Smt2Parser, IgnoredCommandsChangeNothing) {
  HornProblem* hp = parse(
      "(set-info :status sat)\n(set-info :version 2.6)\n(set-info :source \"x\")\n(set-info :empty)\n"
      "(set-logic HORN)\n(push 1)\n(pop 1)\n(declare-fun |quoted name| () Int)\n"
      "(assert (> |quoted name| 0))\n(exit)\n");
  EXPECT_EQ(hp->clauses.size(), 1u);
  // The script has no check-sat, and none of its other commands may fill these two.
  EXPECT_TRUE(hp->state_variables.empty());
  EXPECT_TRUE(hp->rules.empty());
}

// The output is everything the child writes to standard output, so progress lines printed before
// the message belong in it.
struct MessageCase {
  const char* script;
  const char* output;
};

TEST(Smt2Parser, EachBadScriptGetsItsMessageAndLine) {
  const MessageCase cases[] = {
      // Syntax errors, with this parser's token names.
      {"", "At line 1: syntax error, unexpected $end, expecting '('\n"},
      {"(set-logic HORN)\n(push)", "At line 2: syntax error, unexpected ')', expecting TK_NUM\n"},
      {"(get-info :name)", "At line 1: syntax error, unexpected TK_GETINFO\n"},
      {"(define-sort S () Int)", "At line 1: syntax error, unexpected TK_DEFINESORT\n"},
      {"(get-unsat-core)", "At line 1: syntax error, unexpected TK_GETUNSATCORE\n"},
      {"(assert (! (> 1 0) :named a))", "At line 1: syntax error, unexpected TK_ANNOT\n"},
      {"(assert (= (- 1 2 3) 0))", "At line 1: syntax error, unexpected TK_NUM, expecting ')'\n"},
      {"(assert true", "At line 1: syntax error, unexpected $end, expecting ')'\n"},
      // After a command the parser has already reduced to the whole script.
      {"(set-logic HORN))", "At line 1: syntax error, unexpected ')', expecting $end\n"},
      {"(check-sat) x",
       "Solving...\nThe problem is linear, producing the transition system\n"
       "At line 1: syntax error, unexpected TK_SYM, expecting $end\n"},
      // Commands.
      {"(set-logic QF_LIA)", "At line 1: logic not supported\n"},
      {"(set-option :produce-models true)", "At line 1: not yet supported TK_SETOPTION\n"},
      {"(set-option :foo bar)", "At line 1: variable not declared: 'bar' (1)\n"},
      {"(set-option :foo :bar)", "At line 1: not yet supported TK_KEY\n"},
      {"(set-option :foo (1))", "At line 1: not yet supported ( s_expr )\n"},
      {"(declare-sort U 0)", "At line 1: not yet supported TK_DECLARESORT\n"},
      {"(declare-fun f (Int) Int)\n(declare-fun f () Bool)", "At line 2: Variable already declared\n"},
      {"(declare-fun f () Int)\n(declare-fun f (Int) Int)", "At line 2: Variable already declared\n"},
      {"(define-fun f ((a Int)) Int a)", "At line 1: variable not declared: 'a' (2)\n"},
      {"(define-fun f () Int 1)", "At line 1: not yet supported TK_DEFINEFUN (2)\n"},
      {"(declare-fun c () Int)\n(define-fun f ((c Int)) Int c)",
       "At line 2: not yet supported TK_DEFINEFUN (1)\n"},
      {"(get-assertions)", "At line 1: not yet supported TK_GETASSERTIONS\n"},
      {"(get-model)", "At line 1: not yet supported TK_GETMODEL\n"},
      {"(get-proof)", "At line 1: not yet supported TK_GETPROOF\n"},
      {"(get-value (1 2))", "At line 1: not yet supported TK_GETVALUE\n"},
      {"(get-assignment)", "At line 1: not yet supported TK_GETASSIGNMENT\n"},
      {"(get-option :verbosity)", "At line 1: syntax error, unexpected TK_VERBOSITY, expecting TK_KEY\n"},
      {"(get-option :x)", "At line 1: not yet supported TK_GETOPTION\n"},
      // Sorts.
      {"(declare-fun U () Int)\n(declare-fun f (U) Int)", "At line 2: User-defined sorts are not supported\n"},
      {"(declare-fun f (U) Int)", "At line 1: variable not declared: 'U' (4)\n"},
      // Names.
      {"(assert (> y 0))", "At line 1: variable not declared: 'y' (4)\n"},
      {"(assert (forall ((x Int))\n (> y x)))", "At line 2: Variable not declared: 'y' (3)\n"},
      {"(assert (forall ((x Int)) (let ((x 1)) (> x 0))))", "At line 1: Variable 'x' already declared\n"},
      {"(assert (let ((x 1) (x 2)) (> x 0)))", "At line 1: Variable 'x' already declared\n"},
      // Terms.
      {"(declare-fun x () Int)\n(assert (= x))", "At line 2: Something bad happened\n"},
      {"(declare-fun x () Int)\n(assert (= x x x))", "At line 2: Something bad happened\n"},
      {"(assert (xor true false))", "At line 1: not yet supported TK_XOR\n"},
      {"(assert (= (div 4 2) 2))", "At line 1: not yet supported TK_DIV\n"},
      {"(assert (= (/ 4 2) 2))", "At line 1: not yet supported TK_DIV\n"},
      {"(assert (distinct 1 2))", "At line 1: not yet supported TK_DISTINCT\n"},
      {"(assert (= 1.5 1))", "At line 1: not yet supported ( s_expr )\n"},
      {"(assert (= #x0f 1))", "At line 1: not yet supported ( s_expr )\n"},
      {"(assert (= #b01 1))", "At line 1: not yet supported ( s_expr )\n"},
      {"(assert (bvslt 1 2))", "At line 1: not yet supported TK_BVSLT\n"},
      {"(assert (= (bvadd 1 2) 3))", "At line 1: not yet supported TK_BVADD\n"},
      {"(assert (= (bvneg 1) 3))", "At line 1: not yet supported TK_BVNEG\n"},
      {"(assert (= (bvlshr 1 2) 3))", "At line 1: not yet supported TK_BVLSHR\n"},
      {"(declare-fun a () (Array Int Int))\n(assert (= (diff a a) 0))", "At line 2: not yet supported TK_DIFF\n"},
      {"(assert (= (as x Int) 0))", "At line 1: variable not declared: 'x' (4)\n"},
      {"(declare-fun x () Int)\n(assert (= (as x Int) 0))", "At line 2: not yet supported TK_AS\n"},
      // An indexed identifier reads as an application of "_".
      {"(assert (= (_ bv1 8) 0))", "At line 1: variable not declared: '_' (4)\n"},
  };
  // The checks are not fatal, so one run reports every row that differs, each with its script.
  for (const MessageCase& c : cases) {
    auto o = parseInChild(c.script);
    EXPECT_TRUE(o.exited) << c.script;
    EXPECT_EQ(o.code, 1) << c.script;
    EXPECT_EQ(o.out, c.output) << c.script;
    // These messages go to standard output, so anything on standard error is a failure.
    EXPECT_EQ(o.err, "") << c.script;
  }
}

// Ill-sorted and misapplied terms would end the run in the term store
// without a line; the builder refuses them with their line.
TEST(Smt2Parser, IllSortedTermsAreRefusedWithTheirLine) {
  // A message names the operator as the script wrote it, but quotes the term as the store built
  // it. So (+ 1 2) is quoted as '3', true as '( true )', and a quantified x as '@v_0'. Keep this
  // in mind when adding rows: a change in how the store simplifies or prints terms changes the
  // expected text.
  const MessageCase cases[] = {
      {"(assert (and 1 true))", "At line 1: argument of 'and' must be of sort Bool, not Int: '1'\n"},
      {"(assert (not 1))", "At line 1: argument of 'not' must be of sort Bool, not Int: '1'\n"},
      {"(assert (=> true 1))", "At line 1: argument of '=>' must be of sort Bool, not Int: '1'\n"},
      {"(assert (+ 1 2))", "At line 1: argument of 'assert' must be of sort Bool, not Int: '3'\n"},
      {"(assert (> true 0))", "At line 1: argument of '>' must be of sort Int or Real, not Bool: '( true )'\n"},
      {"(assert (= (+ true 1) 0))",
       "At line 1: argument of '+' must be of sort Int or Real, not Bool: '( true )'\n"},
      {"(assert (= true 0))", "At line 1: arguments of '=' must have the same sort, not Bool and Int\n"},
      {"(declare-fun r () Real)\n(assert (= (mod r 2) 0))",
       "At line 2: argument of 'mod' must be of sort Int, not Real: 'r'\n"},
      {"(assert (= (ite 1 2 3) 2))", "At line 1: argument of 'ite' must be of sort Bool, not Int: '1'\n"},
      {"(assert (= (select 1 2) 2))", "At line 1: first argument of 'select' must be an array, not Int: '1'\n"},
      {"(declare-fun a () (Array Int Bool))\n(assert (select a true))",
       "At line 2: index of 'select' must be of sort Int, not Bool: '( true )'\n"},
      {"(declare-fun a () (Array Int Bool))\n(assert (= a (store a 0 1)))",
       "At line 2: element of 'store' must be of sort Bool, not Int: '1'\n"},
      {"(assert (forall ((x Int)) x))", "At line 1: argument of 'forall' must be of sort Bool, not Int: '@v_0'\n"},
      {"(declare-fun P (Int Bool) Bool)\n(assert (P 1))", "At line 2: 'P' takes 2 argument(s), not 1\n"},
      {"(declare-fun P (Int Bool) Bool)\n(assert (P 1 2))",
       "At line 2: argument 2 of 'P' must be of sort Bool, not Int: '2'\n"},
      {"(declare-fun P (Int) Bool)\n(assert P)", "At line 2: 'P' takes 1 argument(s), not 0\n"},
      {"(declare-fun c () Int)\n(assert (c 1))", "At line 2: 'c' is not a function symbol\n"},
      // A let over a declared name would never be seen.
      {"(declare-fun c () Int)\n(assert (let ((c 1)) (> c 0)))", "At line 2: Variable 'c' already declared\n"},
      // Clauses the normal forms cannot split.
      {"(declare-fun P (Int) Bool)\n(assert (forall ((x Int)) (or (P x) (forall ((y Int)) (P y)))))",
       "At line 2: assertion is not a clause (a quantifier or if-then-else below a connective): "
       "'(forall ( (@v_0 Int) ) (or (P @v_0) (forall ( (@v_2 Int) ) (P @v_2))))'\n"},
      {"(declare-fun b () Bool)\n(assert (or b (ite b b b)))",
       "At line 2: assertion is not a clause (a quantifier or if-then-else below a connective): "
       "'(or b (ite b b b))'\n"},
  };
  // Status 1 together with a complete message shows that the builder refused the term, and the
  // empty standard error that nothing else complained.
  for (const MessageCase& c : cases) {
    auto o = parseInChild(c.script);
    EXPECT_TRUE(o.exited) << c.script;
    EXPECT_EQ(o.code, 1) << c.script;
    EXPECT_EQ(o.out, c.output) << c.script;
    EXPECT_EQ(o.err, "") << c.script;
  }
}

// Both sides of the limit are tried: a deep term that must still be parsed, and one that must be
// refused with a message, not a crash.
TEST(Smt2Parser, DeepNestingGrowsTheStacksUpToTheirLimit) {
  // Far beyond the stacks' first 200 entries.
  std::string sum = "x";
  // Each round wraps the last sum: two rounds give (+ (+ x 1) 1). The nesting is on the left, so
  // the parser has to keep all 3000 open sums at once before it can finish the innermost.
  for (int k = 0; k < 3000; ++k) sum = "(+ " + sum + " 1)";
  HornProblem* hp = parse(std::string(kHeader) + "(assert (P " + sum + "))\n");
  ASSERT_EQ(hp->clauses.size(), 1u);
  EXPECT_EQ((*hp->clauses.begin())->positive.size(), 1u);

  // Each open "(not" holds two entries; past 1048576 the parser gives up.
  std::string deep = "(assert ";
  // 600000 times 2 entries is 1200000, above the limit, which is reached after about 524000 of
  // them. The parentheses are never closed, as the parser has to stop before the end of the text.
  for (int k = 0; k < 600000; ++k) deep += "(not ";
  auto o = parseInChild(deep, 60);
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "At line 1: memory exhausted\n");
}

// P(x) and Q(x) would both be positive literals, and a Horn clause has at most one.
TEST(Smt2Parser, TwoHeadsAreNotAHornClause) {
  auto o = parseInChild(
      "(set-logic HORN)\n(declare-fun P (Int) Bool)\n(declare-fun Q (Int) Bool)\n"
      "(assert (forall ((x Int)) (=> (> x 0) (or (P x) (Q x)))))\n(check-sat)\n");
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.code, 1);
  // The script ends in check-sat, but the run stops at the assertion, so no progress line is
  // printed.
  EXPECT_EQ(o.out, "");
  // Unlike the messages in the tables above, this one goes to standard error and carries no line
  // number. It shows the assertion after rewriting: the implication has become a disjunction with
  // the negated premise last.
  EXPECT_EQ(o.err,
            "ERROR: clause\n    '(forall ( (@v_0 Int) ) (or (or (P @v_0) (Q @v_0)) (not (< 0 @v_0)))) is not a "
            "horn clause'\n\n");
}

// The script binds x by a quantifier and y by a let, and neither may outlive its assertion, or a
// later command could see the name. It runs in a child so that what is printed after parsing can
// be collected.
TEST(Smt2Parser, ScopesAreEmptyBetweenCommands) {
  auto o = inChild([] {
    parse("(set-logic HORN)\n(declare-fun P (Int) Bool)\n"
          "(assert (forall ((x Int)) (let ((y x)) (P y))))\n");
    // This has to come after the parse, when the bindings should be gone; only its heading is
    // expected, with no entry below it.
    printContent();
    std::cout << (tmpVarExists("x") ? "x bound" : "x free") << std::endl;
  });
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "Content:\n");
  EXPECT_EQ(o.out, "x free\n");
}

}  // namespace
