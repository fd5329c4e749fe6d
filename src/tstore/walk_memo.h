// Tables that let the store's walks visit each node of a shared term once.
// Equal sub-terms are one node, so a term is a graph that may unfold to a
// tree exponentially larger (the values of a run of assignments such as
// t = a + b; a = b; b = t share their sub-terms); a walk that followed every
// path would take time in the size of that tree.
#ifndef KESTRIN_TSTORE_WALK_MEMO_H
#define KESTRIN_TSTORE_WALK_MEMO_H

#include <cstdint>
#include <unordered_map>

#include "tnode.h"

// Terms whose tree has at most this many nodes are walked without a table:
// following every path is cheap then, and most terms the store walks are
// that small.
constexpr uint32_t kMemoTreeSize = 256;

inline bool walkNeedsTable(const Tnode* t) { return t->treeSize() > kMemoTreeSize; }

// The results of one walk, node by node. Lookups are out of line, so the
// recursive walks that use the table keep their small frames.
class NodeMemo {
 public:
  // Null when `t` has no result yet.
  Tnode* find(Tnode* t) const;
  void put(Tnode* t, Tnode* result);

 private:
  std::unordered_map<Tnode*, Tnode*> results_;
};

// Gives `slot` a fresh table for the length of one walk and puts back the
// one it had (null, or an outer walk's) when the walk ends, also by an
// exception.
class MemoScope {
 public:
  explicit MemoScope(NodeMemo*& slot) : slot_(slot), outer_(slot) { slot_ = &memo_; }
  ~MemoScope() { slot_ = outer_; }
  MemoScope(const MemoScope&) = delete;
  MemoScope& operator=(const MemoScope&) = delete;

 private:
  NodeMemo*& slot_;
  NodeMemo* outer_;
  NodeMemo memo_;
};

#endif
