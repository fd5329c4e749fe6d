// Node expansion, preimage candidates and node creation.
#include "newconfig.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "abstraction.h"
#include "auxiliary.h"
#include "covering.h"
#include "fixpoint.h"
#include "flattening.h"
#include "invariants_gen.h"
#include "new_auxiliary.h"
#include "new_auxiliary_context.h"
#include "preimage.h"
#include "semplificazione.h"

namespace tesk_engine {

namespace {

unsigned char g_phases[MAX_NODES];

// How often the tree below each main-search node was withdrawn and built
// again. A path check that fails the same way every time would rebuild the
// same nodes forever; past this bound the run ends without a verdict.
constexpr int kMaxRebuilds = 100;
int g_rebuilds[MAX_NODES];

char* copy_text(const char* s, std::size_t extra = 1) {
  std::size_t n = std::strlen(s);
  char* p = static_cast<char*>(std::calloc(n + extra, 1));
  if (p == nullptr) {
    std::printf("\nError: out of memory!\n");
    engine_exit(0);
  }
  std::memcpy(p, s, n);
  return p;
}

const char* trimmed_end(const char* b, const char* e) {
  while (e > b && (e[-1] == ' ' || e[-1] == '\n' || e[-1] == '\t')) --e;
  return e;
}

// Whether some case other than the one for the cell at x gives an array a
// value other than its own cell at j: the rule then changes cells that a node
// may mention without mentioning x, so x must also be tried as a fresh index.
// The computed complexity alone does not say this for every rule (a rule whose
// only changes are in cases "(not (= y j))" keeps the complexity it was given).
bool changes_beyond_x(const transition& r) {
  for (int c = 2; c <= r.num_cases && c < MAX_CASES; ++c) {
    for (int a = 1; a <= current_ARRVAR; ++a) {
      const char* v = r.values[c][a];
      while (*v == ' ' || *v == '\n' || *v == '\t') ++v;
      const char* e = trimmed_end(v, v + std::strlen(v));
      std::size_t n = std::strlen(array_var[a]);
      bool identity = static_cast<std::size_t>(e - v) == n + 3 &&
                      std::strncmp(v, array_var[a], n) == 0 && std::strncmp(v + n, "[j]", 3) == 0;
      if (!identity) return true;
    }
  }
  return false;
}

[[noreturn]] void no_case_for_index(int t) {
  std::printf("\nTransition n.%d has no update case for an index other than its own index "
              "variables: no verdict.\n",
              t);
  engine_exit(0);
}

// The node number inside a label such as "[12]".
int label_number(const char* label) { return std::atoi(label + 1); }

// Fills the constant-value tables of `n` (over `nv` variables) from the
// conjunction, or from the text when there is none. 'y' on two different
// constants for one cell.
char build_tables(config& n, const cnj* conj, const char* text, int nv) {
  for (int a = 0; a < MAX_ARRAYS; ++a) std::memset(n.info_bounded[a], 0, sizeof n.info_bounded[a]);
  char clash = 'n';
  if (conj != nullptr)
    clash = new_full_build_info_bounded(conj, n.info_bounded, nv);
  else
    full_build_info_bounded(text, n.info_bounded, nv, expr_t);
  // A global array holds one value at every index.
  for (int a = 1; a <= current_ARRVAR; ++a) {
    if (is_global[a] != 1) continue;
    int value = 0;
    for (int k = 1; k <= nv && value == 0; ++k) value = n.info_bounded[a][k];
    if (value == 0) continue;
    for (int k = 1; k <= nv; ++k) n.info_bounded[a][k] = value;
  }
  std::memset(n.info, 0, sizeof n.info);
  for (int k = 1; k <= nv; ++k) n.info[k] = n.info_bounded[1][k];
  return clash;
}

char** make_info_count(const cnj* conj, int nv) {
  char** tab = static_cast<char**>(std::calloc(static_cast<std::size_t>(nv) + 1, sizeof(char*)));
  info_count_build(conj, nv, tab);
  return tab;
}

void free_info_count(char** tab, int nv) {
  if (tab == nullptr) return;
  for (int k = 0; k <= nv && k < MAX_VAR; ++k) std::free(tab[k]);
  std::free(tab);
}

// Simplifies `text` in place eliminating `e`; an empty result becomes
// "true true". Returns the conjunction (owned by the caller).
cnj* simplify(char* text, char precision, char domain, const char* e) {
  cnj* conj = crea_cnj(text, precision, domain, e);
  stampa_cnj(conj, text, e);
  if (is_empty(text) == 'y') std::strcpy(text, "true true");
  return conj;
}


// A removed node keeps its place in the table; its father is encoded below
// -100 so that no chain of fathers passes through it again.
void mark_removed(config& n, int k) {
  if (n.father >= 0) n.father = -1000 - n.father;
  const std::string label = "[" + std::to_string(n.father) + "]";
  if (label.size() < sizeof n.father_path_id)
    std::memcpy(n.father_path_id, label.c_str(), label.size() + 1);
  (void)k;
}

bool chain_reaches(int j, int m) {
  for (int f = node_list[j].father, steps = 0; f >= 0 && steps <= numbernodes;
       f = node_list[f].father, ++steps)
    if (f == m) return true;
  return false;
}

bool chain_ends_encoded(int j) {
  int f = j;
  for (int steps = 0; node_list[f].father >= 0 && steps <= numbernodes; ++steps)
    f = node_list[f].father;
  return node_list[f].father < -100;
}

// Refinement could not recompute the node at `cutpoint`: the new node N is
// withdrawn and the tree below the cut point's father is built again.
void withdraw_below_cut_point(int N, int cutpoint, const int* p_numbernodes) {
  config& n = node_list[N];
  n.deleted = 'y';
  free_list(n.sons);
  n.sons = nullptr;
  free_list(n.covered_nodes);
  n.covered_nodes = nullptr;
  mark_removed(n, N);
  if (!silent) std::printf("\nnode %d is removed", N);
  define_node_predicate('r', n);

  const int m = cutpoint <= *p_numbernodes ? node_list[cutpoint].father : -1;
  if (m < 0) return;
  if (m < MAX_NODES && ++g_rebuilds[m] > kMaxRebuilds) {
    std::printf("\nThe search tree below node %d has been built again %d times: its paths cannot "
                "be recomputed (no verdict).\n",
                m, kMaxRebuilds);
    engine_exit(0);
  }
  node_list[m].visited = 'n';
  bbss_uncover(m);
  for (int j = 0; j <= *p_numbernodes; ++j) {
    config& d = node_list[j];
    const bool below = j != m && chain_reaches(j, m);
    if (!below && !(d.deleted != 'y' && chain_ends_encoded(j))) continue;
    mark_removed(d, j);
    d.deleted = 'y';
    d.visited = 'y';
    if (!silent) std::printf("\nNode %d is removed", j);
    ++deletednodes;
    for (int k = 0; k <= *p_numbernodes; ++k)
      for (lista_nodi* l = node_list[k].covered_nodes; l != nullptr; l = l->next)
        if (l->numero == j) l->numero = -j;
  }
}

}  // namespace

// The top-level items of a conjunction text.
void split_literals(const char* text, std::vector<std::string>& out) {
  out.clear();
  const char* p = text;
  while (*p) {
    while (*p == ' ' || *p == '\n' || *p == '\t' || *p == ')') ++p;
    if (!*p) break;
    const char* b = p;
    if (*p == '(') {
      int depth = 0;
      do {
        if (*p == '(') ++depth;
        if (*p == ')') --depth;
        ++p;
      } while (*p && depth > 0);
    } else {
      while (*p && *p != ' ' && *p != '\n' && *p != '\t' && *p != ')' && *p != '(') ++p;
    }
    out.emplace_back(b, static_cast<std::size_t>(p - b));
  }
}

std::string without_implied_literals(const char* text) {
  static std::vector<std::string> lits;
  static std::string cmd;
  split_literals(text, lits);
  std::vector<bool> kept(lits.size(), true);
  for (std::size_t i = 0; i < lits.size(); ++i) {
    cmd = "(assert (and ";
    bool any = false;
    for (std::size_t j = 0; j < lits.size(); ++j) {
      if (j == i || !kept[j]) continue;
      cmd += lits[j];
      cmd += ' ';
      any = true;
    }
    if (!any) continue;
    cmd += " ))";
    smt_send("(push)");
    smt_send(cmd);
    smt_send("(assert (not " + lits[i] + " ))");
    // An unknown answer keeps the literal.
    if (smt_check() == smt_answer::unsat) kept[i] = false;
    smt_send("(pop)");
  }
  std::string out;
  for (std::size_t i = 0; i < lits.size(); ++i)
    if (kept[i]) {
      out += ' ';
      out += lits[i];
      out += ' ';
    }
  return out;
}

int expansion_phases(int k) { return k >= 0 && k < MAX_NODES ? g_phases[k] : 0; }

void clear_expansion_phases() {
  std::memset(g_phases, 0, sizeof g_phases);
  std::memset(g_rebuilds, 0, sizeof g_rebuilds);
}

int identifications(int t, int n, int (*pairs)[2], int capacity) {
  const transition& r = transition_list[t];
  int count = 0;
  auto add = [&](int x, int y) {
    if (count < capacity) {
      pairs[count][0] = x;
      pairs[count][1] = y;
    }
    ++count;
  };
  if (r.var <= 0) {
    add(1, 1);
    return count;
  }
  const bool fresh_x = r.complexity >= 1 || changes_beyond_x(r);
  const int last_x = fresh_x ? n + 1 : std::max(n, 1);
  if (r.var == 1) {
    for (int x = 1; x <= last_x; ++x) add(x, 1);
    return count;
  }
  for (int x = 1; x <= last_x; ++x)
    for (int y = 1; y <= n + 1; ++y)
      if (x != y) add(x, y);
  // Both index variables of the rule away from every node variable: needed
  // whenever the rule changes cells the node mentions while its guard reads
  // two other cells.
  if (fresh_x && n >= 1) add(n + 1, n + 2);
  return count;
}

void espandi_nodo(int tail_node, char c, int* p_numbernodes, config* node_list,
                  int* p_max_used_index_var, int* p_safe, char* newformula) {
  (void)newformula;  // preimages are built in the global buffer
  config& nd = node_list[tail_node];
  if (nd.deleted == 'y') return;
  if (c == 'r' && *p_numbernodes > intensive_reset) reset_SMT('n');
  if (tail_node >= 1 && backward_simplification == 'y') {
    const bool skip = c == 'r' && ord_var == 1 && breadth != 3;
    if (!skip && back_simplify(tail_node, node_list, c, p_numbernodes) != 0) return;
  }
  // With the more aggressive abstraction modes a covered ancestor stops the
  // expansion too.
  if (c == 'r' && cegar >= 2)
    for (int f = nd.father; f >= 1; f = node_list[f].father)
      if (back_simplify(f, node_list, 'r', p_numbernodes) != 0) return;

  nd.visited = 'y';
  if (c == 'r' && node_list == tesk_engine::node_list && tail_node < MAX_NODES) {
    if (breadth == 2 || breadth == 3)
      g_phases[tail_node] |= ord_var == 0 ? 1 : 2;
    else
      g_phases[tail_node] = 3;
  }

  // A local cursor: abstraction testing runs nested searches, and so nested
  // expansions, from inside this one.
  node cur;
  cur.content = nd;
  const int n = nd.var;
  int pairs[(MAX_INDEX_VARS + 2) * (MAX_INDEX_VARS + 2) + 1][2];
  const int pair_capacity = static_cast<int>(sizeof pairs / sizeof pairs[0]);

  for (int t = 1; t <= current_NTRANS; ++t) {
    const transition& r = transition_list[t];
    if (r.num_cases < 1 && n >= 1) continue;  // no case: the rule writes nothing it could undo
    const int count = std::min(identifications(t, n, pairs, pair_capacity), pair_capacity);
    for (int p = 0; p < count; ++p) {
      cur.last_trans = t;
      cur.last_var = pairs[p][0];
      cur.last_auxvar = pairs[p][1];
      for (int i = 0; i < MAX_VAR; ++i) cur.last_cases[i] = -1;
      for (int i = 1; i <= n; ++i) {
        int k = 1;
        if (r.var == 1) k = initialize_cases(i, cur.last_var, t);
        if (r.var >= 2) k = initialize_cases2(i, cur.last_var, t, cur.last_auxvar);
        if (k == 0) no_case_for_index(t);
        cur.last_cases[i] = k;
      }
      int more = 1;
      while (more) {
        if (*p_safe != 1) return;
        cur.content.var = n;
        int nuovo = tail_node;
        create_config1(cur, c, p_numbernodes, node_list, p_max_used_index_var, p_safe, &nuovo);
        if (*p_safe != 1) return;
        if (c == 'r' && cegar > 0) {
          // Refinement may have changed the node: later preimages start from
          // its current formula. A node whose variables changed is expanded
          // again from the start.
          if (nuovo < 0 || nuovo > *p_numbernodes || node_list[nuovo].deleted == 'y') return;
          if (node_list[nuovo].var != n) {
            node_list[nuovo].visited = 'n';
            return;
          }
          cur.content = node_list[nuovo];
        }
        if (r.var <= 0)
          more = aggiorna0(cur.last_cases, t, n);
        else if (r.var == 1)
          more = aggiorna(cur.last_cases, t, n, cur.last_var);
        else
          more = aggiorna2(cur.last_cases, t, n, cur.last_var, cur.last_auxvar);
      }
    }
  }
}

void create_config1(node to_expand, char c, int* p_numbernodes, config* node_list,
                    int* p_max_used_index_var, int* p_safe, int* p_nuovo) {
  if (node_list[*p_nuovo].deleted == 'y') return;
  const config& nd = to_expand.content;
  const int n = nd.var;
  const int t = to_expand.last_trans;
  const int x = to_expand.last_var;
  const int y = to_expand.last_auxvar;
  const transition& r = transition_list[t];

  if (r.is_global == 'a') {
    if (markE == 'y') return;
    if (nd.building_info[10] == t) return;
  }
  if (r.var == 2 && x == y) return;

  if (!(c == 'r' && cegar > 0)) {
    // The rule's known values after the step must agree with the node's.
    auto clash = [](int a, int b) { return a > 0 && b > 0 && a != b; };
    if (r.var >= 1 && x <= n && x < MAX_VAR) {
      if (clash(nd.info[x], r.info_post)) return;
      for (int a = 2; a <= current_ARRVAR; ++a)
        if (clash(nd.info_bounded[a][x], r.info_post_bounded[a])) return;
    }
    if (r.var == 2 && y <= n && y < MAX_VAR) {
      if (clash(nd.info[y], r.info_posty)) return;
      for (int a = 2; a <= current_ARRVAR; ++a)
        if (clash(nd.info_bounded[a][y], r.info_posty_bounded[a])) return;
    }
    if (c == 'r' && (breadth == 2 || breadth == 3)) {
      const bool fresh = x > n || y > n;
      if (ord_var == 0 && fresh) return;
      if (ord_var == 1 && !fresh) return;
    }
  }
  if (r.is_global == 'y' && markE != 'y' && x > 1) return;

  const int nv = std::max(std::max(n, 1), std::max(x, y));
  to_expand.content.var = nv;
  if (adjust_variables(nv, c, p_max_used_index_var, p_safe) == -1) return;

  create_newformula(to_expand, newformula);

  const bool via_bis = c == 'r' && (cegar == 0 || there_are_term_abstraction_lists == 'n');
  // Refinement carries formulas back along the path through the terms each
  // node was flattened on, so in abstraction/refinement mode the record is
  // kept whichever route the candidate takes. (Without it a path check cannot
  // recompute the node, withdraws it, and the same node is built again.)
  const bool keep_record = c == 'r' && cegar > 0;
  if (total_flat(newformula)) {
    for (int k = 0; k < FLAT_TERMS - 1; ++k) terms_for_flat[k][0] = '\0';
    if (via_bis)
      create_config1bis(newformula, to_expand, c, p_numbernodes, node_list, p_max_used_index_var,
                        p_safe, p_nuovo, 0, nullptr, nullptr);
    else
      create_config2(newformula, to_expand, c, p_numbernodes, node_list, p_max_used_index_var,
                     p_safe, p_nuovo, 0, nullptr, nullptr);
    return;
  }

  // Cells at nested index terms: each distinct term becomes an index
  // variable, existing or fresh, one candidate per choice.
  const_arr_mod(newformula, flatt0, "z1");
  if (c == 'r' && verbosity > 2) std::printf("\nPreimage to be flattened: %s\n", flatt0);
  const int k = flatten(flatt0, flatt1, terms_for_flat);
  const std::string schema = flatt1;
  std::vector<std::string> terms;
  for (int i = 1; i <= k && i < FLAT_TERMS - 1; ++i) terms.emplace_back(terms_for_flat[i]);
  if (c == 'r' && verbosity > 2)
    std::printf("\nFlattening schema for preimage of node %s along transition n.%d: %s\n",
                nd.path_id, t, schema.c_str());
  if (adjust_variables(nv + k, c, p_max_used_index_var, p_safe) == -1) return;
  int sub[MAX_VAR + 1];
  for (int i = 0; i <= MAX_VAR; ++i) sub[i] = 1;
  std::vector<char*> term_ptrs;
  for (std::string& s : terms) term_ptrs.push_back(&s[0]);
  bool first = true;
  do {
    // One index equal to two numerals: no state, here or in the vectors
    // skipped with it.
    if (skip_numeral_clash(sub, k, nv, term_ptrs.data())) continue;
    if (*p_safe != 1) return;
    if (node_list[*p_nuovo].deleted == 'y') return;
    if (!first && c == 'r' && cegar > 0) {
      // The expanded node or an ancestor removed meanwhile: expand it again.
      const int self = label_number(nd.path_id);
      bool gone = false;
      for (int f = self; f >= 0 && !gone; f = node_list[f].father)
        gone = node_list[f].deleted == 'y';
      if (gone) {
        node_list[self].visited = 'n';
        return;
      }
    }
    replace(newformula, schema.c_str(), sub);
    int used = nv;
    for (int i = 1; i <= k; ++i) used = std::max(used, sub[i]);
    to_expand.content.var = used;
    if (c == 'r' && verbosity > 2)
      std::printf(first ? "\nFirst flattening  for preimage of node %s along transition n.%d: %s\n"
                        : "\nExtra flattening  for preimage of node %s along transition n.%d: %s\n",
                  nd.path_id, t, newformula);
    first = false;
    if (via_bis)
      create_config1bis(newformula, to_expand, c, p_numbernodes, node_list, p_max_used_index_var,
                        p_safe, p_nuovo, keep_record ? k : 0, sub, term_ptrs.data());
    else
      create_config2(newformula, to_expand, c, p_numbernodes, node_list, p_max_used_index_var,
                     p_safe, p_nuovo, k, sub, term_ptrs.data());
  } while (next_sub(sub, k, nv) == 'n');
}

void create_config1bis(char* newformula, node to_expand, char c, int* p_numbernodes,
                       config* node_list, int* p_max_used_index_var, int* p_safe, int* p_nuovo,
                       int newvars, int* subst, char** terms_for_flattt) {
  const transition& r = transition_list[to_expand.last_trans];
  if (cegar > 0 || r.qe == 'n') {
    create_config2(newformula, to_expand, c, p_numbernodes, node_list, p_max_used_index_var,
                   p_safe, p_nuovo, newvars, subst, terms_for_flattt);
    return;
  }
  const char* e = r.qe == 'i' ? int_evar : evar;
  // A disequality on the existential variable is split into its two strict
  // sides, so that elimination meets only inequalities.
  static std::vector<std::string> lits;
  split_literals(newformula, lits);
  std::string rest;
  std::vector<std::string> extras(1);
  for (const std::string& l : lits) {
    bool split = false;
    if (l.compare(0, 4, "(not") == 0) {
      struct letterale le = crea_letterale(l.c_str(), e);
      split = le.segno == 0 && std::strcmp(le.radice, "=") == 0 &&
              (le.poli.co_e == 1 || le.poli.co_e == -1);
      distruggi_letterale(le, e);
    }
    if (!split) {
      rest += ' ';
      rest += l;
      rest += ' ';
      continue;
    }
    // The inner atom "(= A B)" of "(not (= A B))".
    std::size_t open = l.find('(', 1);
    std::size_t close = l.rfind(')');
    std::string atom = l.substr(open, close - open);  // without the outer ')'
    std::size_t eq = atom.find('=');
    std::string less = atom, greater = atom;
    less[eq] = '<';
    greater[eq] = '>';
    if (extras.size() * 2 > 16) {
      std::printf("\nThe tool cannot handle full quantifier elimination!\n");
      std::printf("Overapproximation in quantifier elimination due to accelerated transitions "
                  "can be tolerated in abstraction/refinement mode;\n");
      std::printf("the suggestion is to re-run the problem with option -AN, -BN or -CN "
                  "(possibly adding empty term abstraction lists in the specification).\n");
      engine_exit(0);
    }
    // The earlier literals turn fastest: (<,<), (>,<), (<,>), (>,>).
    std::vector<std::string> next;
    for (const std::string& x : extras) next.push_back(x + " " + less + " ");
    for (const std::string& x : extras) next.push_back(x + " " + greater + " ");
    extras.swap(next);
  }
  if (extras.size() == 1) {
    create_config2(newformula, to_expand, c, p_numbernodes, node_list, p_max_used_index_var,
                   p_safe, p_nuovo, newvars, subst, terms_for_flattt);
    return;
  }
  for (const std::string& x : extras) {
    if (*p_safe != 1) return;
    std::string text = rest + x;
    if (text.size() >= static_cast<std::size_t>(MAX_STRING_LENGTH)) max_string_length_exceeded();
    std::memcpy(newformula, text.c_str(), text.size() + 1);
    create_config2(newformula, to_expand, c, p_numbernodes, node_list, p_max_used_index_var,
                   p_safe, p_nuovo, newvars, subst, terms_for_flattt);
  }
}

void create_config2(char* newformula, node to_expand, char c, int* p_numbernodes,
                    config* node_list, int* p_max_used_index_var, int* p_safe, int* p_nuovo,
                    int newvars, int* subst, char** terms_for_flattt) {
  (void)p_max_used_index_var;
  const config& father = to_expand.content;
  int nv = father.var;
  const int t = to_expand.last_trans;
  const transition& r = transition_list[t];
  const bool refining = c == 'r' && cegar > 0;  // abstraction/refinement of the main search
  char precision = c == 'r' ? 'y' : 'n';
  if (cegar > 0 && r.is_global == 'a') precision = 'n';
  const char* rule_var = r.qe == 'i' ? int_evar : evar;
  const char rule_domain = r.qe == 'i' ? 'i' : 'r';

  static config nn;  // the new record, built aside (it is large)
  std::memset(&nn, 0, sizeof nn);

  // 1-2. Simplification and the constant-value tables.
  cnj* conj = nullptr;
  if (simplification_level == 2 || simplification_level == 3) {
    const bool level3 = simplification_level == 3;
    conj = simplify(newformula, precision, level3 ? rule_domain : 'r', level3 ? rule_var : NO_VAR);
    if (std::strncmp(newformula, " false", 6) == 0) {
      distruggi_cnj(conj, NO_VAR);
      return;
    }
  }
  if (build_tables(nn, conj, newformula, nv) == 'y') {
    distruggi_cnj(conj, NO_VAR);
    return;
  }
  char** info_count = make_info_count(conj, nv);
  distruggi_cnj(conj, NO_VAR);
  conj = nullptr;

  // 5-7. Covering by the proved invariants and the stored nodes.
  if (logfile == 1) {
    static char comment[200];
    std::snprintf(comment, sizeof comment, ";;Part of the preimage of node %c%s along transition %d ",
                  c, father.path_id, t);
    smt_send(comment);
  }
  lista_nodi* covering = refining ? push_front(nullptr, -1) : nullptr;
  const bool covered = fixpoint_check(nn.info, nn.info_bounded, info_count, nv, c, newformula,
                                      node_list, p_numbernodes, -1, covering) == 1;
  if (covered) {
    bool keep = false;
    if (refining) {
      if (weak_test == 'y') {
        // Only the last covering node is recorded.
        lista_nodi* last = nullptr;
        for (lista_nodi* l = covering->next; l != nullptr; l = l->next)
          if (l->numero >= 0) last = l;
        for (lista_nodi* l = covering->next; l != nullptr; l = l->next)
          if (l != last) l->numero = MINIMIZED_TOMBSTONE;
      }
      for (lista_nodi* l = covering; l != nullptr && !keep; l = l->next) keep = l->numero >= 0;
    }
    if (!keep) {
      free_list(covering);
      free_info_count(info_count, nv);
      return;
    }
  } else {
    free_list(covering);
    covering = nullptr;
  }

  // 8. Numbering.
  const int N = *p_numbernodes + 1;
  if (N > MAX_NODES - 1) {
    std::printf("\nError: too many nodes (max %d)!", MAX_NODES);
    engine_exit(0);
  }
  if ((c == 'i' || c == 'a') && N >= current_MAX_INV_NODES) {
    *p_safe = -1;
    free_list(covering);
    free_info_count(info_count, nv);
    return;
  }
  *p_numbernodes = N;

  // 9. The record.
  {
    // N is below MAX_NODES, so the label fits its field.
    const std::string label = "[" + std::to_string(N) + "]";
    std::memcpy(nn.path_id, label.c_str(), label.size() + 1);
  }
  {
    char step[64];
    if (r.var <= 0)
      std::snprintf(step, sizeof step, "[t%d]", t);
    else if (r.var == 1)
      std::snprintf(step, sizeof step, "[t%d_%d]", t, to_expand.last_var);
    else
      std::snprintf(step, sizeof step, "[t%d_%d_%d]", t, to_expand.last_var,
                    to_expand.last_auxvar);
    std::string p = step;
    p += father.path ? father.path : father.path_id;
    nn.path = copy_text(p.c_str());
  }
  nn.var = nv;
  nn.depth = father.depth + 1;
  std::memcpy(nn.father_path_id, father.path_id, sizeof nn.father_path_id);
  nn.father = label_number(father.path_id);
  nn.deleted = covered ? 'y' : 'n';
  nn.visited = 'n';
  for (int i = 0; i < MAX_VAR; ++i) nn.building_info[i] = to_expand.last_cases[i];
  nn.building_info[10] = t;
  nn.building_info[11] = to_expand.last_var;
  nn.building_info[12] = to_expand.last_auxvar;
  nn.true_number = N;
  nn.father_refined = 'n';
  nn.info_count = info_count;
  if (newvars > 0 && subst != nullptr && terms_for_flattt != nullptr) {
    nn.number_of_terms_from_flattening = newvars;
    nn.terms_from_flattening =
        static_cast<char**>(std::calloc(static_cast<std::size_t>(newvars), sizeof(char*)));
    nn.replacements_from_flattening =
        static_cast<int*>(std::calloc(static_cast<std::size_t>(newvars) + 1, sizeof(int)));
    for (int i = 0; i < newvars; ++i) {
      nn.terms_from_flattening[i] = copy_text(terms_for_flattt[i]);
      nn.replacements_from_flattening[i + 1] = subst[i + 1];
    }
  }
  if (refining && nn.father >= 0 && nn.father <= *p_numbernodes)
    node_list[nn.father].sons = push_front(node_list[nn.father].sons, N);

  // 10. Elimination of the rule's existential variable.
  const bool has_evar = evar[0] != '@' || int_evar[0] != '@';
  if (has_evar && simplification_level <= 2)
    distruggi_cnj(simplify(newformula, precision, rule_domain, rule_var), NO_VAR);

  // 11. An abstracted candidate keeps only the arrays of its signature.
  if (c == 'a') {
    int as[MAX_ARRAYS] = {};
    for (int a = 1; a <= current_ARRVAR; ++a) {
      const int marked = abstract_signatures[0][a] != 0 || abstract_signatures[1][a] != 0;
      as[a] = marked && r.abstraction[a] != 0 ? 1 : 0;
    }
    project(newformula, nv, as);
    if (is_empty(newformula) == 'y') std::strcpy(newformula, "true true");
  }

  // 12. Literals the others imply.
  const bool uncovered_refining = refining && !covered;
  if (!uncovered_refining) {
    if (literals_redundancy_tests == 0 && std::strlen(newformula) > 5000) {
      literals_redundancy_tests = 1;
      if (!silent) std::printf("\n\n\nSemantic literals redundancy tests enabled.\n\n");
    }
    if (literals_redundancy_tests == 1) {
      const std::string kept = without_implied_literals(newformula);
      std::memcpy(newformula, kept.c_str(), kept.size() + 1);
    }
  }

  // 13. Index variables an equality defines.
  if (variable_redundancy_test == 'y') {
    for (int i = 0; i < MAX_VAR; ++i) nn.eliminated_variables[i] = -1;
    const int left =
        eliminate_variables(newformula, nv, c == 'r' ? 'y' : 'n', 1, nn.eliminated_variables);
    if (left < nv) {
      cnj* again = simplify(newformula, precision, rule_domain, rule_var);
      if (build_tables(nn, again, newformula, left) == 'y') {
        std::printf("\nExecution Aborted (something wrong happened)\n\n");
        engine_exit(0);
      }
      free_info_count(nn.info_count, nv);
      nn.info_count = make_info_count(again, left);
      distruggi_cnj(again, NO_VAR);
      nv = left;
      nn.var = nv;
    }
  }

  // 14-15. The description.
  const std::size_t len = std::strlen(newformula);
  if (len > static_cast<std::size_t>(MAX_FORMULA_LENGTH)) {
    std::printf("\nMax formula length (50000 char) exceeded!\n\n");
    engine_exit(0);
  }
  nn.description = static_cast<char*>(std::calloc(len + 30, 1));
  std::memcpy(nn.description, newformula, len);
  nn.description[len] = '\n';
  std::memcpy(&node_list[N], &nn, sizeof nn);
  config& stored = node_list[N];

  // 16. Key buckets.
  if (c == 'r' && key_search > 0) {
    int key = stored.info_bounded[key_search][1];
    int bucket = key >= 0 && key < KEY_BUCKETS ? key : 0;
    if (key_node_numbers[bucket] < KEY_BUCKET_SIZE)
      key_nodes[bucket][key_node_numbers[bucket]] = N;
    if (++key_node_numbers[bucket] >= KEY_BUCKET_SIZE) {
      key_search = -1;
      std::printf("\n\nKey search limits excedeed (key search will be disactivated)!\n\n");
    }
  }

  // 17. The node's predicate (refinement defines that of an uncovered node
  // once it keeps it).
  if (!uncovered_refining) define_node_predicate(c, stored);

  // 18-19. Report.
  if (c == 'r' && !silent) std::printf("\n node %d= %s  ", N, stored.path);
  if (covered) {
    ++deletednodes;
    ++stored.coverings_number;
    if (!silent) {
      std::printf("\n Node %d is covered ", N);
      if (verbosity > 1)
        std::printf(weak_test == 'y' ? "\n Node %d is covered by node "
                                     : "\n Node %d is covered by nodes ",
                    N);
    }
    if (covering_minimization == 'y') minimize_covering(covering, stored);
    for (lista_nodi* l = covering; l != nullptr; l = l->next) {
      if (l->numero < 0 || l->numero > *p_numbernodes) continue;
      if (verbosity > 1 && !silent) std::printf("%d, ", l->numero);
      node_list[l->numero].covered_nodes = push_front(node_list[l->numero].covered_nodes, N);
    }
    free_list(covering);
    covering = nullptr;
  }
  if (c == 'i' && verbosity > 2 && !silent) std::printf("\n inv. node %d= %s  ", N, stored.path);
  if ((c == 'r' || c == 'i') && verbosity > 2) {
    std::printf("\n\tFROM %s", father.description ? father.description : "");
    std::printf("\n\tTO %s", stored.description);
    std::printf("\n\nPress [Enter] to go ahead...\n");
    std::fflush(stdout);
    std::getchar();
  }

  // 20. Candidate invariants from the new node.
  const bool inv_search = inv_active > 0 || constant_abstraction == 'y' || abstraction_active > 0;
  if (c == 'r' && inv_search && number_cand_invariants <= current_MAX_CAND_INVARIANTS &&
      number_invariants <= current_MAX_INVARIANTS) {
    std::string expr(stored.description, len);
    if (inv_active > 0)
      for (int k = 1; k <= stored.var; ++k)
        for (int a = 1; a <= current_ARRVAR; ++a) {
          const int v = stored.info_bounded[a][k];
          if (is_global[a] != 1 || v == 0) continue;
          std::string cell = std::string(array_var[a]) + "[z" + std::to_string(k) + "]";
          if (std::strncmp(type_array[a], "bool", 4) == 0)
            expr += " (= " + cell + (v == 1 ? " true) " : " false) ");
          else
            expr += " (= " + cell + " " + std::to_string(v) + ") ";
        }
    const int var = stored.var;
    if (*p_numbernodes > start_invariants) {
      if ((inv_active == 1 || inv_active == 3) && var > 1 && number_cand_invariants + var < 2998)
        make_invariants(expr.c_str(), var);
      if ((inv_active == 2 || inv_active == 3) && var > 2 &&
          number_cand_invariants + var * (var - 1) / 2 < 2998)
        make_invariants2(expr.c_str(), var);
      if (constant_abstraction == 'y' && var < 3) {
        abstract_constants(expr.c_str(), var);
        old_abstract_constants(expr.c_str(), var);
      }
      if (abstraction_active > 0) {
        s_make_invariants(expr.c_str(), var);
        s_make_invariants2(expr.c_str(), var);
      }
    }
  }

  // 21. Safety (outside abstraction/refinement, which tests its own way).
  if (!refining) {
    const int pc = stored.info_bounded[1][1];
    if (!(pc_init != 0 && pc != 0 && pc != pc_init) &&
        safety_check(stored.path_id, stored.var, c) == 0) {
      *p_safe = 0;
      if (c == 'r' && stored.depth > depthinfo) depthinfo = stored.depth;
      return;
    }
  } else if (!covered) {
    // 22. Abstraction and refinement of the new node.
    int cutpoint = -100, cutpoint_var = -100;
    const int verdict = abstract_refine(N, p_nuovo, &cutpoint, &cutpoint_var);
    if (cutpoint < 0) {
      if (verdict == 0) {
        *p_safe = 0;
        if (node_list[N].depth > depthinfo) depthinfo = node_list[N].depth;
        return;
      }
    } else {
      withdraw_below_cut_point(N, cutpoint, p_numbernodes);
    }
  }

  // 23. Periodic solver resets and the depth reached.
  if (c == 'r') {
    if (N > start_reset && reset_ratio > 0 && N % reset_ratio == 0) reset_SMT(silent ? 'n' : 'y');
    if (node_list[N].depth > depthinfo) ++depthinfo;
  }
}

}  // namespace tesk_engine
