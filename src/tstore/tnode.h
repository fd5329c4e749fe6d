// Term nodes. A Tnode is one node of a term or formula; nodes are immutable
// and shared, made only by the term store (tstore.h), so equal terms are the
// same node. Every node knows its sort and carries its Z3 expression, built
// when the node is made.
//
// Children are numbered from 1 (`getArg(1)`); for an application, child 0 is
// the function symbol. There are no nodes for subtraction, unary minus,
// disequality, <=, >, >= or implication: the store builds those from sums
// with coefficient terms, `Lt`, `Eq` and `Not`.
#ifndef KESTRIN_TSTORE_TNODE_H
#define KESTRIN_TSTORE_TNODE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <z3++.h>

#include "snode.h"

class Tnode;

// Ends the process after a misuse of the term layer: writes `line` and a
// newline on standard error and exits with status 1. Every fatal error of
// terms, sorts and their transformations goes through here.
[[noreturn]] void fatalTermError(const std::string& line);

// Orders nodes by creation (their identity order). Every ordered set or map
// of terms in the system uses this comparator, never addresses.
struct TnodeLess {
  bool operator()(const Tnode* a, const Tnode* b) const;
};

using TnodeSet = std::set<Tnode*, TnodeLess>;
template <class V>
using TnodeMap = std::map<Tnode*, V, TnodeLess>;
// One-letter engine names of state variables, for `printTESK`.
using TeskNameMap = TnodeMap<char>;

// Declares the virtual operations every concrete node class overrides.
#define KESTRIN_TNODE_OPERATIONS                                             \
  void printTESK(std::ostream& os, TeskNameMap& m, bool skip_connectors = false, \
                 Tnode* parent_node = nullptr) override;                     \
  void printCI(std::ostream& os) override

class Tnode {
 public:
  Tnode(Snode* sort, z3::expr e);
  virtual ~Tnode();
  Tnode(const Tnode&) = delete;
  Tnode& operator=(const Tnode&) = delete;

  uint64_t getId() const { return id; }
  z3::expr getZ3Expr() const { return z3expr; }
  Tnode* get1st() { return getArg(1); }
  Tnode* get2nd() { return getArg(2); }
  Tnode* get3rd() { return getArg(3); }

  virtual Snode* getSort() { return sort_symbol; }
  virtual bool isBool() { return sort_symbol->isBool(); }
  virtual bool isInt() { return sort_symbol->isInt(); }
  virtual bool isReal() { return sort_symbol->isReal(); }
  virtual bool isArray() { return sort_symbol->isArray(); }
  virtual bool isNum() { return false; }
  virtual bool isVar() { return false; }
  virtual bool isKTerm() { return false; }
  virtual bool isDiv() { return false; }
  virtual bool isMod() { return false; }
  virtual bool isPlus() { return false; }
  virtual bool isTimes() { return false; }
  virtual bool isIte() { return false; }
  virtual bool isTerm() { return false; }
  virtual bool isAtom() { return false; }
  // An atom or the negation of an atom.
  virtual bool isLit();
  virtual bool isEq() { return false; }
  virtual bool isLt() { return false; }
  virtual bool isNot() { return false; }
  virtual bool isAnd() { return false; }
  virtual bool isOr() { return false; }
  virtual bool isSelect() { return false; }
  virtual bool isStore() { return false; }
  virtual bool isFunction() { return false; }
  virtual bool isExists() { return false; }
  virtual bool isForall() { return false; }
  virtual bool isTrue() { return false; }
  virtual bool isFalse() { return false; }
  // An application of a Boolean-valued symbol (a predicate).
  virtual bool isUndefPred() { return false; }

  // Nesting depth (array operands and application symbols do not count);
  // known from the node's construction.
  virtual unsigned level() { return level_; }
  // Height: the longest chain of children below the node (0 for a leaf),
  // counting every child, array operands included. The store refuses to
  // make a node higher than kMaxTermHeight, so no walk over terms recurses
  // deeper than that.
  unsigned height() const { return height_; }
  // The number of nodes of the tree the node unfolds to, a shared sub-term
  // counted once per path to it (children as for the height), saturated at
  // UINT32_MAX; known from the node's construction. The walks that keep a
  // table of results per node skip it on a small tree.
  uint32_t treeSize() const { return tree_; }
  // The cached shape answers (for the store's tests).
  uint8_t shapeBits() const { return shape_; }
  // Adds the free variables of the node to `vars` (nothing is removed).
  // Iterative, and a shared sub-term is visited once under each set of
  // variables bound above it.
  virtual void freeVars(TnodeSet& vars);
  // Child number n (1-based; 0 is the symbol of an application); fatal when
  // the node has no such child.
  virtual Tnode* getArg(unsigned n);

  // Prefix syntax close to SMT-LIB 2, used by every dump; messages print a
  // bounded prefix of it (printBounded below). Iterative.
  void print(std::ostream& os);
  // The engine's formula syntax: variables that are keys of `m` print as
  // their letter. `parent_node` null marks a formula position, where a
  // conjunction is written as a blank-separated list of its conjuncts; any
  // other position (below a negation, an atom or a disjunction) gets the
  // prefix forms "(and ...)" / "(or ...)". A disjunction is always written in
  // prefix form. To print a Boolean value (for instance the new value of a
  // Boolean variable) pass any non-connective node, e.g. the store's True, as
  // `parent_node`. With `skip_connectors` every And/Or below is a bare list.
  // Refused (fatal) for Ite, Store and applications.
  virtual void printTESK(std::ostream& os, TeskNameMap& m, bool skip_connectors = false,
                         Tnode* parent_node = nullptr) = 0;
  // C-like infix syntax; refused (fatal) for Ite, Select, Store,
  // applications and quantifiers.
  virtual void printCI(std::ostream& os) = 0;

 protected:
  Snode* sort_symbol;
  z3::expr z3expr;

 private:
  friend class TStore;
  uint64_t id;
  unsigned height_ = 0;
  unsigned level_ = 0;
  // Answers of the shape tests isQF, isNNF, isDNF and isCube (two bits
  // each: 0 not known, the test must walk and may fail on the shape; 1
  // false; 2 true), derived from the children's when the store makes the
  // node.
  uint8_t shape_ = 0;
  uint32_t tree_ = 1;
};

// The deepest nesting a term may have. Every recursive walk over terms
// (printers, transformations, the polyhedra bridge, the transition
// construction, Z3's own) then stays far inside the process stack.
constexpr unsigned kMaxTermHeight = 20000;

class Number : public Tnode {
 public:
  Number(Snode* sort, z3::expr e, int64_t v);
  bool isNum() override { return true; }
  bool isTerm() override { return true; }
  // The value read as a signed 32-bit integer.
  int getNum() const { return static_cast<int>(value); }
  // The full 64-bit value.
  int64_t getValue() const { return value; }
  void setNum(int v) { value = v; }
  KESTRIN_TNODE_OPERATIONS;

  int64_t value;
};

class Variable : public Tnode {
 public:
  Variable(Snode* sort, const char* name, z3::func_decl decl, z3::expr e);
  ~Variable() override;
  bool isVar() override { return true; }
  bool isTerm() override;
  bool isAtom() override;
  bool isBool() override;
  bool isInt() override;
  bool isReal() override;
  const char* getName() const { return name; }
  void setName(const char* s);
  // Empty (null) for a constant.
  z3::func_decl getZ3FuncDecl() const { return z3_func_decl; }
  KESTRIN_TNODE_OPERATIONS;

  char* name;
  z3::func_decl z3_func_decl;
};

class KTerm : public Tnode {
 public:
  KTerm(Snode* sort, z3::expr e, Tnode* c, Tnode* t);
  bool isKTerm() override { return true; }
  bool isTimes() override { return true; }
  bool isTerm() override { return true; }
  Tnode* getArg(unsigned n) override;
  KESTRIN_TNODE_OPERATIONS;

  Tnode* coefficient;  // always a Number
  Tnode* tnode;
};

class Ite : public Tnode {
 public:
  Ite(Snode* sort, z3::expr e, Tnode* c, Tnode* t1, Tnode* t2);
  bool isIte() override { return true; }
  Tnode* getArg(unsigned n) override;
  KESTRIN_TNODE_OPERATIONS;

  Tnode* condition;
  Tnode* tnode1;
  Tnode* tnode2;
};

// The common shape of the nodes with two children.
class BinaryTnode : public Tnode {
 public:
  BinaryTnode(Snode* sort, z3::expr e, Tnode* t1, Tnode* t2);
  Tnode* getArg(unsigned n) override;

  Tnode* tnode1;
  Tnode* tnode2;
};

class Plus : public BinaryTnode {
 public:
  using BinaryTnode::BinaryTnode;
  bool isPlus() override { return true; }
  bool isTerm() override { return true; }
  void printTESK(std::ostream& os, TeskNameMap& m, bool skip_connectors = false,
                 Tnode* parent_node = nullptr) override;
  void printCI(std::ostream& os) override;
};

class Times : public BinaryTnode {
 public:
  using BinaryTnode::BinaryTnode;
  bool isTimes() override { return true; }
  bool isTerm() override { return true; }
  void printTESK(std::ostream& os, TeskNameMap& m, bool skip_connectors = false,
                 Tnode* parent_node = nullptr) override;
  void printCI(std::ostream& os) override;
};

class Div : public BinaryTnode {
 public:
  using BinaryTnode::BinaryTnode;
  bool isDiv() override { return true; }
  bool isTerm() override { return true; }
  void printTESK(std::ostream& os, TeskNameMap& m, bool skip_connectors = false,
                 Tnode* parent_node = nullptr) override;
  void printCI(std::ostream& os) override;
};

class Mod : public BinaryTnode {
 public:
  using BinaryTnode::BinaryTnode;
  bool isMod() override { return true; }
  void printTESK(std::ostream& os, TeskNameMap& m, bool skip_connectors = false,
                 Tnode* parent_node = nullptr) override;
  void printCI(std::ostream& os) override;
};

class Select : public Tnode {
 public:
  Select(Snode* sort, z3::expr e, Tnode* a, Tnode* i);
  bool isSelect() override { return true; }
  bool isTerm() override;
  bool isAtom() override;
  Tnode* getArg(unsigned n) override;
  KESTRIN_TNODE_OPERATIONS;

  Tnode* array;
  Tnode* index;
};

class Store : public Tnode {
 public:
  Store(Snode* sort, z3::expr e, Tnode* a, Tnode* i, Tnode* v);
  bool isStore() override { return true; }
  Tnode* getArg(unsigned n) override;
  KESTRIN_TNODE_OPERATIONS;

  Tnode* array;
  Tnode* index;
  Tnode* elem;
};

// Application of a declared function or predicate symbol. Its sort is the
// symbol's own (function) sort; the type tests answer for the result sort.
class Function : public Tnode {
 public:
  Function(Snode* sort, z3::expr e, Tnode* root, const std::vector<Tnode*>& args);
  bool isFunction() override { return true; }
  bool isTerm() override;
  bool isAtom() override;
  bool isUndefPred() override;
  bool isBool() override;
  bool isInt() override;
  bool isReal() override;
  Tnode* getRoot() { return root; }
  Tnode* getArg(unsigned n) override;
  KESTRIN_TNODE_OPERATIONS;

  Tnode* root;  // the Variable of the symbol
  std::vector<Tnode*> arguments;
};

class Eq : public BinaryTnode {
 public:
  using BinaryTnode::BinaryTnode;
  bool isEq() override { return true; }
  bool isAtom() override { return true; }
  void printTESK(std::ostream& os, TeskNameMap& m, bool skip_connectors = false,
                 Tnode* parent_node = nullptr) override;
  void printCI(std::ostream& os) override;
};

class Lt : public BinaryTnode {
 public:
  using BinaryTnode::BinaryTnode;
  bool isLt() override { return true; }
  bool isAtom() override { return true; }
  void printTESK(std::ostream& os, TeskNameMap& m, bool skip_connectors = false,
                 Tnode* parent_node = nullptr) override;
  void printCI(std::ostream& os) override;
};

class Not : public Tnode {
 public:
  Not(Snode* sort, z3::expr e, Tnode* t);
  bool isNot() override { return true; }
  Tnode* getArg(unsigned n) override;
  KESTRIN_TNODE_OPERATIONS;

  Tnode* tnode;
};

class And : public BinaryTnode {
 public:
  using BinaryTnode::BinaryTnode;
  bool isAnd() override { return true; }
  void printTESK(std::ostream& os, TeskNameMap& m, bool skip_connectors = false,
                 Tnode* parent_node = nullptr) override;
  void printCI(std::ostream& os) override;
};

class Or : public BinaryTnode {
 public:
  using BinaryTnode::BinaryTnode;
  bool isOr() override { return true; }
  void printTESK(std::ostream& os, TeskNameMap& m, bool skip_connectors = false,
                 Tnode* parent_node = nullptr) override;
  void printCI(std::ostream& os) override;
};

// The common shape of the two quantifiers.
class Quantifier : public Tnode {
 public:
  Quantifier(Snode* sort, z3::expr e, const TnodeSet& vars, Tnode* body);
  const TnodeSet& getQuantVars() const { return variables; }
  Tnode* getArg(unsigned n) override;
  void printTESK(std::ostream& os, TeskNameMap& m, bool skip_connectors = false,
                 Tnode* parent_node = nullptr) override;
  void printCI(std::ostream& os) override;

  TnodeSet variables;
  Tnode* formula;
};

class Exists : public Quantifier {
 public:
  using Quantifier::Quantifier;
  bool isExists() override { return true; }
};

class Forall : public Quantifier {
 public:
  using Quantifier::Quantifier;
  bool isForall() override { return true; }
};

class True : public Tnode {
 public:
  True(Snode* sort, z3::expr e) : Tnode(sort, e) {}
  bool isTrue() override { return true; }
  bool isAtom() override { return true; }
  KESTRIN_TNODE_OPERATIONS;
};

class False : public Tnode {
 public:
  False(Snode* sort, z3::expr e) : Tnode(sort, e) {}
  bool isFalse() override { return true; }
  bool isAtom() override { return true; }
  KESTRIN_TNODE_OPERATIONS;
};

// Writes `t` with `print` into a string, whole: its length is that of the
// tree the term unfolds to, exponential in the term for shared sub-terms.
std::string toString(Tnode* t);

// How much of a term a message quotes.
constexpr std::size_t kMessageTermLength = 200;

// Writes the text `print` gives `t`, cut after `limit` characters and then
// followed by "..." when it is longer. The walk stops as soon as the limit is
// spent, so its cost follows `limit`, not the size of the tree. Returns
// whether the whole text was written.
bool printBounded(std::ostream& os, Tnode* t, std::size_t limit = kMessageTermLength);
// printBounded into a string: the form of a term in every message.
std::string toBoundedString(Tnode* t, std::size_t limit = kMessageTermLength);

#endif
