/*
 * Implements the term nodes: access to children by number, the search for free variables, and
 * output in three notations. The plain prefix form and the free variable search walk the term with
 * an explicit stack, so deep terms do not use up the call stack, and the prefix form can stop at a
 * character limit. The engine form (printTESK) and the CI form (printCI) recurse from node to node
 * instead. In the engine form each node passes itself down as the parent, which And and Or use to
 * decide on parentheses. Kinds that a notation cannot express end the process.
 */
#include "tnode.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <unordered_set>
#include <vector>
#include <iostream>
#include <sstream>

namespace {
// Starts at 1 so that 0 stays free for null in TnodeLess.
uint64_t next_term_id = 1;

const char* const kNoChild = "th argument does not exists for this node";
const char* const kLeafNoChild = "th argument does not exist for this tnode.";

[[noreturn]] void missingChild(unsigned n, const char* text) {
  fatalTermError(std::to_string(n) + text);
}

[[noreturn]] void refusedPrinter() { fatalTermError("NOT SUPPORTED!"); }

}  // namespace

// Without static destructors: releasing the Z3 context after a large term
// was built can take longer than the run did.
void fatalTermError(const std::string& line) {
  // Standard output is flushed before the message is written, so earlier results appear ahead of
  // the error. _Exit flushes nothing itself, which is why both flushes must come before it.
  std::cout.flush();
  std::cerr << line << std::endl;
  std::fflush(nullptr);
  std::_Exit(1);
}

bool TnodeLess::operator()(const Tnode* a, const Tnode* b) const {
  return (a ? a->getId() : 0) < (b ? b->getId() : 0);
}

std::string toString(Tnode* t) {
  std::ostringstream os;
  t->print(os);
  return os.str();
}

// ---------------------------------------------------------------- the prefix syntax

namespace {

// One step of the walk: a term still to write, or a piece of text (`text`
// when `t` is null, or `owned` when that is null too).
struct PrintItem {
  Tnode* t;
  const char* text;
  std::string owned;
};

// Writes at most `left` more characters; `cut` once a piece did not fit.
struct BoundedOut {
  std::ostream& os;
  std::size_t left;
  bool cut = false;

  void put(const char* s, std::size_t n) {
    // Writes the part that fits and sets `cut` only when something was left over. Text that ends
    // exactly at the limit therefore counts as complete.
    std::size_t k = n <= left ? n : left;
    os.write(s, static_cast<std::streamsize>(k));
    left -= k;
    if (k < n) cut = true;
  }
  void put(const char* s) { put(s, std::strlen(s)); }
  void put(const std::string& s) { put(s.data(), s.size()); }
};

// The items of `t` after its head, last first, onto `stack`.
void pushRest(std::vector<PrintItem>& stack, std::initializer_list<PrintItem> items) {
  // The stack hands back the last item pushed, so pushing in reverse lets callers list the pieces
  // in reading order.
  for (auto it = std::rbegin(items); it != std::rend(items); ++it) stack.push_back(*it);
}

PrintItem term(Tnode* t) { return {t, nullptr, {}}; }
PrintItem text(const char* s) { return {nullptr, s, {}}; }

// Writes the head of `t` and pushes what follows it. Every term writes at
// least one character here, so the walk makes no more steps than it writes
// characters (plus the items of the last term it opened).
void printStep(BoundedOut& out, std::vector<PrintItem>& stack, Tnode* t) {
  if (t->isNum()) {
    int64_t value = static_cast<Number*>(t)->getValue();
    if (value >= 0) {
      out.put(std::to_string(value));
    } else {
      // Negated in unsigned arithmetic, so the smallest value prints too.
      out.put("(- " + std::to_string(0 - static_cast<uint64_t>(value)) + ")");
    }
  } else if (t->isVar()) {
    out.put(static_cast<Variable*>(t)->getName());
  } else if (t->isTrue()) {
    out.put("( true )");
  } else if (t->isFalse()) {
    out.put("( false )");
  } else if (t->isKTerm()) {
    out.put("(* ");
    pushRest(stack, {term(t->getArg(1)), text(" "), term(t->getArg(2)), text(" )")});
  } else if (t->isNot()) {
    out.put("(not ");
    pushRest(stack, {term(t->getArg(1)), text(")")});
  } else if (t->isIte() || t->isStore()) {
    out.put(t->isIte() ? "(ite " : "(store ");
    pushRest(stack, {term(t->getArg(1)), text(" "), term(t->getArg(2)), text(" "), term(t->getArg(3)),
                     text(")")});
  } else if (t->isFunction()) {
    // Pushed from the end backwards: the closing parenthesis, then each argument with the blank
    // before it, then the root. For root f and arguments a and b the pops give "(f a b)".
    out.put("(");
    const std::vector<Tnode*>& args = static_cast<Function*>(t)->arguments;
    stack.push_back(text(")"));
    for (auto a = args.rbegin(); a != args.rend(); ++a) {
      stack.push_back(term(*a));
      stack.push_back(text(" "));
    }
    stack.push_back(term(t->getArg(0)));
  } else if (t->isExists() || t->isForall()) {
    auto* q = static_cast<Quantifier*>(t);
    // One variable x of sort Int gives "(exists ( (x Int) ) " followed by the body and ")". As in
    // the function case, the pieces are pushed last to first.
    out.put(t->isExists() ? "(exists ( " : "(forall ( ");
    stack.push_back(text(")"));
    stack.push_back(term(q->formula));
    stack.push_back(text(") "));
    for (auto v = q->variables.rbegin(); v != q->variables.rend(); ++v) {
      std::ostringstream sort;
      (*v)->getSort()->print(sort);
      stack.push_back(text(") "));
      // The sort text goes into `owned` because the local stream is gone by the time the item is
      // popped; the `text` pointers refer to string literals.
      stack.push_back({nullptr, nullptr, sort.str()});
      stack.push_back(text(" "));
      stack.push_back(term(*v));
      stack.push_back(text("("));
    }
  } else {
    const char* head = t->isPlus()     ? "(+ "
                       : t->isTimes()  ? "(* "
                       : t->isDiv()    ? "(/ "
                       : t->isMod()    ? "(mod "
                       : t->isEq()     ? "(= "
                       : t->isLt()     ? "(< "
                       : t->isAnd()    ? "(and "
                       : t->isOr()     ? "(or "
                       : t->isSelect() ? "(select "
                                       : nullptr;
    // Ends the process rather than writing a term with its operator missing, which would read as a
    // different term.
    if (head == nullptr) fatalTermError("ERROR: a term of no known kind cannot be printed");
    out.put(head);
    pushRest(stack, {term(t->getArg(1)), text(" "), term(t->getArg(2)), text(")")});
  }
}

}  // namespace

bool printBounded(std::ostream& os, Tnode* t, std::size_t limit) {
  // With limit 5, "(+ x y)" writes "(+ ", "x" and " ", leaving no room; "y" then sets `cut`, and
  // the result is "(+ x ..." with a return value of false. The dots are not counted in the limit,
  // so up to limit + 3 characters can be written.
  BoundedOut out{os, limit};
  std::vector<PrintItem> stack{term(t)};
  while (!stack.empty() && !out.cut) {
    // The item is moved out before the pop because printStep pushes onto the same vector, which
    // may reallocate it.
    PrintItem it = std::move(stack.back());
    stack.pop_back();
    if (it.t != nullptr)
      printStep(out, stack, it.t);
    else if (it.text != nullptr)
      out.put(it.text);
    else
      out.put(it.owned);
  }
  if (!out.cut) return true;
  os << "...";
  return false;
}

std::string toBoundedString(Tnode* t, std::size_t limit) {
  std::ostringstream os;
  printBounded(os, t, limit);
  return os.str();
}

void Tnode::print(std::ostream& os) { printBounded(os, this, SIZE_MAX); }

// ---------------------------------------------------------------- Tnode

Tnode::Tnode(Snode* sort, z3::expr e) : sort_symbol(sort), z3expr(e), id(next_term_id++) {}

Tnode::~Tnode() = default;

// Only one negation is looked through: the child of a Not must itself be an atom.
bool Tnode::isLit() { return isAtom() || (isNot() && getArg(1)->isAtom()); }

// An explicit stack instead of recursion; each entry carries the set of
// variables bound where it stands (null outside every quantifier), made once
// per distinct set. A node is walked once under each such set, so a shared
// sub-term costs one visit however many paths lead to it.
void Tnode::freeVars(TnodeSet& vars) {
  struct SetLess {
    bool operator()(const TnodeSet& a, const TnodeSet& b) const {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), TnodeLess());
    }
  };
  struct Item {
    Tnode* t;
    const TnodeSet* bound;
  };
  struct ItemHash {
    size_t operator()(const Item& i) const {
      return std::hash<const void*>()(i.t) * 31 + std::hash<const void*>()(i.bound);
    }
  };
  struct ItemEq {
    bool operator()(const Item& a, const Item& b) const { return a.t == b.t && a.bound == b.bound; }
  };
  // Elements of a std::set keep their address while others are inserted, so the `bound` pointers
  // on the stack stay valid. Equal sets share one element, so comparing these pointers compares
  // the sets.
  std::set<TnodeSet, SetLess> scopes;
  std::vector<Item> stack{{this, nullptr}};
  std::unordered_set<Item, ItemHash, ItemEq> seen;
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    Tnode* t = it.t;
    // The key is the pair of node and scope, not the node alone. In (and (= x 1) (exists ((x Int))
    // (< x y))) the shared x is visited twice: free under the null scope, bound under {x}. The
    // result is x and y.
    if (!seen.insert(it).second) continue;
    if (t->isVar()) {
      // Found variables are added to the caller's set, which is never cleared, so several calls
      // can collect into one set.
      if (it.bound == nullptr || it.bound->count(t) == 0) vars.insert(t);
    } else if (t->isFunction()) {
      // Only the arguments are walked. The root is the function symbol and is not reported as a
      // free variable.
      const std::vector<Tnode*>& args = static_cast<Function*>(t)->arguments;
      for (auto a = args.rbegin(); a != args.rend(); ++a) stack.push_back({*a, it.bound});
    } else if (t->isExists() || t->isForall()) {
      // The inner scope is the union of this quantifier's variables and those already bound
      // outside, so a body nested in two quantifiers treats both groups as bound.
      TnodeSet inner = static_cast<Quantifier*>(t)->getQuantVars();
      if (it.bound != nullptr) inner.insert(it.bound->begin(), it.bound->end());
      stack.push_back({t->getArg(1), &*scopes.insert(std::move(inner)).first});
    } else if (t->isKTerm()) {
      // Only the second child is walked; the coefficient adds nothing to the result.
      stack.push_back({t->getArg(2), it.bound});
    } else if (t->isNum() || t->isTrue() || t->isFalse()) {
      // no variables
    } else {
      // Not, two-child nodes, Select, Store, Ite: every child, first first.
      unsigned n = t->isNot() ? 1 : (t->isIte() || t->isStore()) ? 3 : 2;
      // Counts down so that child 1 ends on top of the stack and is visited first.
      for (unsigned k = n; k >= 1; --k) stack.push_back({t->getArg(k), it.bound});
    }
  }
}

Tnode* Tnode::getArg(unsigned n) { missingChild(n, kLeafNoChild); }

// ---------------------------------------------------------------- Number

Number::Number(Snode* sort, z3::expr e, int64_t v) : Tnode(sort, e), value(v) {}

// Negative values keep a plain minus sign here, "-5", unlike the "(- 5)" of the prefix syntax.
void Number::printTESK(std::ostream& os, TeskNameMap&, bool, Tnode*) { os << value; }
void Number::printCI(std::ostream& os) { os << value; }

// ---------------------------------------------------------------- Variable

Variable::Variable(Snode* sort, const char* n, z3::func_decl decl, z3::expr e)
    : Tnode(sort, e), name(strdup(n)), z3_func_decl(decl) {}

// The name comes from strdup, so it has to be released with free and not with delete.
Variable::~Variable() { free(name); }

void Variable::setName(const char* s) {
  // The copy is made before the old name is released, so passing the variable's own current name
  // works. Only the text changes; the Z3 declaration and expression keep what they were built
  // with.
  char* copy = strdup(s);
  free(name);
  name = copy;
}

bool Variable::isTerm() { return !sort_symbol->isBool(); }
bool Variable::isAtom() { return sort_symbol->isBool(); }
// Asks about the result sort, unlike isAtom, which asks about the sort itself. A symbol with sort
// (Int) to Bool is therefore isBool but not isAtom; Function relies on this when it asks its root
// for the kind of the application.
bool Variable::isBool() { return sort_symbol->getReturnSort()->isBool(); }
bool Variable::isInt() { return sort_symbol->getReturnSort()->isInt(); }
bool Variable::isReal() { return sort_symbol->getReturnSort()->isReal(); }

void Variable::printTESK(std::ostream& os, TeskNameMap& m, bool, Tnode*) {
  // A name in the map takes precedence over the variable's own, so a caller can rename variables
  // for one output without calling setName.
  auto it = m.find(this);
  if (it != m.end())
    os << it->second;
  else
    os << name;
}

void Variable::printCI(std::ostream& os) { os << name; }


// ---------------------------------------------------------------- KTerm

KTerm::KTerm(Snode* sort, z3::expr e, Tnode* c, Tnode* t) : Tnode(sort, e), coefficient(c), tnode(t) {}

Tnode* KTerm::getArg(unsigned n) {
  if (n == 1) return coefficient;
  if (n == 2) return tnode;
  missingChild(n, kNoChild);
}

void KTerm::printTESK(std::ostream& os, TeskNameMap& m, bool skip, Tnode*) {
  os << "(* ";
  // Passes itself as the parent so that a child can tell it is not at the top of a formula.
  coefficient->printTESK(os, m, skip, this);
  os << " ";
  tnode->printTESK(os, m, skip, this);
  os << ") ";
}

void KTerm::printCI(std::ostream& os) {
  os << "( ";
  coefficient->printCI(os);
  os << " * ";
  tnode->printCI(os);
  os << " ) ";
}

// ---------------------------------------------------------------- Ite

Ite::Ite(Snode* sort, z3::expr e, Tnode* c, Tnode* t1, Tnode* t2)
    : Tnode(sort, e), condition(c), tnode1(t1), tnode2(t2) {}

Tnode* Ite::getArg(unsigned n) {
  if (n == 1) return condition;
  if (n == 2) return tnode1;
  if (n == 3) return tnode2;
  missingChild(n, kNoChild);
}

void Ite::printTESK(std::ostream&, TeskNameMap&, bool, Tnode*) { refusedPrinter(); }
void Ite::printCI(std::ostream&) { refusedPrinter(); }

// ---------------------------------------------------------------- two children

BinaryTnode::BinaryTnode(Snode* sort, z3::expr e, Tnode* t1, Tnode* t2) : Tnode(sort, e), tnode1(t1), tnode2(t2) {}

Tnode* BinaryTnode::getArg(unsigned n) {
  if (n == 1) return tnode1;
  if (n == 2) return tnode2;
  missingChild(n, kNoChild);
}


namespace {
// Prefix forms of the engine syntax close with ") ".
void teskPrefix(std::ostream& os, const char* head, Tnode* self, TeskNameMap& m, bool skip) {
  // Children are reached through getArg and get `self` as their parent. An And below an Eq
  // therefore sees a parent that is neither null nor And and, unless `skip` is set, writes its own
  // "(and ".
  os << head;
  self->getArg(1)->printTESK(os, m, skip, self);
  os << " ";
  self->getArg(2)->printTESK(os, m, skip, self);
  os << ") ";
}

void ciInfix(std::ostream& os, Tnode* a, const char* op, Tnode* b) {
  // Every operation is put in parentheses, so the output does not depend on operator precedence: a
  // * (b + c) becomes "( a * ( b+c )  ) ".
  os << "( ";
  a->printCI(os);
  os << op;
  b->printCI(os);
  os << " ) ";
}
}  // namespace

void Plus::printTESK(std::ostream& os, TeskNameMap& m, bool skip, Tnode*) { teskPrefix(os, "(+ ", this, m, skip); }
void Plus::printCI(std::ostream& os) { ciInfix(os, tnode1, "+", tnode2); }

void Times::printTESK(std::ostream& os, TeskNameMap& m, bool skip, Tnode*) { teskPrefix(os, "(* ", this, m, skip); }
void Times::printCI(std::ostream& os) { ciInfix(os, tnode1, " * ", tnode2); }

void Div::printTESK(std::ostream& os, TeskNameMap& m, bool skip, Tnode*) { teskPrefix(os, "(/ ", this, m, skip); }
void Div::printCI(std::ostream& os) { ciInfix(os, tnode1, " / ", tnode2); }

void Mod::printTESK(std::ostream& os, TeskNameMap& m, bool skip, Tnode*) { teskPrefix(os, "(mod ", this, m, skip); }
void Mod::printCI(std::ostream& os) { ciInfix(os, tnode1, " % ", tnode2); }

void Eq::printTESK(std::ostream& os, TeskNameMap& m, bool skip, Tnode*) { teskPrefix(os, "(= ", this, m, skip); }
void Eq::printCI(std::ostream& os) { ciInfix(os, tnode1, " == ", tnode2); }

void Lt::printTESK(std::ostream& os, TeskNameMap& m, bool skip, Tnode*) { teskPrefix(os, "(< ", this, m, skip); }
void Lt::printCI(std::ostream& os) { ciInfix(os, tnode1, " < ", tnode2); }

void And::printCI(std::ostream& os) { ciInfix(os, tnode1, " and ", tnode2); }
void Or::printCI(std::ostream& os) { ciInfix(os, tnode1, " or ", tnode2); }

// A conjunction in a formula position (no parent) is the engine's list of
// literals; nested conjunctions flatten into it. Anywhere else a conjunction
// must stay a formula of its own, so it gets its prefix form.
void And::printTESK(std::ostream& os, TeskNameMap& m, bool skip, Tnode* parent) {
  // And(a, And(b, c)) with no parent gives "a b c": the outer node is bare for lack of a parent,
  // the inner one because its parent is an And. Under a Not, And(a, b) gives "(and a b)". `skip`
  // drops the head at every level, since it is passed down unchanged.
  bool bare = skip || parent == nullptr || parent->isAnd();
  if (!bare) os << "(and ";
  tnode1->printTESK(os, m, skip, this);
  os << " ";
  tnode2->printTESK(os, m, skip, this);
  if (!bare) os << ")";
}

// A blank-separated list means a conjunction to the engine, so a disjunction
// keeps its prefix form even at the top; only nested disjunctions flatten.
void Or::printTESK(std::ostream& os, TeskNameMap& m, bool skip, Tnode* parent) {
  // A null parent does not make this bare, unlike And. Or(a, Or(b, c)) at the top gives "(or a b
  // c)".
  bool bare = skip || (parent != nullptr && parent->isOr());
  if (!bare) os << "(or ";
  tnode1->printTESK(os, m, skip, this);
  os << " ";
  tnode2->printTESK(os, m, skip, this);
  if (!bare) os << ")";
}

// ---------------------------------------------------------------- Select / Store

Select::Select(Snode* sort, z3::expr e, Tnode* a, Tnode* i) : Tnode(sort, e), array(a), index(i) {}

bool Select::isTerm() { return !sort_symbol->getReturnSort()->isBool(); }
bool Select::isAtom() { return sort_symbol->getReturnSort()->isBool(); }

Tnode* Select::getArg(unsigned n) {
  if (n == 1) return array;
  if (n == 2) return index;
  missingChild(n, kNoChild);
}

void Select::printTESK(std::ostream& os, TeskNameMap& m, bool skip, Tnode*) {
  // The index follows the array in brackets, so a read from a read gives a[i][j] without extra
  // parentheses.
  array->printTESK(os, m, skip, this);
  os << "[";
  index->printTESK(os, m, skip, this);
  os << "]";
}

void Select::printCI(std::ostream&) { refusedPrinter(); }

Store::Store(Snode* sort, z3::expr e, Tnode* a, Tnode* i, Tnode* v) : Tnode(sort, e), array(a), index(i), elem(v) {}

Tnode* Store::getArg(unsigned n) {
  if (n == 1) return array;
  if (n == 2) return index;
  if (n == 3) return elem;
  missingChild(n, kNoChild);
}

void Store::printTESK(std::ostream&, TeskNameMap&, bool, Tnode*) { refusedPrinter(); }
void Store::printCI(std::ostream&) { refusedPrinter(); }

// ---------------------------------------------------------------- Function

Function::Function(Snode* sort, z3::expr e, Tnode* r, const std::vector<Tnode*>& args)
    : Tnode(sort, e), root(r), arguments(args) {}

// The kind of an application is that of its root's result. One whose root yields Bool is an atom
// and an undefined predicate; any other is a term.
bool Function::isTerm() { return !root->isBool(); }
bool Function::isAtom() { return root->isBool(); }
bool Function::isUndefPred() { return root->isBool(); }
bool Function::isBool() { return root->isBool(); }
bool Function::isInt() { return root->isInt(); }
bool Function::isReal() { return root->isReal(); }

Tnode* Function::getArg(unsigned n) {
  if (n == 0) return root;
  // Arguments count from 1 because 0 is the root, so n = 1 reads arguments[0] and n equal to the
  // size is still valid. FuncSort::getArg counts argument sorts from 0, so the two numberings
  // differ by one.
  if (n <= arguments.size()) return arguments[n - 1];
  missingChild(n, "th argument does not exists for this node (remember that 0th argument is the root of the node!)");
}

void Function::printTESK(std::ostream&, TeskNameMap&, bool, Tnode*) { refusedPrinter(); }
void Function::printCI(std::ostream&) { refusedPrinter(); }

// ---------------------------------------------------------------- Not

Not::Not(Snode* sort, z3::expr e, Tnode* t) : Tnode(sort, e), tnode(t) {}

Tnode* Not::getArg(unsigned n) {
  if (n == 1) return tnode;
  missingChild(n, kNoChild);
}

void Not::printTESK(std::ostream& os, TeskNameMap& m, bool skip, Tnode*) {
  os << "(not ";
  tnode->printTESK(os, m, skip, this);
  os << ") ";
}

void Not::printCI(std::ostream& os) {
  // A negated equality is written as two strict comparisons: for x and 3 the text is " ( (x < 3)
  // or (3 < x ) ) ". Over numbers this says that the sides differ. Each side is printed twice, so
  // nested terms repeat in the output.
  if (tnode->isEq()) {
    Tnode* a = tnode->getArg(1);
    Tnode* b = tnode->getArg(2);
    os << " ( (";
    a->printCI(os);
    os << " < ";
    b->printCI(os);
    os << ") or (";
    b->printCI(os);
    os << " < ";
    a->printCI(os);
    os << " ) ) ";
    return;
  }
  os << "( not ";
  tnode->printCI(os);
  os << " ) ";
}

// ---------------------------------------------------------------- quantifiers

Quantifier::Quantifier(Snode* sort, z3::expr e, const TnodeSet& vars, Tnode* body)
    : Tnode(sort, e), variables(vars), formula(body) {}

Tnode* Quantifier::getArg(unsigned n) {
  // Only the body counts as a child; the bound variables are reached through `variables`.
  if (n == 1) return formula;
  missingChild(n, kNoChild);
}

// The engine quantifies index variables implicitly: only the body is written,
// in the position the quantifier itself stands in.
void Quantifier::printTESK(std::ostream& os, TeskNameMap& m, bool skip, Tnode* parent) {
  // Handing on its own parent instead of `this` lets a conjunction under a top-level quantifier
  // still see a null parent and print as a bare list.
  formula->printTESK(os, m, skip, parent);
}

void Quantifier::printCI(std::ostream&) { refusedPrinter(); }

// ---------------------------------------------------------------- constants

void True::printTESK(std::ostream& os, TeskNameMap&, bool, Tnode*) { os << "true"; }
// Blanks on both sides keep the word apart from neighbouring text, whereas the engine form leaves
// spacing to the enclosing node.
void True::printCI(std::ostream& os) { os << " true "; }

void False::printTESK(std::ostream& os, TeskNameMap&, bool, Tnode*) { os << "false"; }
void False::printCI(std::ostream& os) { os << " false "; }
