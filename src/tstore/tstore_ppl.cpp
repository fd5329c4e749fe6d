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

namespace {
// The expression of a term that canProducePPL_LE accepted.
PPL::Linear_Expression* linear(Tnode* f, const TnodeMap<PPL::Variable*>& vars) {
  if (f->isPlus()) {
    PPL::Linear_Expression* a = linear(f->getArg(1), vars);
    PPL::Linear_Expression* b = linear(f->getArg(2), vars);
    *a += *b;
    delete b;
    return a;
  }
  if (f->isKTerm()) {
    PPL::Linear_Expression* t = linear(f->getArg(2), vars);
    *t *= coefficientOf(f->getArg(1));
    return t;
  }
  if (f->isVar()) return new PPL::Linear_Expression(*vars.at(f));
  if (f->isNum()) return new PPL::Linear_Expression(coefficientOf(f));
  fatalTermError("[getPPL_LE] ERROR! Something went wrong with '" + toString(f) + "'!");
}
}  // namespace

// The term is tested once, at the top: testing again at every sum would
// cost quadratic time on a long sum.
PPL::Linear_Expression* TStore::getPPL_LE(Tnode* f) {
  if (!canProducePPL_LE(f)) return nullptr;
  return linear(f, tnode_to_PPLvars);
}

void TStore::printPPL_Vars(std::ostream& os) {
  using PPL::IO_Operators::operator<<;
  for (auto& e : PPLvars_to_tnode) {
    os << "  " << *e.first << " --> ";
    e.second->print(os);
    os << std::endl;
  }
}
