// The term store: the only maker and the owner of term nodes.
//
// Invariants:
//  - Hash-consing. Every constructor simplifies its operands and, for a
//    commutative operator (And, Or, Eq, Plus), puts them in identity order
//    before it looks up the table of the node class; a node is made only when
//    the table has none under that key, and is entered at once. So equal
//    terms are the same node and term equality is pointer equality.
//  - Identity order is creation order: every node has a sequence number
//    (Tnode::getId) and every table, set and map of nodes is ordered by it
//    (TnodeLess), never by address.
//  - Variables are unique by name, whatever their sort.
//  - Every node is well sorted: the constructors refuse (fatally) operands of
//    the wrong sort, so nothing ill-sorted ever reaches Z3.
//  - Constant folding is exact: it folds only when operands and result fit
//    a signed 32-bit integer (number values themselves are 64-bit) and
//    otherwise leaves the term unfolded.
//  - Each declared Int variable has one polyhedra dimension, 0, 1, 2, ... in
//    declaration order; the three polyhedra tables are one bijection.
//  - Nodes are never freed before the process ends; the store owns them and
//    a node never owns its children. The store does not own the sort store.
//  - No locks: all terms are made by the main thread.
#ifndef KESTRIN_TSTORE_TSTORE_H
#define KESTRIN_TSTORE_TSTORE_H

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sstore.h"
#include "tnode.h"

namespace Parma_Polyhedra_Library {
class Variable;
class Linear_Expression;
}  // namespace Parma_Polyhedra_Library

class NodeMemo;

// Orders table keys made of nodes (pairs, vectors, sets) by node identity;
// a proper prefix comes first.
struct TKeyLess {
  static int cmp(const Tnode* a, const Tnode* b);
  static int cmp(const std::vector<Tnode*>& a, const std::vector<Tnode*>& b);
  static int cmp(const TnodeSet& a, const TnodeSet& b);
  template <class A, class B>
  static int cmp(const std::pair<A, B>& a, const std::pair<A, B>& b) {
    int c = cmp(a.first, b.first);
    return c != 0 ? c : cmp(a.second, b.second);
  }
  template <class K>
  bool operator()(const K& a, const K& b) const { return cmp(a, b) < 0; }
};

// Orders polyhedra variables by dimension, which is their creation order.
struct PPLVarLess {
  bool operator()(const Parma_Polyhedra_Library::Variable* a,
                  const Parma_Polyhedra_Library::Variable* b) const;
};

class TStore {
 public:
  using TPair = std::pair<Tnode*, Tnode*>;
  using TTriple = std::pair<Tnode*, std::pair<Tnode*, Tnode*>>;
  using TApp = std::pair<Tnode*, std::vector<Tnode*>>;
  using TQuant = std::pair<Tnode*, TnodeSet>;

  explicit TStore(SStore* s);
  ~TStore();
  TStore(const TStore&) = delete;
  TStore& operator=(const TStore&) = delete;

  Tnode* mkTrue() { return T; }
  Tnode* mkFalse() { return F; }
  SStore* getSstore() { return sstore; }
  Snode* getBoolSort() { return sstore->getBoolSort(); }
  Snode* getIntSort() { return sstore->getIntSort(); }
  Snode* getRealSort() { return sstore->getRealSort(); }

  // ---- Table look-ups (null when absent) and insertions. The key
  // components are given in key order, already normalised by the caller.
  Tnode* findNumber(int64_t n);
  Tnode* findVariable(const char* name);
  Tnode* findKTerm(Tnode* c, Tnode* t);
  Tnode* findPlus(Tnode* t1, Tnode* t2);
  Tnode* findTimes(Tnode* t1, Tnode* t2);
  Tnode* findDiv(Tnode* t1, Tnode* t2);
  Tnode* findIte(Tnode* c, Tnode* t1, Tnode* t2);
  Tnode* findMod(Tnode* t1, Tnode* t2);
  Tnode* findSelect(Tnode* a, Tnode* i);
  Tnode* findStore(Tnode* a, Tnode* i, Tnode* e);
  Tnode* findFunction(Tnode* f, const std::vector<Tnode*>& args);
  Tnode* findEq(Tnode* t1, Tnode* t2);
  Tnode* findLt(Tnode* t1, Tnode* t2);
  Tnode* findNot(Tnode* t);
  Tnode* findAnd(Tnode* t1, Tnode* t2);
  Tnode* findOr(Tnode* t1, Tnode* t2);
  Tnode* findExists(const TnodeSet& vars, Tnode* body);
  Tnode* findForall(const TnodeSet& vars, Tnode* body);

  void addNumber(Tnode* node);
  void addVariable(Tnode* node);
  void addKTerm(Tnode* node, Tnode* c, Tnode* t);
  void addPlus(Tnode* node, Tnode* t1, Tnode* t2);
  void addTimes(Tnode* node, Tnode* t1, Tnode* t2);
  void addDiv(Tnode* node, Tnode* t1, Tnode* t2);
  void addIte(Tnode* node, Tnode* c, Tnode* t1, Tnode* t2);
  void addMod(Tnode* node, Tnode* t1, Tnode* t2);
  void addSelect(Tnode* node, Tnode* a, Tnode* i);
  void addStore(Tnode* node, Tnode* a, Tnode* i, Tnode* e);
  void addFunction(Tnode* node, Tnode* f, const std::vector<Tnode*>& args);
  void addEq(Tnode* node, Tnode* t1, Tnode* t2);
  void addLt(Tnode* node, Tnode* t1, Tnode* t2);
  void addNot(Tnode* node, Tnode* t);
  void addAnd(Tnode* node, Tnode* t1, Tnode* t2);
  void addOr(Tnode* node, Tnode* t1, Tnode* t2);
  void addExists(Tnode* node, const TnodeSet& vars, Tnode* body);
  void addForall(Tnode* node, const TnodeSet& vars, Tnode* body);

  // ---- Numbers and variables.
  Tnode* mkNum(int64_t n);
  // Null when the name is already declared (whatever its sort).
  Tnode* declareVar(const char* name, Snode* sort);
  // The declared variable of that name, or null; never declares.
  Tnode* mkVar(const char* name);
  // Declares a variable "@v_<k>" with a name not in use yet.
  Tnode* getNewVar(Snode* sort);

  // ---- Connectives (result Bool).
  Tnode* mkNot(Tnode* t);
  Tnode* mkAnd(Tnode* t1, Tnode* t2);
  Tnode* mkOr(Tnode* t1, Tnode* t2);
  Tnode* mkImplies(Tnode* t1, Tnode* t2);
  Tnode* mkAnd(const TnodeSet& s);
  Tnode* mkOr(const TnodeSet& s);

  // ---- Equalities and comparisons (result Bool; all built from Eq, Lt, Not).
  Tnode* mkEq(Tnode* t1, Tnode* t2);
  Tnode* mkLt(Tnode* t1, Tnode* t2);
  Tnode* mkLt(int n, Tnode* t);
  Tnode* mkLt(Tnode* t, int n);
  Tnode* mkLt(int m, int n);
  Tnode* mkGt(Tnode* t1, Tnode* t2);
  Tnode* mkLeq(Tnode* t1, Tnode* t2);
  Tnode* mkGeq(Tnode* t1, Tnode* t2);
  Tnode* mkNeq(Tnode* t1, Tnode* t2);
  // Null unless `v` has exactly two elements.
  Tnode* mkEq(const std::vector<Tnode*>& v);
  // Conjunction of the equalities of neighbours in set order.
  Tnode* mkEq(const TnodeSet& s);
  // Conjunction of the disequalities of all pairs.
  Tnode* mkNeq(const TnodeSet& s);

  // ---- Arithmetic.
  Tnode* mkPlus(Tnode* t1, Tnode* t2);
  Tnode* mkPlus(int n, Tnode* t);
  Tnode* mkPlus(Tnode* t, int n);
  Tnode* mkPlus(int m, int n);
  Tnode* mkPlus(const TnodeSet& s);  // an empty set is fatal
  Tnode* mkMinus(Tnode* t1, Tnode* t2);
  Tnode* mkMinus(int n, Tnode* t);
  Tnode* mkMinus(Tnode* t, int n);
  Tnode* mkMinus(int m, int n);
  Tnode* mkUMinus(Tnode* t);
  // Coefficient times term; the coefficient must end up a number.
  Tnode* mkKTerm(Tnode* c, Tnode* t);
  Tnode* mkKTerm(int n, Tnode* t);
  Tnode* mkTimes(Tnode* t1, Tnode* t2);
  Tnode* mkTimes(int n, Tnode* t);
  Tnode* mkTimes(Tnode* t, int n);
  Tnode* mkTimes(int m, int n);
  Tnode* mkTimes(const TnodeSet& s);  // an empty set is fatal
  Tnode* mkDiv(Tnode* t1, Tnode* t2);
  Tnode* mkDiv(int n, Tnode* t);
  Tnode* mkMod(Tnode* t1, Tnode* t2);

  // ---- Arrays, if-then-else, applications, quantifiers (no reordering).
  Tnode* mkSelect(Tnode* a, Tnode* i);
  Tnode* mkStore(Tnode* a, Tnode* i, Tnode* e);
  Tnode* mkIte(Tnode* c, Tnode* t1, Tnode* t2);
  // Checks arity and argument sorts against the symbol's function sort.
  Tnode* mkFunction(Tnode* f, const std::vector<Tnode*>& args);
  // An empty variable set gives `body` itself.
  Tnode* mkExists(const TnodeSet& vars, Tnode* body);
  Tnode* mkForall(const TnodeSet& vars, Tnode* body);
  Tnode* mkExists(Tnode* x, Tnode* body);
  Tnode* mkForall(Tnode* x, Tnode* body);
  Tnode* mkExists(const std::vector<Tnode*>& v, Tnode* body);
  Tnode* mkForall(const std::vector<Tnode*>& v, Tnode* body);
  // Z3 quantifiers bind at most four constants each; more nest.
  z3::expr mkZ3Exists(const TnodeSet& vars, Tnode* body);
  z3::expr mkZ3Forall(const TnodeSet& vars, Tnode* body);

  // ---- Formula transformations. Results are built through the constructors
  // above, so they are shared, simplified nodes. Shape errors are fatal.
  bool isQF(Tnode* f);
  bool isNNF(Tnode* f);
  bool isDNF(Tnode* f);
  bool isCube(Tnode* f);
  bool isPNF(Tnode* f);
  // True when `x` occurs in `f` (also as a bound variable).
  bool contains(Tnode* x, Tnode* f);
  // The collectors add to the given set and never clear it.
  void getDisjuncts(Tnode* f, TnodeSet& disjuncts);
  void getLiterals(Tnode* f, TnodeSet& literals);
  // The index term of every array read (not looking inside a read).
  void getArrayReads(Tnode* f, TnodeSet& indexes);
  // Every array read term (and, for a write, the read of the written cell).
  void getSelects(Tnode* f, TnodeSet& indexes);
  Tnode* NNF(Tnode* f);
  Tnode* DNF(Tnode* formula);
  // DNF(formula), the same node, while the expansion makes at most
  // `max_disjuncts` disjuncts in any one result; null as soon as it makes
  // more. Disjuncts are counted as the expansion makes them, a cube made
  // twice twice, so the work done stops near the bound whatever the
  // formula would expand to.
  Tnode* boundedDNF(Tnode* formula, uint64_t max_disjuncts);
  // Adds to `cubes` the cubes of DNF(formula) other than False, each
  // distinct cube once (as getDisjuncts collects them), and answers true,
  // when boundedDNF(formula, max) exists; otherwise adds nothing and
  // answers false. What a rule per cube is made of.
  bool boundedCubes(Tnode* formula, uint64_t max, TnodeSet& cubes);
  // The number of those cubes when boundedCubes succeeds; otherwise
  // max + 1.
  uint64_t countCubes(Tnode* formula, uint64_t max);
  Tnode* splitNegEq(Tnode* f);
  // `f` with every occurrence of `t1` replaced by `t2` (bound variables are
  // not protected).
  Tnode* substitute(Tnode* f, Tnode* t1, Tnode* t2);
  // Simultaneous replacement of every key by its value.
  Tnode* substitute(Tnode* f, const TnodeMap<Tnode*>& substitutions);
  Tnode* mkLet(const TnodeMap<Tnode*>& var_bind, Tnode* f);
  Tnode* PNF(Tnode* f);
  // What PNF(f) would bind, counted without making it: PNF gives every copy
  // of a shared quantified sub-formula variables of its own, so a formula
  // of n nodes can bind 2^n. Time linear in the distinct nodes (a
  // quantifier's body is walked once per quantifier node); counts saturate
  // at UINT64_MAX.
  struct PrenexCount {
    // The variables of the prefix that occur in the matrix.
    uint64_t vars = 0;
    // Some disjunct of the matrix holds at least this many of them (all of
    // them when the matrix is a conjunction).
    uint64_t in_some_disjunct = 0;
    // The matrix is a conjunction of literals.
    bool conjunction = true;
    // False for a universal quantifier, or a quantifier whose body binds one
    // of its variables again: there PNF alone knows the prefix.
    bool exact = true;
    // Cubes of the matrix read as a tree after NNF (product over and, sum
    // over or), which is what its bounded DNF makes when `cubes_exact`: then
    // no two choices can meet in one cube, as every literal under an or is
    // met once per copy of the quantifier binding it.
    uint64_t cubes = 1;
    bool cubes_exact = false;
  };
  PrenexCount countPrenexVars(Tnode* f);

  // ---- Polyhedra bridge: Int variables <-> PPL dimensions.
  unsigned PPLvars_size();
  Parma_Polyhedra_Library::Variable* getPPLVariable(Tnode* t);
  Parma_Polyhedra_Library::Variable* getPPLVariable(const uint64_t& dimension);
  Tnode* getTnode(Parma_Polyhedra_Library::Variable* v);
  Tnode* getTnode(const uint64_t& dimension);
  bool canProducePPL_LE(Tnode* f);
  // A new expression owned by the caller, or null when not translatable.
  Parma_Polyhedra_Library::Linear_Expression* getPPL_LE(Tnode* f);
  void printPPL_Vars(std::ostream& os);

  void printContent(std::ostream& os);

  // Called, instead of the store's own message, when a node would be nested
  // more than kMaxTermHeight levels deep (the parser reports it with the
  // line it is reading); it must not return. Null restores the default.
  using TooDeepHandler = void (*)(unsigned limit);
  static void setTooDeepHandler(TooDeepHandler h);

  // ---- Tables (read-only for everyone but the store).
  TnodeMap<Parma_Polyhedra_Library::Variable*> tnode_to_PPLvars;
  std::map<Parma_Polyhedra_Library::Variable*, Tnode*, PPLVarLess> PPLvars_to_tnode;
  std::map<uint64_t, Parma_Polyhedra_Library::Variable*> dimension_to_variable;
  SStore* sstore;
  Tnode* T;
  Tnode* F;
  std::map<int64_t, Tnode*> Number_tgraph;
  std::map<std::string, Tnode*, std::less<>> Variable_tgraph;  // byte order of names
  std::map<TPair, Tnode*, TKeyLess> KTerm_tgraph;
  std::map<TPair, Tnode*, TKeyLess> Plus_tgraph;
  std::map<TPair, Tnode*, TKeyLess> Times_tgraph;
  std::map<TPair, Tnode*, TKeyLess> Div_tgraph;
  std::map<TTriple, Tnode*, TKeyLess> Ite_tgraph;
  std::map<TPair, Tnode*, TKeyLess> Mod_tgraph;
  std::map<TPair, Tnode*, TKeyLess> Select_tgraph;
  std::map<TTriple, Tnode*, TKeyLess> Store_tgraph;
  std::map<TApp, Tnode*, TKeyLess> Function_tgraph;
  std::map<TPair, Tnode*, TKeyLess> Eq_tgraph;
  std::map<TPair, Tnode*, TKeyLess> Lt_tgraph;
  std::map<Tnode*, Tnode*, TnodeLess> Not_tgraph;
  std::map<TPair, Tnode*, TKeyLess> And_tgraph;
  std::map<TPair, Tnode*, TKeyLess> Or_tgraph;
  std::map<TQuant, Tnode*, TKeyLess> Exists_tgraph;
  std::map<TQuant, Tnode*, TKeyLess> Forall_tgraph;

 private:
  Tnode* made(Tnode* n);
  Tnode* plusConst(int64_t n, Tnode* t);
  Tnode* kterm(int64_t k, Tnode* t);
  Tnode* mkQuantifier(bool exists, const TnodeSet& vars, Tnode* body);
  z3::expr mkZ3Quantifier(bool exists, TnodeSet::const_iterator from,
                          TnodeSet::const_iterator to, Tnode* body);
  Tnode* privateDNF(Tnode* f);
  // The bound of the running boundedDNF, or null.
  struct DnfBound;
  DnfBound* dnf_bound = nullptr;
  // The result tables of the running walks over large terms (walk_memo.h),
  // null outside them.
  NodeMemo* nnf_memo = nullptr;
  NodeMemo* dnf_memo = nullptr;
  NodeMemo* split_memo = nullptr;
  NodeMemo* pnf_memo = nullptr;
  Tnode* scaleSum(Tnode* c, Tnode* root);
  Tnode* mergeAndPNF(Tnode* t1, Tnode* t2);
  Tnode* mergeOrPNF(Tnode* t1, Tnode* t2);
  Tnode* mergePNF(bool conj, Tnode* t1, Tnode* t2);
  Tnode* checkVarsOverlapping(Tnode* f, TnodeSet& new_v, Tnode* other_body,
                              const TnodeSet& other_vars);
  Tnode* rebuild(Tnode* f, Tnode* a, Tnode* b, Tnode* c,
                 const std::vector<Tnode*>* args);
  template <class Replace>
  Tnode* substituteRec(Tnode* f, const Replace& replace, Tnode* bound,
                       const char* tag);
  Tnode* renameFree(Tnode* f, Tnode* v, Tnode* w);
};

#endif
