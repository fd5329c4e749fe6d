// Safety and covering tests. Both are one "(push)", assertions, checks and
// one "(pop)"; stored nodes and invariants are asserted through their
// predicates, so a test sends only short applications, never formulas again.
#include "fixpoint.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "covering.h"
#include "new_auxiliary_context.h"

namespace tesk_engine {

namespace {

// Asks the SMT solver whether a node can meet the initial states and whether a candidate formula
// is already covered. Coverage is shown by refutation: negated instances of invariants and stored
// nodes pile up beside the candidate, and unsat means they cover it together. fixpoint_check sends
// the invariants first, then passes stored nodes to testa_fixed and testa, which enumerate
// substitutions for assert_instance to send. All these functions build their text in this one
// buffer, so a command must be sent before the next is begun.
std::string g_cmd;  // the command being built; keeps its capacity

// Two known constants that differ contradict each other; 0 means unknown.
inline bool clash(int a, int b) { return a != 0 && b != 0 && a != b; }

// Variable i of `old` may stand for candidate variable h: the known locations
// and the known constants of every array from the second on agree.
bool compatible(const config& old, int i, const int* vcod, const int (*vcod_bounded)[MAX_VAR],
                int h) {
  if (clash(old.info[i], vcod[h])) return false;
  for (int a = 2; a <= current_ARRVAR; ++a)
    if (clash(old.info_bounded[a][i], vcod_bounded[a][h])) return false;
  return true;
}

// The refinement count is part of the predicate's name: with c 'r', path_id 12 and two refinements
// the name is r12[2], and with none it is r12.
void append_name(std::string& out, char c, const config& n) {
  out += c;
  out += n.path_id;
  if (n.refinements_number != 0) {
    out += '[';
    out += std::to_string(n.refinements_number);
    out += ']';
  }
}

// The negation excludes the states of the stored node under this substitution, so an unsat answer
// later means the instances sent leave no state of the candidate. sub is read from index 1.
void assert_instance(const config& old, char c, const int* sub) {
  g_cmd.clear();
  g_cmd += "(assert (not (";
  append_name(g_cmd, c, old);
  g_cmd += ' ';
  for (int i = 1; i <= old.var; ++i) g_cmd += cell_args(sub[i]);
  g_cmd += ")))";
  smt_send(g_cmd);
}

// The walk starts at n itself and stops before node 0, which is therefore never tested. Passing -1
// as nno leaves only the deletion test.
bool has_on_chain(const config* list, int n, int nno, bool deleted) {
  for (int m = n; m > 0; m = list[m].father) {
    if (m == nno) return true;
    if (deleted && list[m].deleted == 'y') return true;
  }
  return false;
}

}  // namespace

int safety_check(const char* path, int num_index_var, char c, unknown_meets on_unknown) {
  cell_args(num_index_var);  // refuses a count beyond the index variables
  smt_send("(push)");
  if (num_index_var_in_initial == 1) {
    for (int k = 1; k <= num_index_var; ++k) {
      g_cmd.clear();
      g_cmd += "(assert (initial ";
      g_cmd += cell_args(k);
      g_cmd += "))";
      smt_send(g_cmd);
    }
  } else {
    // Pairs are ordered and include k == m, so two index variables give four assertions.
    for (int k = 1; k <= num_index_var; ++k)
      for (int m = 1; m <= num_index_var; ++m) {
        g_cmd.clear();
        g_cmd += "(assert (initial ";
        g_cmd += cell_args(k);
        g_cmd += cell_args(m);
        g_cmd += "))";
        smt_send(g_cmd);
      }
  }
  g_cmd.clear();
  g_cmd += "(assert (";
  g_cmd += c;
  g_cmd += path;
  g_cmd += "   ";
  for (int k = 1; k <= num_index_var; ++k) g_cmd += cell_args(k);
  g_cmd += "))";
  smt_send(g_cmd);
  smt_answer a = smt_check();
  // The reason for an unknown answer is fetched before any further command goes to the solver.
  const bool out_of_time = a == smt_answer::unknown && smt_ran_out_of_time();
  error_check();
  smt_send("(pop)");
  if (a == smt_answer::unknown && on_unknown == unknown_meets::stop) {
    if (out_of_time) {
      std::printf("\n\nThe SMT solver could not decide whether node %s meets the initial states."
                  "\nA solver check ran out of its time limit (%s).\n",
                  path, time_limit_text().c_str());
    } else {
      std::printf("\n\nThe SMT solver could not decide whether node %s meets the initial states "
                  "(unknown answer): no verdict.\n",
                  path);
    }
    engine_exit(0);
  }
  // Only unsat proves the node disjoint from the initial states; sat and a tolerated unknown both
  // give 0.
  return a == smt_answer::unsat ? 1 : 0;
}

int safety_check(const char* path, int num_index_var, char c) {
  return safety_check(path, num_index_var, c,
                      c == 'r' ? unknown_meets::stop : unknown_meets::maybe);
}

// Backtracking over one-to-one maps from the stored node's variables to the candidate's: position
// k tries each free h from H up, and a full map is asserted and counted. With fixed_var 1 and
// three variables on both sides, at most (1,2,3) and (1,3,2) are sent. A node with more variables
// than the candidate has no such map and adds nothing.
int testa(const config& explore, const int* vcod, const int (*vcod_bounded)[MAX_VAR],
          char** info_count, int ncod, int k, int H, char c, int number_conf, int* sub,
          int* used) {
  if (explore.deleted == 'y' || explore.var > ncod) return number_conf;
  if (fixed_var >= explore.var) {
    int id[MAX_VAR + 1];
    for (int i = 0; i <= MAX_INDEX_VARS; ++i) id[i] = i;
    assert_instance(explore, c, id);
    return number_conf + 1;
  }
  const char* term = (explore.info_count != nullptr && info_count != nullptr)
                         ? explore.info_count[k]
                         : nullptr;
  for (int h = H; h <= ncod; ++h) {
    if (used[h] || !compatible(explore, k, vcod, vcod_bounded, h)) continue;
    if (term != nullptr) {
      bool elsewhere = false;
      // If another candidate variable carries the same term, k may not stand for h. When no
      // variable carries it, h stays allowed.
      for (int g = 1; g <= ncod && !elsewhere; ++g)
        elsewhere = g != h && info_count[g] != nullptr && std::strcmp(info_count[g], term) == 0;
      if (elsewhere) continue;
    }
    sub[k] = h;
    used[h] = 1;
    if (k == explore.var) {
      assert_instance(explore, c, sub);
      ++number_conf;
    } else {
      number_conf = testa(explore, vcod, vcod_bounded, info_count, ncod, k + 1, fixed_var + 1, c,
                          number_conf, sub, used);
    }
    used[h] = 0;
  }
  return number_conf;
}

int testa_fixed(const config& explore, const int* vcod, const int (*vcod_bounded)[MAX_VAR],
                char** info_count, int ncod, char c, int number_conf) {
  int sub[MAX_VAR + 1] = {};
  int used[MAX_VAR + 1] = {};
  int fixed = fixed_var < 0 ? 0 : (fixed_var > MAX_INDEX_VARS ? MAX_INDEX_VARS : fixed_var);
  for (int i = 1; i <= fixed; ++i) {
    sub[i] = i;
    used[i] = 1;
  }
  return testa(explore, vcod, vcod_bounded, info_count, ncod, fixed + 1, fixed + 1, c,
               number_conf, sub, used);
}

int fixpoint_check(const int* newinfo, const int (*newinfo_bounded)[MAX_VAR], char** info_count,
                   int var, char c, const char* newformula, config* node_list,
                   const int* p_numbernodes, int nno, lista_nodi* covering) {
  cell_args(var);  // refuses a count beyond the index variables
  smt_send("(push)");
  g_cmd.clear();
  g_cmd += "(assert (and ";
  g_cmd += newformula;
  g_cmd += "))";
  smt_send(g_cmd);

  auto covered = [](int pops) {
    for (int i = 0; i < pops; ++i) smt_send("(pop)");
    error_check();
    return 1;
  };

  // Proved invariants, newest first.
  int pending = 0;
  for (int i = number_invariants; i >= 1; --i) {
    const config& inv = invariants[i];
    if (inv.var == 1) {
      for (int k = 1; k <= var; ++k) {
        if (!compatible(inv, 1, newinfo, newinfo_bounded, k)) continue;
        g_cmd.clear();
        g_cmd += "(assert (not (in";
        g_cmd += inv.path_id;
        g_cmd += ' ';
        g_cmd += cell_args(k);
        g_cmd += ")))";
        smt_send(g_cmd);
        ++pending;
      }
    } else if (inv.var == 2) {
      // The two variables must differ, so three candidate variables give at most six instances per
      // invariant.
      for (int k = 1; k <= var; ++k)
        for (int m = 1; m <= var; ++m) {
          if (k == m || !compatible(inv, 1, newinfo, newinfo_bounded, k) ||
              !compatible(inv, 2, newinfo, newinfo_bounded, m))
            continue;
          g_cmd.clear();
          g_cmd += "(assert (not (in";
          g_cmd += inv.path_id;
          g_cmd += ' ';
          g_cmd += cell_args(k);
          g_cmd += cell_args(m);
          g_cmd += ")))";
          smt_send(g_cmd);
          ++pending;
        }
    }
    // Checking in batches allows an early exit without a solver call per invariant. Only the
    // counter is reset; the assertions stay in force for later checks.
    if (pending > 9) {
      if (smt_check() == smt_answer::unsat) return covered(1);
      pending = 0;
    }
  }
  // This runs even with nothing pending, so a candidate that is contradictory by itself also
  // counts as covered.
  if (smt_check() == smt_answer::unsat) return covered(1);

  const bool record = covering != nullptr && cegar > 0 && c == 'r';
  lista_nodi* tail = covering;
  while (tail != nullptr && tail->next != nullptr) tail = tail->next;

  int count = 0;
  // Tests one stored node; true when the candidate is found covered.
  auto try_node = [&](int n) -> bool {
    const config& old = node_list[n];
    int fixed = fixed_var > MAX_INDEX_VARS ? MAX_INDEX_VARS : fixed_var;
    for (int i = 1; i <= fixed && i <= old.var && i <= var; ++i)
      if (clash(old.info[i], newinfo[i])) return false;
    if (weak_test == 'y') smt_send("(push)");
    int added = testa_fixed(old, newinfo, newinfo_bounded, info_count, var, c, 0);
    // Records each node that contributed an instance, before the solver says whether it was
    // needed. Appending at the tail keeps the caller's head pointer valid.
    if (record && added > 0) {
      lista_nodi* e = push_front(nullptr, n);
      if (tail == nullptr) {
        tail = e;
      } else {
        tail->next = e;
        tail = e;
      }
    }
    if (weak_test == 'y') {
      // Returning here leaves this node's push open, which is why covered_pops is 2 in weak mode.
      // Otherwise the pop drops its instances, so each node is tested without the others.
      if (added > 0 && smt_check() == smt_answer::unsat) return true;
      smt_send("(pop)");
      return false;
    }
    count += added;
    // With a limit of 20 and nodes adding 6 instances each, the count runs 6, 12, 18, 24 and the
    // check comes after the fourth node. Earlier instances remain asserted after the reset.
    if (count > max_collected_conf) {
      if (smt_check() == smt_answer::unsat) return true;
      count = 0;
    }
    return false;
  };
  const int covered_pops = weak_test == 'y' ? 2 : 1;

  // The key buckets hold positions in the global node_list, so they are used only when the
  // parameter is that same array.
  const bool keyed = c == 'r' && cegar == 0 && key_search > 0 && node_list == tesk_engine::node_list;
  const int key = keyed ? newinfo_bounded[key_search][1] : 0;
  if (keyed && key >= 1 && key <= 9) {
    const int buckets[2] = {key, 0};
    for (int b : buckets) {
      for (int i = key_node_numbers[b] - 1; i >= 0; --i) {
        int n = key_nodes[b][i];
        // A non-negative nno means the candidate is itself stored and must not cover itself. With
        // a negative nno, deleted nodes get through here, but testa adds nothing for them.
        if (nno >= 0 && (n == nno || node_list[n].deleted == 'y')) continue;
        if (try_node(n)) return covered(covered_pops);
      }
    }
  } else {
    const bool skip_younger = cegar > 0 && nno >= 0 && node_list[nno].coverings_number > 0;
    for (int n = *p_numbernodes; n >= 0; --n) {
      if (nno >= 0 && (n == nno || node_list[n].deleted == 'y')) continue;
      // A node descending from nno, or with a deleted node on its father chain, may not help cover
      // it.
      if (cegar > 0 && has_on_chain(node_list, n, nno, true)) continue;
      if (skip_younger && node_list[n].true_number > node_list[nno].true_number) continue;
      if (forward_tests == 'y' && has_on_chain(node_list, n, -1, true)) continue;
      if (try_node(n)) return covered(covered_pops);
    }
  }

  int result = 0;
  // A zero count means nothing was asserted since the last check; in weak mode it is always zero,
  // as each node was already decided alone.
  if (count > 0 && smt_check() == smt_answer::unsat) result = 1;
  smt_send("(pop)");
  error_check();
  return result;
}

}  // namespace tesk_engine
