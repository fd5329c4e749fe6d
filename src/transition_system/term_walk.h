// Small read-only walks over terms shared by the transition construction,
// the engine input writer and the simple-0 test.
#ifndef KESTRIN_TS_TERM_WALK_H
#define KESTRIN_TS_TERM_WALK_H

#include <functional>
#include <vector>

#include "tnode.h"

// The children of `t` (for an application its arguments, for a quantifier
// its body).
std::vector<Tnode*> termChildren(Tnode* t);

// Visits `t` and every node below it, parents before children. The visitor
// returns false to skip the children of a node.
void visitTerm(Tnode* t, const std::function<bool(Tnode*)>& visit);

// True when some node of `t` satisfies `pred`.
bool anyNode(Tnode* t, const std::function<bool(Tnode*)>& pred);

// The first read of a cell of an array write, select(store(a, k, e), i),
// innermost first; null when there is none.
Tnode* findReadOverWrite(Tnode* t);

// The base array of a chain of writes: `t` without its outer stores.
Tnode* storeBase(Tnode* t);

#endif
