// The bridge between the store's Int variables and the dimensions of the
// polyhedra library: the n-th Int variable declared has dimension n.
#include <ppl.hh>

#include "tstore.h"

namespace PPL = Parma_Polyhedra_Library;

unsigned TStore::PPLvars_size() { return static_cast<unsigned>(tnode_to_PPLvars.size()); }

PPL::Variable* TStore::getPPLVariable(Tnode* t) {
  auto it = tnode_to_PPLvars.find(t);
  return it == tnode_to_PPLvars.end() ? nullptr : it->second;
}

PPL::Variable* TStore::getPPLVariable(const uint64_t& dimension) {
  auto it = dimension_to_variable.find(dimension);
  return it == dimension_to_variable.end() ? nullptr : it->second;
}

Tnode* TStore::getTnode(PPL::Variable* v) {
  if (v == nullptr) return nullptr;
  auto it = PPLvars_to_tnode.find(v);
  return it == PPLvars_to_tnode.end() ? nullptr : it->second;
}

Tnode* TStore::getTnode(const uint64_t& dimension) { return getTnode(getPPLVariable(dimension)); }

bool TStore::canProducePPL_LE(Tnode* f) {
  if (f->isPlus()) return canProducePPL_LE(f->getArg(1)) && canProducePPL_LE(f->getArg(2));
  if (f->isKTerm()) return canProducePPL_LE(f->getArg(1)) && canProducePPL_LE(f->getArg(2));
  if (f->isVar()) return tnode_to_PPLvars.count(f) != 0;
  return f->isNum();
}

namespace {
// Numbers enter the expression with their full value: cutting them to 32
// bits would change the polyhedron.
PPL::Coefficient coefficientOf(Tnode* n) { return PPL::Coefficient(static_cast<long>(static_cast<Number*>(n)->value)); }
}  // namespace

PPL::Linear_Expression* TStore::getPPL_LE(Tnode* f) {
  if (!canProducePPL_LE(f)) return nullptr;
  if (f->isPlus()) {
    PPL::Linear_Expression* a = getPPL_LE(f->getArg(1));
    PPL::Linear_Expression* b = getPPL_LE(f->getArg(2));
    *a += *b;
    delete b;
    return a;
  }
  if (f->isKTerm()) {
    PPL::Linear_Expression* t = getPPL_LE(f->getArg(2));
    *t *= coefficientOf(f->getArg(1));
    return t;
  }
  if (f->isVar()) return new PPL::Linear_Expression(*tnode_to_PPLvars.at(f));
  if (f->isNum()) return new PPL::Linear_Expression(coefficientOf(f));
  fatalTermError("[getPPL_LE] ERROR! Something went wrong with '" + toString(f) + "'!");
}

void TStore::printPPL_Vars(std::ostream& os) {
  using PPL::IO_Operators::operator<<;
  for (auto& e : PPLvars_to_tnode) {
    os << "  " << *e.first << " --> ";
    e.second->print(os);
    os << std::endl;
  }
}
