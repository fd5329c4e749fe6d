// Candidate invariant synthesis.
#include "invariants_gen.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "auxiliary.h"
#include "new_auxiliary_context.h"
#include "semplificazione.h"

namespace tesk_engine {

namespace {

// The generators compare the candidate count with this before they start work. add_candidate has
// its own test against the table size.
constexpr int kLastCandidate = 2997;  // room kept at the end of the table

// Shared scratch space: project_term overwrites buffers 0 and 1, while the literal readers use
// buffer 2. Text left in 0 or 1 does not survive a projection.
std::vector<char>& buf(int i) {
  static std::vector<char> b[3] = {std::vector<char>(WORK_BUFFER_SIZE),
                                   std::vector<char>(WORK_BUFFER_SIZE),
                                   std::vector<char>(WORK_BUFFER_SIZE)};
  return b[i];
}

bool is_blank_text(const std::string& s) {
  return s.find_first_not_of(" \n\t") == std::string::npos;
}

void add_candidate(const std::string& text, int var, char kind) {
  // A full table drops the candidate without a message.
  if (number_cand_invariants + 1 >= MAX_CAND_INVARIANTS) return;
  // This test also turns away blank texts, for which test_equivalence returns 1.
  if (test_equivalence(text.c_str())) return;
  const int k = ++number_cand_invariants;
  config& c = cand_invariants[k];
  std::memset(&c, 0, sizeof c);
  c.description = static_cast<char*>(std::calloc(text.size() + 5, 1));
  if (c.description == nullptr) {
    std::printf("\nError: out of memory!\n");
    engine_exit(0);
  }
  std::memcpy(c.description, text.c_str(), text.size());
  c.var = var;
  c.deleted = kind;
}

// The array whose cell name[...] is the monomial or term `id`; 0 for none.
int array_of_cell(const char* id) {
  const char* b = std::strchr(id, '[');
  if (b == nullptr) return 0;
  const std::size_t n = static_cast<std::size_t>(b - id);
  // The length is compared as well as the characters, so "ab[z1]" does not match an array named
  // "a".
  for (int a = 1; a <= current_ARRVAR; ++a)
    if (std::strlen(array_var[a]) == n && std::strncmp(array_var[a], id, n) == 0) return a;
  return 0;
}

// Eliminates the term t (a cell or an index variable) from `s`: by
// substitution when an equality defines it, otherwise by projection, which
// drops what it cannot keep exactly (a weaker formula).
void project_term(std::string& s, const std::string& t, char domain) {
  std::vector<char>& in = buf(0);
  std::vector<char>& out = buf(1);
  check_fits(s.size(), in.size(), "a candidate invariant");
  std::memcpy(in.data(), s.c_str(), s.size() + 1);
  // A null result means no equality defines the term, and the general construction is used
  // instead.
  cnj* c = crea_cnj_trivialQE(in.data(), t.c_str());
  if (c == nullptr) c = crea_cnj(in.data(), 'n', domain, t.c_str());
  stampa_cnj(c, out.data(), t.c_str(), out.size());
  distruggi_cnj(c, NO_VAR);
  // The result is copied out of the shared buffer at once, since the next projection writes there
  // again.
  s = out.data();
}

char cell_domain(int a) { return std::strncmp(type_array[a], "real", 4) == 0 ? 'r' : 'i'; }

std::string cell(int a, int k) { return std::string(array_var[a]) + "[z" + std::to_string(k) + "]"; }

// Projects away index variable k: the global arrays keep their value at
// another variable first, then every cell at zk and zk itself go.
void project_index_var(std::string& s, int k, int nvar) {
  // The added equality lets a fact about one variable's global cell pass to another's. For k = 3,
  // "(= g[z1] g[z3])" is appended, so "g[z3] = 5" can survive the removal of g[z3] as "g[z1] = 5".
  // For k = 1 the partner is z2; with a single variable there is none.
  for (int g = 1; g <= current_ARRVAR; ++g) {
    if (is_global[g] != 1) continue;
    if (k > 1)
      s += " (= " + cell(g, 1) + " " + cell(g, k) + ") ";
    else if (nvar > 1)
      s += " (= " + cell(g, 2) + " " + cell(g, 1) + ") ";
  }
  // The cells at zk go before zk itself, each projected in the domain of its own array.
  for (int a = 1; a <= current_ARRVAR; ++a) project_term(s, cell(a, k), cell_domain(a));
  project_term(s, "z" + std::to_string(k), 'i');
}

bool is_ident(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '\'';
}

// Renames the index variables zk (k = 1..9) by `to` (0: unchanged); only
// whole variable names are touched, never a letter z inside another name.
std::string rename_vars(const std::string& s, const int* to) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // The characters on both sides are checked, so "z12" and "az1" are left alone. With to[3] = 1,
    // "a[z3]" becomes "a[z1]".
    if (c == 'z' && (i == 0 || !is_ident(s[i - 1])) && i + 1 < s.size() && s[i + 1] >= '1' &&
        s[i + 1] <= '9' && (i + 2 >= s.size() || !is_ident(s[i + 2]))) {
      const int k = s[i + 1] - '0';
      out += 'z';
      out += static_cast<char>('0' + (to[k] != 0 ? to[k] : k));
      // Skips the digit; the loop's own step passes the 'z'.
      ++i;
      continue;
    }
    out += c;
  }
  return out;
}

// Projects away the cells at z1..zn of the arrays abstracted by signature s.
void apply_signatures(std::string& s, int n) {
  // Starts at signature 1. Signature 0 is the one check_invariants fills and clears around a
  // dynamic search, and it is not applied here.
  for (int sig = 1; sig <= number_of_abstract_signatures && sig < MAX_SIGNATURES; ++sig)
    for (int a = 1; a <= current_ARRVAR; ++a)
      if (abstract_signatures[sig][a] == 1)
        for (int k = 1; k <= n; ++k) project_term(s, cell(a, k), cell_domain(a));
}

}  // namespace

// Returns 1 when the text adds nothing: it is null, blank, or equivalent to a stored candidate.
// Equivalence is shown by "the two differ" being unsatisfiable. An unknown answer counts as
// different, which can at worst admit a duplicate.
int test_equivalence(const char* description) {
  if (description == nullptr || is_blank_text(description)) return 1;
  std::string cmd;
  for (int k = 1; k <= number_cand_invariants && k < MAX_CAND_INVARIANTS; ++k) {
    const char* other = cand_invariants[k].description;
    if (other == nullptr) continue;
    cmd = "(assert (not (= (and true ";
    cmd += description;
    cmd += ") (and true ";
    cmd += other;
    cmd += "))))";
    // Each comparison has its own scope, so one assertion does not affect the next.
    smt_send("(push)");
    // A text the solver refuses (a name it does not know) is simply no
    // match; the refusal must not end the run.
    const bool read = smt_send_quiet(cmd.c_str()) == 1;
    const bool same = read && smt_check() == smt_answer::unsat;
    smt_send("(pop)");
    if (same) return 1;
  }
  return 0;
}

// Splits a node formula into one candidate per index variable. A literal reported with k = 0 goes
// into every group, one with k = g only into group g, and other values are dropped. With nvar = 2
// and literals reported as 0, 1 and 2, group 1 gets the first two and group 2 the first and third.
void make_invariants(const char* expr, int nvar) {
  if (nvar < 1 || nvar > MAX_INDEX_VARS) return;
  std::vector<std::string> group(static_cast<std::size_t>(nvar) + 1);
  std::vector<char>& lit = buf(2);
  const char* r = expr;
  for (;;) {
    int k = 0;
    const char* next = rileva_lett0(r, lit.data(), &k, lit.size());
    // An empty literal or a reader that made no progress ends the loop; without the second test it
    // could run forever.
    if (lit[0] == '\0' || next == r) break;
    r = next;
    if (k < 0 || k > nvar) continue;
    for (int g = 1; g <= nvar; ++g)
      if (k == 0 || k == g) group[static_cast<std::size_t>(g)] += lit.data();
  }
  for (int g = 1; g <= nvar; ++g)
    if (!is_blank_text(group[static_cast<std::size_t>(g)]))
      add_candidate(group[static_cast<std::size_t>(g)], 1, 'i');
}

// The same split for pairs i < k, with fresh groups for each i. Three variables give the pairs
// (1,2), (1,3) and (2,3).
void make_invariants2(const char* expr, int nvar) {
  if (nvar < 2 || nvar > MAX_INDEX_VARS) return;
  std::vector<char>& lit = buf(2);
  for (int i = 1; i < nvar; ++i) {
    std::vector<std::string> group(static_cast<std::size_t>(nvar) + 1);
    const char* r = expr;
    for (;;) {
      int other = 0;
      const char* next = rileva_lett2(r, lit.data(), &other, i, lit.size());
      if (lit[0] == '\0' || next == r) break;
      r = next;
      if (other < 0 || other > nvar) continue;
      for (int k = i + 1; k <= nvar; ++k)
        if (other == 0 || other == k) group[static_cast<std::size_t>(k)] += lit.data();
    }
    for (int k = i + 1; k <= nvar; ++k)
      if (!is_blank_text(group[static_cast<std::size_t>(k)]))
        add_candidate(group[static_cast<std::size_t>(k)], 2, 'i');
  }
}

// Generalises a formula by replacing constants with multiples of one positive parameter, written
// @, and then eliminating it. What can remain is a relation between the cells: a = 2 and b = 4
// become a = 2@ and b = 4@, hence b = 2a.
void abstract_constants(const char* expr, int nvar) {
  if (number_cand_invariants > kLastCandidate) return;
  std::string s = expr;
  s += " (> @ 0) ";
  cnj* c = crea_cnj(s.c_str(), 'n', 'r', NO_VAR);
  bool changed = false;
  for (cnj* l = c; l != nullptr; l = l->next) {
    struct letterale& L = l->lett;
    // Only positive equalities with a nonzero constant, no parameter yet and a numeric cell are
    // changed.
    if (L.segno != 1 || std::strcmp(L.radice, "=") != 0 || L.bo == 't' || L.bo == 'f') continue;
    if (L.descrizione != nullptr || L.poli.co_noto == 0 || L.poli.co_e != 0) continue;
    bool typed_cell = false;
    for (const monomi* m = L.poli.lista; m != nullptr && !typed_cell; m = m->next) {
      const int a = m->id ? array_of_cell(m->id) : 0;
      typed_cell = a > 0 && (std::strncmp(type_array[a], "real", 4) == 0 ||
                             std::strncmp(type_array[a], "int", 3) == 0 ||
                             std::strncmp(type_array[a], "nat", 3) == 0);
    }
    if (!typed_cell) continue;
    // The constant turns into the coefficient of the parameter: 5 with coefficient 0 becomes 0
    // with coefficient 5.
    L.poli.co_e = L.poli.co_noto;
    L.poli.co_noto = 0;
    changed = true;
  }
  if (changed) {
    std::string text;
    std::vector<char>& out = buf(1);
    for (cnj* l = c; l != nullptr; l = l->next) {
      stampa_letterale(l->lett, out.data(), NO_VAR, out.size());
      text += out.data();
      text += ' ';
    }
    cnj* q = crea_cnj_trivialQE(text.c_str(), NO_VAR);
    if (q != nullptr) {
      stampa_cnj(q, out.data(), NO_VAR, out.size());
      distruggi_cnj(q, NO_VAR);
      // Only a text free of the parameter is a candidate.
      const std::string cand = out.data();
      if (cand.find('@') == std::string::npos && !is_blank_text(cand))
        add_candidate(cand, nvar, 'i');
    }
  }
  distruggi_cnj(c, NO_VAR);
}

// Makes up to 20 variants, each with one literal left out. The entry test admits at most 2977
// candidates, so 20 more still end at 2997.
void old_abstract_constants(const char* expr, int nvar) {
  if (number_cand_invariants > kLastCandidate - 20 || std::strlen(expr) > 10000) return;
  cnj* c = crea_cnj(expr, 'n', 'r', NO_VAR);
  std::vector<char>& out = buf(1);
  int made = 0;
  for (cnj* l = c; l != nullptr && made < 20; l = l->next) {
    struct letterale& L = l->lett;
    if (L.segno != 1 || L.bo == 't' || L.bo == 'f' || L.descrizione != nullptr) continue;
    // Literals with a constant from -2 to 2 are not varied.
    if (L.poli.co_noto <= 2 && L.poli.co_noto >= -2) continue;
    const int saved_noto = L.poli.co_noto, saved_e = L.poli.co_e;
    L.poli.co_e = L.poli.co_noto;
    L.poli.co_noto = 0;
    // The printer leaves out the literal that now speaks of the parameter.
    stampa_cnj(c, out.data(), NO_VAR, out.size());
    // The literal is restored before the next round, so each variant differs from the original in
    // one place only.
    L.poli.co_noto = saved_noto;
    L.poli.co_e = saved_e;
    ++made;
    std::string variant = out.data();
    variant += ' ';
    if (!is_blank_text(variant)) add_candidate(variant, nvar, 'i');
  }
  distruggi_cnj(c, NO_VAR);
}

// Builds one candidate per variable by projecting the others away, then calls the remaining one
// z1. Kind 'a' makes check_invariants run it in the abstract mode.
void s_make_invariants(const char* expr, int nvar) {
  if (nvar < 1 || nvar > MAX_INDEX_VARS) return;
  for (int i = 1; i <= nvar && number_cand_invariants <= kLastCandidate; ++i) {
    std::string s = expr;
    for (int k = 1; k <= nvar; ++k)
      if (k != i) project_index_var(s, k, nvar);
    int to[MAX_VAR] = {};
    to[i] = 1;
    s = rename_vars(s, to);
    // Comes after the renaming, so clearing the cells at z1 is enough.
    apply_signatures(s, 1);
    if (!is_blank_text(s)) add_candidate(s, 1, 'a');
  }
}

void s_make_invariants2(const char* expr, int nvar) {
  if (nvar < 2 || nvar > MAX_INDEX_VARS) return;
  for (int i = 1; i < nvar; ++i)
    for (int k = i + 1; k <= nvar && number_cand_invariants <= kLastCandidate; ++k) {
      std::string s = expr;
      for (int m = 1; m <= nvar; ++m)
        if (m != i && m != k) project_index_var(s, m, nvar);
      int to[MAX_VAR] = {};
      // Both renamings at once, so that z1 -> z2 and z2 -> z1 do not collide.
      to[i] = 1;
      to[k] = 2;
      s = rename_vars(s, to);
      apply_signatures(s, 2);
      if (!is_blank_text(s)) add_candidate(s, 2, 'a');
    }
}

// Works in place on `expr`, whose capacity is `cap`. The new length is checked before anything is
// written back, so the old text is intact until then.
char* project(char* expr, int nvar, const int* as, std::size_t cap) {
  std::string s = expr;
  for (int a = 1; a <= current_ARRVAR; ++a)
    if (as[a] == 1)
      for (int k = 1; k <= nvar; ++k) project_term(s, cell(a, k), cell_domain(a));
  check_fits(s.size(), cap, "a node formula");
  std::memcpy(expr, s.c_str(), s.size() + 1);
  return expr;
}

char* project_var(char* expr, int nvar, int absvar, std::size_t cap) {
  // With nvar = 4 and absvar = 2, the variables z2, z3 and z4 are projected; with absvar = 4 the
  // text is unchanged.
  if (absvar >= nvar) return expr;
  std::string s = expr;
  for (int k = absvar < 1 ? 1 : absvar; k <= nvar; ++k) project_index_var(s, k, nvar);
  check_fits(s.size(), cap, "a node formula");
  std::memcpy(expr, s.c_str(), s.size() + 1);
  return expr;
}

}  // namespace tesk_engine
