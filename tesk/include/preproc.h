// Preprocessing of the rules before the search: the dummy index of global
// arrays, case classes, complexity and known post-values, the arrays each
// rule reads, its existential variable, and the flattening of rules that read
// cells at non-flat index terms.
#ifndef TESK_PREPROC_H
#define TESK_PREPROC_H

#include "global.h"

namespace tesk_engine {

void add_fake_argument();
void preprocess_transition(int unused);
void complete_info();
void find_abstraction_info();
void fill_qe_info();

// Rewrites rule t, when it can, into an equivalent rule over one or two index
// variables; otherwise leaves it unchanged.
void if_possible_flatten_transition(int t);

// Replaces every stand-alone z1 of `f` by the character `c` (the text keeps
// its length).
void put_char(char* f, char c);

// Nonzero when every text of rule k is flat.
int flat_transition(int k);

}  // namespace tesk_engine

#endif  // TESK_PREPROC_H
