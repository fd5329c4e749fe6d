/*
 * Numbers procedures in the order they are created and dumps them as text, writing NULL or VOID
 * for a contract, return type or return variable that is not set.
 */
#include "procedure.h"

namespace {
// Only ever counts up, so no two procedures share an id: the first gets 0, the next 1.
// ProcedureLess relies on this to tell them apart.
uint64_t next_procedure_id = 0;
}

Procedure::Procedure(Snode* return_type, Tnode* return_var, const char* name)
    : name(name), return_type(return_type), return_var(return_var), id(next_procedure_id++) {}

void Procedure::print(std::ostream& os, unsigned spaces) {
  os << "PROCEDURE '" << name << "'" << std::endl;
  os << "  PRECONDITION: ";
  if (precondition) precondition->print(os);
  else os << "NULL";
  os << std::endl;
  os << "  POSTCONDITION: ";
  if (postcondition) postcondition->print(os);
  else os << "NULL";
  os << std::endl;
  os << "  RETURN TYPE: ";
  if (return_type) return_type->print(os);
  else os << "VOID";
  os << std::endl;
  os << "  RETURN VAR: ";
  if (return_var) return_var->print(os);
  else os << "NULL";
  os << std::endl;
  os << "  PARAMETERS: " << std::endl;
  for (Tnode* p : parameters) {
    os << "    ";
    p->getSort()->print(os);
    os << "  ";
    p->print(os);
    os << std::endl;
  }
  os << "  BODY" << std::endl;
  os << "{" << std::endl;
  // A procedure without a body prints as an empty pair of braces.
  if (body) body->print(os, spaces + 2);
  os << "}" << std::endl;
}
