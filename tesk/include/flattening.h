// Index-term flattening: array cells indexed by anything other than an index
// variable are rewritten over numbered placeholders ($1 to $9) defined by
// equalities, and placeholders are later mapped to index variables.
#ifndef TESK_FLATTENING_H
#define TESK_FLATTENING_H

#include <cstddef>

#include "global.h"

namespace tesk_engine {

// Highest placeholder number; one more distinct term ends the run.
constexpr int MAX_FLAT_TERMS = 9;

int isflat(const char* p);
int total_flat(const char* p);
int flatten(char* flat0, char* flat1, char** terms_for_flat, std::size_t cap = WORK_BUFFER_SIZE);
void replace(char* flat0, const char* flat1, const int* sub, std::size_t cap = WORK_BUFFER_SIZE);
char next_sub(int* sub, int nvar, int oldvar);
// The first placeholder (2..nvar) that `sub` maps to the same index variable
// as an earlier one while both stand for different numerals, or 0. Such a
// map says that one index equals two numbers: its preimage holds no state,
// nor does that of any vector with the same first positions.
// `terms`[k - 1] is the term of placeholder k.
int first_numeral_clash(const int* sub, int nvar, char* const* terms);
char* remove_non_flat_literals(char* str, std::size_t cap = WORK_BUFFER_SIZE);

}  // namespace tesk_engine

#endif  // TESK_FLATTENING_H
