/*
 * Numbers each sort as it is made and writes sorts in three notations: a prefix form, an engine
 * form and a CI form. Compound sorts recurse into their component sorts, while the basic ones
 * write a fixed word. A request that a sort cannot answer, such as a component number out of range
 * or an engine name for a function sort, ends the process through fatalTermError instead of
 * returning.
 */
#include "snode.h"

#include <string>

#include "tnode.h"

namespace {
// Starts at 1 because the comparators treat a null sort as 0, so no real sort ever ties with null.
uint64_t next_sort_id = 1;

[[noreturn]] void missingArg(unsigned n, const char* text) {
  fatalTermError(std::to_string(n) + text);
}

[[noreturn]] void refusedSort() { fatalTermError("ERROR: Functions are not supported!"); }
}  // namespace

Snode::Snode(z3::sort s) : z3sort(s), id(next_sort_id++) {}

Snode::~Snode() = default;

Snode* Snode::getArg(unsigned n) { missingArg(n, "th argument does not exist for this tnode."); }

void Bool::print(std::ostream& os) { os << "Bool"; }
void Bool::printTESK(std::ostream& os) { os << "bool"; }
void Bool::printCI(std::ostream& os) { os << "bool"; }
void Int::print(std::ostream& os) { os << "Int"; }
void Int::printTESK(std::ostream& os) { os << "int"; }
void Int::printCI(std::ostream& os) { os << "int"; }
void Real::print(std::ostream& os) { os << "Real"; }
void Real::printTESK(std::ostream& os) { os << "real"; }
void Real::printCI(std::ostream& os) { os << "real"; }

ArraySort::ArraySort(z3::sort s, Snode* i, Snode* e) : Snode(s), index(i), elem(e) {}

Snode* ArraySort::getArg(unsigned n) {
  if (n == 2) return index;
  if (n == 3) return elem;
  missingArg(n, "th argument does not exists for this node");
}

const char* ArraySort::getName() {
  // An empty string marks a name not built yet; a built one has at least its parentheses. It is
  // never changed afterwards, which keeps the returned pointer valid.
  if (name.empty())
    name = std::string("(Array ") + index->getName() + " " + elem->getName() + ")";
  return name.c_str();
}

void ArraySort::print(std::ostream& os) {
  os << "(Array ";
  index->print(os);
  os << " ";
  elem->print(os);
  os << ")";
}

void ArraySort::printTESK(std::ostream& os) { elem->printTESK(os); }
void ArraySort::printCI(std::ostream&) { refusedSort(); }

FuncSort::FuncSort(z3::sort s, Snode* ret, const std::vector<Snode*>& args)
    : Snode(s), ret_sort(ret), args_sort(args) {}

Snode* FuncSort::getArg(unsigned n) {
  if (n < args_sort.size()) return args_sort[n];
  missingArg(n, "th argument does not exists for this node");
}

const char* FuncSort::getName() {
  if (name.empty()) {
    // Two Int arguments and a Bool result give "((Int Int ) Bool)"; print writes one more blank
    // after the opening parentheses.
    name = "((";
    for (Snode* a : args_sort) {
      name += a->getName();
      name += " ";
    }
    name += ") ";
    name += ret_sort->getName();
    name += ")";
  }
  return name.c_str();
}

void FuncSort::print(std::ostream& os) {
  os << "(( ";
  for (Snode* a : args_sort) {
    a->print(os);
    os << " ";
  }
  os << ") ";
  ret_sort->print(os);
  os << ")";
}

void FuncSort::printTESK(std::ostream&) { refusedSort(); }
void FuncSort::printCI(std::ostream&) { refusedSort(); }
