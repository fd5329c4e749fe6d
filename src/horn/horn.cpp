/*
 * Reports on a Horn problem and writes it out in two forms. The linearity report reads only the
 * clauses, while the script is written from the state variables, predicates, rules, initial
 * formula and query. The readable dump covers all of these except the initial formula, and adds
 * the clauses and the three named predicates. None of the methods changes the problem's own
 * members.
 */
#include "horn.h"

#include <iostream>

#include "global.h"

namespace {

const char* const kBanner = "#============== [ HORN PROBLEM ] ==============";

void printOrNull(std::ostream& os, const char* title, Tnode* t) {
  os << title;
  if (t)
    t->print(os);
  else
    os << "NULL";
  os << std::endl;
}

}  // namespace

// One non-linear clause settles the answer, so the scan stops there; with no clauses the problem
// counts as linear.
status HornProblem::solve() {
  std::cout << "Solving..." << std::endl;
  bool linear = true;
  for (Clause* c : clauses) {
    if (!c->isLinear()) {
      linear = false;
      break;
    }
  }
  std::cout << (linear ? "The problem is linear, producing the transition system"
                       : "The problem is NOT linear. Not supported...")
            << std::endl;
  return UNKNOWN;
}

void HornProblem::printContent(std::ostream& os) {
  os << kBanner << std::endl;
  os << "State variables: " << std::endl;
  for (Tnode* v : state_variables) {
    v->print(os);
    os << std::endl;
  }
  os << "Unknown predicates: " << std::endl;
  for (Tnode* p : unknown_predicates) {
    p->print(os);
    os << std::endl;
  }
  printOrNull(os, "Starting predicate: ", starting_predicate);
  printOrNull(os, "Ending predicate: ", ending_predicate);
  printOrNull(os, "Error predicate: ", error_predicate);
  os << "Rules: " << std::endl;
  for (const HornRule& r : rules) {
    // The quantified implication is built in the term store just for this dump; the problem keeps
    // the bare (body, head) pair.
    tstore->mkForall(state_variables, tstore->mkImplies(r.first, r.second))->print(os);
    os << std::endl;
  }
  os << "Clauses: " << std::endl;
  for (Clause* c : clauses) {
    c->print(os);
    os << std::endl;
  }
  if (query) {
    os << "Query: ";
    query->print(os);
  } else {
    os << "Query unset";
  }
  os << std::endl;
  os << kBanner << std::endl;
}

void HornProblem::printSMTFile(std::ostream& os) {
  // The leading semicolon makes this line a comment in the script, so it sets no logic.
  os << "; (set-logic HORN)" << std::endl;
  os << "; state variables" << std::endl;
  for (Tnode* v : state_variables) {
    os << "(declare-var ";
    v->print(os);
    os << " ";
    v->getSort()->print(os);
    os << ")" << std::endl;
  }
  os << "; unknown predicates" << std::endl;
  for (Tnode* p : unknown_predicates) {
    os << "(declare-rel ";
    p->print(os);
    os << " ( ";
    Snode* sort = p->getSort();
    // The arguments of the predicate's sort are its parameter sorts; with arity 0 the list is
    // written as an empty pair of parentheses.
    for (unsigned i = 0; i < sort->getArity(); ++i) {
      sort->getArg(i)->print(os);
      os << " ";
    }
    os << "))" << std::endl;
  }
  os << "; initial " << std::endl;
  if (initial) {
    os << "(rule ";
    initial->print(os);
    os << ")" << std::endl;
  }
  os << "; rules" << std::endl;
  // The rules carry no quantifier here, since their variables were introduced by the declare-var
  // lines above, which therefore have to come first.
  for (const HornRule& r : rules) {
    os << "(rule (=> ";
    r.first->print(os);
    os << " ";
    r.second->print(os);
    os << "))" << std::endl;
  }
  os << "; query " << std::endl;
  if (query) {
    os << "(query ";
    query->print(os);
    os << std::endl;
    os << "  :default-relation smt_relation2" << std::endl;
    os << "  :engine datalog" << std::endl;
    os << "  :print-answer true" << std::endl;
    os << ")" << std::endl;
  }
}
