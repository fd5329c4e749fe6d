/*
 * Implements the operations that walk statement trees: collecting variables and callee names,
 * substituting terms and printing. Compound statements, branches and loops pass callee collection,
 * substitution and printing down to their children, while the simple statements work on their own
 * terms through the term store. Results are gathered in sets that the caller supplies and that are
 * added to, not cleared. Substitution leaves the original tree as it was and builds new nodes,
 * apart from the statements that return themselves.
 */
#include "ast.h"

#include <cstdlib>
#include <string>

#include "global.h"
#include "tstore.h"

namespace {

// One line break, flushed, so dumps interleave correctly with other output.
void newline(std::ostream& os) { os << std::endl; }

void indent(std::ostream& os, unsigned spaces) { os << std::string(spaces, ' '); }

}  // namespace

// ---------------------------------------------------------------- base

void Instruction::liveVariables(TnodeSet&) { std::exit(1); }

void Instruction::getVariables(TnodeSet&) { std::exit(1); }

// Statements that hold neither a call nor a sub-statement keep this default and add nothing.
void Instruction::getProcedureCalls(std::set<const char*>&) {}

void Instruction::print(std::ostream& os, unsigned spaces) {
  indent(os, spaces);
  os << "default";
  newline(os);
}

// ---------------------------------------------------------------- Assignment

void Assignment::liveVariables(TnodeSet& live) {
  // The target has to go before the right side's variables come in. For x := x + 1 with x live
  // afterwards, x is erased and then added again, so it is live before the statement too; the
  // other order would lose it. An array write keeps its array live in the same way, because the
  // store term on the right mentions it.
  live.erase(lhs);
  rhs->freeVars(live);
}

void Assignment::getVariables(TnodeSet& vars) {
  lhs->freeVars(vars);
  rhs->freeVars(vars);
}

// The target must have level 0 and the right side level 0 or 1.
bool Assignment::isFlat() { return lhs->level() == 0 && rhs->level() < 2; }

Instruction* Assignment::substitute(TnodeMap<Tnode*>& sm) {
  // The map is applied to both sides, so a renaming also changes the variable being assigned.
  return new Assignment(tstore->substitute(lhs, sm), tstore->substitute(rhs, sm));
}

void Assignment::print(std::ostream& os, unsigned spaces) {
  indent(os, spaces);
  lhs->print(os);
  os << " := ";
  rhs->print(os);
  os << ";";
}

// ---------------------------------------------------------------- IfThenElse

void IfThenElse::getProcedureCalls(std::set<const char*>& calls) {
  // The then branch must not be null; only the else branch may be missing, here as in substitution
  // and printing.
  then_branch->getProcedureCalls(calls);
  if (else_branch) else_branch->getProcedureCalls(calls);
}

Instruction* IfThenElse::substitute(TnodeMap<Tnode*>& sm) {
  return new IfThenElse(tstore->substitute(condition, sm), then_branch->substitute(sm),
                        else_branch ? else_branch->substitute(sm) : nullptr);
}

void IfThenElse::print(std::ostream& os, unsigned spaces) {
  indent(os, spaces);
  os << "if ( ";
  condition->print(os);
  os << " ) {";
  newline(os);
  // Each nesting level adds two blanks: a branch inside a statement printed at 4 starts at 6, and
  // its closing brace returns to 4.
  then_branch->print(os, spaces + 2);
  indent(os, spaces);
  os << "}";
  newline(os);
  if (else_branch) {
    indent(os, spaces);
    os << "else {";
    newline(os);
    else_branch->print(os, spaces + 2);
    indent(os, spaces);
    os << "}";
    newline(os);
  }
}

// ---------------------------------------------------------------- While

While::While(Tnode* c, Instruction* b) : invariant(tstore->mkTrue()), condition(c), body(b) {}

void While::getProcedureCalls(std::set<const char*>& calls) { body->getProcedureCalls(calls); }

Instruction* While::substitute(TnodeMap<Tnode*>& sm) {
  // The invariant is rewritten together with the condition, so both still speak of the same
  // variables as the new body. Its source line is passed on, as the constructor would otherwise
  // set it to 0.
  return new While(tstore->substitute(condition, sm), tstore->substitute(invariant, sm),
                   body->substitute(sm), invariant_line);
}

void While::print(std::ostream& os, unsigned spaces) {
  indent(os, spaces);
  os << "while ( ";
  condition->print(os);
  os << " )";
  newline(os);
  indent(os, spaces);
  os << "  **invariant** ";
  invariant->print(os);
  newline(os);
  indent(os, spaces);
  os << "{";
  newline(os);
  body->print(os, spaces + 2);
  indent(os, spaces);
  os << "}";
  newline(os);
}

// ---------------------------------------------------------------- Empty

Instruction* Empty::substitute(TnodeMap<Tnode*>&) { return this; }

void Empty::print(std::ostream& os, unsigned spaces) {
  indent(os, spaces);
  os << ";";
}

// ---------------------------------------------------------------- Assertion

bool Assertion::isFlat() { return assertion->level() < 2; }

Instruction* Assertion::substitute(TnodeMap<Tnode*>& sm) {
  // The copy keeps the source line, so a renamed assertion can still be traced to the statement it
  // came from.
  return new Assertion(tstore->substitute(assertion, sm), line);
}

void Assertion::print(std::ostream& os, unsigned spaces) {
  indent(os, spaces);
  os << "assert ( ";
  assertion->print(os);
  os << " )";
}

// ---------------------------------------------------------------- Assumption

void Assumption::liveVariables(TnodeSet& live) { assumption->freeVars(live); }

void Assumption::getVariables(TnodeSet& vars) { assumption->freeVars(vars); }

bool Assumption::isFlat() { return assumption->level() < 2; }

Instruction* Assumption::substitute(TnodeMap<Tnode*>& sm) {
  return new Assumption(tstore->substitute(assumption, sm), origin);
}

void Assumption::print(std::ostream& os, unsigned spaces) {
  indent(os, spaces);
  os << "assume ( ";
  assumption->print(os);
  os << " )";
}

// ---------------------------------------------------------------- CompoundInstr

void CompoundInstr::getProcedureCalls(std::set<const char*>& calls) {
  for (Instruction* i : instructions) i->getProcedureCalls(calls);
}

Instruction* CompoundInstr::substitute(TnodeMap<Tnode*>& sm) {
  CompoundInstr* copy = new CompoundInstr();
  // Order and number of the instructions are kept, and a nested compound stays nested. A child
  // that returns itself, such as an empty statement, is then shared by the original and the copy,
  // so changing it in place would affect both.
  for (Instruction* i : instructions) copy->addInstruction(i->substitute(sm));
  return copy;
}

void CompoundInstr::print(std::ostream& os, unsigned spaces) {
  // The compound writes no braces and adds no indentation; its parent has already chosen the
  // depth.
  for (Instruction* i : instructions) i->print(os, spaces);
}

// ---------------------------------------------------------------- Return

Instruction* Return::substitute(TnodeMap<Tnode*>&) { return this; }

void Return::print(std::ostream& os, unsigned spaces) {
  indent(os, spaces);
  os << "return ";
  variable->print(os);
  os << ";";
}

// ---------------------------------------------------------------- Call

void Call::getProcedureCalls(std::set<const char*>& calls) { calls.insert(procedure_name); }

Instruction* Call::substitute(TnodeMap<Tnode*>& sm) {
  std::vector<Tnode*> args;
  args.reserve(arguments.size());
  for (Tnode* a : arguments) args.push_back(tstore->substitute(a, sm));
  // The copy gets the same name pointer, not a new string. The sets of callee names compare
  // addresses, so a call and its copy count as one callee.
  Call* copy = new Call(procedure_name, args);
  copy->setReturnVar(return_variable);
  return copy;
}

void Call::print(std::ostream& os, unsigned spaces) {
  indent(os, spaces);
  if (return_variable) {
    return_variable->print(os);
    os << " = ";
  }
  os << procedure_name << " (";
  // Arguments a and b of f give "f ( a , b );", and an empty list gives "f ( );".
  for (size_t k = 0; k < arguments.size(); ++k) {
    os << (k == 0 ? " " : " , ");
    arguments[k]->print(os);
  }
  os << " );";
}

// ---------------------------------------------------------------- Error

Instruction* Error::substitute(TnodeMap<Tnode*>&) { return this; }

void Error::print(std::ostream& os, unsigned spaces) {
  indent(os, spaces);
  os << "ERROR;";
}
