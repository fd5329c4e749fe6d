// The search scheduler: the order in which stored nodes are expanded, and
// when the backward search stops.
#ifndef TESK_SEARCH_H
#define TESK_SEARCH_H

#include "tesk.h"

namespace tesk_engine {

// Runs the backward search of the main table from the cursor in `st`
// (tail_node, explored_var, explored_depth), after the root safety tests and
// an optional resume. On return `safe` is 0 when a node meets the initial
// states; otherwise every node has been expanded (a fixpoint) unless the node
// limit `st.ferma` or the depth limit `bmc_depth` stopped the search, which
// the result lines tell from numbernodes and depthinfo. Returns false, after
// printing why, when this engine cannot run the search the options ask for
// (the run must then end without a verdict).
bool run_backward_search(entry_state& st);

}  // namespace tesk_engine

#endif  // TESK_SEARCH_H
