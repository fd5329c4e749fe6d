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
// True when `sub` maps two placeholders whose terms are different numerals
// to the same index variable (`terms`[k - 1] is the term of placeholder k).
// Such a map says that one index equals two numbers: its preimage holds no
// state, and neither does that of any vector with the same positions up to
// the later of the two. `sub` is then moved to the last of those vectors (for
// `oldvar` existing variables), so that next_sub continues after them all.
bool skip_numeral_clash(int* sub, int nvar, int oldvar, char* const* terms);
char* remove_non_flat_literals(char* str, std::size_t cap = WORK_BUFFER_SIZE);

}  // namespace tesk_engine

#endif  // TESK_FLATTENING_H
