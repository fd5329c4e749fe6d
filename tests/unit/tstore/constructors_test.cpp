/*
 * Pins down what the term store returns for each kind of request: the simplified node, its printed
 * form, its identity and its meaning in Z3. Requests go through the store's mk functions, and
 * results are compared as text, as node pointers or by asking Z3 for validity. Much of the
 * expected text depends on creation order, since commutative operators and variable sets order
 * their members by when the nodes were made. Malformed requests end the process, so those are
 * checked as exits with code 1 and a message on stderr.
 */
#include <climits>
#include <functional>

#include "fixture.h"

namespace {

// Adds two binary function symbols over integers to the variables of the base fixture: f gives an
// integer and P2 a Boolean, so applications can be used both as terms and as formulas.
class ConstructorTest : public TermTest {
 protected:
  void SetUp() override {
    TermTest::SetUp();
    std::vector<Snode*> ii{intS, intS};
    // mkFunSort takes the result sort first and then the argument sorts.
    f = ts->declareVar("f", sstore->mkFunSort(intS, ii));
    // The symbol is named P in the store, so printed terms and the Z3 declaration say P, not P2.
    P2 = ts->declareVar("P", sstore->mkFunSort(boolS, ii));
  }
  Tnode *f = nullptr, *P2 = nullptr;
};

struct Rule {
  const char* what;
  std::function<Tnode*(TStore*, ConstructorTest*)> make;
  const char* printed;
};

// Each row: a request to the store and the printed node it must give.
TEST_F(ConstructorTest, SimplificationRules) {
  Tnode *x = this->x, *y = this->y, *z = this->z, *p = this->p, *q = this->q, *r = this->r, *a = this->a;
  // Constants fold only when the result is exact: 8 / 2 becomes 4, while 7 / 2 and 8 / 0 stay as
  // written. Some cases stay although they could be decided: (mod 7 3), (< x x) and an
  // if-then-else with equal branches are all kept.
  auto N = [this](int64_t v) { return n(v); };
  // The expected text comes first, then the request as a lambda, so each term is built only when
  // the loop reaches its row. For a set, the members are folded in creation order: {r, q, p} first
  // gives (and p q), and adding r gives (and r (and p q)), because r is older than that
  // conjunction.
  std::vector<std::pair<const char*, std::function<Tnode*()>>> rows = {
      // connectives
      {"p", [&] { return ts->mkAnd(p, p); }},
      {"( false )", [&] { return ts->mkAnd(p, ts->mkFalse()); }},
      {"( true )", [&] { return ts->mkAnd(ts->mkTrue(), ts->mkTrue()); }},
      {"q", [&] { return ts->mkAnd(ts->mkTrue(), q); }},
      {"(and p q)", [&] { return ts->mkAnd(q, p); }},
      {"(and p (and p q))", [&] { return ts->mkAnd(p, ts->mkAnd(p, q)); }},
      {"( true )", [&] { return ts->mkOr(p, ts->mkTrue()); }},
      {"( false )", [&] { return ts->mkOr(ts->mkFalse(), ts->mkFalse()); }},
      {"q", [&] { return ts->mkOr(ts->mkFalse(), q); }},
      {"(or p q)", [&] { return ts->mkOr(q, p); }},
      {"(or q (not p))", [&] { return ts->mkImplies(p, q); }},
      {"( false )", [&] { return ts->mkNot(ts->mkTrue()); }},
      {"p", [&] { return ts->mkNot(ts->mkNot(p)); }},
      {"(not (< x y))", [&] { return ts->mkNot(ts->mkLt(x, y)); }},
      {"( true )", [&] { return ts->mkAnd(TnodeSet{}); }},
      {"(and r (and p q))", [&] { return ts->mkAnd(TnodeSet{r, q, p}); }},
      {"( false )", [&] { return ts->mkOr(TnodeSet{}); }},
      {"p", [&] { return ts->mkOr(TnodeSet{p}); }},
      // comparisons
      {"( true )", [&] { return ts->mkEq(x, x); }},
      {"( false )", [&] { return ts->mkEq(N(1), N(2)); }},
      {"(= x y)", [&] { return ts->mkEq(y, x); }},
      {"(= x 1)", [&] { return ts->mkEq(x, N(1)); }},
      {"( true )", [&] { return ts->mkLt(N(3), N(5)); }},
      {"( false )", [&] { return ts->mkLt(N(5), N(3)); }},
      {"( false )", [&] { return ts->mkLt(N(3), N(3)); }},
      {"( false )", [&] { return ts->mkLt(N(4294967296LL), N(1)); }},
      {"(< y x)", [&] { return ts->mkLt(y, x); }},
      {"(< x x)", [&] { return ts->mkLt(x, x); }},
      {"(not (< x x))", [&] { return ts->mkLeq(x, x); }},
      {"(not (< y x))", [&] { return ts->mkLeq(x, y); }},
      {"(not (< x y))", [&] { return ts->mkGeq(x, y); }},
      {"(< y x)", [&] { return ts->mkGt(x, y); }},
      {"(not (= x y))", [&] { return ts->mkNeq(y, x); }},
      {"(< 2 x)", [&] { return ts->mkLt(2, x); }},
      {"( true )", [&] { return ts->mkLt(2, 3); }},
      {"(= x y)", [&] { return ts->mkEq(std::vector<Tnode*>{x, y}); }},
      {"(and (= x y) (= y z))", [&] { return ts->mkEq(TnodeSet{z, y, x}); }},
      {"( true )", [&] { return ts->mkEq(TnodeSet{x}); }},
      {"(and (and (not (= x y)) (not (= x z))) (not (= y z)))", [&] { return ts->mkNeq(TnodeSet{x, y, z}); }},
      // sums and coefficients
      {"7", [&] { return ts->mkPlus(N(3), N(4)); }},
      {"(* 2 x )", [&] { return ts->mkPlus(x, x); }},
      {"y", [&] { return ts->mkPlus(N(0), y); }},
      {"(* 4 x )", [&] { return ts->mkPlus(x, ts->mkKTerm(3, x)); }},
      {"(* 4 x )", [&] { return ts->mkPlus(ts->mkKTerm(3, x), x); }},
      {"0", [&] { return ts->mkPlus(ts->mkKTerm(3, x), ts->mkKTerm(-3, x)); }},
      {"(* 5 (* x y) )", [&] { return ts->mkPlus(ts->mkKTerm(2, ts->mkTimes(x, y)), ts->mkKTerm(3, ts->mkTimes(x, y))); }},
      {"(+ (select a x) (* 2 (select a x) ))",
       [&] {
         // Equal sums of variables or products merge their coefficients, but this one does not: 2s
         // + s stays a sum of two terms and is not turned into 3s. The plain select prints first
         // because it was made before its multiple.
         Tnode* s = ts->mkSelect(a, x);
         return ts->mkPlus(ts->mkKTerm(2, s), s);
       }},
      {"(+ x (+ x y))", [&] { return ts->mkPlus(x, ts->mkPlus(y, x)); }},
      {"(+ x 7)", [&] { return ts->mkPlus(3, ts->mkPlus(x, N(4))); }},
      {"(+ x 5)", [&] { return ts->mkPlus(x, 5); }},
      {"9", [&] { return ts->mkPlus(4, 5); }},
      {"x", [&] { return ts->mkPlus(TnodeSet{x}); }},
      {"(+ x y)", [&] { return ts->mkPlus(TnodeSet{y, x}); }},
      {"0", [&] { return ts->mkMinus(x, x); }},
      {"(+ x (* (- 1) y ))", [&] { return ts->mkMinus(x, y); }},
      {"2", [&] { return ts->mkMinus(N(5), N(3)); }},
      {"2", [&] { return ts->mkMinus(5, N(3)); }},
      {"(+ x (- 2))", [&] { return ts->mkMinus(x, 2); }},
      {"(- 3)", [&] { return ts->mkMinus(2, 5); }},
      {"(* (- 1) x )", [&] { return ts->mkUMinus(x); }},
      {"x", [&] { return ts->mkUMinus(ts->mkUMinus(x)); }},
      {"(+ (* 3 x ) (* 3 y ))", [&] { return ts->mkKTerm(3, ts->mkPlus(x, y)); }},
      {"(* 6 x )", [&] { return ts->mkKTerm(2, ts->mkKTerm(3, x)); }},
      {"(* 4 x )", [&] { return ts->mkKTerm(x, N(4)); }},
      {"12", [&] { return ts->mkKTerm(N(3), N(4)); }},
      {"0", [&] { return ts->mkKTerm(0, x); }},
      {"x", [&] { return ts->mkKTerm(1, x); }},
      // products, division, remainder
      {"0", [&] { return ts->mkTimes(N(0), x); }},
      {"42", [&] { return ts->mkTimes(N(6), N(7)); }},
      {"(* 3 x )", [&] { return ts->mkTimes(x, N(3)); }},
      {"(* x y)", [&] { return ts->mkTimes(x, y); }},
      {"(* y x)", [&] { return ts->mkTimes(y, x); }},
      {"(* (- 2) x )", [&] { return ts->mkTimes(-2, x); }},
      {"(* x y)", [&] { return ts->mkTimes(TnodeSet{x, y}); }},
      {"(/ 7 2)", [&] { return ts->mkDiv(N(7), N(2)); }},
      {"4", [&] { return ts->mkDiv(N(8), N(2)); }},
      {"(- 4)", [&] { return ts->mkDiv(N(-8), N(2)); }},
      {"(/ 8 0)", [&] { return ts->mkDiv(N(8), N(0)); }},
      {"(/ 5 x)", [&] { return ts->mkDiv(5, x); }},
      {"0", [&] { return ts->mkMod(x, N(1)); }},
      {"(mod 7 3)", [&] { return ts->mkMod(N(7), N(3)); }},
      // arrays, if-then-else, quantifiers never simplify (but an empty prefix)
      {"(ite p x x)", [&] { return ts->mkIte(p, x, x); }},
      {"(ite ( true ) x y)", [&] { return ts->mkIte(ts->mkTrue(), x, y); }},
      {"(select (store a x y) x)", [&] { return ts->mkSelect(ts->mkStore(a, x, y), x); }},
      {"p", [&] { return ts->mkExists(TnodeSet{}, p); }},
      {"(forall ( (x Int) (y Int) ) p)", [&] { return ts->mkForall(std::vector<Tnode*>{y, x, y}, p); }},
      {"(P (f x y) x)", [&] { return ts->mkFunction(P2, {ts->mkFunction(f, {x, y}), x}); }},
  };
  for (auto& row : rows) {
    Tnode* t = row.second();
    // The expected text identifies a failing row, as the rows carry no other label.
    EXPECT_EQ(P(t), row.first);
  }
}

// Folds happen only where they are exact; what stays unfolded must still
// mean the right thing to Z3.
TEST_F(ConstructorTest, FoldingNeverOverflows) {
  // A folding request together with the text that shows whether it was folded and the exact
  // mathematical value.
  struct Case {
    Tnode* t;
    const char* printed;
    int64_t value;  // what Z3 must find the term equal to
  };
  // Operands are made first, in order: argument evaluation order is not
  // fixed, and the children of a sum stand in creation order.
  Tnode* max = n(INT_MAX);
  // Made before huge, so the sum of the two prints as (+ 1 4294967301) although huge is passed
  // first.
  Tnode* one = n(1);
  Tnode* huge = n(4294967301LL);
  // The results here lie outside the range of int, so the operators must stay in the printed text.
  // Subtraction and negation still become a sum or a coefficient of -1. The nested coefficients
  // 65536 * 65536 are not combined either, unlike 2 * 3, which the table above merges into 6.
  Case cases[] = {
      {ts->mkPlus(max, one), "(+ 2147483647 1)", 2147483648LL},
      {ts->mkTimes(n(65536), n(65536)), "(* 65536 65536 )", 4294967296LL},
      {ts->mkMinus(n(INT_MIN), n(1)), "(+ (- 2147483648) (- 1))", -2147483649LL},
      {ts->mkDiv(n(INT_MIN), n(-1)), "(/ (- 2147483648) (- 1))", 2147483648LL},
      {ts->mkPlus(huge, one), "(+ 1 4294967301)", 4294967302LL},
      {ts->mkUMinus(n(INT_MIN)), "(* (- 1) (- 2147483648) )", 2147483648LL},
      {ts->mkPlus(INT_MAX, INT_MAX), "(+ 2147483647 2147483647)", 4294967294LL},
      {ts->mkKTerm(65536, ts->mkKTerm(65536, x)), "(* 65536 (* 65536 x ) )", 0 /* not a constant */},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.printed);
    EXPECT_EQ(P(c.t), c.printed);
    // Zero marks the row that contains x and has no constant value, so only its text is compared.
    if (c.value != 0) {
      EXPECT_TRUE(valid(c.t->getZ3Expr() == z3ctx.int_val(static_cast<int64_t>(c.value))));
    }
  }
  // The product is 2^32, whose low 32 bits are all zero. Evaluated in 32 bits it would equal 0, so
  // the store must leave the comparison undecided, and Z3 then proves that the two differ.
  Tnode* big = ts->mkTimes(n(65536), n(65536));
  EXPECT_NE(ts->mkEq(big, n(0)), ts->mkFalse());
  EXPECT_NE(ts->mkEq(big, n(0)), ts->mkTrue());
  EXPECT_TRUE(valid(ts->mkNeq(big, n(0))->getZ3Expr()));
  // 4294967301 is 2^32 + 5, so a value narrowed to 32 bits would share the node of 5. Both the
  // separate node and the stored value show that the full number is kept.
  EXPECT_NE(n(5), n(4294967301LL));
  EXPECT_EQ(static_cast<Number*>(n(4294967301LL))->getValue(), 4294967301LL);
  // Subtracting INT_MIN means adding 2147483648, which int cannot hold, so negating the argument
  // as an int would give the wrong sum.
  EXPECT_TRUE(valid(ts->mkMinus(x, INT_MIN)->getZ3Expr() == x->getZ3Expr() + z3ctx.int_val(static_cast<int64_t>(2147483648LL))));
}

// Equality here is between pointers: the store hands out one node per distinct term, so callers
// may compare terms by address. Operands of and, or, = and + may be swapped without giving a new
// node, while those of < and of a product of two variables may not.
TEST_F(ConstructorTest, EqualRequestsGiveOneNode) {
  EXPECT_EQ(n(5), n(5));
  EXPECT_EQ(ts->mkAnd(p, q), ts->mkAnd(q, p));
  // Arguments are numbered from 1, so this is the first operand, and it is p because p is older
  // than q.
  EXPECT_EQ(ts->mkAnd(q, p)->getArg(1), p);
  EXPECT_EQ(ts->mkOr(r, q), ts->mkOr(q, r));
  EXPECT_EQ(ts->mkEq(z, x), ts->mkEq(x, z));
  EXPECT_EQ(ts->mkEq(z, x)->getArg(1), x);
  EXPECT_EQ(ts->mkPlus(y, x), ts->mkPlus(x, y));
  EXPECT_EQ(ts->mkPlus(y, x)->getArg(1), x);
  EXPECT_NE(ts->mkLt(x, y), ts->mkLt(y, x));
  EXPECT_NE(ts->mkTimes(x, y), ts->mkTimes(y, x));
  EXPECT_EQ(ts->mkSelect(a, x), ts->mkSelect(a, x));
  EXPECT_EQ(ts->mkStore(a, x, y), ts->mkStore(a, x, y));
  EXPECT_EQ(ts->mkIte(p, x, y), ts->mkIte(p, x, y));
  EXPECT_EQ(ts->mkMod(x, y), ts->mkMod(x, y));
  EXPECT_EQ(ts->mkDiv(x, y), ts->mkDiv(x, y));
  EXPECT_EQ(ts->mkNot(p), ts->mkNot(p));
  // A product with a constant is turned into a coefficient term, so both ways of asking meet in
  // one node.
  EXPECT_EQ(ts->mkKTerm(3, x), ts->mkTimes(x, n(3)));
  EXPECT_EQ(ts->mkFunction(f, {x, y}), ts->mkFunction(f, {x, y}));
  EXPECT_NE(ts->mkFunction(f, {x, y}), ts->mkFunction(f, {y, x}));
  Tnode* body = ts->mkLt(x, y);
  EXPECT_EQ(ts->mkForall(TnodeSet{x}, body), ts->mkForall(x, body));
  // Repeated bound variables count once: the list {x, x} gives the same node as x alone.
  EXPECT_EQ(ts->mkExists(std::vector<Tnode*>{x, x}, body), ts->mkExists(x, body));
  EXPECT_NE(ts->mkExists(x, body), ts->mkForall(x, body));
  EXPECT_NE(ts->mkExists(x, body), ts->mkExists(TnodeSet{x, y}, body));
  // The key order of a commutative operator is creation order, not names.
  Tnode* early = ts->declareVar("zz_early", intS);
  Tnode* late = ts->declareVar("aa_late", intS);
  // By name aa_late would come first; by creation early does, although it is passed second.
  EXPECT_EQ(ts->mkPlus(late, early)->getArg(1), early);
  TnodeSet s{late, early, x};
  // The set follows the same rule. x comes from the fixture and is older than both variables
  // declared here.
  EXPECT_EQ(std::vector<Tnode*>(s.begin(), s.end()), (std::vector<Tnode*>{x, early, late}));
}

TEST_F(ConstructorTest, NodesCarryTheirZ3Meaning) {
  // Z3 identifies constants by name and sort, so these are the same symbols the store uses for x
  // and y, and the two sides can be compared directly.
  z3::expr X = z3ctx.int_const("x"), Y = z3ctx.int_const("y");
  EXPECT_TRUE(valid(ts->mkTimes(x, y)->getZ3Expr() == X * Y));
  EXPECT_TRUE(valid(ts->mkMinus(x, y)->getZ3Expr() == X - Y));
  EXPECT_TRUE(valid(ts->mkDiv(x, n(2))->getZ3Expr() == X / 2));
  EXPECT_TRUE(valid(ts->mkMod(x, n(2))->getZ3Expr() == z3::mod(X, 2)));
  EXPECT_TRUE(valid(ts->mkLeq(x, y)->getZ3Expr() == (X <= Y)));
  // The store keeps this select over a store as it stands; the equality with y is proved by Z3's
  // array reasoning.
  EXPECT_TRUE(valid(ts->mkSelect(ts->mkStore(a, x, y), x)->getZ3Expr() == Y));
  z3::sort I = z3ctx.int_sort();
  // Declared again with the same name and sorts, which gives the function symbol that the store's
  // P2 stands for.
  z3::func_decl pd = z3ctx.function("P", I, I, z3ctx.bool_sort());
  EXPECT_TRUE(valid(ts->mkFunction(P2, {x, y})->getZ3Expr() == pd(X, Y)));
  EXPECT_TRUE(static_cast<Variable*>(P2)->getZ3FuncDecl().arity() == 2);

  // Five bound variables: Z3 quantifiers bind four, then one.
  std::vector<Tnode*> vs;
  Tnode* body = ts->mkTrue();
  for (const char* nm : {"v1", "v2", "v3", "v4", "v5"}) {
    Tnode* v = ts->declareVar(nm, intS);
    vs.push_back(v);
    // The first conjunction is with true and yields just the comparison, so the body becomes v1 <
    // 10 and so on up to v5 < 10.
    body = ts->mkAnd(body, ts->mkLt(v, n(10)));
  }
  TnodeSet vars(vs.begin(), vs.end());
  Tnode* all = ts->mkForall(vars, body);
  EXPECT_EQ(vars.size(), 5u);
  // The store sees one quantifier over five variables, while its Z3 expression is a nested pair.
  // Code that inspects the Z3 form must therefore look into the body to find the fifth variable.
  z3::expr e = all->getZ3Expr();
  ASSERT_TRUE(e.is_quantifier());
  EXPECT_TRUE(e.is_forall());
  EXPECT_EQ(Z3_get_quantifier_num_bound(z3ctx, e), 4u);
  z3::expr inner = e.body();
  ASSERT_TRUE(inner.is_quantifier());
  EXPECT_EQ(Z3_get_quantifier_num_bound(z3ctx, inner), 1u);
  // The universal form fails, for example with v1 = 10, and the existential one holds with all
  // five at 0. A variable left unbound in the second would make it depend on that variable's value
  // and not be valid.
  EXPECT_FALSE(valid(e));
  EXPECT_TRUE(valid(ts->mkExists(vars, body)->getZ3Expr()));

  // Reals mix with integers by lifting the integer side.
  Tnode* rv = ts->declareVar("rv", sstore->getRealSort());
  Tnode* s = ts->mkPlus(rv, x);
  EXPECT_TRUE(s->getSort()->isReal());
  // Holds only if the integer 1 is also lifted to a real inside the nested sum, giving s < s + 1
  // over the reals.
  EXPECT_TRUE(valid(ts->mkLt(s, ts->mkPlus(s, n(1)))->getZ3Expr()));
}

// EXPECT_EXIT runs each request in a child process, so the exit ends only the child and the test
// goes on. Both the exit code and the text on stderr must match.
TEST_F(ConstructorTest, IllSortedOrMalformedRequestsAreFatal) {
  auto dies = ::testing::ExitedWithCode(1);
  EXPECT_EXIT(ts->mkKTerm(x, y), dies, "^WARNING: Trying to use a generic term \\(not an integer\\) as coefficient.\n$");
  // An empty sum or product has no node to return, unlike the empty conjunction (true) and
  // disjunction (false); the process exits without printing anything.
  EXPECT_EXIT(ts->mkPlus(TnodeSet{}), dies, "^$");
  EXPECT_EXIT(ts->mkTimes(TnodeSet{}), dies, "^$");
  EXPECT_EXIT(ts->mkFunction(P2, {x}), dies,
              "^# ERROR: Declared arity \\(2\\) is not matching the tnode definition \\(1\\).\n$");
  // The position in the message counts from 0: x fits at 0, and p is the Boolean found at 1 where
  // an integer is declared.
  EXPECT_EXIT(ts->mkFunction(P2, {x, p}), dies,
              "^# ERROR: Argument sort of P \\(1,Bool,p\\) is not matching function declaration \\(1,Int\\).\n$");
  // Selecting from an integer is stopped while its array sort is being looked into, so it gives
  // this message and not the general ill-sorted one.
  EXPECT_EXIT(ts->mkSelect(x, y), dies, "^3th argument does not exist for this tnode.\n$");
  // Shared by the requests below; it accepts exactly one line, whose wording after the prefix is
  // left open.
  const char* ill = "^ERROR: Ill-sorted term: [^\n]*\n$";
  EXPECT_EXIT(ts->mkPlus(p, x), dies, ill);
  EXPECT_EXIT(ts->mkLt(x, p), dies, ill);
  EXPECT_EXIT(ts->mkAnd(x, p), dies, ill);
  EXPECT_EXIT(ts->mkNot(x), dies, ill);
  EXPECT_EXIT(ts->mkEq(p, x), dies, ill);
  EXPECT_EXIT(ts->mkEq(a, x), dies, ill);
  // An if-then-else can fail in two ways: here the condition is an integer, and in the next
  // request the branches have different sorts.
  EXPECT_EXIT(ts->mkIte(x, y, z), dies, ill);
  EXPECT_EXIT(ts->mkIte(p, y, q), dies, ill);
  EXPECT_EXIT(ts->mkSelect(a, p), dies, ill);
  EXPECT_EXIT(ts->mkStore(a, x, p), dies, ill);
  EXPECT_EXIT(ts->mkMod(x, p), dies, ill);
  EXPECT_EXIT(ts->mkTimes(a, x), dies, ill);
  // Only a variable can be bound, so the number 3 is refused even though the body is a proper
  // formula.
  EXPECT_EXIT(ts->mkExists(n(3), p), dies, ill);
  EXPECT_EXIT(ts->mkForall(x, y), dies, ill);
  EXPECT_EXIT(ts->mkFunction(n(3), {}), dies, ill);
  // The inner application is well formed; it is its Boolean result that cannot be a summand.
  EXPECT_EXIT(ts->mkPlus(ts->mkFunction(P2, {x, y}), x), dies, ill);
}

}  // namespace
