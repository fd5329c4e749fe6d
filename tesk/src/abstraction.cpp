// Abstraction and refinement of search nodes (see abstraction.h).
//
// Every step of a path is recomputed from the record that its node keeps of
// how it was built (rule, identification of the rule's index variables, case
// per node variable, and the flattening choices), so that a formula can be
// carried exactly from any node down to the new one.
#include "abstraction.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "auxiliary.h"
#include "covering.h"
#include "fixpoint.h"
#include "flattening.h"
#include "newconfig.h"
#include "invariants_check.h"
#include "new_auxiliary.h"
#include "new_auxiliary_context.h"
#include "preimage.h"
#include "semplificazione.h"

namespace tesk_engine {

namespace {

// Scratch texts of one recomputation; nothing here is kept across calls.
struct scratch {
  std::vector<char> a, b, c, f;
  scratch()
      : a(WORK_BUFFER_SIZE), b(WORK_BUFFER_SIZE), c(WORK_BUFFER_SIZE), f(WORK_BUFFER_SIZE) {}
};
scratch& bufs() {
  static scratch s;
  return s;
}

void set_text(std::vector<char>& buf, const std::string& s) {
  check_fits(s.size(), buf.size(), "a node formula");
  std::memcpy(buf.data(), s.c_str(), s.size() + 1);
}

void set_description(config& n, const std::string& s) {
  std::free(n.description);
  n.description = static_cast<char*>(std::calloc(s.size() + 30, 1));
  if (n.description == nullptr) {
    std::printf("\nError: out of memory!\n");
    engine_exit(0);
  }
  std::memcpy(n.description, s.c_str(), s.size());
}

std::string without_blanks(const char* s) {
  std::string out;
  for (; *s; ++s)
    if (*s != ' ' && *s != '\n' && *s != '\t') out += *s;
  return out;
}

void drop_trailing_newline(std::string& s) {
  if (!s.empty() && s.back() == '\n') s.pop_back();
}

bool is_blank_text(const std::string& s) { return s.find_first_not_of(" \n\t") == std::string::npos; }

bool rule_is_approximated(const config& n) {
  const int t = n.building_info[10];
  return t >= 1 && t <= current_NTRANS && transition_list[t].is_global == 'a';
}

void free_info_count(config& n) {
  if (n.info_count == nullptr) return;
  for (int k = 0; k <= n.var && k < MAX_VAR; ++k) std::free(n.info_count[k]);
  std::free(n.info_count);
  n.info_count = nullptr;
}

bool has_son(int m) {
  for (int k = 0; k <= numbernodes; ++k)
    if (k != m && node_list[k].father == m) return true;
  return false;
}

[[noreturn]] void bad_record(int m) {
  std::printf("\nNode %d keeps no rule it was built by: the path cannot be recomputed.\n", m);
  engine_exit(0);
}

enum class carried { ok, missing_term };

// Carries `F` (with `v` index variables) one step down to node m: the
// preimage of F along the rule, identification and cases that built m, with
// m's flattening choices and the rule's existential variable eliminated.
// The result goes to `out`, its index-variable count to *p_var; on a missing
// flattened term, the term goes to `missing`.
carried carry_step(const std::string& F, int v, int m, std::string& out, int* p_var,
                   std::string& missing) {
  scratch& s = bufs();
  const config& M = node_list[m];
  const int t = M.building_info[10];
  if (t < 1 || t > current_NTRANS) bad_record(m);
  const transition& r = transition_list[t];

  static node cur;
  cur.content = M;
  set_text(s.f, F);
  cur.content.description = s.f.data();
  cur.last_trans = t;
  cur.last_var = M.building_info[11];
  cur.last_auxvar = M.building_info[12];
  if (cur.last_var < 1 || cur.last_var > MAX_INDEX_VARS + 1 || cur.last_auxvar < 1 ||
      cur.last_auxvar > MAX_INDEX_VARS + 1)
    bad_record(m);
  for (int i = 0; i < MAX_VAR; ++i) cur.last_cases[i] = M.building_info[i];
  int nv = v < 1 ? 1 : v;
  if (cur.last_var > nv) nv = cur.last_var;
  if (cur.last_auxvar > nv) nv = cur.last_auxvar;
  if (nv > MAX_INDEX_VARS) bad_record(m);
  cur.content.var = nv;
  for (int i = v + 1; i < MAX_VAR; ++i)
    if (i > 0) cur.last_cases[i] = -1;

  create_newformula(cur, s.a.data());
  int used = nv;
  if (!total_flat(s.a.data())) {
    const_arr_mod(s.a.data(), s.b.data(), "z1", s.b.size());
    const int k = flatten(s.b.data(), s.c.data(), terms_for_flat, s.c.size());
    int sub[MAX_VAR + 1] = {};
    for (int i = 1; i <= k && i <= MAX_INDEX_VARS; ++i) {
      const std::string term = without_blanks(terms_for_flat[i]);
      int found = -1;
      for (int j = 0; j < M.number_of_terms_from_flattening && found < 0; ++j)
        if (M.terms_from_flattening != nullptr && M.terms_from_flattening[j] != nullptr &&
            without_blanks(M.terms_from_flattening[j]) == term)
          found = j;
      if (found < 0 || M.replacements_from_flattening == nullptr) {
        missing = terms_for_flat[i];
        return carried::missing_term;
      }
      sub[i] = M.replacements_from_flattening[found + 1];
      if (sub[i] < 1 || sub[i] > MAX_INDEX_VARS) bad_record(m);
      if (sub[i] > used) used = sub[i];
    }
    replace(s.a.data(), s.c.data(), sub, s.a.size());
  }

  const char* e = r.qe == 'i' ? int_evar : evar;
  const char domain = r.qe == 'i' ? 'i' : 'r';
  const char precision = cegar > 0 && r.is_global == 'a' ? 'n' : 'y';
  cnj* conj = crea_cnj(s.a.data(), precision, domain, e);
  stampa_cnj(conj, s.b.data(), e, s.b.size());
  distruggi_cnj(conj, NO_VAR);
  if (is_empty(s.b.data()) == 'y') std::strcpy(s.b.data(), "true true");

  if (variable_redundancy_test == 'y') {
    int highest = 1;
    for (const char* p = s.b.data(); *p; ++p)
      if (*p == 'z' && p[1] >= '1' && p[1] <= '9' && !(p[2] >= '0' && p[2] <= '9') &&
          p[1] - '0' > highest)
        highest = p[1] - '0';
    used = eliminate_variables(s.b.data(), highest, 'n', M.var, node_list[m].eliminated_variables,
                               s.b.size());
  }
  out = s.b.data();
  *p_var = used;
  return carried::ok;
}


// Normalises `text` into node n's formula and rebuilds its tables.
void set_node_formula(config& n, const std::string& text) {
  scratch& s = bufs();
  set_text(s.a, text);
  cnj* conj = crea_cnj(s.a.data(), 'y', 'r', NO_VAR);
  stampa_cnj(conj, s.b.data(), NO_VAR, s.b.size());
  if (is_empty(s.b.data()) == 'y') std::strcpy(s.b.data(), "true true");
  std::string f = s.b.data();
  f += '\n';
  set_description(n, f);
  free_info_count(n);
  n.info_count = static_cast<char**>(std::calloc(static_cast<std::size_t>(n.var) + 1, sizeof(char*)));
  info_count_build(conj, n.var, n.info_count);
  distruggi_cnj(conj, NO_VAR);
  rebuild_constant_tables(n);
}

// "(push)", the formula, "(check)", "(pop)": true when it is unsatisfiable.
bool inconsistent(const char* formula) {
  smt_send("(push)");
  smt_send(std::string("(assert (and ") + formula + "))");
  const bool unsat = smt_check() == smt_answer::unsat;
  smt_send("(pop)");
  return unsat;
}

// Carries node j's formula to its son h (the first node of a trace) for a
// refinement; a failure here has no way back and ends the run.
std::string carry_for_refinement(int j, int h, int cutpoint) {
  std::string out, missing;
  int nv = 0;
  std::string F = node_list[j].description ? node_list[j].description : "";
  if (carry_step(F, node_list[j].var, h, out, &nv, missing) != carried::ok) {
    std::printf("\nFlattening Error!");
    std::printf("\njj=%d  lll->numero=%d  cutpoint=%d\n", j, h, cutpoint);
    engine_exit(0);
  }
  if (nv > node_list[h].var) {
    std::printf("\n\nExecution Aborted! Variable Elimination and Abstraction/Refinement together "
                "are not fully supported.\n");
    engine_exit(0);
  }
  return out;
}

}  // namespace

int trace_safety_check(const char* descrizione, int num_var, const lista_nodi* trace,
                       int* cutpoint, int* cutpoint_var) {
  std::string F = descrizione ? descrizione : "";
  int v = num_var;
  std::string out, missing;
  for (const lista_nodi* l = trace; l != nullptr; l = l->next) {
    const int m = l->numero;
    if (m == *cutpoint) return 0;
    config& M = node_list[m];
    int nv = 0;
    if (carry_step(F, v, m, out, &nv, missing) != carried::ok) {
      std::printf("\nFlattening Rebuilding!");
      std::printf("\nNode %d\n", m);
      std::printf("\nterm not found %s\n", missing.c_str());
      for (int k = 0; k < M.number_of_terms_from_flattening; ++k)
        std::printf("\nterm abstracted %s\n",
                    M.terms_from_flattening && M.terms_from_flattening[k]
                        ? M.terms_from_flattening[k]
                        : "");
      *cutpoint = m;
      *cutpoint_var = M.var;
      return 0;
    }
    if (nv > M.var) {
      if (has_son(m)) {
        *cutpoint = m;
        *cutpoint_var = nv;
        return 0;
      }
      free_info_count(M);
      M.var = nv;
    }
    F = out;
    v = M.var;
  }

  // The carried formula as a temporary node predicate, tested like a node.
  std::string def = "(define (r[00] ";
  append_params(def, v);
  def += ")::bool (and ";
  def += is_blank_text(F) ? std::string("true true") : F;
  def += "))";
  smt_send("(push)");
  smt_send(def);
  const int r = safety_check("[00]", v, 'r');
  smt_send("(pop)");
  return r;
}

int refine(const char* abstraction_string1, int nodo_da_raffinare,
           const lista_nodi* traccia_residua, int nodo_origine, int* cutpoint,
           int* cutpoint_var) {
  std::string E = abstraction_string1 ? abstraction_string1 : "";
  int r = nodo_da_raffinare;
  const lista_nodi* rest = traccia_residua;
  bool refined_something = false;
  std::vector<std::string> tried;
  for (;;) {
    config& R = node_list[r];
    R.father_refined = 'n';
    drop_trailing_newline(E);

    // Eliminate the terms of the building rule's list while the rest of the
    // trace stays safe.
    bool abstracted = false;
    tried.clear();
    tried.push_back(E);
    const int t = R.building_info[10];
    const int terms = t >= 0 && t < MAX_LOCATIONS ? number_of_terms_to_be_abstracted[t] : 0;
    if (R.refinements_number <= max_refinements && *cutpoint < 0) {
      scratch& s = bufs();
      for (int k = 1; k <= terms && k < MAX_ABSTRACTION_TERMS; ++k) {
        const char* term = abstraction_list[t][k];
        set_text(s.c, E);
        cnj* conj = crea_cnj(s.c.data(), 'n', 'i', term);
        stampa_cnj(conj, s.c.data(), term, s.c.size());
        distruggi_cnj(conj, NO_VAR);
        if (is_empty(s.c.data()) == 'y') std::strcpy(s.c.data(), "true true");
        const std::string A = s.c.data();
        bool seen = false;
        for (const std::string& x : tried) seen = seen || x == A;
        tried.push_back(A);
        if (seen) continue;
        const int safe_along = trace_safety_check(A.c_str(), R.var, rest, cutpoint, cutpoint_var);
        if (cegar != 3) {
          if (safe_along != 0 && A != E) {
            E = A;
            abstracted = true;
          }
          continue;
        }
        if (safe_along == 0) continue;
        if (A.compare(0, 6, " false") != 0 && rest == nullptr &&
            number_invariants < current_MAX_INVARIANTS && r > start_invariants) {
          if (verbosity > 2)
            std::printf("\ntrying  %s as an invariant ... (this is abstracted from node n.%d)",
                        A.c_str(), r);
          const char answer = test_abstraction(A.c_str(), R.var);
          if (answer == 'y') {
            if (verbosity > 2) std::printf("\nit is!");
            E = A;
            abstracted = true;
            break;
          }
          if (answer == 'u') {
            if (verbosity > 2) std::printf("\nit is not!");
            continue;
          }
          if (verbosity > 2) std::printf("\nI do not know!");
        }
        if (A != E) abstracted = true;
        E = A;
      }
      // Global arrays hold one value: their cells are written at z1.
      set_text(s.c, E);
      globals_to_dummy_index(s.c.data());
      E = s.c.data();
      if (literals_redundancy_tests == 0 && E.size() > 5000) {
        literals_redundancy_tests = 1;
        if (!silent) std::printf("\n\n\nSemantic literals redundancy tests enabled.\n");
      }
      if (literals_redundancy_tests == 1) E = without_implied_literals(E.c_str());
    }
    if (verbosity > 2)
      for (std::size_t k = 0; k < tried.size(); ++k)
        std::printf("\ntried abstraction n.%d for node %d is %s ", static_cast<int>(k), r,
                    tried[k].c_str());

    if (rest == nullptr) {
      // The new node: its formula and predicate.
      R.coverings_number = 0;
      R.visited = 'n';
      R.deleted = 'n';
      free_list(R.covered_nodes);
      R.covered_nodes = nullptr;
      std::snprintf(R.father_path_id, sizeof R.father_path_id, "[%d]", R.father);
      R.father_refined = 'n';
      set_node_formula(R, E);
      R.refinements_number = 0;
      const bool empty = inconsistent(R.description);
      if (empty) {
        R.deleted = 'y';
        set_description(R, " false\n");
      }
      define_node_predicate('r', R);
      if (empty) {
        if (!silent) std::printf("\nNode %d is inconsistent", r);
      } else if (abstracted) {
        if (!silent) std::printf("\nNode %d is abstracted", r);
        if (verbosity > 2) std::printf("\n  node %d = %s ", r, R.description);
      }
      break;
    }

    // A node on the trace: refined when E says more than its formula.
    std::string old = R.description ? R.description : "";
    drop_trailing_newline(old);
    smt_send("(push)");
    smt_send("(assert (not (=> (and " + old + ") (and " + E + "))))");
    const smt_answer ans = smt_check();
    smt_send("(pop)");
    // An unknown answer refines too: the refined formula stays an
    // over-approximation of the states that reach the node's father.
    if (ans != smt_answer::unsat) {
      refined_something = true;
      ++R.refinements_number;
      if (!silent) {
        std::printf("\nNode %d is refined", r);
        if (verbosity > 1)
          std::printf(" (this is refinement n. %d for this node)", R.refinements_number);
      }
      R.deleted = 'n';
      R.father_refined = 'n';
      for (int k = 0; k <= numbernodes; ++k)
        if (node_list[k].father == r) node_list[k].father_refined = 'y';
      if (R.refinements_number < rebuild) {
        set_node_formula(R, E);
        R.visited = 'n';
      } else {
        set_node_formula(R, old + " " + E);
      }
      define_node_predicate('r', R);
      uncover(r);
      R.covered_nodes = nullptr;
      if (inconsistent(R.description)) {
        R.deleted = 'y';
        ++deletednodes;
        bbss_uncover(r);
        if (!silent) std::printf("\nNode %d is inconsistent!", r);
        set_description(R, " false\n");
      }
      if (verbosity > 2) std::printf("\n  node %d = %s ", r, R.description);
    }
    if (*cutpoint >= 0 && node_list[*cutpoint].father == r) {
      if (!silent) {
        std::printf("\nA variable elimination or a flattening problem occurred when refining "
                    "node %d;",
                    r);
        std::printf("\nthe search tree below the father  node %d will be rebuilt.", r);
      }
      break;
    }
    const int next = rest->numero;
    E = carry_for_refinement(r, next, *cutpoint);
    r = next;
    rest = rest->next;
  }
  if (refined_something) ++refinement_cycles;
  return nodo_origine;
}

int abstract_refine(int numero_nodo, int* p_nuovo, int* cutpoint, int* cutpoint_var) {
  const int n = numero_nodo;
  bool ancestor_refined = false;
  for (int k = n; k >= 0 && node_list[k].father >= 0; k = node_list[k].father)
    ancestor_refined = ancestor_refined || node_list[k].father_refined == 'y';

  lista_nodi* trace = nullptr;
  int j = n;
  int status = 0;
  if (!ancestor_refined || max_refinements > 999999) {
    for (;;) {
      if (j < 0 || *cutpoint >= 0) {
        status = 0;
        break;
      }
      status = trace_safety_check(node_list[j].description, node_list[j].var, trace, cutpoint,
                                  cutpoint_var);
      if (status != 0 || *cutpoint >= 0) break;
      trace = push_front(trace, j);
      j = node_list[j].father;
    }
  } else {
    // A refined ancestor: the whole path is examined from the root at once.
    for (j = n; node_list[j].father >= 0; j = node_list[j].father) trace = push_front(trace, j);
    status = trace_safety_check(node_list[j].description, node_list[j].var, trace, cutpoint,
                                cutpoint_var);
  }

  if (status == 0) {
    if (trace == nullptr && *cutpoint < 0) return 0;
    // A path through an approximated rule proves nothing: the deepest node
    // such a rule built goes.
    int discard = -1;
    for (const lista_nodi* l = trace; l != nullptr; l = l->next)
      if (node_list[l->numero].father >= 0 && rule_is_approximated(node_list[l->numero]))
        discard = l->numero;
    if (discard >= 0) {
      config& d = node_list[discard];
      if (!silent)
        std::printf("\nNode %d might have been overapproximated, hence it is discarded.", discard);
      set_description(d, "false");
      d.deleted = 'y';
      ++deletednodes;
      uncover(discard);
      bbss_uncover(discard);
      free_list(trace);
      *cutpoint = -100;
      return 1;
    }
    if (*cutpoint < 0) {
      free_list(trace);
      return 0;
    }
  }

  int result = status;
  if (*cutpoint >= 0 && trace != nullptr && trace->numero == *cutpoint) {
    result = 1;
  } else if (trace == nullptr) {
    // The new node itself is safe: it is abstracted from its own formula.
    std::string E = node_list[n].description ? node_list[n].description : "";
    set_description(node_list[n], "true true");
    *p_nuovo = refine(E.c_str(), n, nullptr, *p_nuovo, cutpoint, cutpoint_var);
  } else {
    // h keeps its formula: the refinement adds E to it. Replacing it by E
    // could make it weaker than the formula its sons were computed from
    // (E may be abstracted along this trace only), and those sons would no
    // longer cover its preimage.
    const int h = trace->numero;
    const std::string E = carry_for_refinement(j, h, *cutpoint);
    *p_nuovo = refine(E.c_str(), h, trace->next, *p_nuovo, cutpoint, cutpoint_var);
  }
  free_list(trace);
  return result;
}

char test_abstraction(const char* abstraction_string2, int n_var) {
  if (n_var > current_MAX_INV_VAR) return 'n';
  const int saved = current_MAX_INV_VAR;
  ++current_MAX_INV_VAR;
  int last = 0;
  // Without index-variable elimination the variable count only grows along a
  // path, so the nested search goes by levels of variables.
  const int status = nested_search(abstraction_string2, n_var, 'i', &last,
                                   variable_redundancy_test == 'n' ? saved : 0);
  current_MAX_INV_VAR = saved;
  if (status != 1) {
    clear_nested_table(last);
    return status == 0 ? 'u' : 'n';
  }

  if (!silent) {
    std::printf("\n");
    for (int i = 0; i < 90; ++i) std::putchar('=');
    std::printf("\nInvariants found (within abstraction/refinement):");
  }
  for (int k = 0; k <= last; ++k) {
    config& src = node_list_inv[k];
    if (src.description == nullptr) continue;
    std::string f = src.description;
    drop_trailing_newline(f);
    const int N = numbernodes + 1;
    if (N > MAX_NODES - 1) {
      std::printf("\nError: too many nodes (max %d)!", MAX_NODES);
      engine_exit(0);
    }
    numbernodes = N;
    ++number_invariants;
    config& nd = node_list[N];
    std::memset(&nd, 0, sizeof nd);
    set_description(nd, f);
    nd.var = src.var;
    // N is below MAX_NODES, so the label fits its field.
    const std::string label = "[" + std::to_string(N) + "]";
    std::memcpy(nd.path_id, label.c_str(), label.size() + 1);
    const std::string path = "[i" + std::to_string(N) + "]";
    nd.path = static_cast<char*>(std::calloc(path.size() + 1, 1));
    std::memcpy(nd.path, path.c_str(), path.size() + 1);
    std::strcpy(nd.father_path_id, "[ ]");
    nd.true_number = N;
    nd.depth = 1;
    nd.father = -1;
    nd.visited = 'y';
    nd.deleted = 'n';
    nd.father_refined = 'n';
    rebuild_constant_tables(nd);
    std::string def = "(define (r";
    def += nd.path_id;
    def += ' ';
    append_params(def, nd.var);
    def += ")::bool (and true ";
    def += f;
    def += "))";
    smt_send(def);
    if (!silent) {
      std::printf("\n %d: (forall ", k + 1);
      for (int z = 1; z <= nd.var; ++z) std::printf("(z%d %s) ", z, "index");
      std::printf("(not (and  %s)))", displayed_formula(f.c_str()));
    }
  }
  if (!silent) {
    std::printf("\n");
    for (int i = 0; i < 90; ++i) std::putchar('=');
  }
  clear_nested_table(last);
  return 'y';
}

}  // namespace tesk_engine
