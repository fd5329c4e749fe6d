// The command language: definitions, scoping, types, errors.
#include <z3.h>

#include <string>

#include "script.h"

using namespace yt;

TEST(YiceslVersion, IsNonEmpty) { EXPECT_STRNE(yicesl_version(), ""); }

TEST(YiceslScopes, DefinitionsAndAssertionsGoAwayAtTheMatchingPop) {
  Ctx c;
  // The commands run in order in one context, so each expected answer rests on the lines before
  // it. In the inner scope k is a real and may be 0.5; after the pop the name means the integer k
  // = x + 1 again, so 0.5 is contradictory. The last pop is refused because no scope is left to
  // close.
  c.run({
      {"(define x::int)", OK},
      {"(push)", OK},
      {"(define k::int)", OK},
      {"(assert (= k (+ x 1)))", OK},
      {"(define k::int)", REFUSED},  // same scope
      {"(define k::real)", REFUSED},
      {"(push)", OK},
      {"(define k::real)", OK},  // hides the outer k
      {"(assert (= k 0.5))", OK},
      {"(check)", SAT},
      {"(pop)", OK},
      {"(assert (= k 0.5))", OK},  // the int k again
      {"(check)", UNSAT},
      {"(pop)", OK},
      {"(check)", SAT},  // its assertions went with it
      {"(assert (= k 1))", REFUSED},
      {"(define k::bool)", OK},  // the name is free again
      {"(assert k)", OK},
      {"(check)", SAT},
      {"(pop)", REFUSED},
  });
}

TEST(YiceslScopes, PredicatesAndValuesAreScopedToo) {
  Ctx c;
  // The name r[00] gets two opposite bodies in turn. With z1 > 5 the argument 3 fails, and with z1
  // < 5 it holds. Had the first definition survived its pop, the second would be refused as a
  // duplicate, or the final check would still use the old body.
  c.run({
      {"(define x::int)", OK},
      {"(push)", OK},
      {"(define (p y::int )::bool (> y x))", OK},
      {"(define v::int 7)", OK},
      {"(assert (p v))", OK},
      {"(pop)", OK},
      {"(assert (p 1))", REFUSED},
      {"(assert (= v 7))", REFUSED},
      // The engine redefines a temporary predicate in fresh scopes.
      {"(push)", OK},
      {"(define (r[00] z1::int )::bool (> z1 5))", OK},
      {"(assert (r[00] 3))", OK},
      {"(check)", UNSAT},
      {"(pop)", OK},
      {"(push)", OK},
      {"(define (r[00] z1::int )::bool (< z1 5))", OK},
      {"(assert (r[00] 3))", OK},
      {"(check)", SAT},
      {"(pop)", OK},
  });
}

TEST(YiceslScopes, ParametersAndBoundVariablesHideGlobals) {
  Ctx c;
  // Globally z1 is 5 and a[z1] is 6. The call (p 7 7) is satisfiable only if the parameters are
  // kept apart from these globals, while (p z1 a[z1]) passes the globals in and demands 5 = 6. In
  // (eqg 7) the body compares 7 with g, which is 5; if g were taken for the parameter, it would
  // read 7 = 7 and hold. The quantifiers follow the same rule: some integer is 100 although the
  // global is 5, and not every integer is 5 although the global is.
  c.run({
      {"(define z1::int)", OK},
      {"(define a[z1]::int)", OK},
      {"(assert (= z1 5))", OK},
      {"(assert (= a[z1] 6))", OK},
      {"(define (p z1::int a[z1]::int )::bool (and (= z1 a[z1]) (> z1 0)))", OK},
      {"(push)", OK},
      {"(assert (p 7 7))", OK},  // would contradict the globals
      {"(check)", SAT},
      {"(pop)", OK},
      {"(push)", OK},
      {"(assert (p z1 a[z1]))", OK},  // the globals, 5 and 6
      {"(check)", UNSAT},
      {"(pop)", OK},
      // A named value that stands for the global z1 inside a body where the
      // parameter z1 hides it: the two must stay apart.
      {"(define g::int z1)", OK},
      {"(define (eqg z1::int )::bool (= z1 g))", OK},
      {"(push)", OK}, {"(assert (eqg 7))", OK}, {"(check)", UNSAT}, {"(pop)", OK},
      {"(push)", OK}, {"(assert (eqg 5))", OK}, {"(check)", SAT}, {"(pop)", OK},
      {"(push)", OK},
      {"(assert (exists (z1::int) (= z1 100)))", OK},
      {"(check)", SAT},
      {"(pop)", OK},
      {"(push)", OK},
      {"(assert (forall (z1::int) (= z1 5)))", OK},
      {"(check)", UNSAT},
      {"(pop)", OK},
  });
}

// Integer division rounds so that the remainder is not negative: -7 = 2 * (-4) + 1, hence div
// gives -4 and mod gives 1. Subtraction groups from the left, so (- 10 1 2) is 7, and with a
// single operand it negates. The distinct case leaves no value for i: between 0 and 3 there are
// only 1 and 2, and both are excluded.
TEST(YiceslTypes, IntegersMixWithReals) {
  Ctx c;
  // Most cases sit in a scope of their own, so that their assertions on i and r don't add up.
  // Between 0 and 1 there is a real but no integer, which shows that the two types stay distinct
  // even when mixed. An integer is accepted where a real is expected, as in the definition of q,
  // but a real is never turned into an integer: k, div and mod refuse it. In the ite with one
  // integer and one real branch, r < 0 selects the 0.5.
  c.run({
      {"(define i::int)", OK},
      {"(define r::real)", OK},
      {"(push)", OK}, {"(assert (< 0 i))", OK}, {"(assert (< i 1))", OK}, {"(check)", UNSAT}, {"(pop)", OK},
      {"(push)", OK}, {"(assert (< 0 r))", OK}, {"(assert (< r 1))", OK}, {"(check)", SAT}, {"(pop)", OK},
      {"(push)", OK}, {"(assert (= i r))", OK}, {"(assert (= r 1/2))", OK}, {"(check)", UNSAT}, {"(pop)", OK},
      {"(push)", OK}, {"(assert (= (+ i r) 1.5))", OK}, {"(assert (= i 1))", OK}, {"(check)", SAT}, {"(pop)", OK},
      {"(push)", OK}, {"(assert (= (+ i r) 1.5))", OK}, {"(assert (= r 0))", OK}, {"(check)", UNSAT}, {"(pop)", OK},
      {"(push)", OK}, {"(assert (= (* 2 i) r))", OK}, {"(assert (= r 3))", OK}, {"(check)", UNSAT}, {"(pop)", OK},
      // '/' divides integers as integers, anything else as reals.
      {"(push)", OK}, {"(assert (= (/ 7 2) 3))", OK}, {"(check)", SAT}, {"(pop)", OK},
      {"(push)", OK}, {"(assert (= (/ 7 2.0) 3.5))", OK}, {"(check)", SAT}, {"(pop)", OK},
      {"(push)", OK}, {"(assert (= (/ r 2) 1.25))", OK}, {"(assert (/= r 2.5))", OK}, {"(check)", UNSAT}, {"(pop)", OK},
      {"(push)", OK}, {"(assert (= (div -7 2) -4))", OK}, {"(assert (= (mod -7 2) 1))", OK}, {"(check)", SAT}, {"(pop)", OK},
      {"(push)", OK}, {"(assert (= (- 10 1 2) 7))", OK}, {"(assert (= (- i) -3))", OK}, {"(assert (/= i 3))", OK}, {"(check)", UNSAT}, {"(pop)", OK},
      {"(push)", OK}, {"(assert (= (ite (> r 0) i 0.5) 0.5))", OK}, {"(assert (< r 0))", OK}, {"(check)", SAT}, {"(pop)", OK},
      {"(push)", OK}, {"(assert (distinct i 1 2))", OK}, {"(assert (> i 0))", OK}, {"(assert (< i 3))", OK}, {"(check)", UNSAT}, {"(pop)", OK},
      {"(define q::real i)", OK},
      {"(define k::int r)", REFUSED},
      {"(assert (div r 2))", REFUSED},
      {"(assert (= (mod i 2.5) 0))", REFUSED},
  });
}

TEST(YiceslTypes, NatIsNeverNegative) {
  Ctx c;
  // The lower bound has to follow the type wherever it appears: on a constant, on the result of a
  // function and on bound variables. The forall case is satisfiable only because m ranges over the
  // values from 0 up; over all integers, m >= 0 would be false. Defining a nat as -1 is not
  // refused as a type error but makes the scope unsatisfiable, and the pop removes that again.
  c.run({
      {"(define n::nat)", OK},
      {"(push)", OK}, {"(assert (< n 0))", OK}, {"(check)", UNSAT}, {"(pop)", OK},
      {"(push)", OK}, {"(assert (= n 0))", OK}, {"(check)", SAT}, {"(pop)", OK},
      {"(define g::(-> int nat))", OK},
      {"(push)", OK}, {"(assert (< (g -3) 0))", OK}, {"(check)", UNSAT}, {"(pop)", OK},
      {"(push)", OK}, {"(assert (exists (m::nat) (< m 0)))", OK}, {"(check)", UNSAT}, {"(pop)", OK},
      {"(push)", OK}, {"(assert (forall (m::nat) (>= m 0)))", OK}, {"(check)", SAT}, {"(pop)", OK},
      {"(push)", OK}, {"(define m::nat -1)", OK}, {"(check)", UNSAT}, {"(pop)", OK},
  });
}

TEST(YiceslTypes, BooleanEqualityAndConnectives) {
  Ctx c;
  // The assertion b = (not c) is made outside the scopes and holds for all the cases below. The if
  // case fails either way: if b is true then c is false, and if b is false then c is true, so (not
  // c) is false. Without operands, or is false and and is true. Equality needs two sides of
  // matching kind, so comparing b with the number 1 is refused.
  c.run({
      {"(define b::bool)", OK},
      {"(define c::bool)", OK},
      {"(assert (= b (not c)))", OK},
      {"(push)", OK}, {"(assert (= b c))", OK}, {"(check)", UNSAT}, {"(pop)", OK},
      {"(push)", OK}, {"(assert (/= b c))", OK}, {"(check)", SAT}, {"(pop)", OK},
      {"(push)", OK}, {"(assert (=> b c))", OK}, {"(assert b)", OK}, {"(check)", UNSAT}, {"(pop)", OK},
      {"(push)", OK}, {"(assert (or))", OK}, {"(check)", UNSAT}, {"(pop)", OK},
      {"(push)", OK}, {"(assert (and))", OK}, {"(check)", SAT}, {"(pop)", OK},
      {"(push)", OK}, {"(assert (if b c (not c)))", OK}, {"(check)", UNSAT}, {"(pop)", OK},
      {"(define t::bool (and b c))", OK},
      {"(push)", OK}, {"(assert t)", OK}, {"(check)", UNSAT}, {"(pop)", OK},
      {"(assert (= b 1))", REFUSED},
  });
}

TEST(YiceslPredicates, ZeroParametersAndFunctions) {
  Ctx c;
  // A predicate without parameters can be written with or without parentheses, so (p) and q are
  // both accepted. For f, the integer 2 given for the real parameter must become the same argument
  // as 2.0: then N equals 3 and N > 3 is a contradiction. The forall fails at i = 4, where it
  // would need 4 > 4. With both, x + 1 and -x can't be positive together for an integer x, whereas
  // x + 2 and 1 - x are both positive for x = 0.
  c.run({
      {"(define x::int)", OK},
      {"(define (p )::bool (> x 0))", OK},
      {"(define (q)::bool (< x 0))", OK},
      {"(push)", OK}, {"(assert (p))", OK}, {"(assert q)", OK}, {"(check)", UNSAT}, {"(pop)", OK},
      {"(push)", OK}, {"(assert (and p (not (q))))", OK}, {"(check)", SAT}, {"(pop)", OK},
      {"(assert (p 1))", REFUSED},
      // Functions declared by the input's own commands.
      {"(define f::(-> int real int))", OK},
      {"(define N::int)", OK},
      {"(push)", OK},
      {"(assert (= (f 1 2) 3))", OK},  // int argument for a real parameter
      {"(assert (= (f 1 2.0) N))", OK},
      {"(assert (> N 3))", OK},
      {"(check)", UNSAT},
      {"(pop)", OK},
      {"(push)", OK},
      {"(assert (forall (i::int) (> (f i 0) i)))", OK},
      {"(assert (= (f 4 0) 4))", OK},
      {"(check)", UNSAT},
      {"(pop)", OK},
      {"(assert (= (f 1.5 2) 3))", REFUSED},  // real for an int parameter
      {"(assert (= (f 1) 3))", REFUSED},
      {"(assert (> f 1))", REFUSED},
      // A predicate using another one, applied to terms.
      {"(define (pos y::int )::bool (> y 0))", OK},
      {"(define (both y::int w::int )::bool (and (pos y) (pos w)))", OK},
      {"(push)", OK}, {"(assert (both (+ x 1) (- x)))", OK}, {"(check)", UNSAT}, {"(pop)", OK},
      {"(push)", OK}, {"(assert (both (+ x 2) (- 1 x)))", OK}, {"(check)", SAT}, {"(pop)", OK},
  });
}

TEST(YiceslSyntax, CommentsAndBlanksAreNoOps) {
  Ctx c;
  // Input that holds only blanks or comments succeeds and does nothing. A comment ends at the line
  // break, not at the end of the string, so the assertion that starts with one continues on the
  // next line. Text outside parentheses is no command, with or without a comment after it.
  c.run({
      {"", OK},
      {"   \n\t ", OK},
      {";; just a comment", OK},
      {"\n\n;;Parsing tests\n\n", OK},
      {"\n  (define\tx::int)\n", OK},
      {"(assert ; the bound\n (> x 0)) ; done\n", OK},
      {"  (check)  ", SAT},
      {"; before\n(push)", OK},
      {"(pop) ;; after", OK},
      {"x ;; not a command", REFUSED},
  });
}

TEST(YiceslSyntax, IdentifiersMayHoldBracketsAndStars) {
  Ctx c;
  // The brackets are part of the name: a[z1] is accepted although no z1 is defined, so nothing is
  // being indexed. The three equations together say that a[*] equals a[*] + 1, which makes the
  // check unsatisfiable only if each spelling is kept as one distinct name.
  c.run({
      {"(define a[*]::int)", OK},
      {"(define a[z1]::int)", OK},
      {"(define r[3][2]::bool)", OK},
      {"(define test2::int)", OK},
      {"(assert (= a[z1] a[*]))", OK},
      {"(assert (= test2 (+ a[*] 1)))", OK},
      {"(assert (= a[z1] test2))", OK},
      {"(check)", UNSAT},
  });
}

// Each malformed command is refused with a message, and leaves the context
// as it was: nothing of it is asserted or defined.
TEST(YiceslSyntax, MalformedCommandsAreRefusedAndChangeNothing) {
  // Many entries contain false, often placed before the faulty part. If such a command were
  // applied in spite of being refused, the context would become unsatisfiable and the check after
  // the loop would show it. In the same way, a scope opened by "(push 1)" would show up as a pop
  // that succeeds. New entries should keep to this pattern where they can.
  const char* bad[] = {
      "(assert (and false (> x 1))",   // unbalanced
      "(assert false))",
      "(assert false",
      ")",
      "(",
      "assert false",
      "(assert)",
      "(assert false) (check)",        // two commands
      "(push 1)",
      "(frobnicate)",
      "(define y::foo)",               // unknown type
      "(define y::)",
      "(define y)",
      "(define y::(-> int))",
      "(define y::(=> int int))",
      "(define y::(-> int foo))",
      "(define (p2 y::int )::int y)",  // predicates are Boolean
      "(define (p3 y::int y::int )::bool false)",
      "(define (p4 y::foo )::bool false)",
      "(define (p5 y::int ) false)",
      "(define and::int)",             // reserved word
      "(define 12::int)",
      "(define x::int)",               // already defined
      "(define p::bool)",
      "(assert (not b b))",            // wrong arity
      "(assert (not))",
      "(assert (=> b))",
      "(assert (= x 1 2))",
      "(assert (< x))",
      "(assert (ite b 1))",
      "(assert (div x))",
      "(assert (p 1 2))",
      "(assert (p))",
      "(assert p)",
      "(assert (< b 1))",              // wrong types
      "(assert (+ x 1))",
      "(assert (p b))",
      "(assert (and b x))",
      "(assert (ite x b b))",
      "(assert (= b x))",
      "(assert (x 1))",
      "(assert (and false (undefined 1)))",  // unknown names
      "(assert (and false z))",
      "(assert (and false (> x 1/0)))",
      "(assert (forall () false))",
      "(assert (forall (i::int) 3))",
      "(assert (exists (i::foo) false))",
      "(assert (and false (+)))",
      "(assert (and false ((p 1))))",
  };
  Ctx c;
  // The entries rely on these three names: x is an integer, b a Boolean and p a predicate with one
  // integer parameter. That makes "(define x::int)" a duplicate, "(assert (< b 1))" a type error
  // and "(assert (p 1 2))" a wrong argument count, instead of all being unknown names.
  c.run({{"(define x::int)", OK}, {"(define b::bool)", OK}, {"(define (p y::int )::bool (> y x))", OK}});
  for (const char* cmd : bad) {
    SCOPED_TRACE(cmd);
    EXPECT_EQ(c.read(cmd), 0);
    EXPECT_STRNE(yicesl_get_last_error_message(), "");
  }
  // The context still has its three definitions, no assertion and no scope.
  c.run({{"(check)", SAT}, {"(assert (p 1))", OK}, {"(pop)", REFUSED}});
}

TEST(YiceslErrors, LastErrorIsStickyUntilTheContextIsDeleted) {
  {
    // The inner block ends the life of the context, so that the check right after it sees the
    // state following deletion.
    Ctx c;
    EXPECT_STREQ(yicesl_get_last_error_message(), "");
    EXPECT_EQ(c.read("(assert (> y 0))"), 0);
    // Copied into a string of its own, so that the text can be compared after later calls have
    // run.
    std::string msg = yicesl_get_last_error_message();
    EXPECT_NE(msg.find("undefined name 'y'"), std::string::npos) << msg;
    EXPECT_EQ(c.read("(define y::int)"), 1);
    EXPECT_EQ(c.read("(check)"), 1);
    // Commands that succeed leave the message alone, so a non-empty message does not mean that the
    // last command failed; only the return value tells that.
    EXPECT_EQ(msg, yicesl_get_last_error_message());
    EXPECT_EQ(c.read("(define y::int)"), 0);  // a later error replaces it
    EXPECT_NE(msg, yicesl_get_last_error_message());
  }
  EXPECT_STREQ(yicesl_get_last_error_message(), "");
  // Without a context the command is refused, and the message can still be read, as asking for it
  // takes no context.
  EXPECT_EQ(yicesl_read(nullptr, "(check)"), 0);
  EXPECT_STRNE(yicesl_get_last_error_message(), "");
  yicesl_context c = yicesl_mk_context();
  EXPECT_EQ(yicesl_read(c, nullptr), 0);
  yicesl_del_context(c);
  // Deleting a null context is allowed. The message of the refused null command is gone by now as
  // well.
  yicesl_del_context(nullptr);
  EXPECT_STREQ(yicesl_get_last_error_message(), "");
}

TEST(YiceslErrors, InconsistencyIsTheAnswerOfTheLastCheckOnly) {
  Ctx c;
  EXPECT_EQ(yicesl_inconsistent(c.get()), 0);
  // x > x can't hold, but asserting it does not run the solver, so the answer stays 0 until a
  // check has been made.
  c.run({{"(define x::int)", OK}, {"(push)", OK}, {"(assert (> x x))", OK}});
  EXPECT_EQ(yicesl_inconsistent(c.get()), 0);  // not checked yet
  c.run({{"(check)", UNSAT}, {"(pop)", OK}});
  // Closing the scope drops the answer together with the assertion that caused it, even though no
  // new check has run.
  EXPECT_EQ(yicesl_inconsistent(c.get()), 0);
  c.run({{"(check)", SAT}});
}

// An undecided check is neither sat nor unsat, and leaves a sticky message.
// Z3 answers unknown at once on quantifiers when model-based instantiation is
// off; the setting is process-wide, hence the child process.
TEST(YiceslUnknownDeathTest, UnknownIsNeverReadAsSatOrUnsat) {
  auto child = [] {
    Z3_global_param_set("smt.mbqi", "false");
    yicesl_context c = yicesl_mk_context();
    // Counts the expectations that failed and becomes the exit code, so 0 means that all of them
    // held. Test assertions would not do here, because their failures in the child process are not
    // reported to the parent.
    int fails = 0;
    fails += yicesl_read(c, "(define f::(-> int int))") != 1;
    fails += yicesl_read(c, "(push)") != 1;
    // This is satisfiable, for instance by f(i) = -i, but showing it takes a model for the
    // quantifier, which the solver can't confirm with the setting above.
    fails += yicesl_read(c, "(assert (forall (i::int) (> (f i) (f (+ i 1)))))") != 1;
    // The command itself succeeds although nothing was decided. A caller that only looks at this
    // value and at yicesl_inconsistent would take the result for satisfiable, so the unknown flag
    // has to be asked too.
    fails += yicesl_read(c, "(check)") != 1;
    fails += yicesl_inconsistent(c) != 0;
    fails += yicesl_last_check_unknown(c) != 1;
    std::string msg = yicesl_get_last_error_message();
    // Searching backwards from position 0 tests whether the message starts with this text; what
    // follows it is left open.
    fails += msg.rfind("unknown: the solver could not decide the last (check)", 0) != 0;
    // The message stays; the next decided check clears only the flag.
    fails += yicesl_read(c, "(pop)") != 1;
    fails += yicesl_read(c, "(check)") != 1;
    fails += yicesl_last_check_unknown(c) != 0;
    fails += msg != yicesl_get_last_error_message();
    yicesl_del_context(c);
    std::exit(fails);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST(YiceslLimits, HundredKilobyteCommands) {
  // Builds x >= 0, x >= 1 and so on until the command reaches 100000 characters. Afterwards n is
  // one more than the last bound, so x < n - 1 contradicts only the final conjunct: the check is
  // unsatisfiable only if the command was read to its end.
  std::string conj = "(assert (and";
  int n = 0;
  while (conj.size() < 100000) conj += " (>= x " + std::to_string(n++) + ")";
  conj += "))";
  std::string pred = "(define (big y::int )::bool (and";
  // The body excludes the odd numbers from 1 upwards, so 3 is ruled out and 4 is allowed.
  for (int k = 0; pred.size() < 100000; ++k) pred += " (/= y " + std::to_string(2 * k + 1) + ")";
  pred += "))";
  Ctx c;
  c.run({
      {"(define x::int)", OK},
      {"(push)", OK},
      {conj, OK},
      {"(assert (< x " + std::to_string(n - 1) + "))", OK},
      {"(check)", UNSAT},
      {"(pop)", OK},
      {pred, OK},
      {"(push)", OK}, {"(assert (big 3))", OK}, {"(check)", UNSAT}, {"(pop)", OK},
      {"(push)", OK}, {"(assert (big 4))", OK}, {"(check)", SAT}, {"(pop)", OK},
  });
}

TEST(YiceslLimits, DeepNestingIsRefusedNotACrash) {
  // Deep enough to exhaust the stack of a reader that recurses without a limit. The command is
  // well formed, with as many closing as opening parentheses, so depth is the only ground for
  // refusing it.
  const int depth = 100000;
  std::string s = "(assert ";
  for (int i = 0; i < depth; ++i) s += "(not ";
  s += "true";
  s += std::string(depth, ')');
  s += ")";
  Ctx c;
  EXPECT_EQ(c.read(s), 0);
  EXPECT_NE(std::string(yicesl_get_last_error_message()).find("nests too deeply"), std::string::npos);
  // Moderate nesting is fine.
  std::string ok = "(assert ";
  // 500 is even, so the negations cancel out and true remains. With an odd number the expected
  // answer would have to be UNSAT.
  for (int i = 0; i < 500; ++i) ok += "(not ";
  ok += "true" + std::string(500, ')') + ")";
  c.run({{ok, OK}, {"(check)", SAT}});
}

// Mangled versions of valid commands (characters dropped, doubled or
// replaced by syntax characters) are either accepted or refused with a
// message; they never crash the layer or leave it unusable.
TEST(YiceslLimits, MangledCommandsNeverCrash) {
  const std::string valid[] = {
      "(define (p z1::int a[z1]::int z2::nat )::bool (and (= a[z1] 3) (<= (+ z1 (* 2 z2)) -4) (ite b (> z1 1/2) (/= z1 z2))))",
      "(assert (not (p z1 a[z1] z1)))",
      "(assert (forall (i::int) (=> (> i 0) (>= (f i 2.5) (div i 3)))))",
      "(define f::(-> int real real))",
      "(define v::real (/ (mod z1 3) 4))",
  };
  const char noise[] = "()[]:; -*/=>10.xz";
  // The fixed seed gives the same commands on every run, so a failure can be repeated.
  uint32_t seed = 12345;
  // Gives a number from 0 to n - 1; n must not be 0. The multiplication wraps around at 32 bits,
  // which is well defined for unsigned numbers. The shift drops the lowest bits, which repeat
  // after very short periods in a generator of this kind.
  auto rnd = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  Ctx c;
  c.run({{"(define z1::int)", OK}, {"(define a[z1]::int)", OK}, {"(define b::bool)", OK}});
  for (int round = 0; round < 3000; ++round) {
    std::string s = valid[rnd(5)];
    for (int edits = 1 + static_cast<int>(rnd(3)); edits > 0; --edits) {
      // The string can't be empty here: at most three characters are dropped in a round, and the
      // valid commands are much longer than that.
      size_t at = rnd(static_cast<uint32_t>(s.size()));
      switch (rnd(3)) {
        case 0: s.erase(at, 1); break;
        case 1: s.insert(at, 1, s[at]); break;
        // The size of the array includes the closing zero byte, which must not be drawn, hence the
        // - 1.
        default: s[at] = noise[rnd(sizeof noise - 1)]; break;
      }
    }
    // Each command gets a scope of its own. If it is accepted, the pop takes its definitions and
    // assertions away again, so that rounds don't influence one another.
    c.read("(push)");
    if (c.read(s) == 0) {
      EXPECT_STRNE(yicesl_get_last_error_message(), "") << s;
    }
    c.read("(pop)");
  }
  // Satisfiable again and with no scope left open: the 3000 rounds have left neither an assertion
  // nor an unmatched push behind.
  c.run({{"(check)", SAT}, {"(pop)", REFUSED}});
}
