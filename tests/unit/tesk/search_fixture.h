// Runs the backward search in-process on an engine input text, the way the
// entry does after its set-up: root safety tests, the scheduler, the result.
#ifndef TESK_TEST_SEARCH_FIXTURE_H
#define TESK_TEST_SEARCH_FIXTURE_H

#include <string>

#include "fixpoint.h"
#include "global.h"
#include "search.h"
#include "setup_fixture.h"
#include "tesk.h"

namespace tesk_test {

struct search_options {
  int order = 1;          // breadth
  int node_limit = 50001;  // ferma
  int depth_limit = 50000;
};

// Loads `text`, runs the root tests and the scheduler; `st` keeps the
// cursor. Returns what the scheduler returned.
inline bool search_loaded(tesk_engine::entry_state& st, const search_options& o = {}) {
  using namespace tesk_engine;
  breadth = o.order;
  bmc_depth = o.depth_limit;
  st.ferma = o.node_limit;
  if (safety_check("[0]", num_index_var_in_unsafe, 'r') == 0) safe = 0;
  for (int k = 1; k <= number_of_further_unsafe && safe == 1; ++k)
    if (safety_check(node_list[k].path_id, node_list[k].var, 'r') == 0) safe = 0;
  st.tail_node = 0;
  st.explored_depth = 1;
  st.explored_var = num_index_var_in_unsafe;
  return run_backward_search(st);
}

// The verdict of a whole run: 3 safe, 2 unsafe, 0 none.
inline int verdict_of(const std::string& text, const search_options& o = {}) {
  load(text);
  tesk_engine::entry_state st;
  if (!search_loaded(st, o)) return -1;
  return tesk_engine::print_results(st);
}

}  // namespace tesk_test

#endif  // TESK_TEST_SEARCH_FIXTURE_H
