/*
 * Builds terms and paths for tests and puts questions about them to Z3. A gtest environment fills
 * the global stores before the first test runs, and the term builders work on those shared
 * globals. Each question becomes a formula that must have no model, with instructions folded into
 * the postcondition as weakest preconditions.
 */
#include "ai_env.h"

#include <gtest/gtest.h>

#include <vector>

#include "global.h"
#include "options.h"
#include "solver.h"
#include "sstore.h"
#include "tstore.h"
#include "z3_watchdog.h"

namespace ai_test {

void makeGlobals() {
  sstore = new SStore();
  tstore = new TStore(sstore);
  config = new Config();
  config->verbosity = 0;
  solver = new Solver();
}

namespace {

// A name already known keeps its existing term, and `sort` is then ignored.
Tnode* declared(const std::string& name, Snode* sort) {
  Tnode* v = tstore->mkVar(name.c_str());
  return v ? v : tstore->declareVar(name.c_str(), sort);
}

struct Globals : ::testing::Environment {
  void SetUp() override { makeGlobals(); }
};

::testing::Environment* const globals = ::testing::AddGlobalTestEnvironment(new Globals);

z3::check_result check(const z3::expr& e) {
  z3::solver s(z3ctx);
  s.add(e);
  return z3_watchdog::checkWithin(s, 5000);
}

}  // namespace

Tnode* intVar(const std::string& name) { return declared(name, tstore->getIntSort()); }
Tnode* boolVar(const std::string& name) { return declared(name, tstore->getBoolSort()); }
Tnode* intArray(const std::string& name) {
  Snode* s = sstore->mkArraySort(tstore->getIntSort(), tstore->getIntSort());
  return declared(name, s);
}
Tnode* num(long long n) { return tstore->mkNum(n); }
Tnode* lt(Tnode* a, Tnode* b) { return tstore->mkLt(a, b); }

BasicPath* path(unsigned id, unsigned from, unsigned to, std::vector<Instruction*> body) {
  BasicPath* p = new BasicPath(id, nullptr);
  p->setStartingLocation(from);
  p->setEndingLocation(to);
  p->addInstructions(body);
  return p;
}

// Only unsat counts as yes, so false can also mean that the solver gave up with unknown.
bool valid(Tnode* f) { return check(!f->getZ3Expr()) == z3::unsat; }

bool entails(Tnode* f, Tnode* g) {
  return check(f->getZ3Expr() && !g->getZ3Expr()) == z3::unsat;
}

namespace {

// wp(i, q) for an assumption or an assignment.
z3::expr preconditionOf(Instruction* i, z3::expr q) {
  if (i->isAssumption())
    return z3::implies(static_cast<Assumption*>(i)->getAssumption()->getZ3Expr(), q);
  Assignment* a = static_cast<Assignment*>(i);
  // Substituting the right side for the left: for x := x + 1 and q being x < 5, this gives x + 1 <
  // 5.
  z3::expr_vector from(z3ctx), to(z3ctx);
  from.push_back(a->getLHS()->getZ3Expr());
  to.push_back(a->getRHS()->getZ3Expr());
  return q.substitute(from, to);
}

}  // namespace

bool transfersInto(Tnode* pre, Instruction* i, Tnode* post) {
  return check(pre->getZ3Expr() && !preconditionOf(i, post->getZ3Expr())) == z3::unsat;
}

bool inductiveAlong(Tnode* pre, BasicPath* p, Tnode* post) {
  z3::expr q = post->getZ3Expr();
  std::vector<Instruction*>& is = p->getInstructions();
  // Last instruction first, since each precondition is the next one's postcondition: [assume x <
  // 3; x := x + 1] with post x < 4 gives x + 1 < 4, then x < 3 ==> x + 1 < 4.
  for (auto it = is.rbegin(); it != is.rend(); ++it) q = preconditionOf(*it, q);
  return check(pre->getZ3Expr() && !q) == z3::unsat;
}

}  // namespace ai_test
