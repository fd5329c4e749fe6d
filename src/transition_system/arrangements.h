// The ways the written index terms of one path can coincide, produced one at
// a time. Every equivalence of the indexes (a partition into classes of
// equal indexes, the classes pairwise different) comes exactly once, so the
// transitions built from them cover every run of the path:
//  1. no two indexes equal;
//  2. one class of two or more equal indexes, the others all different, the
//     class taken over the subsets in depth-first lexicographic order
//     ({a,b}, {a,b,c}, {a,c}, {b,c} for a < b < c);
//  3. the partitions with two or more such classes (only from four indexes
//     on), in the order of their restricted growth strings.
#ifndef KESTRIN_TS_ARRANGEMENTS_H
#define KESTRIN_TS_ARRANGEMENTS_H

#include <cstddef>
#include <vector>

template <class T>
class IndexArrangements {
 public:
  // `elements` in the order the classes and singletons are reported in.
  explicit IndexArrangements(const std::vector<T>& elements) : elements(elements) {}

  // Steps to the next arrangement: `classes` gets its classes of two or more
  // elements, `singletons` the elements equal to no other. False when all
  // have been produced. `visited` counts every candidate looked at, those
  // skipped included, so that callers can bound the work.
  bool next(std::vector<std::vector<T>>& classes, std::vector<T>& singletons) {
    for (;;) {
      ++visited;
      switch (phase) {
        case 0:
          phase = 1;
          subset.clear();
          emitSubset(classes, singletons);
          return true;
        case 1:
          if (!advanceSubset()) {
            phase = 2;
            rgs.assign(elements.size(), 0);
            rgs_started = false;
            continue;
          }
          if (subset.size() < 2) continue;
          emitSubset(classes, singletons);
          return true;
        case 2:
          if (!advanceRGS()) {
            phase = 3;
            return false;
          }
          if (!emitRGS(classes, singletons)) continue;
          return true;
        default:
          return false;
      }
    }
  }

  std::size_t visitedCount() const { return visited; }

 private:
  bool advanceSubset() {
    const std::size_t n = elements.size();
    if (n == 0) return false;
    if (!subset_started) {
      subset_started = true;
      subset.assign(1, 0);
      return true;
    }
    if (subset.back() + 1 < n) {
      subset.push_back(subset.back() + 1);
      return true;
    }
    subset.pop_back();
    if (subset.empty()) return false;
    ++subset.back();
    return true;
  }

  void emitSubset(std::vector<std::vector<T>>& classes, std::vector<T>& singletons) {
    classes.clear();
    singletons.clear();
    std::vector<bool> in(elements.size(), false);
    for (std::size_t i : subset) in[i] = true;
    if (!subset.empty()) {
      classes.emplace_back();
      for (std::size_t i : subset) classes.back().push_back(elements[i]);
    }
    for (std::size_t i = 0; i < elements.size(); ++i)
      if (!in[i]) singletons.push_back(elements[i]);
  }

  bool advanceRGS() {
    const std::size_t n = elements.size();
    if (n < 4) return false;
    if (!rgs_started) {
      rgs_started = true;
      return true;  // all zeros: one class, skipped by emitRGS
    }
    for (std::size_t i = n - 1; i >= 1; --i) {
      std::size_t prefix_max = 0;
      for (std::size_t j = 0; j < i; ++j)
        if (rgs[j] > prefix_max) prefix_max = rgs[j];
      if (rgs[i] <= prefix_max) {
        ++rgs[i];
        for (std::size_t j = i + 1; j < n; ++j) rgs[j] = 0;
        return true;
      }
    }
    return false;
  }

  // Only partitions with two or more classes of equal elements are new here.
  bool emitRGS(std::vector<std::vector<T>>& classes, std::vector<T>& singletons) {
    std::size_t blocks = 0;
    for (std::size_t v : rgs)
      if (v + 1 > blocks) blocks = v + 1;
    std::vector<std::vector<T>> all(blocks);
    for (std::size_t i = 0; i < elements.size(); ++i) all[rgs[i]].push_back(elements[i]);
    std::size_t big = 0;
    for (auto& b : all)
      if (b.size() >= 2) ++big;
    if (big < 2) return false;
    classes.clear();
    singletons.clear();
    for (auto& b : all) {
      if (b.size() >= 2) classes.push_back(b);
    }
    for (std::size_t i = 0; i < elements.size(); ++i)
      if (all[rgs[i]].size() == 1) singletons.push_back(elements[i]);
    return true;
  }

  std::vector<T> elements;
  int phase = 0;
  std::vector<std::size_t> subset;
  bool subset_started = false;
  std::vector<std::size_t> rgs;
  bool rgs_started = false;
  std::size_t visited = 0;
};

#endif
