// Abstraction and refinement of search nodes.
//
// In abstraction/refinement mode a new node is stored with a weaker formula:
// terms of the term abstraction list of its building rule are eliminated from
// it as long as the weaker formula, carried exactly along the rest of its
// path in the search tree, still misses the initial states. When a node meets
// the initial states, its path is carried exactly from further up: a spurious
// path refines the first node whose abstraction caused it; a real one makes
// the system unsafe unless it runs through an approximated (accelerated)
// rule, whose node is then discarded.
//
// Traces are lists of node numbers, from the node just below the examined
// ancestor down to the new node.
#ifndef TESK_ABSTRACTION_H
#define TESK_ABSTRACTION_H

#include "global.h"

namespace tesk_engine {

// Examines the new node `numero_nodo` (stored by node creation; its
// predicate is not defined yet). `*cutpoint` must be negative on entry.
// Result 1: no real counterexample (the node was abstracted or refined and
// its predicate defined, or a node built by an approximated rule was
// discarded). Result 0 with `*cutpoint` negative: the path is a real
// counterexample. `*cutpoint` >= 0: a node of the path could not be
// recomputed exactly; the caller withdraws the new node and rebuilds the tree
// below the cut point's father.
int abstract_refine(int numero_nodo, int* p_nuovo, int* cutpoint, int* cutpoint_var);

// 1 when `descrizione` (with `num_var` index variables), carried exactly
// along `trace`, cannot meet the initial states; 0 when it can, or when the
// carrying stopped at a cut point (set here when a node cannot be
// recomputed).
int trace_safety_check(const char* descrizione, int num_var, const lista_nodi* trace,
                       int* cutpoint, int* cutpoint_var);

// Gives node `nodo_da_raffinare` the exact formula `abstraction_string1`
// (abstracted where the rest of the trace allows), then carries its formula
// down `traccia_residua`, refining each node, up to the last one (the new
// node), which gets its predicate. Returns `nodo_origine`.
int refine(const char* abstraction_string1, int nodo_da_raffinare,
           const lista_nodi* traccia_residua, int nodo_origine, int* cutpoint,
           int* cutpoint_var);

// 'y' when a nested search proves `abstraction_string2` (with `n_var` index
// variables) unreachable (its nodes are then stored as main-search nodes that
// count as invariants), 'u' when it meets the initial states, 'n' when it
// gives up.
char test_abstraction(const char* abstraction_string2, int n_var);

}  // namespace tesk_engine

#endif  // TESK_ABSTRACTION_H
