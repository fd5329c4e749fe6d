#include "solver.h"

#include "global.h"

Solver::Solver() : z3_solver(z3ctx) {}
void Solver::setOption(const char*, unsigned) {}
void Solver::add(Tnode*) {}
void Solver::push(unsigned) {}
void Solver::pop(unsigned) {}
status Solver::check() { return UNKNOWN; }
bool Solver::isSat(Tnode*) { return false; }
void Solver::reset() {}
void Solver::printContent(std::ostream&) {}
void Solver::printModel(std::ostream&) {}
void Solver::dumpOnFile(const char*) {}
