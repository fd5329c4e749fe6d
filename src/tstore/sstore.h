// The sort store: the only maker of sorts, one object per distinct sort.
//
// Invariants:
//  - Bool, Int and Real exist from construction on, once each.
//  - One ArraySort per (index, element) pair, one FuncSort per (result,
//    argument sorts) pair; a function sort with no arguments does not exist
//    (its result sort stands for it).
//  - Tables are keyed by sort identity (creation order), never addresses.
//  - The store owns every sort; sorts live until the process ends, so
//    destroying the store only empties its tables.
#ifndef KESTRIN_TSTORE_SSTORE_H
#define KESTRIN_TSTORE_SSTORE_H

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "snode.h"

struct SnodeKeyLess {
  bool operator()(const std::pair<Snode*, Snode*>& a,
                  const std::pair<Snode*, Snode*>& b) const;
  bool operator()(const std::pair<Snode*, std::vector<Snode*>>& a,
                  const std::pair<Snode*, std::vector<Snode*>>& b) const;
};

class SStore {
 public:
  SStore();
  ~SStore();
  SStore(const SStore&) = delete;
  SStore& operator=(const SStore&) = delete;

  Snode* getBoolSort() { return bool_sort; }
  Snode* getIntSort() { return int_sort; }
  Snode* getRealSort() { return real_sort; }

  Snode* mkArraySort(Snode* index, Snode* elem);
  // An empty `args` gives `ret` itself.
  Snode* mkFunSort(Snode* ret, const std::vector<Snode*>& args);

  Snode* findArraySort(Snode* index, Snode* elem);
  Snode* findFunSort(Snode* ret, const std::vector<Snode*>& args);
  void addArraySort(Snode* array, Snode* index, Snode* elem);
  void addFunSort(Snode* sort, Snode* ret, const std::vector<Snode*>& args);

  void printContent(std::ostream& os);

  Snode* bool_sort;
  Snode* int_sort;
  Snode* real_sort;
  std::map<std::string, Snode*> base_sgraph;
  std::map<std::pair<Snode*, std::vector<Snode*>>, Snode*, SnodeKeyLess> function_sgraph;
  std::map<std::pair<Snode*, Snode*>, Snode*, SnodeKeyLess> array_sgraph;
};

#endif
