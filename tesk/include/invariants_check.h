// Proofs of candidate invariants by nested backward searches, and the bound
// candidates made from the rule guards before the search starts.
//
// A candidate formula F describes the states that violate it. A nested search
// from F over the table `node_list_inv` that closes without meeting the
// initial states shows that no state of F, nor of any node it built, is
// reachable; every such node is then an invariant.
#ifndef TESK_INVARIANTS_CHECK_H
#define TESK_INVARIANTS_CHECK_H

#include "global.h"

namespace tesk_engine {

// Proves candidate k (1-based) of `cand_invariants`. On success every node of
// the nested search with one or two index variables is stored as a proved
// invariant and defined to the solver. Returns 1 when the nested search
// closed, 0 when it met the initial states or gave up. The caller advances
// `number_explored_cand_invariants`.
int check_invariants(int k);

// Bound discovery (":determine_bounds"): for a system whose first array is a
// global location counter, proves bounds between integer globals and
// symbolic parameters at the locations of the rule guards and, in
// abstraction/refinement mode, adds the proved bounds to those guards. The
// caller sets `markE` to 'y' around the call.
void determinebounds();

// ---- the nested search, shared with abstraction testing ------------------

// Runs a nested backward search in mode `mode` ('i' or 'a') from `formula`
// with `var` index variables, inside one solver scope. Returns 1 when it
// closed, 0 when a node met the initial states, -1 when it gave up. The nodes
// stay in node_list_inv[0..*p_last] until clear_nested_table(*p_last).
// Index variables declared for it are declared inside its scope only, so the
// main search's declarations are unchanged afterwards.
//
// With `level_limit` 0 the nodes are expanded in table order. Above 0 the
// table is swept in passes by level: pass k expands, in table order, every
// node not yet expanded that has at most k index variables (k starts at
// `var`), so that nodes with fewer variables are exhausted before any with
// more is expanded; the search closes when k passes the highest count any
// nested node has, and gives up when k would pass `level_limit`.
int nested_search(const char* formula, int var, char mode, int* p_last, int level_limit = 0);

// Frees and clears node_list_inv[0..last].
void clear_nested_table(int last);

// Fills the constant-value tables of `n` from its formula (text form), a
// global array's known constant copied to every index variable.
void rebuild_constant_tables(config& n);

// The formula as shown to the user: display aliases applied when there are
// any, the dummy index of global arrays removed, trailing blanks dropped.
const char* displayed_formula(const char* formula);

}  // namespace tesk_engine

#endif  // TESK_INVARIANTS_CHECK_H
