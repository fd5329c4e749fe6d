// Formula text utilities: index-variable renaming, literal extraction,
// constant-value tables, the preimage body, blank-tolerant matching, the
// dummy index of global scalars and display formatting.
//
// Writers take the capacity of their output buffer (a work buffer by
// default); a text that does not fit ends the run with the engine's
// string-length message.
#ifndef TESK_AUXILIARY_H
#define TESK_AUXILIARY_H

#include <cstddef>

#include "global.h"

namespace tesk_engine {

// A stand-alone occurrence of a one-character variable: the character before
// it is the start, a blank, '[', '=', '(' or ')', and the one after it the
// end, a blank, '=', ']', '(' or ')'.
char* repl2(int k, char c, int l, char d, const char* expr, char* res,
            std::size_t cap = WORK_BUFFER_SIZE);
char* repl3(int k, char c, int l, char d, int m, char e, const char* expr, char* res,
            std::size_t cap = WORK_BUFFER_SIZE);

const char* rileva_lett0(const char* expr, char* lett, int* p, std::size_t cap = WORK_BUFFER_SIZE);
const char* rileva_lett2(const char* expr, char* lett, int* p, int v,
                         std::size_t cap = WORK_BUFFER_SIZE);

// Constant-value tables (row per array, column per index variable, both
// from 1); variables above n_var (or 9) are never recorded. expr_t is a
// scratch work buffer of WORK_BUFFER_SIZE characters.
char new_full_build_info_bounded(const cnj* congiunzione, int loc_info[][MAX_VAR], int n_var);
void full_build_info_bounded(const char* expr, int loc_info[][MAX_VAR], int n_var, char* expr_t);

// The preimage body: the node formula with every cell a[zd] replaced by the
// update of a in the case chosen for zd. res is a work buffer; a text that
// reaches MAX_STRING_LENGTH ends the run. expr_t is not used.
char* norm(const node& to_expand, char* res, char* expr_t);

int str_nb_cmp(const char* p, const char* q, int N);
int str_nb_find(const char* p, const char* q);
const char* str_nb_findplus(const char* p, const char* q);

void const_arr_mod(const char* p, char* q, const char* variable, std::size_t cap = WORK_BUFFER_SIZE);
void remove_fake_argument(const char* p, char* q, std::size_t cap = WORK_BUFFER_SIZE);

void formula_pp(const char* source, char* dest, int lh, std::size_t cap = WORK_BUFFER_SIZE);
char* remove_blanks(char* p);

// Ends the run with the engine's string-length message.
[[noreturn]] void max_string_length_exceeded();

}  // namespace tesk_engine

#endif  // TESK_AUXILIARY_H
