// Term store: tables, variables and every constructor.
#include "tstore.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <unordered_map>
#include <vector>

#include <ppl.hh>

#include "global.h"
#include "walk_memo.h"

namespace PPL = Parma_Polyhedra_Library;

// ---------------------------------------------------------------- key order

int TKeyLess::cmp(const Tnode* a, const Tnode* b) {
  // Null is read as id 0 so that the comparison never dereferences it. The ids are unsigned, so
  // they are compared rather than subtracted: a difference would wrap for x < y.
  uint64_t x = a ? a->getId() : 0, y = b ? b->getId() : 0;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Lexicographic order: the first differing position decides, and a vector that is a prefix of the
// other sorts before it. By ids, [3, 7] comes before [3, 9], and [3] before both.
int TKeyLess::cmp(const std::vector<Tnode*>& a, const std::vector<Tnode*>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    int c = cmp(a[i], b[i]);
    if (c != 0) return c;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Both sets iterate in id order, so two sets with the same members compare equal however they were
// filled. This lets a set of bound variables serve as part of a table key.
int TKeyLess::cmp(const TnodeSet& a, const TnodeSet& b) {
  auto i = a.begin(), j = b.begin();
  for (; i != a.end() && j != b.end(); ++i, ++j) {
    int c = cmp(*i, *j);
    if (c != 0) return c;
  }
  if (i == a.end()) return j == b.end() ? 0 : -1;
  return 1;
}

// Compares dimensions, not addresses, so two PPL variable objects for one dimension count as the
// same key. Both pointers must still be alive whenever a container ordered this way is searched.
bool PPLVarLess::operator()(const PPL::Variable* a, const PPL::Variable* b) const {
  return a->id() < b->id();
}

// ---------------------------------------------------------------- walk tables

// Apart from the walks that use them, so that the walks' frames stay small.
Tnode* NodeMemo::find(Tnode* t) const {
  // Null means that no result is recorded yet for the node.
  auto it = results_.find(t);
  return it == results_.end() ? nullptr : it->second;
}

// A second put for the same node leaves the first result in place, since emplace does not
// overwrite.
void NodeMemo::put(Tnode* t, Tnode* result) { results_.emplace(t, result); }

// ---------------------------------------------------------------- helpers

namespace {

// Bound for every fold below. Operands in this range are added or multiplied as 64-bit values,
// where even the largest product, 2^62, cannot overflow; the result is then tested with the same
// bound before it becomes a number.
bool fits32(int64_t v) { return v >= INT_MIN && v <= INT_MAX; }

Number* asNum(Tnode* t) { return t->isNum() ? static_cast<Number*>(t) : nullptr; }

// A number that the folds may read: its value is a signed 32-bit integer.
bool small(Tnode* t, int64_t& v) {
  // False covers two cases, not a number and a number wider than 32 bits, so callers that must
  // tell them apart also ask isNum. `v` is written only on success.
  Number* n = asNum(t);
  if (n == nullptr || !fits32(n->value)) return false;
  v = n->value;
  return true;
}

// Unlike small, this reads the full 64-bit value, so it answers for wide numbers too.
bool isValue(Tnode* t, int64_t v) {
  Number* n = asNum(t);
  return n != nullptr && n->value == v;
}

// The sort of the value a node denotes: an application's node sort is its
// symbol's function sort, its value has the result sort.
Snode* valueSort(Tnode* t) { return t->isFunction() ? t->getSort()->getReturnSort() : t->getSort(); }

bool isArith(Snode* s) { return s->isInt() || s->isReal(); }

std::string sortText(Snode* s) {
  std::ostringstream os;
  s->print(os);
  return os.str();
}

// The term is quoted through toBoundedString because the full text of a term with shared parts can
// be exponentially long.
[[noreturn]] void illSorted(const char* op, const char* expected, Tnode* t) {
  fatalTermError(std::string("ERROR: Ill-sorted term: ") + op + " expects " + expected + ", got '" +
                 toBoundedString(t) + "' of sort " + sortText(valueSort(t)) + ".");
}

// The need checks run at the start of a constructor, ahead of its simplifications. An ill-sorted
// operand is therefore fatal even where a fold would have dropped it, as in `false and 3`.
void needBool(const char* op, Tnode* t) {
  if (!valueSort(t)->isBool()) illSorted(op, "a Bool argument", t);
}

void needArith(const char* op, Tnode* t) {
  if (!isArith(valueSort(t))) illSorted(op, "an Int or Real argument", t);
}

void needInt(const char* op, Tnode* t) {
  if (!valueSort(t)->isInt()) illSorted(op, "an Int argument", t);
}

// Int and Real operands may meet; the Int side is lifted for Z3.
bool mixedReal(Tnode* a, Tnode* b) { return valueSort(a)->isReal() || valueSort(b)->isReal(); }

// `real` tells whether the whole operation is done over the reals. Only then is an Int operand
// wrapped; a Real operand, or any operand of a pure Int operation, passes through unchanged.
z3::expr z3Arith(Tnode* t, bool real) {
  z3::expr e = t->getZ3Expr();
  if (real && valueSort(t)->isInt()) return z3::to_real(e);
  return e;
}

// Sorts are compared by pointer, which relies on equal sorts being one object. The one pair of
// different sorts let through is Int with Real, which the callers lift afterwards.
void needSameSort(const char* op, Tnode* a, Tnode* b) {
  Snode* x = valueSort(a);
  Snode* y = valueSort(b);
  if (x == y || (isArith(x) && isArith(y))) return;
  fatalTermError(std::string("ERROR: Ill-sorted term: ") + op + " of '" + toBoundedString(a) + "' of sort " +
                 sortText(x) + " and '" + toBoundedString(b) + "' of sort " + sortText(y) + ".");
}

// first and second put the operands of a commutative operator in id order. With ids 5 and 9, both
// a + b and b + a give the key (5, 9) and so share one node.
Tnode* first(Tnode* a, Tnode* b) { return TKeyLess::cmp(a, b) <= 0 ? a : b; }
Tnode* second(Tnode* a, Tnode* b) { return TKeyLess::cmp(a, b) <= 0 ? b : a; }

template <class M, class K>
Tnode* lookup(const M& m, const K& k) {
  // A miss gives null, which the mk functions take as the sign to build the node.
  auto it = m.find(k);
  return it == m.end() ? nullptr : it->second;
}

}  // namespace

// ---------------------------------------------------------------- derived facts

namespace {

// Shape answers, two bits per test (see Tnode::shape_).
enum Shape : uint8_t { kUnknown = 0, kNo = 1, kYes = 2 };
// Bit offsets of the four answers inside the shape byte. They must stay two apart, since shapeOf
// masks two bits and made shifts by the same constants.
constexpr int kQF = 0, kNNF = 2, kDNF = 4, kCube = 6;

// With qf = 2, nnf = 1, dnf = 0 and cube = 1 the byte is 2 + 4 + 0 + 64 = 70; asking for kCube
// gives (70 >> 6) & 3 = 1, which is kNo.
Shape shapeOf(Tnode* t, int test) { return static_cast<Shape>((t->shapeBits() >> test) & 3); }

// a && b as the recursive tests evaluate it: an unknown first operand stays
// unknown (the walk would stop there), a false one decides.
Shape both(Shape a, Shape b) { return a == kYes ? b : a; }

// One handler for the whole process, shared by all stores; null means none is set.
TStore::TooDeepHandler too_deep_handler = nullptr;

}  // namespace

// The handler is told the height limit just before the fatal error. If it returns, the process
// still ends there. Passing null removes it.
void TStore::setTooDeepHandler(TooDeepHandler h) { too_deep_handler = h; }

// Everything a node can know from its children at once: its height (and the
// refusal of a node nested too deeply), its level and the answers of the
// shape tests, so that none of them has to walk the term later.
Tnode* TStore::made(Tnode* n) {
  // The constructors below call this once on each new node, before it enters a table. It reads the
  // height, tree size, level and shape stored in the children, so these must have passed through
  // here already.
  unsigned h = 0;
  uint64_t tree = 1;
  // Height is one more than the highest child; tree size is one plus the sum over the children.
  // For leaves p and q, `p and q` has height 1 and size 3, and `p or (p and q)` has height 2 and
  // size 1 + 1 + 3 = 5, with p counted twice.
  auto child = [&h, &tree](Tnode* c) {
    if (c->height_ + 1 > h) h = c->height_ + 1;
    tree += c->tree_;
  };
  // Only the arguments count, not the symbol: f(x) with a leaf x has height 1 and size 2, and an
  // application without arguments is a leaf.
  if (n->isFunction()) {
    for (Tnode* a : static_cast<Function*>(n)->arguments) child(a);
  } else if (n->isExists() || n->isForall() || n->isNot()) {
    child(n->getArg(1));
  } else if (n->isIte() || n->isStore()) {
    for (unsigned k = 1; k <= 3; ++k) child(n->getArg(k));
  } else if (!(n->isNum() || n->isVar() || n->isTrue() || n->isFalse())) {
    // The nodes left here have exactly two children: the binary operators, a KTerm with its
    // coefficient and term, and a Select with its array and index. A new node class with another
    // number of children needs its own branch above.
    child(n->getArg(1));
    child(n->getArg(2));
  }
  // Checked before the caller adds the node to its table, so no table gets a node above the limit.
  // As each child has passed the same test, h is at most one over the limit here.
  if (h > kMaxTermHeight) {
    if (too_deep_handler != nullptr) too_deep_handler(kMaxTermHeight);
    fatalTermError("ERROR: a term is nested more than " + std::to_string(kMaxTermHeight) +
                   " levels deep; kestrin cannot handle it.");
  }
  n->height_ = h;
  // The sum is kept in 64 bits and cut only at the end. Adding saturated 32-bit children therefore
  // cannot wrap round to a small number, which would make a huge tree look cheap to walk.
  n->tree_ = static_cast<uint32_t>(std::min<uint64_t>(tree, UINT32_MAX));

  unsigned l = 0;
  if (n->isSelect()) {
    // The array operand is left out on purpose, so level can be below height: select(store(a, i,
    // v), j) over leaves has level 1 but height 2.
    l = 1 + n->getArg(2)->level_;
  } else if (n->isStore()) {
    l = 1 + std::max(n->getArg(2)->level_, n->getArg(3)->level_);
  } else if (n->isFunction()) {
    // An application adds no level of its own: f(x) with a leaf x has level 0.
    for (Tnode* a : static_cast<Function*>(n)->arguments) l = std::max(l, a->level_);
  } else if (n->isIte()) {
    l = 1 + std::max({n->getArg(1)->level_, n->getArg(2)->level_, n->getArg(3)->level_});
  } else if (n->isExists() || n->isForall() || n->isNot()) {
    l = 1 + n->getArg(1)->level_;
  } else if (h > 0) {
    // h > 0 keeps leaves out; asking a number, a variable or a truth constant for child 1 would be
    // fatal.
    l = 1 + std::max(n->getArg(1)->level_, n->getArg(2)->level_);
  }
  n->level_ = l;

  // The shape tests, rule for rule; a shape they refuse stays unknown, so
  // the test itself walks to it and reports it.
  bool quant = n->isExists() || n->isForall();
  // And and Or share the QF and NNF rules, but DNF and cube treat them differently, so those spell
  // out each case.
  bool conn = n->isAnd() || n->isOr();
  Shape qf = kUnknown, nnf = kUnknown, dnf = kUnknown;
  // Atoms are settled first, without looking at their operands. A quantifier is kNo whatever its
  // body holds. Nodes that match no branch, such as sums, keep kUnknown.
  if (n->isAtom()) qf = kYes;
  else if (conn) qf = both(shapeOf(n->getArg(1), kQF), shapeOf(n->getArg(2), kQF));
  else if (quant) qf = kNo;
  else if (n->isNot()) qf = shapeOf(n->getArg(1), kQF);

  if (n->isAtom() || n->isEq() || n->isLt() || n->isDiv()) nnf = kYes;
  else if (conn) nnf = both(shapeOf(n->getArg(1), kNNF), shapeOf(n->getArg(2), kNNF));
  else if (quant) nnf = shapeOf(n->getArg(1), kNNF);
  else if (n->isNot()) {
    // A negation is settled by its operand alone, whose own answer is not read: `not (x = y)` is
    // kYes, `not (a and b)` is kNo.
    Tnode* g = n->getArg(1);
    nnf = g->isEq() || g->isLt() || g->isDiv() || g->isAtom() ? kYes : kNo;
  }

  // Plain terms also count as DNF here, which NNF does not grant them. For a conjunction, an Or
  // directly below gives kNo before the children's answers are read: `a and (b or c)` is kNo, `(a
  // and b) or c` is kYes for atoms a, b and c.
  if (n->isAtom() || n->isTerm()) dnf = kYes;
  else if (n->isAnd())
    dnf = n->getArg(1)->isOr() || n->getArg(2)->isOr() ? kNo
                                                       : both(shapeOf(n->getArg(1), kDNF), shapeOf(n->getArg(2), kDNF));
  else if (n->isOr()) dnf = both(shapeOf(n->getArg(1), kDNF), shapeOf(n->getArg(2), kDNF));
  else if (quant) dnf = shapeOf(n->getArg(1), kDNF);
  else if (n->isNot()) {
    // DNF allows a negation only above an atom or a Boolean variable, so a negated connective is
    // kNo.
    Tnode* g = n->getArg(1);
    dnf = g->isAtom() || (g->isVar() && g->isBool()) ? kYes : kNo;
  }
  Shape cube = kUnknown;
  // Stricter than DNF: an Or is kNo outright, and a term that is not an atom stays unknown instead
  // of being accepted.
  if (n->isAtom()) cube = kYes;
  else if (n->isAnd())
    cube = n->getArg(1)->isOr() || n->getArg(2)->isOr()
               ? kNo
               : both(shapeOf(n->getArg(1), kCube), shapeOf(n->getArg(2), kCube));
  else if (n->isOr()) cube = kNo;
  else if (quant) cube = shapeOf(n->getArg(1), kCube);
  else if (n->isNot()) cube = n->getArg(1)->isAtom() ? kYes : kNo;
  // The shifts must match the offsets that shapeOf reads with. Each answer is at most 2, so the
  // four fields cannot run into each other.
  n->shape_ = static_cast<uint8_t>(qf << kQF | nnf << kNNF | dnf << kDNF | cube << kCube);
  return n;
}

// ---------------------------------------------------------------- store

TStore::TStore(SStore* s) : sstore(s) {
  // PPL switches the FPU rounding mode when it initialises; polyhedra over
  // integer coefficients do not need it, and the rest of the process must
  // not run under it.
  PPL::restore_pre_PPL_rounding();
  // The two truth constants are kept in T and F, outside the tables. The simplifications return
  // these same nodes, so a folded formula can be compared with them by pointer. They pass through
  // made to get their shape answers, which the formulas above them build on.
  T = made(new True(s->getBoolSort(), z3ctx.bool_val(true)));
  F = made(new False(s->getBoolSort(), z3ctx.bool_val(false)));
}

TStore::~TStore() {
  // T and F are in no table, so they are deleted by hand.
  delete T;
  delete F;
  T = F = nullptr;
  // tnode_to_PPLvars is the map that frees the PPL variables. The next two maps hold the same
  // pointers, so they are only cleared, and none of them may be searched in between.
  for (auto& e : tnode_to_PPLvars) delete e.second;
  tnode_to_PPLvars.clear();
  PPLvars_to_tnode.clear();
  dimension_to_variable.clear();
  Number_tgraph.clear();
  Variable_tgraph.clear();
  KTerm_tgraph.clear();
  Plus_tgraph.clear();
  Times_tgraph.clear();
  Div_tgraph.clear();
  Ite_tgraph.clear();
  Mod_tgraph.clear();
  Select_tgraph.clear();
  Store_tgraph.clear();
  Function_tgraph.clear();
  Eq_tgraph.clear();
  Lt_tgraph.clear();
  Not_tgraph.clear();
  And_tgraph.clear();
  Or_tgraph.clear();
  Exists_tgraph.clear();
  Forall_tgraph.clear();
}

// ---------------------------------------------------------------- tables

Tnode* TStore::findNumber(int64_t n) { return lookup(Number_tgraph, n); }
Tnode* TStore::findVariable(const char* name) { return lookup(Variable_tgraph, name); }
Tnode* TStore::findKTerm(Tnode* c, Tnode* t) { return lookup(KTerm_tgraph, TPair(c, t)); }
// The find and add functions take the operands in the order given. mkPlus, mkEq, mkAnd and mkOr
// sort theirs first; mkTimes, mkDiv, mkMod and mkLt do not, so x * y and y * x are two nodes. A
// new caller must use the same order for the find and the add.
Tnode* TStore::findPlus(Tnode* t1, Tnode* t2) { return lookup(Plus_tgraph, TPair(t1, t2)); }
Tnode* TStore::findTimes(Tnode* t1, Tnode* t2) { return lookup(Times_tgraph, TPair(t1, t2)); }
Tnode* TStore::findDiv(Tnode* t1, Tnode* t2) { return lookup(Div_tgraph, TPair(t1, t2)); }
Tnode* TStore::findIte(Tnode* c, Tnode* t1, Tnode* t2) { return lookup(Ite_tgraph, TTriple(c, TPair(t1, t2))); }
Tnode* TStore::findMod(Tnode* t1, Tnode* t2) { return lookup(Mod_tgraph, TPair(t1, t2)); }
Tnode* TStore::findSelect(Tnode* a, Tnode* i) { return lookup(Select_tgraph, TPair(a, i)); }
Tnode* TStore::findStore(Tnode* a, Tnode* i, Tnode* e) { return lookup(Store_tgraph, TTriple(a, TPair(i, e))); }
Tnode* TStore::findFunction(Tnode* f, const std::vector<Tnode*>& args) { return lookup(Function_tgraph, TApp(f, args)); }
Tnode* TStore::findEq(Tnode* t1, Tnode* t2) { return lookup(Eq_tgraph, TPair(t1, t2)); }
Tnode* TStore::findLt(Tnode* t1, Tnode* t2) { return lookup(Lt_tgraph, TPair(t1, t2)); }
Tnode* TStore::findNot(Tnode* t) { return lookup(Not_tgraph, t); }
Tnode* TStore::findAnd(Tnode* t1, Tnode* t2) { return lookup(And_tgraph, TPair(t1, t2)); }
Tnode* TStore::findOr(Tnode* t1, Tnode* t2) { return lookup(Or_tgraph, TPair(t1, t2)); }
// The key holds the body first and then the variable set, so the order in which the variables were
// listed plays no part.
Tnode* TStore::findExists(const TnodeSet& vars, Tnode* body) { return lookup(Exists_tgraph, TQuant(body, vars)); }
Tnode* TStore::findForall(const TnodeSet& vars, Tnode* body) { return lookup(Forall_tgraph, TQuant(body, vars)); }

// Assignment through [] would replace an existing entry. The mk functions add only after a failed
// find, which keeps one node per key and so keeps pointer comparison of terms valid.
void TStore::addNumber(Tnode* node) { Number_tgraph[static_cast<Number*>(node)->value] = node; }
void TStore::addVariable(Tnode* node) { Variable_tgraph[static_cast<Variable*>(node)->getName()] = node; }
void TStore::addKTerm(Tnode* node, Tnode* c, Tnode* t) { KTerm_tgraph[TPair(c, t)] = node; }
void TStore::addPlus(Tnode* node, Tnode* t1, Tnode* t2) { Plus_tgraph[TPair(t1, t2)] = node; }
void TStore::addTimes(Tnode* node, Tnode* t1, Tnode* t2) { Times_tgraph[TPair(t1, t2)] = node; }
void TStore::addDiv(Tnode* node, Tnode* t1, Tnode* t2) { Div_tgraph[TPair(t1, t2)] = node; }
void TStore::addIte(Tnode* node, Tnode* c, Tnode* t1, Tnode* t2) { Ite_tgraph[TTriple(c, TPair(t1, t2))] = node; }
void TStore::addMod(Tnode* node, Tnode* t1, Tnode* t2) { Mod_tgraph[TPair(t1, t2)] = node; }
void TStore::addSelect(Tnode* node, Tnode* a, Tnode* i) { Select_tgraph[TPair(a, i)] = node; }
void TStore::addStore(Tnode* node, Tnode* a, Tnode* i, Tnode* e) { Store_tgraph[TTriple(a, TPair(i, e))] = node; }
void TStore::addFunction(Tnode* node, Tnode* f, const std::vector<Tnode*>& args) { Function_tgraph[TApp(f, args)] = node; }
void TStore::addEq(Tnode* node, Tnode* t1, Tnode* t2) { Eq_tgraph[TPair(t1, t2)] = node; }
void TStore::addLt(Tnode* node, Tnode* t1, Tnode* t2) { Lt_tgraph[TPair(t1, t2)] = node; }
void TStore::addNot(Tnode* node, Tnode* t) { Not_tgraph[t] = node; }
void TStore::addAnd(Tnode* node, Tnode* t1, Tnode* t2) { And_tgraph[TPair(t1, t2)] = node; }
void TStore::addOr(Tnode* node, Tnode* t1, Tnode* t2) { Or_tgraph[TPair(t1, t2)] = node; }
void TStore::addExists(Tnode* node, const TnodeSet& vars, Tnode* body) { Exists_tgraph[TQuant(body, vars)] = node; }
void TStore::addForall(Tnode* node, const TnodeSet& vars, Tnode* body) { Forall_tgraph[TQuant(body, vars)] = node; }

// ---------------------------------------------------------------- numbers, variables

Tnode* TStore::mkNum(int64_t n) {
  // Any 64-bit value gets a node, though the folds read only 32-bit ones. The sort is Int
  // throughout, so a number used beside a Real operand is lifted by z3Arith.
  if (Tnode* t = findNumber(n)) return t;
  Tnode* t = made(new Number(getIntSort(), z3ctx.int_val(n), n));
  addNumber(t);
  return t;
}

Tnode* TStore::declareVar(const char* name, Snode* sort) {
  // Null reports that the name is taken, whatever sort it was declared with. Variables and
  // function symbols share this one table of names.
  if (findVariable(name) != nullptr) return nullptr;
  z3::func_decl decl(z3ctx);
  z3::expr e(z3ctx);
  unsigned arity = sort->getArity();
  // A sort with arguments declares a function symbol, for which `decl` is filled and later called
  // by mkFunction. For a plain variable `decl` stays empty and the Z3 constant carries the
  // meaning.
  if (arity != 0) {
    z3::sort_vector domain(z3ctx);
    for (unsigned i = 0; i < arity; ++i) domain.push_back(sort->getArg(i)->getZ3Sort());
    decl = z3ctx.function(name, domain, sort->getReturnSort()->getZ3Sort());
    // A symbol is used only through its applications.
    e = z3ctx.int_val(0);
  } else {
    e = z3ctx.constant(name, sort->getZ3Sort());
  }
  Tnode* node = made(new Variable(sort, name, decl, e));
  addVariable(node);
  // Only Int variables get a polyhedra dimension. The next one is the number given out so far, so
  // dimensions run from 0 without gaps: declaring x Int, b Bool, y Int gives x dimension 0 and y
  // dimension 1. The three maps must be filled together, as each gives a different way to look up
  // the same pairing.
  if (sort->isInt()) {
    uint64_t d = tnode_to_PPLvars.size();
    PPL::Variable* v = new PPL::Variable(d);
    dimension_to_variable[d] = v;
    tnode_to_PPLvars[node] = v;
    PPLvars_to_tnode[v] = node;
  }
  return node;
}

// Despite the name, nothing is created: an undeclared name gives null.
Tnode* TStore::mkVar(const char* name) { return findVariable(name); }

Tnode* TStore::getNewVar(Snode* sort) {
  char candidate[32];
  // The widest name is three characters, 20 digits and the terminator, 24 of the 32 bytes.
  snprintf(candidate, sizeof candidate, "%cv_0", 64);
  // Suffix 0 is tried first; if it is taken, the search goes on from the number of known
  // variables, which skips most used suffixes. With 5 variables it tries 5, then 6 and so on, and
  // ends because the table is finite.
  uint64_t k = Variable_tgraph.size();
  while (findVariable(candidate) != nullptr) {
    snprintf(candidate, sizeof candidate, "%cv_%llu", 64, static_cast<unsigned long long>(k));
    ++k;
  }
  // The loop has just shown the name to be free, so this cannot fail and mkVar then returns the
  // new node.
  declareVar(candidate, sort);
  return mkVar(candidate);
}

// ---------------------------------------------------------------- connectives

Tnode* TStore::mkNot(Tnode* t) {
  needBool("not", t);
  if (t->isTrue()) return F;
  if (t->isFalse()) return T;
  // A double negation is removed, so mkNot never builds a Not above another Not: negating `not p`
  // gives back the node p.
  if (t->isNot()) return t->getArg(1);
  if (Tnode* n = findNot(t)) return n;
  Tnode* n = made(new Not(getBoolSort(), !t->getZ3Expr(), t));
  addNot(n, t);
  return n;
}

Tnode* TStore::mkAnd(Tnode* t1, Tnode* t2) {
  needBool("and", t1);
  needBool("and", t2);
  // The folds run from here on, after both sort checks. Only these simple cases are caught: `p and
  // not p` is still built as a node.
  if (t1 == t2) return t2;
  if (t1->isFalse() || t2->isFalse()) return F;
  if (t1->isTrue() && t2->isTrue()) return T;
  if (t1->isTrue()) return t2;
  if (t2->isTrue()) return t1;
  // Operands are put in id order, but nesting is not flattened: `(a and b) and c` and `a and (b
  // and c)` remain different nodes.
  Tnode* a = first(t1, t2);
  Tnode* b = second(t1, t2);
  if (Tnode* n = findAnd(a, b)) return n;
  Tnode* n = made(new And(getBoolSort(), a->getZ3Expr() && b->getZ3Expr(), a, b));
  addAnd(n, a, b);
  return n;
}

Tnode* TStore::mkOr(Tnode* t1, Tnode* t2) {
  needBool("or", t1);
  needBool("or", t2);
  // The mirror of mkAnd: True decides the result and False is dropped.
  if (t1 == t2) return t2;
  if (t1->isTrue() || t2->isTrue()) return T;
  if (t1->isFalse() && t2->isFalse()) return F;
  if (t1->isFalse()) return t2;
  if (t2->isFalse()) return t1;
  Tnode* a = first(t1, t2);
  Tnode* b = second(t1, t2);
  if (Tnode* n = findOr(a, b)) return n;
  Tnode* n = made(new Or(getBoolSort(), a->getZ3Expr() || b->getZ3Expr(), a, b));
  addOr(n, a, b);
  return n;
}

// The folds of mkNot and mkOr carry over: a True premise gives t2 itself, a False one gives T.
Tnode* TStore::mkImplies(Tnode* t1, Tnode* t2) { return mkOr(mkNot(t1), t2); }

Tnode* TStore::mkAnd(const TnodeSet& s) {
  // T is neutral for mkAnd, so it vanishes at the first member, and an empty set gives T. Each
  // further member wraps the result once more, so the height grows with the size of the set and
  // counts against kMaxTermHeight.
  Tnode* r = T;
  for (Tnode* e : s) r = mkAnd(r, e);
  return r;
}

Tnode* TStore::mkOr(const TnodeSet& s) {
  // A single member is returned as it is, without passing through mkOr; an empty set falls through
  // to F.
  if (s.size() == 1) return *s.begin();
  Tnode* r = F;
  for (Tnode* e : s) r = mkOr(r, e);
  return r;
}

// ---------------------------------------------------------------- comparisons

Tnode* TStore::mkEq(Tnode* t1, Tnode* t2) {
  needSameSort("=", t1, t2);
  if (t1 == t2) return T;
  // Numbers are unique by value, so two number nodes differ.
  if (t1->isNum() && t2->isNum()) return F;
  // Equality is symmetric, so x = y and y = x are stored under one key.
  Tnode* a = first(t1, t2);
  Tnode* b = second(t1, t2);
  if (Tnode* n = findEq(a, b)) return n;
  z3::expr e(z3ctx);
  // If one side is Real, both go through z3Arith and the Int one is lifted: x = r with x Int
  // becomes to_real(x) = r. Other sorts, and Int with Int, are compared directly.
  if (isArith(valueSort(a)) && mixedReal(a, b))
    e = z3Arith(a, true) == z3Arith(b, true);
  else
    e = a->getZ3Expr() == b->getZ3Expr();
  Tnode* n = made(new Eq(getBoolSort(), e, a, b));
  addEq(n, a, b);
  return n;
}

Tnode* TStore::mkLt(Tnode* t1, Tnode* t2) {
  needArith("<", t1);
  needArith("<", t2);
  // Comparing number values is exact whatever their width.
  if (t1->isNum() && t2->isNum())
    return static_cast<Number*>(t1)->value < static_cast<Number*>(t2)->value ? T : F;
  // The operands keep their order, since x < y and y < x mean different things. There is no fold
  // for equal operands: x < x is built as a node.
  if (Tnode* n = findLt(t1, t2)) return n;
  bool real = mixedReal(t1, t2);
  Tnode* n = made(new Lt(getBoolSort(), z3Arith(t1, real) < z3Arith(t2, real), t1, t2));
  addLt(n, t1, t2);
  return n;
}

Tnode* TStore::mkLt(int n, Tnode* t) { return mkLt(mkNum(n), t); }
Tnode* TStore::mkLt(Tnode* t, int n) { return mkLt(t, mkNum(n)); }
Tnode* TStore::mkLt(int m, int n) { return m < n ? T : F; }
Tnode* TStore::mkGt(Tnode* t1, Tnode* t2) { return mkLt(t2, t1); }
// t1 <= t2 is written as not (t2 < t1), which holds because Int and Real are totally ordered. For
// 3 and 5, mkLt(5, 3) is F and the result is T.
Tnode* TStore::mkLeq(Tnode* t1, Tnode* t2) { return mkNot(mkLt(t2, t1)); }
Tnode* TStore::mkGeq(Tnode* t1, Tnode* t2) { return mkLeq(t2, t1); }
Tnode* TStore::mkNeq(Tnode* t1, Tnode* t2) { return mkNot(mkEq(t1, t2)); }

// Any size other than two gives null, which the caller has to handle.
Tnode* TStore::mkEq(const std::vector<Tnode*>& v) { return v.size() == 2 ? mkEq(v[0], v[1]) : nullptr; }

Tnode* TStore::mkEq(const TnodeSet& s) {
  Tnode* r = T;
  Tnode* prev = nullptr;
  for (Tnode* e : s) {
    // Neighbours are enough because equality is transitive: {a, b, c} gives a = b and b = c. An
    // empty or one-member set gives T.
    if (prev != nullptr) r = mkAnd(r, mkEq(prev, e));
    prev = e;
  }
  return r;
}

Tnode* TStore::mkNeq(const TnodeSet& s) {
  Tnode* r = T;
  for (auto p = s.begin(); p != s.end(); ++p) {
    auto q = p;
    // Disequality is not transitive, so every pair is needed: three members give 3 conjuncts, four
    // give 6. The formula grows with the square of the set.
    for (++q; q != s.end(); ++q) r = mkAnd(r, mkNeq(*p, *q));
  }
  return r;
}

// ---------------------------------------------------------------- arithmetic

Tnode* TStore::mkPlus(Tnode* t1, Tnode* t2) {
  needArith("+", t1);
  needArith("+", t2);
  int64_t v1 = 0, v2 = 0;
  bool n1 = small(t1, v1), n2 = small(t2, v2);
  bool make = false;
  // Two numbers either fold or stay a sum; setting `make` skips the rewrites below. 2147483647 + 1
  // does not fit 32 bits, so it becomes a Plus of the two numbers.
  if (t1->isNum() && t2->isNum()) {
    if (n1 && n2 && fits32(v1 + v2)) return mkNum(v1 + v2);
    make = true;  // an overflowing sum stays a sum
  }
  if (!make) {
    // t + t becomes 2 * t, so a Plus of a term with itself is not built here.
    if (t1 == t2) return mkKTerm(2, t1);
    if (isValue(t1, 0)) return t2;
    if (isValue(t2, 0)) return t1;
    // A variable is merged with a multiple of itself: x + 3 * x becomes 4 * x, and x + -1 * x
    // becomes 0 through kterm. If the new coefficient does not fit 32 bits, the sum is left as it
    // is.
    int64_t k;
    if (t1->isVar() && t2->isKTerm() && t2->getArg(2) == t1 && small(t2->getArg(1), k) && fits32(k + 1))
      return kterm(k + 1, t1);
    if (t1->isKTerm() && t2->isVar() && t1->getArg(2) == t2 && small(t1->getArg(1), k) && fits32(k + 1))
      return kterm(k + 1, t2);
    int64_t k2;
    // Two multiples of the same term are added for any term, not only a variable: 2 * t + 3 * t
    // becomes 5 * t. The test for the same term is by pointer.
    if (t1->isKTerm() && t2->isKTerm() && t1->getArg(2) == t2->getArg(2) && small(t1->getArg(1), k) &&
        small(t2->getArg(1), k2) && fits32(k + k2))
      return kterm(k + k2, t1->getArg(2));
  }
  Tnode* a = first(t1, t2);
  Tnode* b = second(t1, t2);
  if (Tnode* n = findPlus(a, b)) return n;
  // One Real operand makes the whole sum Real, and the other is lifted for Z3.
  bool real = mixedReal(a, b);
  Snode* sort = real ? getRealSort() : valueSort(a);
  Tnode* n = made(new Plus(sort, z3Arith(a, real) + z3Arith(b, real), a, b));
  addPlus(n, a, b);
  return n;
}

// Collects the constants of nested sums before adding.
Tnode* TStore::plusConst(int64_t n, Tnode* t) {
  needArith("+", t);
  // Each round moves one constant from the sum into n and steps down to the other part, so the
  // loop ends. For 3 + (2 + x), n becomes 5 and t becomes x, and the final mkPlus builds 5 + x.
  for (;;) {
    int64_t m;
    // n can start outside 32 bits, as when mkMinus negates the smallest int. Then nothing is
    // folded and the wide number is added as a node of its own.
    bool ok = fits32(n);
    if (t->isNum()) {
      if (ok && small(t, m) && fits32(n + m)) return mkNum(n + m);
      break;
    }
    if (!ok || !t->isPlus()) break;
    if (small(t->getArg(1), m) && fits32(n + m)) {
      n += m;
      t = t->getArg(2);
    } else if (small(t->getArg(2), m) && fits32(n + m)) {
      n += m;
      t = t->getArg(1);
    } else {
      break;
    }
  }
  // If the constants cancel, n is 0 and mkPlus returns t alone: 3 + (-3 + x) gives x.
  return mkPlus(mkNum(n), t);
}

Tnode* TStore::mkPlus(int n, Tnode* t) { return plusConst(n, t); }
Tnode* TStore::mkPlus(Tnode* t, int n) { return plusConst(n, t); }

Tnode* TStore::mkPlus(int m, int n) {
  // Widened before adding, so the addition itself cannot overflow an int; a sum that does not fit
  // is kept as a Plus of two numbers.
  int64_t r = static_cast<int64_t>(m) + n;
  return fits32(r) ? mkNum(r) : mkPlus(mkNum(m), mkNum(n));
}

Tnode* TStore::mkPlus(const TnodeSet& s) {
  // There is no neutral result for an empty set here: the process exits with status 1 and writes
  // no message.
  if (s.empty()) std::exit(1);
  if (s.size() == 1) return *s.begin();
  // The starting 0 disappears at the first addition.
  Tnode* r = mkNum(0);
  for (Tnode* e : s) r = mkPlus(r, e);
  return r;
}

Tnode* TStore::mkMinus(Tnode* t1, Tnode* t2) {
  needArith("-", t1);
  needArith("-", t2);
  int64_t v1, v2;
  if (small(t1, v1) && small(t2, v2) && fits32(v1 - v2)) return mkNum(v1 - v2);
  if (t1 == t2) return mkNum(0);
  // There is no subtraction node: x - y becomes x + (-1 * y). When t2 is a sum, the -1 is spread
  // over its parts by scaleSum.
  return mkPlus(t1, mkUMinus(t2));
}

Tnode* TStore::mkMinus(int n, Tnode* t) {
  int64_t v;
  if (small(t, v) && fits32(n - v)) return mkNum(n - v);
  return mkMinus(mkNum(n), t);
}

// Widened before the sign changes, because the negative of the smallest int does not fit an int.
Tnode* TStore::mkMinus(Tnode* t, int n) { return plusConst(-static_cast<int64_t>(n), t); }

Tnode* TStore::mkMinus(int m, int n) {
  int64_t r = static_cast<int64_t>(m) - n;
  return fits32(r) ? mkNum(r) : mkMinus(mkNum(m), mkNum(n));
}

Tnode* TStore::mkUMinus(Tnode* t) { return mkKTerm(-1, t); }

Tnode* TStore::kterm(int64_t k, Tnode* t) { return mkKTerm(mkNum(k), t); }

Tnode* TStore::mkKTerm(Tnode* c, Tnode* t) {
  needArith("*", c);
  needArith("*", t);
  int64_t vc, vt;
  bool make = false;
  if (c->isNum() && t->isNum()) {
    if (small(c, vc) && small(t, vt) && fits32(vc * vt)) return mkNum(vc * vt);
  }
  // Tested before the coefficient check, so zero times any arithmetic term is 0 even if neither
  // the order nor the other operand would suit a coefficient.
  if (isValue(c, 0) || isValue(t, 0)) return mkNum(0);
  // The number is moved to the coefficient side, so callers may pass the pair in either order. Two
  // operands without a number are fatal here; mkTimes is the way to multiply those.
  if (t->isNum() && !c->isNum()) std::swap(c, t);
  if (!c->isNum()) fatalTermError("WARNING: Trying to use a generic term (not an integer) as coefficient.");
  // The product was not folded above, so the pair is kept as a node and the rewrites are skipped.
  if (t->isNum()) make = true;  // an overflowing product of two numbers
  if (!make && t->isKTerm()) {
    int64_t k;
    // Nested coefficients are multiplied together: 2 * (3 * x) becomes 6 * x. If the product does
    // not fit 32 bits, the nested form is kept.
    if (small(c, vc) && small(t->getArg(1), k) && fits32(vc * k)) return kterm(vc * k, t->getArg(2));
    make = true;
  }
  // A coefficient is pushed into a sum, so 2 * (x + 3) becomes 2 * x + 6. This lets mkPlus merge
  // multiples of the same term later on.
  if (!make && t->isPlus()) return scaleSum(c, t);
  if (isValue(c, 1)) return t;
  if (Tnode* n = findKTerm(c, t)) return n;
  // The result has the sort of t. The coefficient is an Int number, so it is lifted when t is
  // Real.
  bool real = valueSort(t)->isReal();
  Tnode* n = made(new KTerm(valueSort(t), z3Arith(c, real) * t->getZ3Expr(), c, t));
  addKTerm(n, c, t);
  return n;
}

Tnode* TStore::mkKTerm(int n, Tnode* t) { return mkKTerm(mkNum(n), t); }

// c * (a + b) as c * a + c * b, parts first to last, each sum after its
// parts. The parts of a sum may be shared (the values of a run of
// assignments t = a + b; a = b; b = t are), so a large sum is multiplied out
// with its own stack, once per distinct part.
Tnode* TStore::scaleSum(Tnode* c, Tnode* root) {
  // The short way recurses: mkKTerm calls back into scaleSum for a part that is itself a sum. It
  // keeps no table, so it is used only when walkNeedsTable says none is needed.
  if (!walkNeedsTable(root)) {
    Tnode* l = mkKTerm(c, root->getArg(1));
    Tnode* r = mkKTerm(c, root->getArg(2));
    return mkPlus(l, r);
  }
  std::unordered_map<Tnode*, Tnode*> memo;
  struct Item {
    Tnode* t;
    // False on the first visit; true once both parts have been scheduled, so that at the second
    // visit their results lie on top of `results`.
    bool expanded;
  };
  std::vector<Item> work{{root, false}};
  std::vector<Tnode*> results;
  while (!work.empty()) {
    Item it = work.back();
    work.pop_back();
    Tnode* t = it.t;
    if (!it.expanded) {
      // A sum reached again by another path reuses its result instead of being multiplied out once
      // per path.
      auto known = memo.find(t);
      if (known != memo.end()) {
        results.push_back(known->second);
      } else if (!t->isPlus()) {
        results.push_back(mkKTerm(c, t));
      } else {
        // The stack is last in, first out: the node itself goes in first, then its right part,
        // then its left. The left part is thus finished first and the sum last.
        work.push_back({t, true});
        work.push_back({t->getArg(2), false});
        work.push_back({t->getArg(1), false});
      }
      continue;
    }
    // The right result is on top and the left below it; their sum takes the left one's place. For
    // c = 2 and x + 3, `results` goes from [2 * x, 6] to [2 * x + 6].
    Tnode* r = results.back();
    results.pop_back();
    Tnode* sum = mkPlus(results.back(), r);
    results.back() = sum;
    memo.emplace(t, sum);
  }
  return results.back();
}

Tnode* TStore::mkTimes(Tnode* t1, Tnode* t2) {
  needArith("*", t1);
  needArith("*", t2);
  int64_t v1, v2;
  if (small(t1, v1) && small(t2, v2) && fits32(v1 * v2)) return mkNum(v1 * v2);
  // A number operand always leads to a KTerm or a fold, never to a Times node. Times is left for
  // products of two terms that are not numbers.
  if (t1->isNum()) return isValue(t1, 0) ? mkNum(0) : mkKTerm(t1, t2);
  if (t2->isNum()) return isValue(t2, 0) ? mkNum(0) : mkKTerm(t2, t1);
  if (Tnode* n = findTimes(t1, t2)) return n;
  bool real = mixedReal(t1, t2);
  Snode* sort = real ? getRealSort() : valueSort(t1);
  Tnode* n = made(new Times(sort, z3Arith(t1, real) * z3Arith(t2, real), t1, t2));
  addTimes(n, t1, t2);
  return n;
}

Tnode* TStore::mkTimes(int n, Tnode* t) {
  // Checked before the shortcut for 0, so an ill-sorted operand is fatal even when multiplied by
  // zero.
  needArith("*", t);
  if (n == 0) return mkNum(0);
  int64_t v;
  if (small(t, v) && fits32(n * v)) return mkNum(n * v);
  return mkKTerm(n, t);
}

Tnode* TStore::mkTimes(Tnode* t, int n) { return mkTimes(n, t); }

Tnode* TStore::mkTimes(int m, int n) {
  // Widened first: the product of two ints always fits 64 bits.
  int64_t r = static_cast<int64_t>(m) * n;
  return fits32(r) ? mkNum(r) : mkTimes(mkNum(m), mkNum(n));
}

Tnode* TStore::mkTimes(const TnodeSet& s) {
  // As for the sum of an empty set, the process exits with status 1 and no message.
  if (s.empty()) std::exit(1);
  if (s.size() == 1) return *s.begin();
  Tnode* r = mkNum(1);
  for (Tnode* e : s) r = mkTimes(r, e);
  return r;
}

Tnode* TStore::mkDiv(Tnode* t1, Tnode* t2) {
  needArith("/", t1);
  needArith("/", t2);
  int64_t v1, v2;
  // Folds only exact quotients: 6 / 3 becomes 2, while 7 / 2 stays a node, as does a division by
  // zero. The zero test must come before the remainder. The range test matters for the smallest
  // int divided by -1, which gives 2147483648.
  if (small(t1, v1) && small(t2, v2) && v2 != 0 && v1 % v2 == 0 && fits32(v1 / v2)) return mkNum(v1 / v2);
  if (Tnode* n = findDiv(t1, t2)) return n;
  bool real = mixedReal(t1, t2);
  Snode* sort = real ? getRealSort() : valueSort(t1);
  Tnode* n = made(new Div(sort, z3Arith(t1, real) / z3Arith(t2, real), t1, t2));
  addDiv(n, t1, t2);
  return n;
}

Tnode* TStore::mkDiv(int n, Tnode* t) { return mkDiv(mkNum(n), t); }

Tnode* TStore::mkMod(Tnode* t1, Tnode* t2) {
  needInt("mod", t1);
  needInt("mod", t2);
  // The only fold for mod; even 7 mod 3 is kept as a node.
  if (isValue(t2, 1)) return mkNum(0);
  if (Tnode* n = findMod(t1, t2)) return n;
  Tnode* n = made(new Mod(valueSort(t1), z3::mod(t1->getZ3Expr(), t2->getZ3Expr()), t1, t2));
  addMod(n, t1, t2);
  return n;
}

// ---------------------------------------------------------------- arrays, ite, applications

Tnode* TStore::mkSelect(Tnode* a, Tnode* i) {
  Snode* as = valueSort(a);
  if (!as->isArray()) {
    if (!as->isFunction()) as->getArg(3);  // the sort's own missing-child message
    illSorted("select", "an array", a);
  }
  // Child 2 of an array sort is the index sort and child 3 the element sort. The index sort must
  // match exactly: an Int index is not lifted to Real.
  Snode* is = as->getArg(2);
  if (valueSort(i) != is) illSorted("select", (std::string("an index of sort ") + is->getName()).c_str(), i);
  // Nothing is simplified: select(store(a, i, v), i) stays a Select and is not replaced by v.
  if (Tnode* n = findSelect(a, i)) return n;
  Tnode* n = made(new Select(as->getArg(3), z3::select(a->getZ3Expr(), i->getZ3Expr()), a, i));
  addSelect(n, a, i);
  return n;
}

Tnode* TStore::mkStore(Tnode* a, Tnode* i, Tnode* e) {
  Snode* as = valueSort(a);
  if (!as->isArray()) illSorted("store", "an array", a);
  Snode* is = as->getArg(2);
  Snode* es = as->getArg(3);
  if (valueSort(i) != is) illSorted("store", (std::string("an index of sort ") + is->getName()).c_str(), i);
  // The element is held to the exact sort as well, so an Int value is refused for an array of
  // Real.
  if (valueSort(e) != es) illSorted("store", (std::string("an element of sort ") + es->getName()).c_str(), e);
  if (Tnode* n = findStore(a, i, e)) return n;
  Tnode* n = made(new Store(as, z3::store(a->getZ3Expr(), i->getZ3Expr(), e->getZ3Expr()), a, i, e));
  addStore(n, a, i, e);
  return n;
}

Tnode* TStore::mkIte(Tnode* c, Tnode* t1, Tnode* t2) {
  needBool("ite", c);
  needSameSort("ite", t1, t2);
  // The key keeps the condition and both branches as given; even a True condition is not folded to
  // its branch.
  if (Tnode* n = findIte(c, t1, t2)) return n;
  Snode* s1 = valueSort(t1);
  bool real = isArith(s1) && mixedReal(t1, t2);
  Snode* sort = real ? getRealSort() : s1;
  // Both branches must have one sort in Z3. With an Int 1 and a Real r, the first becomes
  // to_real(1) and the node's sort is Real.
  z3::expr e = z3::ite(c->getZ3Expr(), real ? z3Arith(t1, true) : t1->getZ3Expr(),
                       real ? z3Arith(t2, true) : t2->getZ3Expr());
  Tnode* n = made(new Ite(sort, e, c, t1, t2));
  addIte(n, c, t1, t2);
  return n;
}

Tnode* TStore::mkFunction(Tnode* f, const std::vector<Tnode*>& args) {
  if (!f->isVar())
    fatalTermError("ERROR: Ill-sorted term: '" + toBoundedString(f) + "' is not a function symbol.");
  Snode* fs = f->getSort();
  unsigned arity = fs->getArity();
  if (arity != args.size()) {
    fatalTermError("# ERROR: Declared arity (" + std::to_string(arity) + ") is not matching the tnode definition (" +
                   std::to_string(args.size()) + ").");
  }
  for (unsigned i = 0; i < arity; ++i) {
    // Argument sorts are compared by pointer and must match exactly; the mixing of Int and Real
    // that sums allow does not apply here.
    if (valueSort(args[i]) != fs->getArg(i)) {
      fatalTermError("# ERROR: Argument sort of " + toBoundedString(f) + " (" + std::to_string(i) + "," +
                     sortText(valueSort(args[i])) + "," + toBoundedString(args[i]) +
                     ") is not matching function declaration (" + std::to_string(i) + "," +
                     sortText(fs->getArg(i)) + ").");
    }
  }
  if (Tnode* n = findFunction(f, args)) return n;
  z3::expr e(z3ctx);
  // A symbol without arguments has an empty Z3 declaration, so calling it is not possible; its
  // constant is used instead.
  if (arity == 0) {
    e = f->getZ3Expr();
  } else {
    z3::expr_vector zargs(z3ctx);
    for (Tnode* a : args) zargs.push_back(a->getZ3Expr());
    e = static_cast<Variable*>(f)->getZ3FuncDecl()(zargs);
  }
  // The node gets the symbol's own sort, not that of its result, which is why the checks in this
  // store ask valueSort rather than getSort.
  Tnode* n = made(new Function(fs, e, f, args));
  addFunction(n, f, args);
  return n;
}

// ---------------------------------------------------------------- quantifiers

z3::expr TStore::mkZ3Quantifier(bool exists, TnodeSet::const_iterator from, TnodeSet::const_iterator to,
                                Tnode* body) {
  z3::expr_vector bound(z3ctx);
  auto it = from;
  // Binds at most four variables per Z3 quantifier and nests the rest inside: six variables give
  // an outer block of four around an inner block of two. The range must not be empty, which
  // mkQuantifier ensures by returning early.
  for (int k = 0; k < 4 && it != to; ++k, ++it) bound.push_back((*it)->getZ3Expr());
  z3::expr inner = it == to ? body->getZ3Expr() : mkZ3Quantifier(exists, it, to, body);
  return exists ? z3::exists(bound, inner) : z3::forall(bound, inner);
}

z3::expr TStore::mkZ3Exists(const TnodeSet& vars, Tnode* body) {
  return mkZ3Quantifier(true, vars.begin(), vars.end(), body);
}

z3::expr TStore::mkZ3Forall(const TnodeSet& vars, Tnode* body) {
  return mkZ3Quantifier(false, vars.begin(), vars.end(), body);
}

Tnode* TStore::mkQuantifier(bool exists, const TnodeSet& vars, Tnode* body) {
  const char* op = exists ? "exists" : "forall";
  needBool(op, body);
  // With nothing to bind the body itself is the result, though it must still be Bool.
  if (vars.empty()) return body;
  for (Tnode* v : vars) {
    // A function symbol is also a Variable node, so it has to be refused separately: only plain
    // variables may be bound.
    if (!v->isVar() || v->getSort()->isFunction())
      fatalTermError(std::string("ERROR: Ill-sorted term: ") + op + " binds '" + toBoundedString(v) +
                     "', which is not a variable.");
  }
  // Bound variables are part of the key and are not renamed, so `exists x. x < 1` and `exists y. y
  // < 1` are different nodes.
  if (Tnode* n = exists ? findExists(vars, body) : findForall(vars, body)) return n;
  Tnode* n;
  if (exists) {
    n = made(new Exists(getBoolSort(), mkZ3Exists(vars, body), vars, body));
    addExists(n, vars, body);
  } else {
    n = made(new Forall(getBoolSort(), mkZ3Forall(vars, body), vars, body));
    addForall(n, vars, body);
  }
  return n;
}

Tnode* TStore::mkExists(const TnodeSet& vars, Tnode* body) { return mkQuantifier(true, vars, body); }
Tnode* TStore::mkForall(const TnodeSet& vars, Tnode* body) { return mkQuantifier(false, vars, body); }
Tnode* TStore::mkExists(Tnode* x, Tnode* body) { return mkQuantifier(true, TnodeSet{x}, body); }
Tnode* TStore::mkForall(Tnode* x, Tnode* body) { return mkQuantifier(false, TnodeSet{x}, body); }

Tnode* TStore::mkExists(const std::vector<Tnode*>& v, Tnode* body) {
  // The set drops duplicates and order: the vectors [y, x, x] and [x, y] lead to the same node.
  return mkQuantifier(true, TnodeSet(v.begin(), v.end()), body);
}

Tnode* TStore::mkForall(const std::vector<Tnode*>& v, Tnode* body) {
  return mkQuantifier(false, TnodeSet(v.begin(), v.end()), body);
}

// ---------------------------------------------------------------- dump

namespace {
void dumpPairs(std::ostream& os, const char* title, const std::map<TStore::TPair, Tnode*, TKeyLess>& m) {
  os << title << "\n";
  // Entries come out in key order, by the ids of the operands. Each term is printed whole, so a
  // dump of heavily shared terms can become very long.
  for (auto& e : m) {
    os << "#   [";
    e.first.first->print(os);
    os << ",";
    e.first.second->print(os);
    os << "] = ";
    e.second->print(os);
    os << "\n";
  }
}

void dumpTriples(std::ostream& os, const char* title, const std::map<TStore::TTriple, Tnode*, TKeyLess>& m) {
  os << title << "\n";
  for (auto& e : m) {
    os << "#   [";
    e.first.first->print(os);
    os << ",";
    // A triple key is a pair whose second half is again a pair, hence the two-step access.
    e.first.second.first->print(os);
    os << ",";
    e.first.second.second->print(os);
    os << "] = ";
    e.second->print(os);
    os << "\n";
  }
}

void dumpQuants(std::ostream& os, const char* title, const std::map<TStore::TQuant, Tnode*, TKeyLess>& m) {
  os << title << "\n";
  for (auto& e : m) {
    os << "#   [ ";
    // The body is printed before the variables, as it comes first in the key.
    e.first.first->print(os);
    os << ", ";
    for (Tnode* v : e.first.second) {
      v->print(os);
      os << " ";
    }
    os << "] = ";
    e.second->print(os);
    os << "\n";
  }
}
}  // namespace

void TStore::printContent(std::ostream& os) {
  os << "#============== [ TSTORE ] ==============\n";
  // T and F do not appear in the dump as entries of their own, since they are in no table.
  os << "# Number_tgraph:\n";
  for (auto& e : Number_tgraph) {
    os << "#   [" << e.first << "] = ";
    e.second->print(os);
    os << " (";
    e.second->print(os);
    os << ")\n";
  }
  os << "# Variable_tgraph:\n";
  for (auto& e : Variable_tgraph) {
    os << "#   [" << e.first << "] = ";
    e.second->print(os);
    os << " (";
    e.second->print(os);
    os << ")\n";
  }
  dumpPairs(os, "# KTerm_tgraph:", KTerm_tgraph);
  dumpPairs(os, "# Plus_tgraph:", Plus_tgraph);
  dumpPairs(os, "# Times_tgraph:", Times_tgraph);
  dumpTriples(os, "# Ite_tgraph:", Ite_tgraph);
  dumpPairs(os, "# Div_tgraph:", Div_tgraph);
  dumpPairs(os, "# Mod_tgraph:", Mod_tgraph);
  dumpPairs(os, "# Select_tgraph:", Select_tgraph);
  dumpTriples(os, "# Store_tgraph:", Store_tgraph);
  os << "# Function_tgraph:\n";
  for (auto& e : Function_tgraph) {
    os << "#   [ ";
    e.first.first->print(os);
    os << ", ";
    // The key of an application is the symbol with a vector of arguments, which none of the
    // helpers above accepts, so the table is written out here.
    for (Tnode* a : e.first.second) {
      a->print(os);
      os << " ";
    }
    os << "] = ";
    e.second->print(os);
    os << "\n";
  }
  dumpPairs(os, "# Eq_tgraph:", Eq_tgraph);
  dumpPairs(os, "# Lt_tgraph:", Lt_tgraph);
  os << "# Not_tgraph:\n";
  for (auto& e : Not_tgraph) {
    os << "#   [";
    e.first->print(os);
    os << "] = ";
    e.second->print(os);
    os << "\n";
  }
  dumpPairs(os, "# And_tgraph:", And_tgraph);
  dumpPairs(os, "# Or_tgraph:", Or_tgraph);
  dumpQuants(os, "# Exists_tgraph:", Exists_tgraph);
  dumpQuants(os, "# Forall_tgraph:", Forall_tgraph);
  os << "#============== [ TSTORE ] ==============\n";
}
