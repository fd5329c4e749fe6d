// The status file: the state of a backward search saved so that a later run
// on the same input can continue it (-e) or re-check it (-E).
#ifndef TESK_STATUS_FILE_H
#define TESK_STATUS_FILE_H

#include "tesk.h"

namespace tesk_engine {

enum class status_form {
  stopped,   // a limit stopped the search: the cursor is saved
  complete,  // written after a complete search (verbosity 0)
};

// Writes st.backupFile. The stopped form, at verbosity 0, also lists every
// live node with no deleted ancestor on standard output while it is written.
// A file that cannot be opened ends the process with status 1.
void write_status_file(const entry_state& st, status_form form);

// Reads a status file into the counters, the node table from node 1, the
// proved invariants and the candidate invariants. Checks the file's structure
// and the room in every table; a file that does not fit ends the run with a
// message (status 0), one that cannot be opened with status 1.
void ricomincia(const char* restartFile, int* p_explored_depth, int* p_depthinfo,
                int* p_numbernodes, int* p_explored_var, int* p_max_used_index_var,
                int* p_tail_node, int* p_number_explored_cand_invariants,
                int* p_number_cand_invariants, int* p_number_invariants);

// The entry's resume step (-e, -E): reads st.backupFile, rebuilds the solver
// context with every stored node, and re-tests the stored nodes against the
// initial states.
void resume_search(entry_state& st);

}  // namespace tesk_engine

#endif  // TESK_STATUS_FILE_H
