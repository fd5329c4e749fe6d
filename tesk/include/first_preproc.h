// The engine's input reader and the static checks run right after it.
#ifndef TESK_FIRST_PREPROC_H
#define TESK_FIRST_PREPROC_H

namespace tesk_engine {

// Longest line the reader accepts (without its newline).
constexpr int MAX_LINE_LENGTH = 24999;

// Reads the whole input file (standard input when `inputFileName` is null)
// into the system tables (arrays, rules, formulas). Every error prints its message on standard
// output and ends the run.
void crude_parser(const char* inputFileName);

// Accepts `linea` when it holds only blanks and newlines, or when it is one of
// the keywords of the input language; otherwise ends the run with the keyword
// error. Appends one blank to `linea`, which must have room for it.
void dictionary_check(char* linea, int linenumber);

// The static checks on what was read (array names, variables of the rules,
// option bounds, flatness); the first failure ends the run.
void warnings();

}  // namespace tesk_engine

#endif  // TESK_FIRST_PREPROC_H
