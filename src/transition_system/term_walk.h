// Small read-only walks over terms shared by the transition construction,
// the engine input writer and the simple-0 test.
//
// Terms are shared: a formula is a DAG whose tree can be exponentially
// larger (a loop body that adds the last two values 40 times). Every walk
// here therefore looks at each distinct node once, in the order a plain
// depth-first walk of the tree first reaches it.
#ifndef KESTRIN_TS_TERM_WALK_H
#define KESTRIN_TS_TERM_WALK_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "tnode.h"

// The children of `t` (for an application its arguments, for a quantifier
// its body).
std::vector<Tnode*> termChildren(Tnode* t);

// The same children without building a list: `count` of them, in order.
class TermChildren {
 public:
  explicit TermChildren(Tnode* t);
  TermChildren(const TermChildren&) = delete;
  TermChildren& operator=(const TermChildren&) = delete;
  std::size_t count() const { return n; }
  Tnode* operator[](std::size_t k) const { return args ? (*args)[k] : fixed[k]; }

 private:
  Tnode* fixed[3] = {nullptr, nullptr, nullptr};
  const std::vector<Tnode*>* args = nullptr;
  std::size_t n = 0;
};

// Visits `t` and every distinct node below it once, parents before
// children, in the order a depth-first walk of the tree first meets them.
// The visitor returns false to skip the children of a node (a node shared
// with another part of the term is still visited there if not yet seen).
void visitTerm(Tnode* t, const std::function<bool(Tnode*)>& visit);

// True when some node of `t` satisfies `pred` (asked once per distinct node).
bool anyNode(Tnode* t, const std::function<bool(Tnode*)>& pred);

// The first read of a cell of an array write, select(store(a, k, e), i),
// innermost first (children before parents, first child first); null when
// there is none.
Tnode* findReadOverWrite(Tnode* t);

// The base array of a chain of writes: `t` without its outer stores.
Tnode* storeBase(Tnode* t);

// The number of characters `t->printTESK(os, names, skip_connectors,
// parent)` writes, counted per distinct node without making the text. Exact
// while below `cap`; `cap` otherwise. Terms the printer refuses are refused
// the same way (the printer's fatal error).
std::size_t teskTextLength(Tnode* t, TeskNameMap& names, bool skip_connectors, Tnode* parent,
                           std::size_t cap);

#endif
