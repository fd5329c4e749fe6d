// Nested searches that prove candidate invariants, and bound discovery.
#include "invariants_check.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "auxiliary.h"
#include "fixpoint.h"
#include "new_auxiliary_context.h"
#include "newconfig.h"
#include "preimage.h"

namespace tesk_engine {

namespace {

// Only the n characters of `s` are copied; the terminating zero comes from calloc's cleared bytes.
// `extra` must therefore be at least 1, and anything beyond that is spare room at the end.
char* copy_text(const char* s, std::size_t extra) {
  std::size_t n = std::strlen(s);
  char* p = static_cast<char*>(std::calloc(n + extra, 1));
  if (p == nullptr) {
    std::printf("\nError: out of memory!\n");
    engine_exit(0);
  }
  std::memcpy(p, s, n);
  return p;
}

void equals_rule() {
  std::printf("\n");
  for (int i = 0; i < 90; ++i) std::putchar('=');
}

bool is_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '\'';
}

// Whether `text` holds the cell name[index] with nothing of a longer name
// before it.
bool holds_cell(const char* text, const char* name, const char* index) {
  // With name "a" and index "x" the search text is "a[x]". In "ba[x]" the match is preceded by
  // 'b', a name character, so the loop moves on to the next occurrence instead of accepting it.
  const std::string cell = std::string(name) + "[" + index + "]";
  for (const char* p = std::strstr(text, cell.c_str()); p != nullptr;
       p = std::strstr(p + 1, cell.c_str()))
    if (p == text || !is_name_char(p[-1])) return true;
  return false;
}

// The location a guard requires of the first array: the numeral after
// "(= pc[x] " (or "(= pc[z1] "); 0 when there is none.
int guard_location(const char* guard) {
  for (const char* index : {"x", "z1"}) {
    const std::string pattern = std::string("(= ") + array_var[1] + "[" + index + "] ";
    const char* p = str_nb_findplus(pattern.c_str(), guard);
    if (*p == '\0') continue;
    p = std::strchr(p, ']');
    if (p == nullptr) continue;
    ++p;
    while (*p == ' ') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
    long v = std::strtol(p, nullptr, 10);
    // The bound keeps the numeral within int. Zero is the "no location" answer, so a guard that
    // requires location 0 is treated like one that names none.
    return v > 0 && v < 1000000000L ? static_cast<int>(v) : 0;
  }
  return 0;
}

// Proves the bound candidate `text`: true when it is a stored invariant
// already or when its nested search closes. False, without a search, when
// the candidate table is full.
bool prove_bound(const std::string& text, bool* p_room) {
  // The comparison is on exact text. A logically equal bound written differently is not recognised
  // here and goes through a search.
  for (int i = 1; i <= number_invariants && i < MAX_INVARIANTS; ++i)
    if (invariants[i].description != nullptr && text == invariants[i].description) return true;
  if (number_cand_invariants + 1 >= MAX_CAND_INVARIANTS) {
    *p_room = false;
    return false;
  }
  // The slot is counted before the search because check_invariants rejects any k above
  // number_cand_invariants.
  const int k = ++number_cand_invariants;
  config& c = cand_invariants[k];
  std::memset(&c, 0, sizeof c);
  c.description = copy_text(text.c_str(), 5);
  c.var = 1;
  // Kind 'i' makes check_invariants search in mode 'i', which also keeps the dynamic abstraction
  // out, as that applies to mode 'a' only.
  c.deleted = 'i';
  const int ok = check_invariants(k);
  ++number_explored_cand_invariants;
  return ok == 1;
}

// Appends `ext` to the guard of rule t when it fits; a bound that does not
// fit is simply not used.
void extend_guard(int t, const std::string& ext) {
  char* g = transition_list[t].guard;
  // The strict comparison keeps the joined text at GUARD_LENGTH - 1 characters or fewer, leaving
  // one byte for the terminator.
  if (std::strlen(g) + ext.size() < static_cast<std::size_t>(GUARD_LENGTH))
    std::strcat(g, ext.c_str());
}

}  // namespace

void rebuild_constant_tables(config& n) {
  for (int a = 0; a < MAX_ARRAYS; ++a) std::memset(n.info_bounded[a], 0, sizeof n.info_bounded[a]);
  full_build_info_bounded(n.description ? n.description : "", n.info_bounded, n.var, expr_t);
  for (int a = 1; a <= current_ARRVAR; ++a) {
    if (is_global[a] != 1) continue;
    int value = 0;
    for (int k = 1; k <= n.var && k < MAX_VAR && value == 0; ++k) value = n.info_bounded[a][k];
    if (value == 0) continue;
    for (int k = 1; k <= n.var && k < MAX_VAR; ++k) n.info_bounded[a][k] = value;
  }
  std::memset(n.info, 0, sizeof n.info);
  // The copy of row 1 is taken after the spreading above, so it already has the value of a global
  // first array at each variable in use.
  for (int k = 1; k < MAX_VAR; ++k) n.info[k] = n.info_bounded[1][k];
}

// The result lives in a static buffer that the next call overwrites. Print or copy it before
// calling again, and do not hold two results at once.
const char* displayed_formula(const char* formula) {
  static std::vector<char> stripped(WORK_BUFFER_SIZE), shown(WORK_BUFFER_SIZE);
  remove_fake_argument(formula, stripped.data(), stripped.size());
  const char* out = stripped.data();
  if (current_ARRVAR_pp > 0) {
    formula_pp(stripped.data(), shown.data(), 0, shown.size());
    out = shown.data();
  }
  // Writing through the cast is allowed because `out` points into one of the two static vectors,
  // not into the caller's formula.
  char* end = const_cast<char*>(out) + std::strlen(out);
  while (end > out && (end[-1] == ' ' || end[-1] == '\n')) *--end = '\0';
  return out;
}

// `last` is an index, not a count, so slots 0 to `last` are released, clamped to the table size.
void clear_nested_table(int last) {
  if (last >= MAX_INV_NODES) last = MAX_INV_NODES - 1;
  for (int j = 0; j <= last; ++j) release_config(node_list_inv[j]);
}

// Runs a search of its own from `formula` in node_list_inv. Returns 1 when no node is left to
// expand, 0 when safety_check or an expansion reports 0, and -1 when the search gives up. The
// nodes stay in the table up to *p_last, so the caller must read them and then call
// clear_nested_table.
int nested_search(const char* formula, int var, char mode, int* p_last, int level_limit) {
  *p_last = 0;
  config& n0 = node_list_inv[0];
  release_config(n0);
  if (var < 0 || var > MAX_INDEX_VARS) return -1;
  std::strcpy(n0.path_id, "[0]");
  n0.path = copy_text("[0]", 1);
  std::strcpy(n0.father_path_id, "[ ]");
  n0.var = var;
  // A formula of blanks alone becomes "true true", which gives the node predicate's conjunction
  // something to join.
  const bool empty = std::strspn(formula, " \n") == std::strlen(formula);
  n0.description = copy_text(empty ? "true true" : formula, 10);
  n0.father = -1;
  n0.depth = 1;
  n0.deleted = 'n';
  n0.visited = 'n';
  n0.father_refined = 'n';
  rebuild_constant_tables(n0);

  int status = 1;
  int last = 0;
  // The nested table has a fixed size whatever limit the input asked for.
  const int saved_limit = current_MAX_INV_NODES;
  if (current_MAX_INV_NODES > MAX_INV_NODES) current_MAX_INV_NODES = MAX_INV_NODES;
  // Declarations made for the nested nodes live in this scope only.
  int local_max = max_used_index_var;
  // The matching pop drops the predicates of the nested nodes, so the next search can define the
  // name for "[0]" again.
  smt_send("(push)");
  define_node_predicate(mode, n0);
  if (adjust_variables(var, mode, &local_max, &status) != 1)
    status = -1;
  else if (safety_check("[0]", var, mode) == 0)
    status = 0;
  if (level_limit <= 0) {
    // `last` grows as espandi_nodo appends nodes, so the loop reaches the new ones too. Catching
    // up with `last` while status is still 1 is what closes the search.
    for (int j = 0; j <= last && status == 1; ++j)
      espandi_nodo(j, mode, &last, node_list_inv, &local_max, &status, newformula);
  } else {
    // Here nodes are expanded by number of index variables: pass k takes those with at most k. A
    // root with no variables starts at level 1.
    for (int k = var < 1 ? 1 : var; status == 1; ++k) {
      // `last` grows while a pass runs: nodes it adds within the level are
      // expanded in the same pass.
      for (int j = 0; j <= last && status == 1; ++j) {
        const config& nd = node_list_inv[j];
        if (nd.visited == 'n' && nd.deleted != 'y' && nd.var <= k)
          espandi_nodo(j, mode, &last, node_list_inv, &local_max, &status, newformula);
      }
      if (status != 1) break;
      int highest = 0;
      for (int j = 0; j <= last; ++j)
        if (node_list_inv[j].deleted != 'y' && node_list_inv[j].var > highest)
          highest = node_list_inv[j].var;
      // Suppose k is 2 and level_limit is 2. If the highest live node has 2 variables, 3 > 2 ends
      // the search with status 1; if it has 3, the level test below gives it up with -1.
      if (k + 1 > highest) break;  // every node has been expanded
      if (k + 1 > level_limit) {
        status = -1;
        break;
      }
    }
  }
  smt_send("(pop)");
  error_check();
  current_MAX_INV_NODES = saved_limit;
  *p_last = last;
  return status;
}

// Returns 1 only if the search from candidate k closes. In that case the nodes found are also
// added to `invariants`, so one candidate can yield several invariants.
int check_invariants(int k) {
  if (k < 1 || k > number_cand_invariants || k >= MAX_CAND_INVARIANTS) return 0;
  const config& cand = cand_invariants[k];
  if (cand.description == nullptr) return 0;
  const char mode = cand.deleted == 'a' ? 'a' : 'i';

  const bool dynamic = dynamic_PA == 'y' && mode == 'a';
  if (dynamic) {
    // Abstract every array but those the candidate names.
    for (int a = 0; a < MAX_DECLARED_ARRAYS + 1; ++a) abstract_signatures[0][a] = 1;
    const char* f = cand.description;
    // Walks back from each '[' to the start of the name before it. In "(= a[z1] 3)" the name found
    // is "a", and its flag is cleared so that array stays exact.
    for (const char* b = std::strchr(f, '['); b != nullptr; b = std::strchr(b + 1, '[')) {
      const char* s = b;
      while (s > f && is_name_char(s[-1])) --s;
      const std::size_t n = static_cast<std::size_t>(b - s);
      for (int a = 1; a <= current_ARRVAR; ++a)
        if (std::strlen(array_var[a]) == n && std::strncmp(array_var[a], s, n) == 0)
          abstract_signatures[0][a] = 0;
    }
  }

  int last = 0;
  const int status = nested_search(cand.description, cand.var, mode, &last);
  if (status == 1) {
    if (!silent) {
      equals_rule();
      std::printf("\nInvariants found:");
    }
    int shown = 0;
    // A node describes states that cannot occur, so its formula is stored as it stands and printed
    // under a "not".
    for (int j = 0; j <= last; ++j) {
      config& nd = node_list_inv[j];
      if (nd.description == nullptr) continue;
      std::size_t len = std::strlen(nd.description);
      if (len > 0 && nd.description[len - 1] == '\n') nd.description[--len] = '\0';
      if (!silent) {
        std::printf("\n %d: (forall ", ++shown);
        for (int z = 1; z <= nd.var; ++z) std::printf("(z%d %s) ", z, "index");
        std::printf("(not (and  %s)))", displayed_formula(nd.description));
      }
      // Only one- and two-variable invariants take part in covering tests.
      if (number_invariants + 1 < MAX_INVARIANTS && (nd.var == 1 || nd.var == 2)) {
        const int n = ++number_invariants;
        config& inv = invariants[n];
        release_config(inv);
        inv.description = copy_text(nd.description, 1);
        inv.var = nd.var;
        // n < MAX_INVARIANTS, so the label always fits.
        std::snprintf(inv.path_id, sizeof inv.path_id, "[%hu]", static_cast<unsigned short>(n));
        for (int z = 1; z <= 2; ++z) {
          inv.info[z] = nd.info[z];
          for (int a = 0; a < MAX_ARRAYS; ++a) inv.info_bounded[a][z] = nd.info_bounded[a][z];
        }
        // nested_search has already popped its scope, so this definition lands in the surrounding
        // one and outlives the search.
        define_invariant_predicate(inv);
      }
    }
    if (!silent) equals_rule();
  }
  // The stored invariants own copies of their texts, so the nested nodes can be released now.
  clear_nested_table(last);
  if (dynamic)
    for (int a = 0; a < MAX_DECLARED_ARRAYS + 1; ++a) abstract_signatures[0][a] = 0;
  return status == 1 ? 1 : 0;
}

// For rules whose guard fixes the location in the first array, tries to prove bounds on the global
// integer cells the guard mentions. Proven bounds are stored as invariants and, with cegar on,
// also appended to the guard. It stops early once the candidate table is full.
void determinebounds() {
  if (is_global[1] == 0 || current_ARRVAR < 1) return;
  const int saved_nodes = current_MAX_INV_NODES;
  // Each bound gets a small search: 30 rules allow 40 nodes, subject to the table size. The former
  // limit is put back at the end.
  current_MAX_INV_NODES = current_NTRANS + 10;
  if (current_MAX_INV_NODES > MAX_INV_NODES) current_MAX_INV_NODES = MAX_INV_NODES;
  const char* pc = array_var[1];
  bool room = true;
  std::vector<int> marked;
  for (int t = 1; t <= current_NTRANS && room; ++t) {
    const char* guard = transition_list[t].guard;
    const int L = guard_location(guard);
    if (L == 0) continue;
    // The cells are collected before extend_guard changes this guard, so appended bounds do not
    // affect which arrays are taken.
    marked.clear();
    for (int a = 2; a <= current_ARRVAR; ++a) {
      if (is_global[a] != 1) continue;
      if (std::strncmp(type_array[a], "int", 3) != 0 && std::strncmp(type_array[a], "nat", 3) != 0)
        continue;
      if (holds_cell(guard, array_var[a], "x") || holds_cell(guard, array_var[a], "z1"))
        marked.push_back(a);
    }
    const std::string at = std::string("(= ") + pc + "[z1] " + std::to_string(L) + ") ";
    auto cell = [](int a) { return std::string(array_var[a]) + "[z1]"; };

    for (int p = 1; p <= number_of_symbolic_parameters && room; ++p) {
      const std::string P = symbolic_parameters[p];
      for (int a : marked) {
        if (!room) break;
        // The candidate is the negation of the wanted bound. If "cell >= P at L" is excluded, the
        // guard gets "cell < P"; failing that, excluding "cell > P" gives the weaker "cell <= P".
        if (prove_bound(at + "(>= " + cell(a) + " " + P + ") ", &room)) {
          if (cegar > 0) extend_guard(t, " (< " + cell(a) + " " + P + ") ");
        } else if (room && prove_bound(at + "(> " + cell(a) + " " + P + ") ", &room)) {
          if (cegar > 0) extend_guard(t, " (<= " + cell(a) + " " + P + ") ");
        }
      }
    }
    for (std::size_t i = 0; i < marked.size() && room; ++i)
      for (std::size_t k = i + 1; k < marked.size() && room; ++k) {
        const std::string A = cell(marked[i]), B = cell(marked[k]);
        // Each candidate excludes one side; the guard gets the side that holds.
        const char* tries[4][2] = {
            {"(>= ", " (< "}, {"(> ", " (<= "}, {"(< ", " (>= "}, {"(<= ", " (> "}};
        // The first relation that is proved ends the tries for this pair, so at most one literal
        // per pair is appended.
        for (auto& tr : tries) {
          if (!room) break;
          if (prove_bound(at + tr[0] + A + " " + B + ") ", &room)) {
            if (cegar > 0) extend_guard(t, std::string(tr[1]) + A + " " + B + ") ");
            break;
          }
        }
      }
  }
  current_MAX_INV_NODES = saved_nodes;
}

}  // namespace tesk_engine
