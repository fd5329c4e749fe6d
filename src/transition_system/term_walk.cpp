#include "term_walk.h"

#include <cstring>
#include <sstream>

namespace {

// A stack that lives on the caller's stack while it is small.
template <class T>
class WalkStack {
 public:
  WalkStack() = default;
  WalkStack(const WalkStack&) = delete;
  WalkStack& operator=(const WalkStack&) = delete;
  bool empty() const { return size == 0; }
  void push(const T& v) {
    if (size < kInline) {
      inline_items[size++] = v;
      return;
    }
    heap_items.push_back(v);
    ++size;
  }
  T pop() {
    --size;
    if (size < kInline) return inline_items[size];
    T v = heap_items.back();
    heap_items.pop_back();
    return v;
  }

 private:
  static constexpr std::size_t kInline = 64;
  T inline_items[kInline];
  std::vector<T> heap_items;
  std::size_t size = 0;
};

inline std::size_t slotOf(uintptr_t key, std::size_t capacity) {
  uint64_t h = static_cast<uint64_t>(key >> 3) * 0x9E3779B97F4A7C15ULL;
  return static_cast<std::size_t>(h ^ (h >> 29)) & (capacity - 1);
}

// A table for one walk, keyed by node addresses (possibly tagged in their
// low bits, never 0), with open addressing: a small walk stays in the
// inline slots and allocates nothing.
template <class V>
class AddressTable {
 public:
  AddressTable() = default;
  AddressTable(const AddressTable&) = delete;
  AddressTable& operator=(const AddressTable&) = delete;

  // The value stored under `key`, or null.
  const V* find(uintptr_t key) const {
    const std::size_t s = slotFor(key);
    return keys[s] == key ? &values[s] : nullptr;
  }
  // Stores `value` under `key` unless the key is there; true when it was not.
  bool put(uintptr_t key, const V& value) {
    std::size_t s = slotFor(key);
    if (keys[s] == key) return false;
    if (2 * (used + 1) > capacity) {
      grow();
      s = slotFor(key);
    }
    keys[s] = key;
    values[s] = value;
    ++used;
    return true;
  }

 private:
  static constexpr std::size_t kInline = 64;
  // The slot that holds `key`, or the free one where it would go.
  std::size_t slotFor(uintptr_t key) const {
    std::size_t s = slotOf(key, capacity);
    while (keys[s] != 0 && keys[s] != key) s = (s + 1) & (capacity - 1);
    return s;
  }
  void grow() {
    std::vector<uintptr_t> old_keys(keys, keys + capacity);
    std::vector<V> old_values(values, values + capacity);
    capacity *= 2;
    heap_keys.assign(capacity, 0);
    heap_values.assign(capacity, V());
    keys = heap_keys.data();
    values = heap_values.data();
    for (std::size_t k = 0; k < old_keys.size(); ++k) {
      if (old_keys[k] == 0) continue;
      const std::size_t s = slotFor(old_keys[k]);
      keys[s] = old_keys[k];
      values[s] = old_values[k];
    }
  }
  uintptr_t inline_keys[kInline] = {};
  V inline_values[kInline] = {};
  std::vector<uintptr_t> heap_keys;
  std::vector<V> heap_values;
  uintptr_t* keys = inline_keys;
  V* values = inline_values;
  std::size_t capacity = kInline;
  std::size_t used = 0;
};

// The nodes one walk has seen.
class WalkSeen {
 public:
  // True when `t` was not seen yet; it is seen from now on.
  bool insert(const Tnode* t) { return table.put(reinterpret_cast<uintptr_t>(t), 1); }
  bool contains(const Tnode* t) const { return table.find(reinterpret_cast<uintptr_t>(t)) != nullptr; }

 private:
  AddressTable<char> table;
};

// Node key -> printed length.
using LengthMemo = AddressTable<std::size_t>;

}  // namespace

TermChildren::TermChildren(Tnode* t) {
  if (t->isFunction()) {
    args = &static_cast<Function*>(t)->arguments;
    n = args->size();
  } else if (t->isNum() || t->isVar() || t->isTrue() || t->isFalse()) {
    n = 0;
  } else if (t->isKTerm()) {
    fixed[0] = t->getArg(2);
    n = 1;
  } else if (t->isIte() || t->isStore()) {
    fixed[0] = t->getArg(1);
    fixed[1] = t->getArg(2);
    fixed[2] = t->getArg(3);
    n = 3;
  } else if (t->isNot() || t->isExists() || t->isForall()) {
    fixed[0] = t->getArg(1);
    n = 1;
  } else {
    fixed[0] = t->getArg(1);
    fixed[1] = t->getArg(2);
    n = 2;
  }
}

std::vector<Tnode*> termChildren(Tnode* t) {
  TermChildren c(t);
  std::vector<Tnode*> out;
  out.reserve(c.count());
  for (std::size_t k = 0; k < c.count(); ++k) out.push_back(c[k]);
  return out;
}

// Popping a node and pushing its children in reverse meets nodes in the
// order of the recursive walk; a child seen already stays seen, so it need
// not be pushed at all.
void visitTerm(Tnode* t, const std::function<bool(Tnode*)>& visit) {
  WalkSeen seen;
  WalkStack<Tnode*> todo;
  todo.push(t);
  while (!todo.empty()) {
    Tnode* n = todo.pop();
    if (!seen.insert(n)) continue;
    if (!visit(n)) continue;
    TermChildren c(n);
    for (std::size_t k = c.count(); k-- > 0;)
      if (!seen.contains(c[k])) todo.push(c[k]);
  }
}

bool anyNode(Tnode* t, const std::function<bool(Tnode*)>& pred) {
  // The walk stops descending once found; what is left on its stack is
  // popped without a call of `pred`.
  bool found = false;
  visitTerm(t, [&](Tnode* n) {
    if (!found) found = pred(n);
    return !found;
  });
  return found;
}

// Children before their parent: a node is pushed twice, the second time
// tagged (low bit) to be checked once its children are done.
Tnode* findReadOverWrite(Tnode* t) {
  static_assert(alignof(Tnode) >= 2, "the low bit of a node address tags it");
  WalkSeen seen;
  WalkStack<uintptr_t> todo;
  todo.push(reinterpret_cast<uintptr_t>(t));
  while (!todo.empty()) {
    uintptr_t item = todo.pop();
    Tnode* n = reinterpret_cast<Tnode*>(item & ~uintptr_t{1});
    if (item & 1) {
      if (n->isSelect() && n->getArg(1)->isStore()) return n;
      continue;
    }
    if (!seen.insert(n)) continue;
    todo.push(item | 1);
    TermChildren c(n);
    for (std::size_t k = c.count(); k-- > 0;)
      if (!seen.contains(c[k])) todo.push(reinterpret_cast<uintptr_t>(c[k]));
  }
  return nullptr;
}

Tnode* storeBase(Tnode* t) {
  while (t->isStore()) t = t->getArg(1);
  return t;
}

// The printed length of a node depends on the node and, for conjunctions,
// disjunctions and quantifiers (which print their body in their own
// position), on what their parent is: a formula position, a conjunction, a
// disjunction or anything else. The memo key is the node address with that
// context in its two low bits.
std::size_t teskTextLength(Tnode* root, TeskNameMap& names, bool skip, Tnode* root_parent,
                           std::size_t cap) {
  static_assert(alignof(Tnode) >= 4, "the two low bits of a node address tag it");
  auto add = [cap](std::size_t a, std::size_t b) { return a + b >= cap ? cap : a + b; };
  auto context = [](Tnode* parent) -> uintptr_t {
    if (parent == nullptr) return 0;
    if (parent->isAnd()) return 1;
    if (parent->isOr()) return 2;
    return 3;
  };
  struct Item {
    Tnode* t;
    Tnode* parent;
    uintptr_t key;
    bool expanded;
  };
  LengthMemo memo;
  WalkStack<Item> todo;
  WalkStack<std::size_t> results;
  todo.push({root, root_parent, 0, false});
  while (!todo.empty()) {
    Item it = todo.pop();
    Tnode* t = it.t;
    if (it.expanded) {
      // Children's lengths are on the results stack, last child on top.
      std::size_t length = 0;
      std::size_t overhead = 0;
      if (t->isAnd()) {
        const bool bare = skip || it.parent == nullptr || it.parent->isAnd();
        overhead = bare ? 1 : 7;  // "a b" or "(and a b)"
      } else if (t->isOr()) {
        const bool bare = skip || (it.parent != nullptr && it.parent->isOr());
        overhead = bare ? 1 : 6;  // "a b" or "(or a b)"
      } else if (t->isExists() || t->isForall()) {
        overhead = 0;  // the body alone
      } else if (t->isKTerm()) {
        overhead = 6;  // "(* c t) "
      } else if (t->isMod()) {
        overhead = 8;  // "(mod a b) "
      } else if (t->isNot()) {
        overhead = 7;  // "(not a) "
      } else if (t->isSelect()) {
        overhead = 2;  // "a[i]"
      } else {
        overhead = 6;  // "(+ a b) ", "(* ", "(/ ", "(= ", "(< "
      }
      length = overhead >= cap ? cap : overhead;
      const std::size_t printed = (t->isNot() || t->isExists() || t->isForall()) ? 1 : 2;
      for (std::size_t k = 0; k < printed; ++k) length = add(length, results.pop());
      memo.put(it.key, length);
      results.push(length);
      continue;
    }

    const bool depends_on_parent = t->isAnd() || t->isOr() || t->isExists() || t->isForall();
    const uintptr_t key = reinterpret_cast<uintptr_t>(t) | (depends_on_parent ? context(it.parent) : 0);
    if (const std::size_t* known = memo.find(key)) {
      results.push(*known);
      continue;
    }

    std::size_t leaf = 0;
    bool is_leaf = true;
    if (t->isNum()) {
      const int64_t v = static_cast<Number*>(t)->getValue();
      uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      leaf = v < 0 ? 2 : 1;
      while (u >= 10) {
        u /= 10;
        ++leaf;
      }
    } else if (t->isVar()) {
      auto named = names.find(t);
      leaf = named != names.end() ? 1 : std::strlen(static_cast<Variable*>(t)->getName());
    } else if (t->isTrue()) {
      leaf = 4;
    } else if (t->isFalse()) {
      leaf = 5;
    } else if (t->isAnd() || t->isOr() || t->isExists() || t->isForall() || t->isKTerm() ||
               t->isNot() || t->isSelect() || t->isPlus() || t->isTimes() || t->isDiv() ||
               t->isMod() || t->isEq() || t->isLt()) {
      is_leaf = false;
    } else {
      // Whatever else the printer makes of it (its refusal included).
      std::ostringstream os;
      t->printTESK(os, names, skip, it.parent);
      leaf = os.str().size();
    }
    if (is_leaf) {
      leaf = leaf >= cap ? cap : leaf;
      memo.put(key, leaf);
      results.push(leaf);
      continue;
    }
    todo.push({t, it.parent, key, true});
    // A quantifier writes its body in its own place.
    Tnode* child_parent = (t->isExists() || t->isForall()) ? it.parent : t;
    // Every printed node here has one child (negation, quantifier) or two
    // (a coefficient term prints its coefficient too).
    if (t->isNot() || t->isExists() || t->isForall()) {
      todo.push({t->getArg(1), child_parent, 0, false});
    } else {
      todo.push({t->getArg(2), child_parent, 0, false});
      todo.push({t->getArg(1), child_parent, 0, false});
    }
  }
  return results.pop();
}
