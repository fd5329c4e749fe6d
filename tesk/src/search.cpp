// The search scheduler.
#include "search.h"

#include <algorithm>
#include <cstdio>

#include "invariants_check.h"
#include "newconfig.h"

namespace tesk_engine {

namespace {

[[noreturn]] void unreachable_order() {
  std::printf("\n\nStrong depth-first search is actually not available in combination to "
              "abstraction refinement!\n\n");
  engine_exit(0);
}

// Done at every step of the ordered loops: pending candidate invariants are
// proved first, so that covering tests can use them.
void before_step(bool candidates = true) {
  if (candidates && only_candidates != 'y')
    while (number_explored_cand_invariants <= number_cand_invariants &&
           number_invariants < current_MAX_INV_NODES - 1) {
      check_invariants(number_explored_cand_invariants);
      ++number_explored_cand_invariants;
    }
  if (fixed_var_option == 'y' && numbernodes >= start_fixed_var) fixed_var = suggested_fixed_var;
  if (numbernodes > start_weak_test) weak_test = 'y';
}

void expand(int k) {
  espandi_nodo(k, 'r', &numbernodes, node_list, &max_used_index_var, &safe, newformula);
}

bool limit_reached(const entry_state& st) { return numbernodes >= st.ferma || depthinfo > bmc_depth; }

void breadth_first(entry_state& st) {
  while (safe == 1 && st.tail_node <= numbernodes && numbernodes <= st.ferma &&
         depthinfo <= bmc_depth) {
    before_step();
    expand(st.tail_node);
    ++st.tail_node;
  }
}

// Levels by number of index variables, then by depth. Orders 2 and 3 scan
// every number of variables twice: first the combinations without a fresh
// variable (ord_var 0), then those with one.
void by_levels(entry_state& st) {
  const bool strict = breadth == 2 || breadth == 3;
  while (safe == 1 && st.explored_var <= max_used_index_var && numbernodes < st.ferma) {
    before_step();
    int found = -1;
    for (int k = std::max(st.tail_node, 0); k <= numbernodes; ++k)
      if (node_list[k].var == st.explored_var && node_list[k].depth == st.explored_depth) {
        found = k;
        break;
      }
    if (found >= 0) {
      st.tail_node = found;
      expand(found);
      ++st.tail_node;
      continue;
    }
    if (depthinfo > st.explored_depth) {
      ++st.explored_depth;
    } else if (strict && ord_var == 0) {
      ord_var = 1;
      st.explored_depth = 1;
    } else {
      if (strict) ord_var = 0;
      ++st.explored_var;
      st.explored_depth = 1;
    }
    st.tail_node = 0;
  }
}

// The levels above leave out nodes with fewer index variables than the level
// being explored when they appear (a further unsafe formula with fewer
// variables, a node whose redundant variables were eliminated), and the
// strict orders may leave a node half expanded. Every such node describes
// states that reach an unsafe state, so the fixpoint is complete only once
// they are expanded too: expand, in full, every live node that has not been,
// until none is left.
void close_fixpoint(const entry_state& st) {
  const int saved_breadth = breadth;
  const int saved_ord_var = ord_var;
  breadth = 0;
  ord_var = 0;
  bool again = true;
  while (again && safe == 1) {
    again = false;
    for (int k = 0; k <= numbernodes && safe == 1; ++k) {
      if (limit_reached(st)) {
        again = false;
        break;
      }
      if (node_list[k].deleted == 'y' || expansion_phases(k) == 3) continue;
      before_step(false);
      expand(k);
      again = true;
    }
  }
  breadth = saved_breadth;
  ord_var = saved_ord_var;
}

// Abstraction/refinement: a node may be expanded while it is unvisited and
// neither it nor an ancestor (node 0 aside) has been removed or covered.
bool eligible(int k) {
  if (node_list[k].visited != 'n') return false;
  for (int f = k, steps = 0; f > 0 && steps <= numbernodes; f = node_list[f].father, ++steps)
    if (node_list[f].deleted == 'y') return false;
  return node_list[k].deleted != 'y' || k == 0;
}

bool refining_stop(const entry_state& st) {
  return safe != 1 || numbernodes > st.ferma || depthinfo > bmc_depth;
}

// Sweeps over the table until one expands nothing; with `levels` the nodes
// must also lie within the level (explored_var, explored_depth), which grows
// whenever a sweep finds nothing there.
void refining_sweeps(entry_state& st, bool levels) {
  for (;;) {
    bool expanded = false;
    for (st.tail_node = 0; st.tail_node <= numbernodes; ++st.tail_node) {
      if (refining_stop(st)) return;
      before_step();
      const int k = st.tail_node;
      if (!eligible(k)) continue;
      if (levels && (node_list[k].var > st.explored_var || node_list[k].depth > st.explored_depth))
        continue;
      expand(k);
      expanded = true;
    }
    if (expanded) continue;
    if (!levels) return;
    if (st.explored_depth <= depthinfo) {
      ++st.explored_depth;
    } else if (st.explored_var <= max_used_index_var) {
      ++st.explored_var;
      st.explored_depth = 0;
    } else {
      return;
    }
  }
}

}  // namespace

bool run_backward_search(entry_state& st) {
  if (safe != 1) return true;  // a root meets the initial states: nothing to expand
  clear_expansion_phases();
  if (cegar > 0) {
    if (breadth == 2 || breadth == 3) unreachable_order();
    refining_sweeps(st, breadth != 0);
    return true;
  }

  if (st.restart != 'y') {
    // Start the levels at the fewest index variables of any root.
    for (int k = 0; k <= number_of_further_unsafe && k <= numbernodes; ++k)
      st.explored_var = std::min(st.explored_var, node_list[k].var);
  }

  if (breadth == 0)
    breadth_first(st);
  else
    by_levels(st);
  if (safe == 1 && !limit_reached(st)) close_fixpoint(st);
  return true;
}

}  // namespace tesk_engine
