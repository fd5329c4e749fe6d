// The process-wide objects of the checker. They are made and released by
// `main` in a fixed order (sort store, term store, options, solver) and are
// reached through these globals by every subsystem; nothing else is global.
#ifndef KESTRIN_COMMON_GLOBAL_H
#define KESTRIN_COMMON_GLOBAL_H

#include <z3++.h>

class SStore;
class TStore;
class Config;
class Solver;

// The one Z3 context: made before `main` runs, reference counted, printing in
// SMT-LIB 2 compliant mode. Every sort, term and solver of a run lives in it.
extern z3::context z3ctx;

extern SStore* sstore;
extern TStore* tstore;
extern Config* config;
extern Solver* solver;

#endif
