#include "transition.h"

#include <atomic>
#include <cstring>

#include "tstore.h"
#include "global.h"

namespace {

std::atomic<uint64_t> next_case_seq{1};
std::atomic<uint64_t> next_transition_seq{1};

// Engine names of the existentially bound variables of a guard, in order.
const char kBoundNames[] = {'x', 'y'};

// A Boolean value (the new value of a bool variable) is not a formula
// position: its connectives must keep their prefix form, so it is printed
// below a node that is no connective.
void printValue(std::ostream& os, Tnode* value, TeskNameMap& names) {
  value->printTESK(os, names, false, tstore->mkTrue());
}

void writeCase(std::ostream& os, Tnode* condition, TnodeMap<Tnode*>& updates,
               TeskNameMap& var_to_names, std::vector<Tnode*>& var_order) {
  os << ":case ";
  condition->printTESK(os, var_to_names, false, nullptr);
  os << "\n";
  for (Tnode* v : var_order) {
    os << " :val ";
    auto it = updates.find(v);
    if (it == updates.end()) {
      v->printTESK(os, var_to_names, false, nullptr);
      if (v->getSort()->isArray()) os << "[j]";
    } else {
      Tnode* value = it->second;
      printValue(os, value, var_to_names);
      if (value->getSort()->isArray() && !value->isStore()) os << "[j]";
    }
    os << "\n";
  }
}

}  // namespace

Transition::Case::Case(Tnode* c, const TnodeMap<Tnode*>& u)
    : condition(c), updates(u), seq(next_case_seq++) {}

void Transition::Case::print(std::ostream& os) {
  os << "    C[ ";
  condition->print(os);
  os << " ]" << std::endl;
  for (auto& [v, value] : updates) {
    os << "     ";
    v->print(os);
    os << " <-- ";
    value->print(os);
    os << std::endl;
  }
}

void Transition::Case::dumpTESKCode(std::ostream& os, TeskNameMap& var_to_names,
                                    std::vector<Tnode*>& var_order) {
  writeCase(os, condition, updates, var_to_names, var_order);
}

Transition::Transition(Tnode* g, Tnode* l, Tnode* e, const CaseSet& cases)
    : guard(g), lambda_var(l), eevar(e), seq(next_transition_seq++) {
  addCases(cases);
}

Transition::~Transition() {
  delete[] name;
  for (Case* c : updates) delete c;
}

void Transition::setName(const char* p) {
  delete[] name;
  name = nullptr;
  if (!p) return;
  name = new char[std::strlen(p) + 1];
  std::strcpy(name, p);
}

void Transition::addCases(const CaseSet& cases) {
  for (Case* c : cases) updates.insert(c);
}

bool Transition::hasArrayUpdates() {
  for (Case* c : updates)
    for (auto& [v, value] : c->updates)
      if (v->getSort()->isArray() && !value->getSort()->isArray()) return true;
  return false;
}

bool Transition::updatesVar(Tnode* v) {
  for (Case* c : updates) {
    auto it = c->updates.find(v);
    if (it != c->updates.end() && it->second != v) return true;
  }
  return false;
}

TnodeSet Transition::boundVariables() {
  if (guard && guard->isExists()) return static_cast<Exists*>(guard)->getQuantVars();
  return TnodeSet();
}

void Transition::print(std::ostream& os) {
  os << " Transition" << std::endl;
  if (name) os << "   name:    " << name << std::endl;
  os << "   guard: ";
  guard->print(os);
  os << std::endl;
  if (lambda_var) {
    os << "   lambda_var: ";
    lambda_var->print(os);
    os << std::endl;
  }
  os << "   updates: " << std::endl;
  for (Case* c : updates) c->print(os);
  os << std::endl;
}

void Transition::dumpTESKCode(std::ostream& os, TeskNameMap& var_to_names,
                              std::vector<Tnode*>& var_order) {
  // Names that hold for this transition only.
  std::vector<Tnode*> added;
  auto name_it = [&](Tnode* v, char c) {
    if (v && var_to_names.emplace(v, c).second) added.push_back(v);
  };
  name_it(lambda_var, 'j');
  if (eevar) name_it(eevar, 'e');
  std::vector<Tnode*> bound;
  for (Tnode* b : boundVariables()) {
    // The system refuses guards with more bound variables than the engine
    // has names for before anything is written (TransitionSystem::checkTESK).
    if (bound.size() < sizeof kBoundNames) name_it(b, kBoundNames[bound.size()]);
    bound.push_back(b);
  }

  os << ":transition\n";
  for (Tnode* b : bound) {
    os << ":var ";
    b->printTESK(os, var_to_names, false, nullptr);
    os << "\n";
  }
  os << ":var j\n";
  os << ":guard ";
  guard->printTESK(os, var_to_names, false, nullptr);
  os << "\n";

  if (updates.size() == 1 && !bound.empty()) {
    // The engine takes the first case of a rule with bound variables as
    // j = x; the one case is repeated under a partition of the index.
    Case* only = *updates.begin();
    os << ":numcases " << bound.size() + 1 << "\n";
    for (Tnode* h : bound) {
      Tnode* cond = tstore->mkEq(h, lambda_var);
      for (Tnode* m : bound)
        if (m != h) cond = tstore->mkAnd(cond, tstore->mkNot(tstore->mkEq(m, lambda_var)));
      writeCase(os, cond, only->updates, var_to_names, var_order);
    }
    Tnode* rest = tstore->mkTrue();
    for (Tnode* h : bound) rest = tstore->mkAnd(rest, tstore->mkNot(tstore->mkEq(h, lambda_var)));
    writeCase(os, rest, only->updates, var_to_names, var_order);
  } else {
    os << ":numcases " << updates.size() << "\n";
    for (Case* c : updates)
      if (c->condition->isEq()) c->dumpTESKCode(os, var_to_names, var_order);
    for (Case* c : updates)
      if (!c->condition->isEq()) c->dumpTESKCode(os, var_to_names, var_order);
  }
  os << "\n\n";

  for (Tnode* v : added) var_to_names.erase(v);
}
