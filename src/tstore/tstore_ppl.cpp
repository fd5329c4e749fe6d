// The bridge between the store's Int variables and the dimensions of the
// polyhedra library: the n-th Int variable declared has dimension n.
#include <ppl.hh>

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tstore.h"
#include "walk_memo.h"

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

// Sums and products by a number over Int variables and numbers. Walked
// with its own stack, each distinct node of a large term once.
bool TStore::canProducePPL_LE(Tnode* f) {
  const bool once = walkNeedsTable(f);
  std::unordered_set<Tnode*> seen;
  std::vector<Tnode*> todo{f};
  while (!todo.empty()) {
    Tnode* t = todo.back();
    todo.pop_back();
    if (once && !seen.insert(t).second) continue;
    if (t->isPlus() || t->isKTerm()) {
      todo.push_back(t->getArg(2));
      todo.push_back(t->getArg(1));
    } else if (t->isVar() ? tnode_to_PPLvars.count(t) == 0 : !t->isNum()) {
      return false;
    }
  }
  return true;
}

namespace {
// Numbers enter the expression with their full value: cutting them to 32
// bits would change the polyhedron.
PPL::Coefficient coefficientOf(Tnode* n) { return PPL::Coefficient(static_cast<long>(static_cast<Number*>(n)->value)); }

// Adds the leaf `t` (a variable or a number) of `f` times `k`; any other
// node has no linear form, which canProducePPL_LE has already ruled out.
void addLeaf(PPL::Linear_Expression*& result, const PPL::Coefficient& k, Tnode* t, Tnode* f,
             const TnodeMap<PPL::Variable*>& vars) {
  if (t->isVar()) {
    PPL::add_mul_assign(*result, k, *vars.at(t));
  } else if (t->isNum()) {
    *result += k * coefficientOf(t);
  } else {
    delete result;
    result = nullptr;
    fatalTermError("[getPPL_LE] ERROR! Something went wrong with '" + toBoundedString(f) + "'!");
  }
}
}  // namespace

namespace {
// The expression of a term that canProducePPL_LE accepted: the sum of its
// leaves, each times the product of the coefficients above it. The walk
// keeps its own stack, so a sum nested as deep as the store allows does
// not depend on the size of the thread's stack. It follows every path, so
// it serves small terms only (see `linearShared`).
PPL::Linear_Expression* linear(Tnode* f, const TnodeMap<PPL::Variable*>& vars) {
  auto* result = new PPL::Linear_Expression();
  std::vector<std::pair<Tnode*, PPL::Coefficient>> todo;
  todo.emplace_back(f, PPL::Coefficient(1));
  while (!todo.empty()) {
    Tnode* t = todo.back().first;
    PPL::Coefficient k = std::move(todo.back().second);
    todo.pop_back();
    if (t->isPlus()) {
      // The second operand goes on the stack first so that the first is
      // read first, as a left-to-right reading would.
      todo.emplace_back(t->getArg(2), k);
      todo.emplace_back(t->getArg(1), std::move(k));
    } else if (t->isKTerm()) {
      todo.emplace_back(t->getArg(2), k * coefficientOf(t->getArg(1)));
    } else {
      addLeaf(result, k, t, f, vars);
    }
  }
  return result;
}

// The same expression for a term whose parts may be shared: each node's
// multiplier (the sum over the paths from the top of the products of their
// coefficients) is passed down once, parents before children, and each leaf
// is added once times its multiplier. Coefficients are exact, so the sum is
// the one every path would give; a variable is added even when its
// multiplier comes to 0, as the paths would add and take it back.
PPL::Linear_Expression* linearShared(Tnode* f, const TnodeMap<PPL::Variable*>& vars) {
  // The nodes after all their parents: the reverse of a depth-first finish
  // order (a node is entered when taken from the stack, not when pushed).
  std::vector<Tnode*> order;
  std::unordered_set<Tnode*> entered;
  std::vector<std::pair<Tnode*, bool>> todo{{f, false}};
  while (!todo.empty()) {
    auto [t, finished] = todo.back();
    todo.pop_back();
    if (finished) {
      order.push_back(t);
      continue;
    }
    if (!entered.insert(t).second) continue;
    todo.emplace_back(t, true);
    if (t->isPlus()) todo.emplace_back(t->getArg(2), false);
    if (t->isPlus() || t->isKTerm()) todo.emplace_back(t->isPlus() ? t->getArg(1) : t->getArg(2), false);
  }
  std::unordered_map<Tnode*, PPL::Coefficient> mult;
  mult[f] = 1;
  auto* result = new PPL::Linear_Expression();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Tnode* t = *it;
    const PPL::Coefficient k = std::move(mult[t]);
    if (t->isPlus()) {
      mult[t->getArg(1)] += k;
      mult[t->getArg(2)] += k;
    } else if (t->isKTerm()) {
      mult[t->getArg(2)] += k * coefficientOf(t->getArg(1));
    } else {
      addLeaf(result, k, t, f, vars);
    }
  }
  return result;
}
}  // namespace

// The term is tested once, at the top: testing again at every sum would
// cost quadratic time on a long sum.
PPL::Linear_Expression* TStore::getPPL_LE(Tnode* f) {
  if (!canProducePPL_LE(f)) return nullptr;
  if (walkNeedsTable(f)) return linearShared(f, tnode_to_PPLvars);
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
