// The entry of the fixpoint engine: tesk(argc, argv) reads its options and one
// input file, sets up the solver context and the root nodes, preprocesses the
// rules and runs the backward search. It returns 3 for safe, 2 for unsafe,
// -1 for more than one input file, and 0 when it ends without a verdict.
// Most errors end the process (status 0, or 1 for a zero node or depth limit).
#ifndef TESK_TESK_H
#define TESK_TESK_H

#include <string>

#include "global.h"

int tesk(int argc, char** argv);

namespace tesk_engine {

// The entry's own state that the search and the result lines read.
struct entry_state {
  int ferma = 50001;                     // node limit (-d); 50001: none given
  std::string backupFile = "status.txt";  // status file (-F)
  char restart = 'n';                    // 'y' with -e or -E
  int enable_print_latex_report = 0;     // -r
  char report_for_prefix[100] = {};
  int inv_search_level = 0;  // the command line's invariant level, for the option echo
  // The scheduler's cursor.
  int tail_node = 0;
  int explored_var = 0;
  int explored_depth = 1;
  // Index-variable count of each further unsafe formula, from 1.
  int nvar_in_further_unsafe[MAX_FURTHER_UNSAFE] = {};
};

// Gives every option and counter of the engine its default.
void set_defaults();

// Makes the work buffers once per process (zero-filled).
void allocate_work_buffers();

// Gives every engine global the state a fresh process would have, freeing
// what an earlier run in this process left behind.
void reset_run_state();

// Everything between the command line and the safety tests of the roots:
// solver context, input reading and static checks, root nodes, solver
// parsing tests, rule preprocessing and flattening. Errors end the run.
void set_up_problem(entry_state& st, const char* input);

// The result lines of a finished search (complete, stopped by a limit, or a
// node meeting the initial states); deletes the solver context. Returns 3 for
// safe, 2 for unsafe, 0 when the result is not a verdict.
int print_results(const entry_state& st);

}  // namespace tesk_engine

#endif  // TESK_TESK_H
