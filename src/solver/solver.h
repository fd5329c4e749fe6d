// The one facade through which the checker asks Z3 about formulas. It owns a
// Z3 solver on the process-wide context and asserts terms by the Z3
// expressions they carry.
#ifndef KESTRIN_SOLVER_SOLVER_H
#define KESTRIN_SOLVER_SOLVER_H

#include <ostream>

#include <z3++.h>

#include "tnode.h"

// Solver result; the program verdict reuses it (SAT = safe, UNSAT = unsafe,
// UNKNOWN = undecided).
enum status { UNKNOWN = 0, SAT = 1, UNSAT = 2 };

// Whether `e` is Z3 running out of memory (Z3 reports that as an error of
// its own, with this message, rather than as std::bad_alloc).
bool isZ3OutOfMemory(const z3::exception& e);

// Ends the run for a Z3 error: out of memory like any lack of memory (the
// undecided verdict, status 0; see out_of_memory.h); any other error prints
// `Z3 EXCEPTION: "<message>"` on standard error and exits with status 1.
[[noreturn]] void z3Failure(const z3::exception& e);

class Solver {
 public:
  // Applies the per-check time limit (`z3_timeout`, milliseconds) and the
  // random seed (`z3_seed`) that `config` holds now.
  Solver();
  ~Solver() = default;
  Solver(const Solver&) = delete;
  Solver& operator=(const Solver&) = delete;

  // Sets one solver parameter. ":soft_timeout" is the time limit of each
  // check in milliseconds (0: none); a check that exceeds it answers
  // UNKNOWN, and so does a check whose time limit cannot be kept (no
  // watchdog thread could be started). Other names go to Z3 as they are
  // (e.g. ":random-seed").
  void setOption(const char* name, unsigned value);
  void add(Tnode* t);
  void push(unsigned n);
  void pop(unsigned n);
  status check();
  // True only when `t` is satisfiable together with the assertions (unknown
  // counts as not satisfiable); the assertions are unchanged afterwards.
  bool isSat(Tnode* t);
  void reset();
  void printContent(std::ostream& os);
  // The model of the last check, which must have given SAT.
  void printModel(std::ostream& os);
  // Writes the disjunction of the assertions as an SMT-LIB 2 benchmark that
  // Z3 reads back; silently does nothing when the file cannot be written.
  void dumpOnFile(const char* filename);

 private:
  z3::solver z3_solver;
  unsigned timeout_ms = 0;
};

#endif
