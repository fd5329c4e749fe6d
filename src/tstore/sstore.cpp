/*
 * Keeps one object per distinct sort by looking in a table before building. The constructor makes
 * the three basic sorts; the mk methods then find, build and add in that order, which is what lets
 * pointer equality stand for sort equality. Both tables of compound sorts are ordered by creation
 * number, so the printed dump lists their entries in the order the sorts came into being.
 */
#include "sstore.h"

#include "global.h"

namespace {
// Three-way comparison with null as 0, below every real sort. It compares instead of subtracting,
// since an unsigned difference can never be negative.
int cmpSort(const Snode* a, const Snode* b) {
  uint64_t x = a ? a->getId() : 0, y = b ? b->getId() : 0;
  return x < y ? -1 : (x > y ? 1 : 0);
}
}  // namespace

bool SnodeKeyLess::operator()(const std::pair<Snode*, Snode*>& a,
                              const std::pair<Snode*, Snode*>& b) const {
  int c = cmpSort(a.first, b.first);
  if (c != 0) return c < 0;
  return cmpSort(a.second, b.second) < 0;
}

bool SnodeKeyLess::operator()(const std::pair<Snode*, std::vector<Snode*>>& a,
                              const std::pair<Snode*, std::vector<Snode*>>& b) const {
  int c = cmpSort(a.first, b.first);
  if (c != 0) return c < 0;
  const std::vector<Snode*>& x = a.second;
  const std::vector<Snode*>& y = b.second;
  // The first differing argument decides. When one list is a prefix of the other the shorter goes
  // first: (Bool, [Int]) comes before (Bool, [Int, Int]).
  for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
    c = cmpSort(x[i], y[i]);
    if (c != 0) return c < 0;
  }
  return x.size() < y.size();
}

// Needs z3ctx to be constructed already. Members initialize in declaration order, so Bool gets the
// lowest number of the three, then Int, then Real.
SStore::SStore()
    : bool_sort(new Bool(z3ctx.bool_sort())),
      int_sort(new Int(z3ctx.int_sort())),
      real_sort(new Real(z3ctx.real_sort())) {
  base_sgraph["Bool"] = bool_sort;
  base_sgraph["Int"] = int_sort;
  base_sgraph["Real"] = real_sort;
}

// Sorts outlive the store: terms made before its destruction may still point
// at them, so only the tables are emptied.
SStore::~SStore() {
  base_sgraph.clear();
  function_sgraph.clear();
  array_sgraph.clear();
}

Snode* SStore::mkArraySort(Snode* index, Snode* elem) {
  // A second request for the same pair ends here with the first object; the Z3 sort is built only
  // on a miss.
  if (Snode* s = findArraySort(index, elem)) return s;
  z3::sort z = z3ctx.array_sort(index->getZ3Sort(), elem->getZ3Sort());
  Snode* s = new ArraySort(z, index, elem);
  addArraySort(s, index, elem);
  return s;
}

Snode* SStore::mkFunSort(Snode* ret, const std::vector<Snode*>& args) {
  if (args.empty()) return ret;
  if (Snode* s = findFunSort(ret, args)) return s;
  Snode* s = new FuncSort(ret->getZ3Sort(), ret, args);
  addFunSort(s, ret, args);
  return s;
}

Snode* SStore::findArraySort(Snode* index, Snode* elem) {
  auto it = array_sgraph.find({index, elem});
  return it == array_sgraph.end() ? nullptr : it->second;
}

Snode* SStore::findFunSort(Snode* ret, const std::vector<Snode*>& args) {
  auto it = function_sgraph.find({ret, args});
  return it == function_sgraph.end() ? nullptr : it->second;
}

void SStore::addArraySort(Snode* array, Snode* index, Snode* elem) {
  // Assignment replaces an existing entry, so uniqueness rests on callers looking the key up
  // first, as mkArraySort does.
  array_sgraph[{index, elem}] = array;
}

void SStore::addFunSort(Snode* sort, Snode* ret, const std::vector<Snode*>& args) {
  function_sgraph[{ret, args}] = sort;
}

void SStore::printContent(std::ostream& os) {
  os << "#============== [ SSTORE ] ==============\n";
  os << "# base_sgraph:\n";
  for (auto& e : base_sgraph) {
    os << "#   [" << e.first << "] = ";
    e.second->print(os);
    os << "\n";
  }
  os << "# function_sgraph:\n";
  for (auto& e : function_sgraph) {
    os << "#   [ ";
    e.first.first->print(os);
    os << ", ";
    for (Snode* a : e.first.second) {
      a->print(os);
      os << " ";
    }
    os << "] = ";
    e.second->print(os);
    os << "\n";
  }
  os << "# array_tgraph:\n";
  for (auto& e : array_sgraph) {
    os << "#   [";
    e.first.first->print(os);
    os << ",";
    e.first.second->print(os);
    os << "] = ";
    e.second->print(os);
    os << "\n";
  }
  os << "#============== [ SSTORE ] ==============\n";
}
