// The two solver tests of the backward search: whether a node meets the
// initial states (safety), and whether a candidate node adds nothing to the
// proved invariants and the stored nodes (covering). Both leave the solver
// context as they found it.
#ifndef TESK_FIXPOINT_H
#define TESK_FIXPOINT_H

#include "global.h"

namespace tesk_engine {

// What an unknown answer of the safety test means: `stop` ends the run
// without a verdict (meeting the initial states would be a verdict);
// `maybe` reads it as "can meet them" (0), for the nested searches of
// candidate invariants, where that only drops the candidate.
enum class unknown_meets { stop, maybe };

// 1 when the node labelled `path` (search mode `c`, `num_index_var` index
// variables) cannot meet the initial states, 0 when it can. The three-argument
// form stops on unknown in the main search (mode 'r') and reads it as 0 in
// the nested ones ('i', 'a').
int safety_check(const char* path, int num_index_var, char c, unknown_meets on_unknown);
int safety_check(const char* path, int num_index_var, char c);

// 1 when the candidate `newformula` (with `var` index variables, its constant
// tables and equality terms) is covered, else 0; an unknown answer counts as
// not covered. `nno` is a node to leave out (-1 for none); `covering`, when
// not null, receives (appended) the nodes whose instances took part in
// abstraction/refinement mode.
int fixpoint_check(const int* newinfo, const int (*newinfo_bounded)[MAX_VAR], char** info_count,
                   int var, char c, const char* newformula, config* node_list,
                   const int* p_numbernodes, int nno, lista_nodi* covering);

// Asserts the negated instances of `explore` for every admissible map of its
// variables k.. into the candidate's `ncod` variables (candidates from H on)
// that extends sub/used; returns number_conf plus the instances asserted.
int testa(const config& explore, const int* vcod, const int (*vcod_bounded)[MAX_VAR],
          char** info_count, int ncod, int k, int H, char c, int number_conf, int* sub,
          int* used);

// testa over every admissible map that fixes the first `fixed_var` variables.
int testa_fixed(const config& explore, const int* vcod, const int (*vcod_bounded)[MAX_VAR],
                char** info_count, int ncod, char c, int number_conf);

}  // namespace tesk_engine

#endif  // TESK_FIXPOINT_H
