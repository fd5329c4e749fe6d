/*
 * Tests the polyhedral domain, whose values are PPL polyhedra and so can relate variables, by
 * asking Z3 about the formulas that go in through Poly::abstract and come out through toTnode. It
 * covers the lattice laws over shared samples, post-states by sp and by spInPlace, the abstraction
 * of formulas with few and with very many cubes, and the set of variables a value speaks of. The
 * term store keeps its variables from one test to the next, so a value may be older than some of
 * them. Some operations hand back the receiver itself, which matters when values are released.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ai_env.h"
#include "global.h"
#include "polyhedra.h"
#include "tstore.h"

namespace {

using namespace ai_test;
namespace PPL = Parma_Polyhedra_Library;

Tnode* x() { return intVar("x"); }
Tnode* y() { return intVar("y"); }
Tnode* leq(Tnode* a, Tnode* b) { return tstore->mkLeq(a, b); }
Tnode* eq(Tnode* a, Tnode* b) { return tstore->mkEq(a, b); }
Tnode* conj(Tnode* a, Tnode* b) { return tstore->mkAnd(a, b); }
Tnode* disj(Tnode* a, Tnode* b) { return tstore->mkOr(a, b); }
Tnode* between(Tnode* v, long long lo, long long hi) {
  return conj(leq(num(lo), v), leq(v, num(hi)));
}
// Compares meaning, not terms, since PPL is free to return constraints reordered or rescaled; both
// directions go to Z3 as one formula.
bool equivalent(Tnode* a, Tnode* b) {
  return valid(conj(tstore->mkImplies(a, b), tstore->mkImplies(b, a)));
}

std::string show(Poly* p) {
  std::ostringstream os;
  p->print(os);
  return os.str();
}

struct Sample {
  // Not just a label: the test of top below finds its sample by comparing this with "top".
  std::string name;
  Poly* value;
};

// The value x = 2 lies inside x in [0,3], and the two separate ranges are held as their hull
// [0,6], so the pairs include true inclusions as well as false ones. The samples mention different
// sets of variables, so operations on pairs also have to align their operands.
std::vector<Sample> samples() {
  return {
      {"bottom", Poly::abstract(tstore->mkFalse())},
      {"top", Poly::abstract(tstore->mkTrue())},
      {"x in [0,3]", Poly::abstract(between(x(), 0, 3))},
      {"x = y + 1, y >= 0", Poly::abstract(conj(eq(x(), tstore->mkPlus(1, y())), leq(num(0), y())))},
      {"x + y <= 4, x,y >= 0",
       Poly::abstract(conj(leq(tstore->mkPlus(x(), y()), num(4)),
                           conj(leq(num(0), x()), leq(num(0), y()))))},
      {"x in [0,1] or x in [5,6]", Poly::abstract(disj(between(x(), 0, 1), between(x(), 5, 6)))},
      {"y <= x", Poly::abstract(leq(y(), x()))},
      {"x = 2", Poly::abstract(eq(x(), num(2)))},
  };
}

TEST(PolyLaws, BottomIsBelowEveryValueAndTopAboveIt) {
  Poly* bottom = Poly::abstract(tstore->mkFalse());
  Poly* top = Poly::abstract(tstore->mkTrue());
  EXPECT_FALSE(top->implies(bottom));
  for (auto& s : samples()) {
    EXPECT_TRUE(bottom->implies(s.value)) << s.name;
    EXPECT_TRUE(s.value->implies(top)) << s.name;
    EXPECT_EQ(top->implies(s.value), s.name == "top") << s.name;
  }
  EXPECT_TRUE(bottom->toTnode()->isFalse());
  EXPECT_TRUE(top->toTnode()->isTrue());
}

TEST(PolyLaws, JoinIsAnUpperBoundOfBothSides) {
  for (auto& a : samples()) {
    for (auto& b : samples()) {
      Poly* j = Poly::dsj(a.value, b.value);
      EXPECT_TRUE(a.value->implies(j)) << a.name << " join " << b.name;
      EXPECT_TRUE(b.value->implies(j)) << a.name << " join " << b.name;
      EXPECT_TRUE(entails(a.value->toTnode(), j->toTnode())) << a.name << " join " << b.name;
      EXPECT_TRUE(entails(b.value->toTnode(), j->toTnode())) << a.name << " join " << b.name;
    }
  }
}

TEST(PolyLaws, WideningIsAnUpperBoundAndStabilisesIncreasingChains) {
  struct Chain {
    std::string name;
    std::function<Tnode*(int)> element;
  } chains[] = {
      {"upper bound grows", [](int k) { return between(x(), 0, k); }},
      {"relational triangle grows",
       [](int k) { return conj(leq(num(0), y()), conj(leq(y(), x()), leq(x(), num(k)))); }},
      {"line segment grows", [](int k) { return conj(eq(y(), tstore->mkKTerm(2, x())), between(x(), 0, k)); }},
      {"constant chain", [](int) { return eq(x(), y()); }},
  };
  for (auto& c : chains) {
    Poly* w = Poly::abstract(c.element(0));
    int steps = 0;
    for (int k = 1; k <= 40; ++k) {
      Poly* next = Poly::abstract(c.element(k));
      if (next->implies(w)) continue;
      Poly* joined = Poly::dsj(next, w);
      Poly* widened = Poly::widening(w, joined);
      EXPECT_TRUE(w->implies(widened)) << c.name;
      EXPECT_TRUE(joined->implies(widened)) << c.name;
      w = widened;
      ++steps;
    }
    // Forty growing elements may cost at most three widenings. Once the upper bound on x is gone,
    // later elements imply w and are skipped above.
    EXPECT_LE(steps, 3) << c.name << ": " << show(w);
  }
  // Even a pair that is not increasing gets a bound of both.
  Poly* a = Poly::abstract(between(x(), 0, 9));
  Poly* b = Poly::abstract(between(x(), 20, 30));
  // [0,9] and [20,30] are disjoint, so the containment that PPL's widenings presuppose does not
  // hold, and Poly::widening still has to return a bound of both.
  Poly* w = Poly::widening(a, b);
  EXPECT_TRUE(a->implies(w));
  EXPECT_TRUE(b->implies(w));
}

TEST(PolyLaws, ImpliesAgreesWithInclusionOfTheFormulas) {
  for (auto& a : samples()) {
    for (auto& b : samples()) {
      // A polyhedron ranges over the rationals while Z3 decides over the integers, so this
      // equality depends on the samples having integer corners. For 0 <= 2x <= 1 Z3 sees just x =
      // 0, while the polyhedron also holds x = 1/2.
      EXPECT_EQ(a.value->implies(b.value), entails(a.value->toTnode(), b.value->toTnode()))
          << a.name << " implies " << b.name;
    }
  }
}

TEST(PolyLaws, PostStatesOfAssignmentsAndAssumptionsContainEverySuccessor) {
  Tnode* a = intArray("a");
  // Assuming x != 0 is expected to leave [0,9] as it is, although [1,9] would be exact: taken
  // alone, the disequality has the whole line as its hull, and meeting with that removes nothing.
  // Strictness is used over the integers, so x < 3 cuts [0,9] to [0,2] and 9 < x leaves nothing.
  struct Case {
    std::string name;
    Tnode* pre;
    Instruction* instruction;
    Tnode* expected;  // exact post-state, or null to check soundness only
  } cases[] = {
      {"x := 5 from top", tstore->mkTrue(), new Assignment(x(), num(5)), eq(x(), num(5))},
      {"x := x + 1 after x = 5", eq(x(), num(5)), new Assignment(x(), tstore->mkPlus(1, x())),
       eq(x(), num(6))},
      {"x := x * y forgets x", conj(eq(x(), num(6)), eq(y(), num(1))),
       new Assignment(x(), tstore->mkTimes(x(), y())), eq(y(), num(1))},
      {"x := x + 1 from top stays top", tstore->mkTrue(), new Assignment(x(), tstore->mkPlus(1, x())),
       tstore->mkTrue()},
      {"y := 2x - 3 relates y to x", between(x(), 0, 4),
       new Assignment(y(), tstore->mkPlus(tstore->mkKTerm(2, x()), num(-3))),
       conj(between(x(), 0, 4), eq(y(), tstore->mkPlus(tstore->mkKTerm(2, x()), num(-3))))},
      {"x := a[y] forgets x", between(x(), 0, 4),
       new Assignment(x(), tstore->mkSelect(a, y())), tstore->mkTrue()},
      {"x := x mod 3 forgets x", between(x(), 0, 4),
       new Assignment(x(), tstore->mkMod(x(), num(3))), tstore->mkTrue()},
      {"assume x < 3 on [0,9]", between(x(), 0, 9), new Assumption(lt(x(), num(3))), between(x(), 0, 2)},
      {"assume x != 0 on [0,9]", between(x(), 0, 9), new Assumption(tstore->mkNeq(x(), num(0))),
       between(x(), 0, 9)},
      {"assume y = x + 1 on x = 2", eq(x(), num(2)),
       new Assumption(eq(y(), tstore->mkPlus(1, x()))), conj(eq(x(), num(2)), eq(y(), num(3)))},
      {"assume a contradiction", between(x(), 0, 9), new Assumption(lt(num(9), x())),
       tstore->mkFalse()},
      {"assume over an array read keeps the value", between(x(), 0, 9),
       new Assumption(lt(tstore->mkSelect(a, x()), num(0))), between(x(), 0, 9)},
      {"assume a quantified formula keeps the value", between(x(), 0, 9),
       new Assumption(tstore->mkForall(intVar("qk"), lt(num(0), tstore->mkSelect(a, intVar("qk"))))),
       between(x(), 0, 9)},
      {"x := a large numeral stays exact", tstore->mkTrue(), new Assignment(x(), num(5000000000LL)),
       nullptr},
  };
  for (auto& c : cases) {
    Poly* pre = Poly::abstract(c.pre);
    Poly* post = pre->sp(c.instruction);
    EXPECT_TRUE(transfersInto(pre->toTnode(), c.instruction, post->toTnode())) << c.name;
    if (c.expected) {
      EXPECT_TRUE(equivalent(post->toTnode(), c.expected)) << c.name << ": " << show(post);
    }
    // The same step in the value's own polyhedron gives the same states,
    // and a step said to change nothing hands the value back.
    Poly* mine = Poly::abstract(c.pre);
    Poly* changed = mine->spInPlace(c.instruction);
    EXPECT_TRUE(equivalent(changed->toTnode(), post->toTnode())) << c.name << " in place: " << show(changed);
    // This goes one way: a step may yield an equal value without being reported here, but a
    // reported one has to return the same object.
    if (Poly::leavesUnchanged(c.instruction)) {
      EXPECT_EQ(post, pre) << c.name;
    }
    // spInPlace may return its receiver or another value, and the receiver stays the caller's to
    // release. It is deleted here when the two differ; if they are one object, the next line alone
    // deletes it, since two deletes would free it twice.
    if (changed != mine) delete mine;
    delete changed;
  }
}

// The hull of x < 3 and x > 5 is the whole line, so the gap is lost. Strict bounds tighten over
// the integers: 0 < x and x < 2 become 1 <= x and x <= 1, hence x = 1.
TEST(PolyAbstraction, FormulasOutsideTheDomainAbstractToTheUniverse) {
  Tnode* i = intVar("qi");
  struct Case {
    std::string name;
    Tnode* formula;
    Tnode* expected;
  } cases[] = {
      {"x < 3 or x > 5", disj(lt(x(), num(3)), lt(num(5), x())), tstore->mkTrue()},
      {"not (x = 3)", tstore->mkNeq(x(), num(3)), tstore->mkTrue()},
      {"forall i. a[i] > 0", tstore->mkForall(i, lt(num(0), tstore->mkSelect(intArray("a"), i))),
       tstore->mkTrue()},
      {"x * y < 3", lt(tstore->mkTimes(x(), y()), num(3)), tstore->mkTrue()},
      {"Boolean variable and x = 1", conj(boolVar("b"), eq(x(), num(1))), eq(x(), num(1))},
      {"x = y + 1 and y >= 0", conj(eq(x(), tstore->mkPlus(1, y())), leq(num(0), y())),
       conj(eq(x(), tstore->mkPlus(1, y())), leq(num(0), y()))},
      {"strict over integers", conj(lt(num(0), x()), lt(x(), num(2))), eq(x(), num(1))},
  };
  for (auto& c : cases) {
    Tnode* got = Poly::abstract(c.formula)->toTnode();
    EXPECT_TRUE(equivalent(got, c.expected)) << c.name;
    // For a quantified formula Z3 may give no answer, which entails would report as a failure.
    if (tstore->isQF(c.formula)) {
      EXPECT_TRUE(entails(c.formula, got)) << c.name;
    }
  }
}

// v differs from every k in [from, to).
Tnode* excluded(Tnode* v, int from, int to) {
  Tnode* f = tstore->mkTrue();
  // Each disequality is a choice between v < k and v > k, so n of them multiply out to 2^n cubes;
  // 18 give 262144. An empty range yields true.
  for (int k = from; k < to; ++k) f = conj(f, tstore->mkNeq(v, num(k)));
  return f;
}

// Formulas with far more cubes than the hull takes exactly (each
// disequality doubles them; 2^30 here would never finish): the abstraction
// still holds in every model of the formula, keeps what the plain
// conjuncts say, and a group of conjuncts is read within them.
TEST(PolyAbstraction, PastTheBoundOfCubesTheAbstractionIsWeakerNeverStronger) {
  Tnode* z = intVar("z");
  Tnode* twenty_equalities = tstore->mkFalse();
  for (int k = 0; k < 20; ++k) twenty_equalities = disj(twenty_equalities, eq(x(), num(k)));
  struct Case {
    std::string name;
    Tnode* formula;
    Tnode* implied;  // what the abstraction must still say
  } cases[] = {
      {"18 disequalities", excluded(x(), 0, 18), tstore->mkTrue()},
      {"30 disequalities within bounds", conj(between(x(), 0, 40), excluded(x(), 0, 30)),
       between(x(), 0, 40)},
      {"a negated disjunction of 20 equalities", conj(between(x(), 0, 30), tstore->mkNot(twenty_equalities)),
       between(x(), 0, 30)},
      {"an excluded value that the bounds force", conj(eq(x(), num(0)), conj(tstore->mkNeq(x(), num(0)),
                                                                             excluded(y(), 0, 10))),
       tstore->mkFalse()},
      {"a disjunction of two large conjunctions",
       disj(conj(between(x(), 0, 2), excluded(y(), 0, 10)), conj(between(x(), 10, 12), excluded(y(), 5, 15))),
       between(x(), 0, 12)},
      {"relations survive beside the disjunctions",
       conj(eq(z, tstore->mkPlus(x(), y())), conj(excluded(x(), 0, 12), excluded(y(), 0, 12))),
       eq(z, tstore->mkPlus(x(), y()))},
      {"a disjunction of disjunctive conjunctions",
       tstore->mkNot(conj(disj(excluded(x(), 0, 8), lt(y(), num(0))), disj(excluded(y(), 0, 8), lt(x(), num(0))))),
       tstore->mkTrue()},
  };
  for (auto& c : cases) {
    Tnode* got = Poly::abstract(c.formula)->toTnode();
    // The result may lie anywhere between two limits: it must cover the formula and must say at
    // least c.implied. For 30 disequalities within [0,40] the models are 30 to 40, and the answer
    // may be that range, [0,40], or something between.
    EXPECT_TRUE(entails(c.formula, got)) << c.name << ": " << toString(got);
    EXPECT_TRUE(entails(got, c.implied)) << c.name << ": " << toString(got);
  }
}

// Up to 64 cubes the hull is exact: six disequalities that cover a range
// leave nothing, and a value both excluded and required is found empty.
TEST(PolyAbstraction, UpToTheBoundTheHullOfTheCubesIsExact) {
  // Six disequalities make 2^6 = 64 cubes, exactly the bound. Within [0,5] each cube is empty
  // because strictness tightens: x > 2 and x < 3 become x >= 3 and x <= 2. The hull of the two
  // boxes has an edge from (1,0) to (5,4) and one from (0,1) to (4,5), which give x - y <= 1 and y
  // - x <= 1.
  struct Case {
    std::string name;
    Tnode* formula;
    Tnode* expected;
  } cases[] = {
      {"six disequalities over [0,5]", conj(between(x(), 0, 5), excluded(x(), 0, 6)), tstore->mkFalse()},
      {"five disequalities over [0,5]", conj(between(x(), 0, 5), excluded(x(), 0, 5)), eq(x(), num(5))},
      {"x < 3 or x > 5, and x = 4", conj(disj(lt(x(), num(3)), lt(num(5), x())), eq(x(), num(4))),
       tstore->mkFalse()},
      {"the hull of two boxes", disj(conj(between(x(), 0, 1), between(y(), 0, 1)),
                                     conj(between(x(), 4, 5), between(y(), 4, 5))),
       conj(conj(between(x(), 0, 5), between(y(), 0, 5)),
            conj(leq(tstore->mkPlus(x(), tstore->mkKTerm(-1, y())), num(1)),
                 leq(tstore->mkPlus(y(), tstore->mkKTerm(-1, x())), num(1))))},
  };
  for (auto& c : cases) {
    Tnode* got = Poly::abstract(c.formula)->toTnode();
    EXPECT_TRUE(equivalent(got, c.expected)) << c.name << ": " << toString(got);
  }
}

// Random quantifier-free formulas over three variables, many of them with
// more cubes than the bound: every model of the formula satisfies its
// abstraction. A fixed seed keeps every run the same.
TEST(PolyAbstraction, RandomFormulasAreContainedInTheirAbstraction) {
  unsigned state = 12345;
  auto pick = [&](unsigned n) {
    state = state * 1103515245u + 12345u;
    // Unsigned arithmetic wraps by definition, so the sequence is well defined. The upper bits are
    // used because the low bits of such a generator repeat after short periods.
    return (state >> 16) % n;
  };
  Tnode* vars[] = {x(), y(), intVar("z")};
  std::function<Tnode*(int)> formula = [&](int depth) -> Tnode* {
    // At depth 0 the choice is 3 to 6, a comparison, so the recursion ends; above that, 0 to 2
    // build a compound formula.
    unsigned choice = depth > 0 ? pick(7) : 3 + pick(4);
    if (choice < 3) {
      // A conjunction, a disjunction, or a negated conjunction.
      Tnode* f = formula(depth - 1);
      for (int k = 0, n = 1 + pick(4); k < n; ++k)
        f = choice == 1 ? disj(f, formula(depth - 1)) : conj(f, formula(depth - 1));
      return choice == 2 ? tstore->mkNot(f) : f;
    }
    // The cast comes before the subtraction: pick returns unsigned, and 0 - 1 would wrap instead
    // of giving the coefficient -1. Coefficients are -1, 0 or 1, and the right side below runs
    // from -4 to 4.
    Tnode* lhs = tstore->mkPlus(vars[pick(3)], tstore->mkKTerm(static_cast<int>(pick(3)) - 1, vars[pick(3)]));
    Tnode* rhs = num(static_cast<int>(pick(9)) - 4);
    switch (choice) {
      case 3: return lt(lhs, rhs);
      case 4: return leq(lhs, rhs);
      case 5: return eq(lhs, rhs);
      default: return tstore->mkNeq(lhs, rhs);
    }
  };
  for (int k = 0; k < 40; ++k) {
    // A conjunction of disjunctive parts multiplies their cubes.
    Tnode* f = formula(2);
    for (int j = 0, n = 3 + pick(6); j < n; ++j) f = conj(f, disj(formula(2), formula(1)));
    Tnode* got = Poly::abstract(f)->toTnode();
    EXPECT_TRUE(entails(f, got)) << toString(f) << "\n  abstracts to " << toString(got);
  }
}

TEST(PolyOperations, OutsideTheDomainTheValueItselfComesBack) {
  Poly* p = Poly::abstract(between(x(), 0, 3));
  Tnode* a = intArray("a");
  Instruction* outside[] = {new Assignment(a, tstore->mkStore(a, x(), num(1))),
                            new Assignment(boolVar("b"), tstore->mkTrue()),
                            new Assumption(lt(tstore->mkSelect(a, x()), num(0)))};
  for (Instruction* i : outside) {
    EXPECT_TRUE(Poly::leavesUnchanged(i));
    // The pointer itself has to be the same, so code that releases an old value after a step must
    // first check that it did not get that value back.
    EXPECT_EQ(p->sp(i), p);
    EXPECT_EQ(p->spInPlace(i), p);
  }
  EXPECT_FALSE(Poly::leavesUnchanged(new Assumption(lt(x(), num(2)))));
  // The array read is outside the domain but the target x is not: returning the value unchanged
  // would keep bounds on x that no longer hold.
  EXPECT_FALSE(Poly::leavesUnchanged(new Assignment(x(), tstore->mkSelect(a, x()))));
}

// Coefficients PPL computes may exceed what the term store's arithmetic
// reads; such constraints are left out of the formula, the others stay.
TEST(PolyOperations, ConstraintsWithHugeCoefficientsAreLeftOutOfTheFormula) {
  PPL::Variable* vx = tstore->getPPLVariable(x());
  PPL::Variable* vy = tstore->getPPLVariable(y());
  ASSERT_NE(vx, nullptr);
  ASSERT_NE(vy, nullptr);
  // The dimension count is taken after x and y are declared, since PPL throws when a constraint
  // mentions a variable beyond the polyhedron's space.
  PPL::C_Polyhedron* c = new PPL::C_Polyhedron(tstore->PPLvars_size(), PPL::UNIVERSE);
  PPL::Coefficient big(5000000000L);
  c->add_constraint(big * *vx <= *vy);
  c->add_constraint(*vx >= 1);
  Poly p(c);
  Tnode* f = p.toTnode();
  // The constraint 5000000000x <= y is dropped and x >= 1 stays. Dropping a constraint can only
  // enlarge the set, so the formula remains true of the states the value holds.
  EXPECT_TRUE(equivalent(f, leq(num(1), x())));
}

// A value made before another Int variable was declared still combines
// with the values made after it.
TEST(PolyOperations, ValuesOfFewerDimensionsCombineWithNewerOnes) {
  Poly* old = Poly::abstract(between(x(), 0, 3));
  // The order matters: old has to exist before this declaration, and the name must not be used by
  // an earlier test, as the store is shared by the process.
  Tnode* fresh = intVar("declared_late");
  Poly* later = Poly::abstract(between(fresh, 1, 2));
  Poly* m = Poly::cnj(old, later);
  EXPECT_TRUE(equivalent(m->toTnode(), conj(between(x(), 0, 3), between(fresh, 1, 2))));
  EXPECT_TRUE(m->implies(old));
  EXPECT_TRUE(old->implies(Poly::dsj(old, later)));
  Poly* moved = old->sp(new Assignment(fresh, tstore->mkPlus(1, x())));
  EXPECT_TRUE(equivalent(moved->toTnode(), conj(between(x(), 0, 3), eq(fresh, tstore->mkPlus(1, x())))));
}

// A value speaks only of the variables it was given, however many the
// store holds; two values over different variables combine as if each
// left the other's variables unconstrained.
TEST(PolySpaces, ValuesOverDifferentVariablesCombineAsIfTheOthersWereFree) {
  for (int k = 0; k < 300; ++k) intVar("crowd" + std::to_string(k));
  Tnode* z = intVar("z");
  Poly* a = Poly::abstract(between(x(), 0, 3));
  Poly* b = Poly::abstract(between(z, 1, 2));
  EXPECT_EQ(a->getSpace().size(), 1u);
  EXPECT_EQ(b->getSpace().size(), 1u);
  struct Case {
    const char* name;
    Poly* value;
    Tnode* expected;
  };
  // Joining a with its copy after z := x loses the relation z = x, because a itself leaves z free.
  // Widening [0,3] by [0,4] drops the upper bound that moved and keeps x >= 0.
  const Case cases[] = {
      {"meet", Poly::cnj(a, b), conj(between(x(), 0, 3), between(z, 1, 2))},
      // Each side leaves the other's variable free: the join bounds nothing.
      {"join", Poly::dsj(a, b), tstore->mkTrue()},
      {"join with itself moved", Poly::dsj(a, a->sp(new Assignment(z, x()))), between(x(), 0, 3)},
      {"assignment brings its variables in", a->sp(new Assignment(y(), tstore->mkPlus(1, z))),
       conj(between(x(), 0, 3), eq(y(), tstore->mkPlus(1, z)))},
      {"widening", Poly::widening(a, Poly::dsj(a, Poly::abstract(between(x(), 0, 4)))),
       leq(num(0), x())},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(equivalent(c.value->toTnode(), c.expected)) << c.name << ": " << show(c.value);
    EXPECT_LE(c.value->getSpace().size(), 3u) << c.name;
  }
  Poly* wider = Poly::abstract(conj(between(x(), -1, 5), leq(y(), num(7))));
  EXPECT_TRUE(a->implies(Poly::abstract(between(x(), -1, 5))));
  EXPECT_FALSE(a->implies(wider)) << "a leaves y free";
  EXPECT_TRUE(Poly::cnj(a, Poly::abstract(leq(y(), num(0))))->implies(wider));
  // Neither formula mentions a variable, so the absence of variables cannot settle the answer: the
  // universe does not imply a, while the empty value implies b.
  EXPECT_FALSE(Poly::abstract(tstore->mkTrue())->implies(a));
  EXPECT_TRUE(Poly::abstract(tstore->mkFalse())->implies(b));
}

// Forgetting a variable projects it out: what the value says of the
// others stays exactly as it was.
TEST(PolySpaces, ForgettingProjectsExactly) {
  Tnode* z = intVar("z");
  Tnode* f = conj(conj(eq(x(), tstore->mkPlus(1, y())), leq(x(), num(5))), leq(num(0), z));
  // x = y + 1 and x <= 5 together give y <= 4. Merely removing the constraints that mention x
  // would lose that bound.
  Tnode* projected = conj(leq(y(), num(4)), leq(num(0), z));
  Poly* v = Poly::abstract(f);
  Poly* kept = v->forget({x()});
  EXPECT_TRUE(equivalent(kept->toTnode(), projected)) << show(kept);
  EXPECT_EQ(kept->getSpace().size(), 2u);
  EXPECT_TRUE(equivalent(v->toTnode(), f)) << "forget leaves its own value alone";
  EXPECT_EQ(kept->forget({x(), intVar("never_seen")}), kept) << "nothing of these to forget";
  Poly* same = Poly::abstract(f);
  Poly* in_place = same->forgetInPlace({x(), z});
  EXPECT_TRUE(equivalent(in_place->toTnode(), leq(y(), num(4))));
  EXPECT_EQ(in_place->getSpace().size(), 1u);
  // A non-linear assignment forgets its target the same way.
  Poly* moved = v->sp(new Assignment(x(), tstore->mkTimes(y(), z)));
  // The product y * z is not linear, so nothing is kept of x afterwards; what x implied for y, the
  // bound y <= 4, has to survive.
  EXPECT_TRUE(equivalent(moved->toTnode(), projected)) << show(moved);
}

}  // namespace
