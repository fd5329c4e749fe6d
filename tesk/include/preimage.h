// Case vectors of a node expansion and the text of one preimage.
//
// One way in which a rule leads into a node is fixed by the node variables
// standing for the rule's x and y and by the update case chosen for every
// node variable (the case vector). The functions below enumerate case
// vectors and write the preimage text of one such choice.
#ifndef TESK_PREIMAGE_H
#define TESK_PREIMAGE_H

#include "global.h"

namespace tesk_engine {

// 1 when case k of one-variable rule `transizione` may apply to node variable
// i, node variable j standing for x: the case for the cell at x when i is j,
// a case of kind 0 otherwise.
int compatible(int i, int k, int transizione, int j);

// The same for a two-variable rule, `auxvar` standing for y: kind 1 for x;
// kind 0 or 2 for y; kind 0 or 3 for every other variable.
int compatible2(int i, int k, int transizione, int j, int auxvar);

// Whether case k may apply to node variable i under the cursor's
// identification (x = j, y = auxvar), for a rule of any number of index
// variables. A rule whose cases leave some role without a fitting case is
// handled here (see preimage.cpp).
int case_fits(int i, int k, int transizione, int j, int auxvar);

// The first case (from 1) that fits node variable j; 0 when none does.
int initialize_cases(int j, int var, int trans);
int initialize_cases2(int j, int var, int trans, int auxvar);

// Step the case vector vec[1..nvar] to the next one: 1 when there is one, 0
// when the enumeration is complete (the vector is then back at its first
// value). aggiorna0 lets every digit run over all cases; aggiorna and
// aggiorna2 only over the cases that fit the digit's node variable.
int aggiorna0(int* vec, int transizione, int nvar);
int aggiorna(int* vec, int transizione, int nvar, int j);
int aggiorna2(int* vec, int transizione, int nvar, int j, int auxvar);

// Declares z1..z`nvar` with their constraints when they are new. 1 when the
// preimage may be built, -1 when it must be dropped (more variables than the
// domain cardinality, or a nested search over its budget, which then sets
// *p_safe to -1). More than nine variables end the run.
int adjust_variables(int nvar, char c, int* p_max_used_index_var, int* p_safe);

// Writes into `newformula` the preimage text of the cursor's rule,
// identification and case vector: the guard, the case conditions of the node
// variables and the node formula after the updates.
void create_newformula(const node& to_expand, char* newformula);

// Rewrites every cell of a global array at an index variable to the dummy
// index z1 (in place; the text keeps its length).
void globals_to_dummy_index(char* text);

}  // namespace tesk_engine

#endif  // TESK_PREIMAGE_H
