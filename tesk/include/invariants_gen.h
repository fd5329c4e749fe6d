// Candidate invariants proposed from the formulas of new search nodes. A
// candidate F over z1 (and z2) describes the states that violate it; it is
// proved by a nested search (invariants_check.h). Generators append to
// `cand_invariants` and never add a candidate equivalent to a stored one.
#ifndef TESK_INVARIANTS_GEN_H
#define TESK_INVARIANTS_GEN_H

#include <cstddef>

#include "global.h"

namespace tesk_engine {

// `expr` is a node formula (without its trailing line feed) with `nvar`
// index variables.

// One candidate per index variable: the literals over that variable alone
// (written over z1) and those over none.
void make_invariants(const char* expr, int nvar);

// One candidate per pair of index variables: the literals over the pair
// (written over z1, z2), over its first variable alone, or over none.
void make_invariants2(const char* expr, int nvar);

// Equalities of cells to non-zero constants become equalities to multiples
// of one fresh positive parameter, which an equality then defines.
void abstract_constants(const char* expr, int nvar);

// One candidate per literal with a constant above 2 (at most 20): the
// formula without that literal.
void old_abstract_constants(const char* expr, int nvar);

// One- and two-variable projections of the formula, the cells of the arrays
// abstracted by the abstract signature projected away; kind 'a'.
void s_make_invariants(const char* expr, int nvar);
void s_make_invariants2(const char* expr, int nvar);

// Projects away the cells a[z1..znvar] of every array a with as[a] = 1;
// the result replaces `expr` (a buffer of `cap` bytes), which is returned.
char* project(char* expr, int nvar, const int* as, std::size_t cap = WORK_BUFFER_SIZE);

// Projects away the index variables absvar..nvar with their cells (nothing
// when absvar is not below nvar); the result replaces `expr`.
char* project_var(char* expr, int nvar, int absvar, std::size_t cap = WORK_BUFFER_SIZE);

// 1 when `description` is empty or equivalent to a stored candidate, else 0.
int test_equivalence(const char* description);

}  // namespace tesk_engine

#endif  // TESK_INVARIANTS_GEN_H
