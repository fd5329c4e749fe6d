// Formula transformations of the term store: shape tests, collectors,
// normal forms and substitution. Every result is built through the store's
// constructors, so it is a shared, simplified node.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tstore.h"
#include "walk_memo.h"

namespace {

[[noreturn]] void shapeError(const char* tag, Tnode* f, const char* close = "'!") {
  fatalTermError(std::string(tag) + toBoundedString(f) + close);
}

bool isQuant(Tnode* f) { return f->isExists() || f->isForall(); }

const TnodeSet& boundVars(Tnode* q) { return static_cast<Quantifier*>(q)->getQuantVars(); }

unsigned arityOf(Tnode* f) { return static_cast<unsigned>(static_cast<Function*>(f)->arguments.size()); }

// The store's cached answer of a shape test (bit offset `test`): 1 no, 2
// yes, 0 when the test must walk (it then meets a shape it refuses).
int cached(Tnode* f, int test) { return (f->shapeBits() >> test) & 3; }
constexpr int kQF = 0, kNNF = 2, kDNF = 4, kCube = 6;

// Runs one walk with a fresh table of results in `slot`. Out of line, so the
// table lives in this frame and not in every frame of the recursive walk.
using Walk = Tnode* (TStore::*)(Tnode*);
[[gnu::noinline]] Tnode* withTable(NodeMemo*& slot, TStore* ts, Walk walk, Tnode* f) {
  MemoScope scope(slot);
  return (ts->*walk)(f);
}

// The sub-terms that `contains` and the array collectors walk, pushed last
// first onto `stack` (so the first is taken first); false for a node they
// do not know. A quantifier's variables and an application's symbol are
// not among them.
bool pushOperands(Tnode* f, std::vector<Tnode*>& stack) {
  if (isQuant(f) || f->isNot()) {
    stack.push_back(f->getArg(1));
  } else if (f->isKTerm()) {
    stack.push_back(f->getArg(2));
  } else if (f->isAnd() || f->isOr() || f->isEq() || f->isLt() || f->isDiv() || f->isMod() || f->isSelect() ||
             f->isPlus() || f->isTimes()) {
    stack.push_back(f->getArg(2));
    stack.push_back(f->getArg(1));
  } else if (f->isIte() || f->isStore()) {
    for (unsigned i = 3; i >= 1; --i) stack.push_back(f->getArg(i));
  } else if (f->isFunction()) {
    for (unsigned i = arityOf(f); i >= 1; --i) stack.push_back(f->getArg(i));
  } else if (!(f->isVar() || f->isNum() || f->isTrue() || f->isFalse())) {
    return false;
  }
  return true;
}

// Keeps `result` as the result of `f` in the running walk's table, if any,
// and passes it on (a tail call, so the walks hold no more across it).
[[gnu::noinline]] Tnode* remember(NodeMemo* memo, Tnode* f, Tnode* result) {
  if (memo != nullptr) memo->put(f, result);
  return result;
}

// Depth-first walks with their own stack, in the order a recursive walk
// would take (a node, then its sub-terms first to last); on a large term a
// node met again is skipped, since all below it was walked the first time.
class Preorder {
 public:
  explicit Preorder(Tnode* root) : once_(walkNeedsTable(root)) { stack_.push_back(root); }
  // The next node not walked yet, or null at the end.
  Tnode* next() {
    while (!stack_.empty()) {
      Tnode* t = stack_.back();
      stack_.pop_back();
      if (!once_ || seen_.insert(t).second) return t;
    }
    return nullptr;
  }
  void push(Tnode* t) { stack_.push_back(t); }
  std::vector<Tnode*>& stack() { return stack_; }

 private:
  const bool once_;
  std::vector<Tnode*> stack_;
  std::unordered_set<Tnode*> seen_;
};

}  // namespace

// ---------------------------------------------------------------- shape tests

bool TStore::isQF(Tnode* f) {
  if (int c = cached(f, kQF)) return c == 2;
  if (f->isAtom()) return true;
  if (f->isAnd() || f->isOr()) return isQF(f->getArg(1)) && isQF(f->getArg(2));
  if (isQuant(f)) return false;
  if (f->isNot()) return isQF(f->getArg(1));
  shapeError("[isQF] ERROR! Something went wrong with '", f);
}

bool TStore::isNNF(Tnode* f) {
  if (int c = cached(f, kNNF)) return c == 2;
  if (f->isAtom() || f->isEq() || f->isLt() || f->isDiv()) return true;
  if (f->isAnd() || f->isOr()) return isNNF(f->getArg(1)) && isNNF(f->getArg(2));
  if (isQuant(f)) return isNNF(f->getArg(1));
  if (f->isNot()) {
    Tnode* g = f->getArg(1);
    return g->isEq() || g->isLt() || g->isDiv() || g->isAtom();
  }
  shapeError("[isNNF] ERROR! Something went wrong with '", f);
}

bool TStore::isDNF(Tnode* f) {
  if (int c = cached(f, kDNF)) return c == 2;
  if (f->isAtom() || f->isTerm()) return true;
  if (f->isAnd()) {
    if (f->getArg(1)->isOr() || f->getArg(2)->isOr()) return false;
    return isDNF(f->getArg(1)) && isDNF(f->getArg(2));
  }
  if (f->isOr()) return isDNF(f->getArg(1)) && isDNF(f->getArg(2));
  if (isQuant(f)) return isDNF(f->getArg(1));
  if (f->isNot()) {
    Tnode* g = f->getArg(1);
    return g->isAtom() || (g->isVar() && g->isBool());
  }
  shapeError("[isDNF] ERROR! Something went wrong with '", f);
}

bool TStore::isCube(Tnode* f) {
  if (int c = cached(f, kCube)) return c == 2;
  if (f->isTrue() || f->isFalse() || f->isAtom()) return true;
  if (f->isAnd()) {
    if (f->getArg(1)->isOr() || f->getArg(2)->isOr()) return false;
    return isCube(f->getArg(1)) && isCube(f->getArg(2));
  }
  if (f->isOr()) return false;
  if (isQuant(f)) return isCube(f->getArg(1));
  if (f->isNot()) return f->getArg(1)->isAtom();
  shapeError("[isCube] ERROR! Something went wrong with '", f);
}

// Prenex here means alternating: two nested quantifiers of one kind are not
// accepted.
bool TStore::isPNF(Tnode* f) {
  for (;;) {
    if (!isNNF(f)) return false;
    if (isQF(f)) return true;
    // A connective over a quantifier is simply not prenex.
    if (!isQuant(f)) return false;
    Tnode* body = f->getArg(1);
    if (isQF(body)) return true;
    if (f->isExists() && body->isForall()) {
      f = body;
      continue;
    }
    if (f->isForall() && body->isExists()) {
      f = body;
      continue;
    }
    return false;
  }
}

bool TStore::contains(Tnode* x, Tnode* f) {
  Preorder walk(f);
  while (Tnode* t = walk.next()) {
    if (t == x) return true;
    if (isQuant(t) && boundVars(t).count(x) != 0) return true;
    if (t->isFunction() && t->getArg(0) == x) return true;
    if (!pushOperands(t, walk.stack())) fatalTermError("[contains] ERROR! Something went wrong!");
  }
  return false;
}

// ---------------------------------------------------------------- collectors

// The collectors walk each distinct node once; what they add is a set, so
// only the nodes they make (getSelects) and the node a refusal names depend
// on the order, which is the recursive one.
void TStore::getDisjuncts(Tnode* f, TnodeSet& disjuncts) {
  Preorder walk(f);
  while (Tnode* t = walk.next()) {
    if (t->isOr()) {
      walk.push(t->getArg(2));
      walk.push(t->getArg(1));
    } else {
      disjuncts.insert(t);
    }
  }
}

void TStore::getLiterals(Tnode* f, TnodeSet& literals) {
  Preorder walk(f);
  while (Tnode* t = walk.next()) {
    if (t->isLit()) {
      literals.insert(t);
    } else if (t->isAnd()) {
      walk.push(t->getArg(2));
      walk.push(t->getArg(1));
    } else {
      shapeError("[getLiterals] ERROR! Something went wrong with '", t);
    }
  }
}

void TStore::getArrayReads(Tnode* f, TnodeSet& indexes) {
  Preorder walk(f);
  while (Tnode* t = walk.next()) {
    if (t->isSelect())
      indexes.insert(t->getArg(2));
    else if (!pushOperands(t, walk.stack()))
      shapeError("[getArrayReads] ERROR! Something went wrong with '", t);
  }
}

void TStore::getSelects(Tnode* f, TnodeSet& indexes) {
  Preorder walk(f);
  while (Tnode* t = walk.next()) {
    if (t->isSelect()) {
      indexes.insert(t);
      continue;
    }
    if (t->isStore()) indexes.insert(mkSelect(t->getArg(1), t->getArg(2)));
    if (!pushOperands(t, walk.stack())) shapeError("[getSelects] ERROR! Something went wrong with '", t);
  }
}

// ---------------------------------------------------------------- normal forms

// A negation is a node of its own, so the result depends on the node alone
// and a large formula's walk keeps one result per node.
Tnode* TStore::NNF(Tnode* f) {
  // A formula already in negation normal form is its own: the rebuild would
  // find every node again.
  if (f->isTerm() || f->isAtom() || cached(f, kNNF) == 2) return f;
  if (nnf_memo == nullptr) {
    if (walkNeedsTable(f)) return withTable(nnf_memo, this, &TStore::NNF, f);
  } else if (Tnode* known = nnf_memo->find(f)) {
    return known;
  }
  Tnode* r;
  if (f->isAnd() || f->isOr()) {
    Tnode* b = NNF(f->getArg(2));
    Tnode* a = NNF(f->getArg(1));
    r = f->isAnd() ? mkAnd(a, b) : mkOr(a, b);
  } else if (f->isExists()) {
    r = mkExists(boundVars(f), NNF(f->getArg(1)));
  } else if (f->isForall()) {
    r = mkForall(boundVars(f), NNF(f->getArg(1)));
  } else if (f->isNot()) {
    Tnode* g = f->getArg(1);
    if (g->isAtom()) {
      r = f;
    } else if (g->isAnd() || g->isOr()) {
      Tnode* a = NNF(mkNot(g->getArg(1)));
      Tnode* b = NNF(mkNot(g->getArg(2)));
      r = g->isAnd() ? mkOr(a, b) : mkAnd(a, b);
    } else if (g->isExists()) {
      r = mkForall(boundVars(g), NNF(mkNot(g->getArg(1))));
    } else if (g->isForall()) {
      r = mkExists(boundVars(g), NNF(mkNot(g->getArg(1))));
    } else {
      shapeError("[NNF] ERROR! Something went wrong with '", f);
    }
  } else {
    shapeError("[NNF (2)] ERROR! Something went wrong with '", f);
  }
  return remember(nnf_memo, f, r);
}

// The bound of a boundedDNF: every result of every step is charged the
// disjuncts of its or-tree (memoised per node, saturated just past the
// bound), and the first result past the bound ends the expansion. A step's
// result is charged after its parts, so a charge costs one addition; only
// a formula that was in normal form already is walked, once.
struct TStore::DnfBound {
  struct Past {};

  explicit DnfBound(uint64_t max) : max(max), saturated(max == UINT64_MAX ? max : max + 1) {}

  void charge(Tnode* result) {
    if (disjuncts(result) > max) throw Past();
  }

  uint64_t disjuncts(Tnode* root) {
    if (!root->isOr()) return root->isFalse() ? 0 : 1;
    auto hit = counts.find(root);
    if (hit != counts.end()) return hit->second;
    // Iterative: a long disjunction is a deep or-tree.
    std::vector<Tnode*> stack{root};
    while (!stack.empty()) {
      Tnode* t = stack.back();
      Tnode* a = t->getArg(1);
      Tnode* b = t->getArg(2);
      bool ready = true;
      for (Tnode* c : {a, b}) {
        if (c->isOr() && counts.count(c) == 0) {
          stack.push_back(c);
          ready = false;
        }
      }
      if (!ready) continue;
      stack.pop_back();
      const uint64_t sum = known(a) + known(b);
      counts.emplace(t, std::min(sum, saturated));
    }
    return counts.at(root);
  }

  uint64_t known(Tnode* t) const { return t->isOr() ? counts.at(t) : 1; }

  const uint64_t max;
  const uint64_t saturated;
  std::unordered_map<Tnode*, uint64_t> counts;
};

// A formula that passes isDNF is its own normal form (and its own NNF), so
// the walk stops there; without that, each step would re-walk the whole
// formula below it and a long conjunction would cost quadratic time. The
// result of a step depends on its formula alone; a large formula's walk keeps
// it, and a step met again is charged again, as it would be if made again.
Tnode* TStore::DNF(Tnode* formula) {
  Tnode* result;
  if (cached(formula, kDNF) == 2) {
    result = formula;
  } else if (dnf_memo == nullptr && walkNeedsTable(formula)) {
    return withTable(dnf_memo, this, &TStore::DNF, formula);
  } else if (Tnode* known = dnf_memo ? dnf_memo->find(formula) : nullptr) {
    result = known;
  } else {
    result = privateDNF(NNF(formula));
    if (dnf_memo != nullptr) dnf_memo->put(formula, result);
  }
  if (dnf_bound) dnf_bound->charge(result);
  return result;
}

Tnode* TStore::boundedDNF(Tnode* formula, uint64_t max_disjuncts) {
  DnfBound bound(max_disjuncts);
  // A bounded expansion inside another one answers to its own bound.
  struct Restore {
    DnfBound*& slot;
    DnfBound* outer;
    ~Restore() { slot = outer; }
  } restore{dnf_bound, dnf_bound};
  dnf_bound = &bound;
  // Nor does it take an outer walk's results: they were charged to another
  // bound. (DNF makes a table of its own for a large formula.)
  struct Suspend {
    NodeMemo*& slot;
    NodeMemo* outer;
    ~Suspend() { slot = outer; }
  } suspend{dnf_memo, dnf_memo};
  dnf_memo = nullptr;
  try {
    return DNF(formula);
  } catch (const DnfBound::Past&) {
    return nullptr;
  }
}

bool TStore::boundedCubes(Tnode* formula, uint64_t max, TnodeSet& cubes) {
  Tnode* dnf = boundedDNF(formula, max);
  if (!dnf) return false;
  TnodeSet found;
  getDisjuncts(dnf, found);
  found.erase(F);
  cubes.insert(found.begin(), found.end());
  return true;
}

uint64_t TStore::countCubes(Tnode* formula, uint64_t max) {
  TnodeSet cubes;
  if (!boundedCubes(formula, max, cubes)) return max == UINT64_MAX ? max : max + 1;
  return cubes.size();
}

Tnode* TStore::privateDNF(Tnode* f) {
  if (f->isTerm() || f->isAtom() || (f->isNot() && f->getArg(1)->isAtom())) return f;
  if (f->isAnd()) {
    Tnode* a = f->getArg(1);
    Tnode* b = f->getArg(2);
    if (a->isOr()) {
      Tnode* x = DNF(mkAnd(a->getArg(1), b));
      Tnode* y = DNF(mkAnd(a->getArg(2), b));
      return mkOr(x, y);
    }
    if (b->isOr()) {
      Tnode* x = DNF(mkAnd(a, b->getArg(1)));
      Tnode* y = DNF(mkAnd(a, b->getArg(2)));
      return mkOr(x, y);
    }
    Tnode* x = DNF(a);
    Tnode* y = DNF(b);
    Tnode* g = mkAnd(x, y);
    return isDNF(g) ? g : DNF(g);
  }
  if (f->isOr()) {
    Tnode* x = DNF(f->getArg(1));
    Tnode* y = DNF(f->getArg(2));
    return mkOr(x, y);
  }
  if (f->isExists()) return mkExists(boundVars(f), DNF(f->getArg(1)));
  if (f->isForall()) return mkForall(boundVars(f), DNF(f->getArg(1)));
  shapeError("[DNF] ERROR! Something went wrong with '", f);
}

Tnode* TStore::splitNegEq(Tnode* f) {
  // Atoms other than comparisons (Boolean variables, Boolean array reads,
  // predicate applications, True, False) have no negated equality inside.
  if (f->isAtom() && !f->isEq() && !f->isLt()) return f;
  if (f->isEq()) return mkEq(f->getArg(1), f->getArg(2));
  if (f->isLt()) return mkLt(f->getArg(1), f->getArg(2));
  if (split_memo == nullptr) {
    if (walkNeedsTable(f)) return withTable(split_memo, this, &TStore::splitNegEq, f);
  } else if (Tnode* known = split_memo->find(f)) {
    return known;
  }
  Tnode* r;
  if (f->isExists()) {
    r = mkExists(boundVars(f), splitNegEq(f->getArg(1)));
  } else if (f->isForall()) {
    r = mkForall(boundVars(f), splitNegEq(f->getArg(1)));
  } else if (f->isAnd() || f->isOr()) {
    Tnode* b = splitNegEq(f->getArg(2));
    Tnode* a = splitNegEq(f->getArg(1));
    r = f->isAnd() ? mkAnd(a, b) : mkOr(a, b);
  } else if (f->isNot()) {
    Tnode* g = f->getArg(1);
    Tnode* a = g->isEq() ? g->getArg(1) : nullptr;
    Snode* s = a == nullptr ? nullptr : a->isFunction() ? a->getSort()->getReturnSort() : a->getSort();
    if (s != nullptr && s->isInt()) {
      Tnode* b = g->getArg(2);
      Tnode* x = mkLt(a, b);
      Tnode* y = mkLt(b, a);
      r = mkOr(x, y);
    } else {
      r = mkNot(splitNegEq(g));
    }
  } else {
    shapeError("[splitNegEq] ERROR! Something went wrong with '", f);
  }
  return remember(split_memo, f, r);
}

// ---------------------------------------------------------------- substitution

// Rebuilds `f` over new children through the constructors: a, b, c are the
// new children 1 to 3 (for quantifiers `a` is the body; for applications `a`
// is the symbol and `args` the arguments).
Tnode* TStore::rebuild(Tnode* f, Tnode* a, Tnode* b, Tnode* c, const std::vector<Tnode*>* args) {
  if (f->isAnd()) return mkAnd(a, b);
  if (f->isOr()) return mkOr(a, b);
  if (f->isEq()) return mkEq(a, b);
  if (f->isLt()) return mkLt(a, b);
  if (f->isDiv()) return mkDiv(a, b);
  if (f->isSelect()) return mkSelect(a, b);
  if (f->isPlus()) return mkPlus(a, b);
  if (f->isMod()) return mkMod(a, b);
  if (f->isKTerm()) return mkKTerm(a, b);
  if (f->isTimes()) return mkTimes(a, b);
  if (f->isNot()) return mkNot(a);
  if (f->isStore()) return mkStore(a, b, c);
  if (f->isIte()) return mkIte(a, b, c);
  if (f->isFunction()) return mkFunction(a, *args);
  if (f->isExists()) return mkExists(boundVars(f), a);
  if (f->isForall()) return mkForall(boundVars(f), a);
  return nullptr;
}

// One walk for both substitutions. `replace` gives the replacement of a node
// or null. With `bound`, a quantifier that binds it is left alone, so only
// free occurrences change (used to rename bound variables).
//
// The walk keeps its own stacks, so the depth of a term does not matter, and
// visits the children in a fixed order (the second of two first; the third
// of three first; the arguments of an application before its symbol), so
// the new nodes are made in the same order every time. The result of a node
// depends on the node alone: on a large term each shared sub-term is rebuilt
// once, where a walk of the tree it unfolds to (the values of a long run of
// assignments share their sub-terms) could take exponential time. Small
// terms skip the table.
template <class Replace>
Tnode* TStore::substituteRec(Tnode* root, const Replace& replace, Tnode* bound, const char* tag) {
  std::unordered_map<Tnode*, Tnode*> memo;
  const bool use_memo = walkNeedsTable(root);
  struct Item {
    Tnode* f;
    bool expanded;
  };
  std::vector<Item> work{{root, false}};
  std::vector<Tnode*> results;
  std::vector<Tnode*> kids;
  while (!work.empty()) {
    Item it = work.back();
    work.pop_back();
    Tnode* f = it.f;
    if (!it.expanded) {
      if (Tnode* r = replace(f)) {
        results.push_back(r);
        continue;
      }
      if (f->isTrue() || f->isFalse() || f->isVar() || f->isNum() ||
          (isQuant(f) && bound != nullptr && boundVars(f).count(bound) != 0)) {
        results.push_back(f);
        continue;
      }
      if (use_memo) {
        auto m = memo.find(f);
        if (m != memo.end()) {
          results.push_back(m->second);
          continue;
        }
      }
      // The children in the order they are substituted.
      kids.clear();
      if (isQuant(f) || f->isNot()) {
        kids.push_back(f->getArg(1));
      } else if (f->isStore() || f->isIte()) {
        kids = {f->getArg(3), f->getArg(2), f->getArg(1)};
      } else if (f->isFunction()) {
        unsigned n = arityOf(f);
        for (unsigned i = 1; i <= n; ++i) kids.push_back(f->getArg(i));
        kids.push_back(f->getArg(0));
      } else if (f->isAnd() || f->isOr() || f->isEq() || f->isLt() || f->isDiv() || f->isSelect() ||
                 f->isPlus() || f->isMod() || f->isTimes()) {
        kids = {f->getArg(2), f->getArg(1)};
      } else {
        fatalTermError(std::string(tag) + toBoundedString(f) + "'");
      }
      work.push_back({f, true});
      for (auto k = kids.rbegin(); k != kids.rend(); ++k) work.push_back({*k, false});
      continue;
    }
    // The children's results are on top, the first substituted deepest.
    Tnode* result;
    if (isQuant(f) || f->isNot()) {
      Tnode* a = results.back();
      results.pop_back();
      result = rebuild(f, a, nullptr, nullptr, nullptr);
    } else if (f->isStore() || f->isIte()) {
      Tnode* a = results.back();
      Tnode* b = results[results.size() - 2];
      Tnode* c = results[results.size() - 3];
      results.resize(results.size() - 3);
      result = rebuild(f, a, b, c, nullptr);
    } else if (f->isFunction()) {
      unsigned n = arityOf(f);
      Tnode* sym = results.back();
      std::vector<Tnode*> args(results.end() - 1 - n, results.end() - 1);
      results.resize(results.size() - 1 - n);
      result = rebuild(f, sym, nullptr, nullptr, &args);
    } else {
      Tnode* a = results.back();
      Tnode* b = results[results.size() - 2];
      results.resize(results.size() - 2);
      result = rebuild(f, a, b, nullptr, nullptr);
    }
    if (use_memo) memo.emplace(f, result);
    results.push_back(result);
  }
  return results.back();
}

Tnode* TStore::substitute(Tnode* f, Tnode* t1, Tnode* t2) {
  if (t1 == t2) return f;
  auto replace = [t1, t2](Tnode* g) { return g == t1 ? t2 : nullptr; };
  return substituteRec(f, replace, nullptr, "[substitute( f , t1 , t2 )] ERROR! Something went wrong with '");
}

Tnode* TStore::substitute(Tnode* f, const TnodeMap<Tnode*>& substitutions) {
  if (substitutions.empty()) return f;
  auto replace = [&substitutions](Tnode* g) -> Tnode* {
    auto it = substitutions.find(g);
    return it == substitutions.end() ? nullptr : it->second;
  };
  return substituteRec(f, replace, nullptr,
                       "[substitute( f , substitutions )] ERROR! Something went wrong with '");
}

Tnode* TStore::mkLet(const TnodeMap<Tnode*>& var_bind, Tnode* f) { return substitute(f, var_bind); }

// Replaces the free occurrences of the variable `v` in `f` by `w`.
Tnode* TStore::renameFree(Tnode* f, Tnode* v, Tnode* w) {
  auto replace = [v, w](Tnode* g) { return g == v ? w : nullptr; };
  return substituteRec(f, replace, v, "[substitute( f , t1 , t2 )] ERROR! Something went wrong with '");
}

// ---------------------------------------------------------------- prenex form

// A large formula's walk keeps the result of each node, but only one made
// without a fresh variable: a node met again whose prefix was renamed is
// renamed anew, to new variables, as each meeting always did.
Tnode* TStore::PNF(Tnode* f) {
  if (pnf_memo == nullptr) {
    if (walkNeedsTable(f)) return withTable(pnf_memo, this, &TStore::PNF, f);
  } else if (Tnode* known = pnf_memo->find(f)) {
    return known;
  }
  const size_t names = Variable_tgraph.size();
  Tnode* g = NNF(f);
  Tnode* r;
  if (isQF(g)) {
    r = g;
  } else if (g->isAnd() || g->isOr()) {
    Tnode* a = PNF(g->getArg(1));
    Tnode* b = PNF(g->getArg(2));
    r = g->isAnd() ? mergeAndPNF(a, b) : mergeOrPNF(a, b);
  } else if (isQuant(g)) {
    Tnode* h = PNF(g->getArg(1));
    bool exists = g->isExists();
    if (exists ? h->isExists() : h->isForall()) {
      TnodeSet all = boundVars(g);
      all.insert(boundVars(h).begin(), boundVars(h).end());
      r = exists ? mkExists(all, h->getArg(1)) : mkForall(all, h->getArg(1));
    } else {
      r = exists ? mkExists(boundVars(g), h) : mkForall(boundVars(g), h);
    }
  } else {
    shapeError("[PNF] ERROR! Something went wrong with '", g);
  }
  if (pnf_memo != nullptr && Variable_tgraph.size() == names) pnf_memo->put(f, r);
  return r;
}

namespace {

uint64_t addSaturated(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// How many of `vars` occur in `body`, walking each of its nodes once; false
// when `body` binds one of them again (PNF's union of the two prefixes may
// then merge them).
bool occurringVars(const TnodeSet& vars, Tnode* body, uint64_t& count) {
  TnodeSet found;
  Preorder walk(body);
  while (Tnode* t = walk.next()) {
    if (vars.count(t) != 0) found.insert(t);
    if (isQuant(t))
      for (Tnode* v : boundVars(t))
        if (vars.count(v) != 0) return false;
    if (!pushOperands(t, walk.stack())) shapeError("[countPrenexVars] ERROR! Something went wrong with '", t);
  }
  count = found.size();
  return true;
}

// The variables of `names` that occur in every disjunct of the disjunctive
// form of each formula asked about (an or keeps those of both sides, an and
// those of either), one result per node.
class MustOccur {
 public:
  explicit MustOccur(const TnodeSet& names) : names_(names) {}

  const TnodeSet& of(Tnode* root) {
    std::vector<Tnode*> stack{root};
    while (!stack.empty()) {
      Tnode* t = stack.back();
      if (sets_.count(t) != 0) {
        stack.pop_back();
        continue;
      }
      TnodeSet s;
      if (t->isAnd() || t->isOr() || isQuant(t)) {
        const unsigned arity = isQuant(t) ? 1 : 2;
        bool ready = true;
        for (unsigned k = 1; k <= arity; ++k) {
          if (sets_.count(t->getArg(k)) == 0) {
            stack.push_back(t->getArg(k));
            ready = false;
          }
        }
        if (!ready) continue;
        s = sets_.at(t->getArg(1));
        if (isQuant(t)) {
          for (Tnode* v : boundVars(t)) s.erase(v);
        } else if (t->isAnd()) {
          const TnodeSet& b = sets_.at(t->getArg(2));
          s.insert(b.begin(), b.end());
        } else {
          const TnodeSet& b = sets_.at(t->getArg(2));
          for (auto it = s.begin(); it != s.end();) it = b.count(*it) != 0 ? std::next(it) : s.erase(it);
        }
      } else {
        // A literal: all it mentions.
        TnodeSet free;
        t->freeVars(free);
        for (Tnode* v : free)
          if (names_.count(v) != 0) s.insert(v);
      }
      sets_.emplace(t, std::move(s));
      stack.pop_back();
    }
    return sets_.at(root);
  }

 private:
  const TnodeSet& names_;
  std::unordered_map<Tnode*, TnodeSet> sets_;
};

uint64_t mulSaturated(uint64_t a, uint64_t b) {
  if (a == 0 || b == 0) return 0;
  return a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

bool isDnfLiteral(Tnode* t) {
  return t->isTerm() || t->isAtom() || (t->isNot() && t->getArg(1)->isAtom());
}

// The cubes of the prenex matrix of an existential NNF formula, each node
// walked once. Copies of a quantified formula are renamed apart, so a
// literal that mentions a variable of the one quantifier above it differs
// in every copy; a literal under an or that could be met twice in one copy
// (or met above every quantifier more than once) might merge two cubes, and
// then the count is only an upper bound. Literals outside every or are in
// each cube, and one met once in the whole tree is unique: neither can
// merge two cubes.
void matrixCubes(Tnode* root, uint64_t& cubes, bool& exact) {
  cubes = 1;
  exact = false;
  std::vector<Tnode*> order;  // children before parents
  std::unordered_set<Tnode*> seen{root};
  std::vector<std::pair<Tnode*, unsigned>> stack{{root, 0}};
  auto arity = [](Tnode* t) -> unsigned {
    if (isDnfLiteral(t)) return 0;
    return t->isExists() ? 1 : 2;
  };
  while (!stack.empty()) {
    auto& [t, next] = stack.back();
    if (!isDnfLiteral(t) && !t->isAnd() && !t->isOr() && !t->isExists()) return;
    if (isDnfLiteral(t) && (t->isTrue() || t->isFalse())) return;
    if (next < arity(t)) {
      Tnode* c = t->getArg(++next);
      if (seen.insert(c).second) stack.push_back({c, 0});
      continue;
    }
    order.push_back(t);
    stack.pop_back();
  }
  std::unordered_map<Tnode*, uint64_t> tree;
  for (Tnode* t : order) {
    uint64_t n = 1;
    if (t->isExists()) n = tree.at(t->getArg(1));
    if (t->isAnd()) n = mulSaturated(tree.at(t->getArg(1)), tree.at(t->getArg(2)));
    if (t->isOr()) n = addSaturated(tree.at(t->getArg(1)), tree.at(t->getArg(2)));
    tree.emplace(t, n);
  }
  cubes = tree.at(root);
  // Parents first: tree occurrences within the copy of the nearest
  // quantifier above (saturating), that quantifier when there is one path
  // to it, and whether an or stands above.
  struct Above {
    uint64_t in_tree = 0;
    uint64_t occurrences = 0;
    Tnode* scope = nullptr;
    bool under_or = false;
  };
  std::unordered_map<Tnode*, Above> above;
  above[root].in_tree = 1;
  above[root].occurrences = 1;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Tnode* t = *it;
    const Above here = above.at(t);
    if (isDnfLiteral(t)) {
      if (!here.under_or || here.in_tree == 1) continue;
      if (here.occurrences > 1) return;
      if (here.scope) {
        TnodeSet free;
        t->freeVars(free);
        bool renamed = false;
        for (Tnode* v : boundVars(here.scope)) renamed = renamed || free.count(v) != 0;
        if (!renamed) return;
      }
      continue;
    }
    for (unsigned k = 1; k <= arity(t); ++k) {
      Above& c = above[t->getArg(k)];
      c.in_tree = addSaturated(c.in_tree, here.in_tree);
      c.occurrences = addSaturated(c.occurrences, t->isExists() ? 1 : here.occurrences);
      c.scope = t->isExists() ? t : here.scope;
      c.under_or = c.under_or || here.under_or || t->isOr();
    }
  }
  exact = true;
}

}  // namespace

// Follows PNF: a quantifier-free part is kept whole; the merge of two
// prefixes renames whatever would clash, so their variables add up (a
// renamed copy occurs where the original did); a quantifier joins its
// variables to the prefix of its body.
TStore::PrenexCount TStore::countPrenexVars(Tnode* f) {
  PrenexCount inexact;
  inexact.exact = false;
  Tnode* root = NNF(f);
  if (isQF(root)) {
    PrenexCount none;
    none.conjunction = isCube(root);
    matrixCubes(root, none.cubes, none.cubes_exact);
    return none;
  }
  // The bound variables, the only ones the disjuncts are asked about.
  TnodeSet bound;
  for (Preorder walk(root); Tnode* t = walk.next();) {
    if (isQuant(t)) bound.insert(boundVars(t).begin(), boundVars(t).end());
    if (!pushOperands(t, walk.stack())) shapeError("[countPrenexVars] ERROR! Something went wrong with '", t);
  }
  MustOccur must(bound);
  std::unordered_map<Tnode*, PrenexCount> counts;
  std::vector<Tnode*> stack{root};
  while (!stack.empty()) {
    Tnode* t = stack.back();
    if (counts.count(t) != 0) {
      stack.pop_back();
      continue;
    }
    PrenexCount c;
    if (isQF(t)) {
      c.conjunction = isCube(t);
    } else if (t->isAnd() || t->isOr() || t->isExists()) {
      // Its sub-formulas first (the body of a quantifier is its first).
      bool ready = true;
      const unsigned arity = t->isExists() ? 1 : 2;
      for (unsigned k = arity; k >= 1; --k) {
        if (counts.count(t->getArg(k)) == 0) {
          stack.push_back(t->getArg(k));
          ready = false;
        }
      }
      if (!ready) continue;
      const PrenexCount a = counts.at(t->getArg(1));
      if (t->isExists()) {
        uint64_t occurring = 0;
        if (!occurringVars(boundVars(t), t->getArg(1), occurring)) return inexact;
        // The disjunct with the most copies below also holds the variables
        // every disjunct holds.
        uint64_t everywhere = 0;
        for (Tnode* v : must.of(t->getArg(1))) everywhere += boundVars(t).count(v);
        c.vars = addSaturated(occurring, a.vars);
        c.in_some_disjunct = addSaturated(everywhere, a.in_some_disjunct);
        c.conjunction = a.conjunction;
      } else {
        const PrenexCount b = counts.at(t->getArg(2));
        c.vars = addSaturated(a.vars, b.vars);
        c.in_some_disjunct = t->isAnd() ? addSaturated(a.in_some_disjunct, b.in_some_disjunct)
                                        : std::max(a.in_some_disjunct, b.in_some_disjunct);
        c.conjunction = t->isAnd() && a.conjunction && b.conjunction;
      }
    } else if (t->isForall()) {
      return inexact;
    } else {
      shapeError("[countPrenexVars] ERROR! Something went wrong with '", t);
    }
    counts.emplace(t, c);
    stack.pop_back();
  }
  PrenexCount result = counts.at(root);
  matrixCubes(root, result.cubes, result.cubes_exact);
  return result;
}

// Renames, in the body `f` owned by the prefix `new_v`, every variable of
// `new_v` that the other formula (its body `other_body` under the prefix
// `other_vars`) contains to a fresh variable of its sort; `new_v` is updated
// in place. Only the owner's bound variables are renamed, never another
// formula's free ones, so the merged formula stays equivalent to its parts.
Tnode* TStore::checkVarsOverlapping(Tnode* f, TnodeSet& new_v, Tnode* other_body, const TnodeSet& other_vars) {
  TnodeSet vars = new_v;
  for (Tnode* s : vars) {
    if (other_vars.count(s) == 0 && !contains(s, other_body)) continue;
    Tnode* fresh = getNewVar(s->getSort());
    f = renameFree(f, s, fresh);
    new_v.erase(s);
    new_v.insert(fresh);
  }
  return f;
}

Tnode* TStore::mergeAndPNF(Tnode* t1, Tnode* t2) { return mergePNF(true, t1, t2); }
Tnode* TStore::mergeOrPNF(Tnode* t1, Tnode* t2) { return mergePNF(false, t1, t2); }

// Joins two prenex formulas under one prefix. The variables of the first
// prefix that occur in the second formula are renamed in the first body;
// then those of the second prefix that occur in the first formula (as it was,
// for a disjunction or a mixed prefix; as renamed, for a conjunction) are
// renamed in the second body. A prefix joined with a quantifier-free formula
// keeps its kind.
Tnode* TStore::mergePNF(bool conj, Tnode* t1, Tnode* t2) {
  Tnode* p = t1;
  Tnode* q = t2;
  if (isQF(t1) && !isQF(t2)) std::swap(p, q);
  if (p->isForall() && q->isExists()) std::swap(p, q);
  auto join = [this, conj](Tnode* a, Tnode* b) { return conj ? mkAnd(a, b) : mkOr(a, b); };
  if (isQuant(p) && !isQuant(q)) {
    TnodeSet v = boundVars(p);
    Tnode* phi = checkVarsOverlapping(p->getArg(1), v, q, TnodeSet());
    Tnode* body = join(phi, q);
    return p->isExists() ? mkExists(v, body) : mkForall(v, body);
  }
  if (isQuant(p) && isQuant(q)) {
    const TnodeSet& v0 = boundVars(p);
    const TnodeSet& w0 = boundVars(q);
    TnodeSet v = v0;
    TnodeSet w = w0;
    Tnode* phi = checkVarsOverlapping(p->getArg(1), v, q->getArg(1), w0);
    bool same = p->isExists() == q->isExists();
    Tnode* psi = conj && same ? checkVarsOverlapping(q->getArg(1), w, phi, v)
                              : checkVarsOverlapping(q->getArg(1), w, p->getArg(1), v0);
    Tnode* body = join(phi, psi);
    if (same) {
      v.insert(w.begin(), w.end());
      return p->isExists() ? mkExists(v, body) : mkForall(v, body);
    }
    return mkExists(v, mkForall(w, body));
  }
  fatalTermError(std::string(conj ? "[mergeAndPNF]" : "[MergeOrPNF]") + " ERROR! Something went wrong with '" +
                 toBoundedString(p) + "' and '" + toBoundedString(q) + "'!");
}
