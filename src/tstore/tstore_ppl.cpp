// The bridge between Int variables and polyhedra dimensions (work in progress).
#include <ppl.hh>

#include "tstore.h"

namespace PPL = Parma_Polyhedra_Library;

unsigned TStore::PPLvars_size() { return static_cast<unsigned>(tnode_to_PPLvars.size()); }
PPL::Variable* TStore::getPPLVariable(Tnode*) { return nullptr; }
PPL::Variable* TStore::getPPLVariable(const uint64_t&) { return nullptr; }
Tnode* TStore::getTnode(PPL::Variable*) { return nullptr; }
Tnode* TStore::getTnode(const uint64_t&) { return nullptr; }
bool TStore::canProducePPL_LE(Tnode*) { return false; }
PPL::Linear_Expression* TStore::getPPL_LE(Tnode*) { return nullptr; }
void TStore::printPPL_Vars(std::ostream&) {}
