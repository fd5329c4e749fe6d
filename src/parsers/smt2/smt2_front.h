// The entry points of the Horn-clause front end for code that does not
// include the generated parser header (whose token names clash with those
// of the program parser).
#ifndef KESTRIN_PARSERS_SMT2_FRONT_H
#define KESTRIN_PARSERS_SMT2_FRONT_H

#include <cstdio>

class HornProblem;

// The scanner's input stream (standard input when unset).
extern FILE* smt2in;
// Parses the whole script into `hp`; returns 0, every error ends the run.
int smt2parse(HornProblem* hp);
// Starts the scanner afresh on `in`, at line 1.
void smt2ScannerReset(FILE* in);

#endif
