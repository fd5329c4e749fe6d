// Rule preprocessing before the search, and the flattening of rules that read
// array cells at non-flat index terms.
#include "preproc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "auxiliary.h"
#include "flattening.h"
#include "new_auxiliary_context.h"
#include "semplificazione.h"

namespace tesk_engine {

namespace {

// Rewrites `text` (a field of `cap` bytes) with the dummy index `v` after
// every stand-alone global array name.
void fake_in_place(char* text, std::size_t cap, const char* v, const char* what) {
  const_arr_mod(text, res, v);
  check_fits(std::strlen(res), cap, what);
  std::strcpy(text, res);
}

// The same into a new buffer of the result's length + 20.
char* fake_copy(char* text, const char* v) {
  const_arr_mod(text, res, v);
  std::size_t n = std::strlen(res);
  char* out = static_cast<char*>(std::calloc(n + 20, 1));
  std::memcpy(out, res, n);
  std::free(text);
  return out;
}

std::string identity(int a) { return std::string(array_var[a]) + "[j]"; }

bool begins_with(const char* text, const std::string& prefix) {
  return std::strncmp(text, prefix.c_str(), prefix.size()) == 0;
}

// The numeral a text consists of (blanks around it allowed), else 0. A text
// that merely starts with digits ("7/2") is no known value.
int numeral_value(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\n') ++p;
  char* end = nullptr;
  long v = std::strtol(p, &end, 10);
  if (end == p) return 0;
  if (*end != '\0' && *end != ' ' && *end != '\n') return 0;
  if (v > 2147483647L || v < -2147483647L) return 0;
  return static_cast<int>(v);
}

bool starts_word(const char* text, const char* w) {
  const char* p = text;
  while (*p == ' ' || *p == '\n') ++p;
  std::size_t n = std::strlen(w);
  return std::strncmp(p, w, n) == 0 && (p[n] == '\0' || p[n] == ' ' || p[n] == '\n' || p[n] == ')');
}

// The known value of an update text for array a: a numeral, or for a Boolean
// array 1 for true and 2 for false; 0 when none.
int known_value(int a, const char* value) {
  if (std::strncmp(type_array[a], "bool", 4) == 0) {
    if (starts_word(value, "true")) return 1;
    if (starts_word(value, "false")) return 2;
    return 0;
  }
  return numeral_value(value);
}

// The case conditions cut into top-level parenthesised literals.
std::vector<std::string> top_literals(const char* text) {
  std::vector<std::string> out;
  for (const char* p = text; *p;) {
    if (*p != '(') {
      ++p;
      continue;
    }
    int depth = 0;
    const char* q = p;
    for (; *q; ++q) {
      if (*q == '(') ++depth;
      if (*q == ')' && --depth == 0) {
        ++q;
        break;
      }
    }
    out.emplace_back(p, static_cast<std::size_t>(q - p));
    p = q;
  }
  return out;
}

void append_line_feed(transition& tr) {
  std::size_t n = std::strlen(tr.guard);
  check_fits(n + 1, sizeof tr.guard, "a guard");
  tr.guard[n] = '\n';
  tr.guard[n + 1] = '\0';
}

}  // namespace

// ---------------------------------------------------------------------------
// Dummy indexes of global arrays
// ---------------------------------------------------------------------------

void add_fake_argument() {
  fake_in_place(initial, sizeof initial, "x", "the initial formula");
  for (int k = 1; k <= num_axioms; ++k) fake_in_place(axioms[k], AXIOM_LENGTH, "x", "a system axiom");
  for (int k = 1; k <= number_cand_invariants; ++k)
    cand_invariants[k].description = fake_copy(cand_invariants[k].description, "z1");
  fake_in_place(final, sizeof final, index_var_in_unsafe[1], "the unsafe formula");
  for (int k = 1; k <= number_of_further_unsafe; ++k)
    further_unsafe[k] = fake_copy(further_unsafe[k], "z1");
  for (int n = 1; n <= numbernodes; ++n)
    node_list[n].description = fake_copy(node_list[n].description, "z1");
  for (int t = 1; t <= current_NTRANS; ++t) {
    transition& tr = transition_list[t];
    fake_in_place(tr.guard, sizeof tr.guard, tr.var > 0 ? "x" : "z1", "a guard");
    for (int c = 1; c <= tr.num_cases; ++c) {
      fake_in_place(tr.cases[c], CASE_LENGTH, "j", "a case condition");
      for (int a = 1; a <= current_ARRVAR; ++a)
        fake_in_place(tr.values[c][a], VALUE_LENGTH, "j", "an update");
    }
  }
  for (int l = 0; l < MAX_LOCATIONS; ++l)
    for (int k = 1; k <= number_of_terms_to_be_abstracted[l]; ++k)
      fake_in_place(abstraction_list[l][k], ABSTRACTION_TERM_LENGTH, "z1", "an abstraction term");
}

// ---------------------------------------------------------------------------
// Case classes, complexity, post-values
// ---------------------------------------------------------------------------

void preprocess_transition(int /*unused*/) {
  for (int t = 1; t <= current_NTRANS; ++t) {
    transition& tr = transition_list[t];
    if (tr.var == 0) {
      for (int c = 2; c <= tr.num_cases; ++c) tr.cases_var[c] = 0;
      continue;
    }
    tr.cases_var[1] = 1;
    for (int c = 2; c <= tr.num_cases; ++c) {
      int cls = 0;
      for (const std::string& lit : top_literals(tr.cases[c])) {
        if (lit == "(= y j)") {
          cls = 2;
          break;
        }
        if (lit == "(not (= y j))") cls = 3;
      }
      tr.cases_var[c] = cls;
    }
  }

  for (int t = 1; t <= current_NTRANS; ++t) {
    transition& tr = transition_list[t];
    if (tr.var == 0 || tr.num_cases == 0) {
      tr.complexity = 0;
      continue;
    }
    bool at_y = false, elsewhere = false;
    for (int c = 1; c <= tr.num_cases; ++c) {
      int cls = tr.cases_var[c];
      if (cls == 1 || cls == -1) continue;
      for (int a = 1; a <= current_ARRVAR; ++a) {
        if (begins_with(tr.values[c][a], identity(a))) continue;
        if (cls == 0) at_y = elsewhere = true;
        if (cls == 2) at_y = true;
        if (cls == 3) elsewhere = true;
      }
    }
    if (!at_y && !elsewhere)
      tr.complexity = 0;
    else if (at_y && !elsewhere)
      tr.complexity = 1;
    else if (at_y && elsewhere)
      tr.complexity = tr.var == 1 ? 1 : 2;
    // changes elsewhere alone keep the input's value
  }
  for (int t = 1; t <= current_NTRANS; ++t)
    if (transition_list[t].num_cases == 1) transition_list[t].complexity = 0;

  for (int t = 1; t <= current_NTRANS; ++t) {
    transition& tr = transition_list[t];
    if (tr.var <= 0) continue;
    tr.info_post = numeral_value(tr.values[1][1]);
    for (int a = 1; a <= current_ARRVAR; ++a)
      tr.info_post_bounded[a] = known_value(a, tr.values[1][a]);
    if (tr.var != 2) continue;
    int c = 2;
    while (c <= tr.num_cases && tr.cases_var[c] != 0 && tr.cases_var[c] != 2) ++c;
    if (c <= tr.num_cases && tr.cases_var[c] == 2) {
      tr.info_posty = numeral_value(tr.values[c][1]);
      for (int a = 1; a <= current_ARRVAR; ++a)
        tr.info_posty_bounded[a] = known_value(a, tr.values[c][a]);
    } else {
      tr.info_posty = 0;
      for (int a = 1; a <= current_ARRVAR; ++a) tr.info_posty_bounded[a] = 0;
    }
  }
}

void complete_info() {
  for (int t = 1; t <= current_NTRANS; ++t) {
    transition& tr = transition_list[t];
    if (tr.var <= 0) continue;
    std::size_t cap = 2 * std::strlen(tr.guard) + 16;
    std::vector<char> buf(cap);
    repl2(1, 'x', 2, 'y', tr.guard, buf.data(), cap);
    cnj* conj = crea_cnj(buf.data(), 'y', 'r', NO_VAR);
    int g[MAX_ARRAYS][MAX_VAR];
    for (int a = 0; a <= current_ARRVAR; ++a)
      for (int k = 0; k < MAX_VAR; ++k) g[a][k] = 0;
    new_full_build_info_bounded(conj, g, 2);
    distruggi_cnj(conj, NO_VAR);

    for (int a = 1; a <= current_ARRVAR; ++a) {
      const std::string id = identity(a);
      int& post = a == 1 ? tr.info_post : tr.info_post_bounded[a];
      if (begins_with(tr.values[1][a], id) && g[a][1] != 0 && post == 0) post = g[a][1];
      if (tr.num_cases > 1 && tr.var == 2 && g[a][2] != 0) {
        int& posty = a == 1 ? tr.info_posty : tr.info_posty_bounded[a];
        for (int c = 2; c <= tr.num_cases; ++c) {
          int cls = tr.cases_var[c];
          if ((cls == 0 || cls == 2) && begins_with(tr.values[c][a], id) && posty == 0)
            posty = g[a][2];
        }
      }
    }
    if (tr.var != 2) continue;
    // The cell at y takes the update of whichever case holds at j = y: any
    // case of class 0 or 2. A value at y is known only when all of them agree
    // on it; one case alone does not decide it.
    auto agree = [&](int a, int& posty) {
      if (posty == 0) return;
      const std::string id = identity(a);
      for (int c = 2; c <= tr.num_cases; ++c) {
        int cls = tr.cases_var[c];
        if (cls != 0 && cls != 2) continue;
        int v = begins_with(tr.values[c][a], id) ? g[a][2] : known_value(a, tr.values[c][a]);
        if (v != posty) {
          posty = 0;
          return;
        }
      }
    };
    agree(1, tr.info_posty);
    for (int a = 1; a <= current_ARRVAR; ++a) agree(a, tr.info_posty_bounded[a]);
  }
}

// ---------------------------------------------------------------------------
// Arrays read, existential variables
// ---------------------------------------------------------------------------

void find_abstraction_info() {
  auto mark = [](transition& tr, const char* text, int except) {
    for (const char* b = std::strchr(text, '['); b != nullptr; b = std::strchr(b + 1, '[')) {
      const char* s = b;
      while (s > text && s[-1] != '=' && s[-1] != ' ' && s[-1] != '(' && s[-1] != ')') --s;
      std::string name(s, static_cast<std::size_t>(b - s));
      for (int a = 1; a <= current_ARRVAR; ++a)
        if (a != except && name == array_var[a]) tr.abstraction[a] = 1;
    }
  };
  for (int t = 1; t <= current_NTRANS; ++t) {
    transition& tr = transition_list[t];
    append_line_feed(tr);
    mark(tr, tr.guard, 0);
    for (int c = 1; c <= tr.num_cases; ++c) {
      mark(tr, tr.cases[c], 0);
      for (int b = 1; b <= current_ARRVAR; ++b) mark(tr, tr.values[c][b], b);
    }
  }
}

void fill_qe_info() {
  const char E = evar[0] != '@' ? evar[0] : '\0';
  const char I = int_evar[0] != '@' ? int_evar[0] : '\0';
  auto delim = [](char ch) {
    return ch == '=' || ch == ' ' || ch == '(' || ch == ')' || ch == '\n' || ch == '\0';
  };
  for (int t = 1; t <= current_NTRANS; ++t) {
    transition& tr = transition_list[t];
    append_line_feed(tr);
    char found = '\0';
    auto scan = [&](const char* text) {
      for (const char* p = text; *p; ++p) {
        char ch = *p;
        if (ch != E && ch != I) continue;
        if (ch == '\0' || !delim(p[1]) || (p != text && !delim(p[-1]))) continue;
        if (found != '\0' && found != ch) {
          std::printf("\nOnly one existentially quantified variable to be eliminated per "
                      "transition is currently supported!\n");
          engine_exit(0);
        }
        if (found == '\0') {
          found = ch;
          tr.qe = ch == E ? 'r' : 'i';
        }
      }
    };
    scan(tr.guard);
    for (int c = 1; c <= tr.num_cases; ++c) {
      scan(tr.cases[c]);
      for (int a = 1; a <= current_ARRVAR; ++a) scan(tr.values[c][a]);
    }
  }
}

// ---------------------------------------------------------------------------
// Flattening of rules
// ---------------------------------------------------------------------------

namespace {

bool z_token_at(const char* f, const char* p, int k) {
  if (p[0] != 'z' || p[1] != '0' + k) return false;
  char before = p == f ? ' ' : p[-1];
  char after = p[2];
  bool b = p == f || before == '=' || before == '[' || before == '(' || before == ' ';
  bool a = after == ']' || after == ')' || after == ' ' || after == '\0';
  return b && a;
}

// put_char for the token zk: a token followed by ']' becomes c, ']' and a
// blank; otherwise c and a blank (the text keeps its length).
void put_char_k(char* f, int k, char c) {
  for (char* p = f; *p; ++p) {
    if (!z_token_at(f, p, k)) continue;
    if (p[2] == ']') {
      p[0] = c;
      p[1] = ']';
      p[2] = ' ';
    } else {
      p[0] = c;
      p[1] = ' ';
    }
  }
}

struct Term {
  std::string guard_form;  // global cells at z1
  std::string case_form;   // global cells at j
};

bool is_global_name(const std::string& name) {
  for (int a = 1; a <= current_ARRVAR; ++a)
    if (is_global[a] == 1 && name == array_var[a]) return true;
  return false;
}

std::string name_before(const std::string& s, std::size_t bracket) {
  std::size_t b = bracket;
  while (b > 0 && s[b - 1] != ' ' && s[b - 1] != '(' && s[b - 1] != ')' && s[b - 1] != '[') --b;
  return s.substr(b, bracket - b);
}

// The case form of a guard-form term: [z1] after a global array's name
// becomes [j].
std::string to_case_form(const std::string& t) {
  std::string out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t.compare(i, 4, "[z1]") == 0 && is_global_name(name_before(t, i))) {
      out += "[j]";
      i += 3;
    } else {
      out += t[i];
    }
  }
  return out;
}

// The guard form of a case-form term; false when some j is not the index of
// a global array cell.
bool to_guard_form(const std::string& t, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] != 'j') {
      *out += t[i];
      continue;
    }
    bool cell = i > 0 && t[i - 1] == '[' && i + 1 < t.size() && t[i + 1] == ']' &&
                is_global_name(name_before(t, i - 1));
    if (!cell) return false;
    *out += "z1";
  }
  return true;
}

// Flattens `text` into flat1 (flat0 keeps the text with its defining
// literals); returns the terms found.
std::vector<std::string> flatten_text(const char* text) {
  std::size_t n = std::strlen(text);
  check_fits(n, WORK_BUFFER_SIZE / 2, "a formula of a transition");
  std::memcpy(flat0, text, n + 1);
  int k = flatten(flat0, flat1, terms_for_flat);
  std::vector<std::string> terms;
  for (int i = 1; i <= k; ++i) terms.emplace_back(terms_for_flat[i]);
  return terms;
}

// Which known term (1 or 2) a found term is, in either form; 0 for none.
int which(const std::vector<Term>& known, const std::string& t) {
  for (std::size_t i = 0; i < known.size(); ++i)
    if (t == known[i].guard_form || t == known[i].case_form) return static_cast<int>(i) + 1;
  return 0;
}

// Sends the commands and checks: true only when the solver proves them
// unsatisfiable. Refusals and unknown answers end the attempt, never the run.
bool proved_unsat(const std::vector<std::string>& cmds) {
  smt_send("(push)");
  bool ok = true;
  for (const std::string& c : cmds) ok = smt_send_quiet(c.c_str()) && ok;
  smt_answer a = smt_check();
  smt_send("(pop)");
  return ok && a == smt_answer::unsat;
}

// flat1 with the defining literals cut off and placeholder p written as the
// term's variable (1 for x, 2 for y), then x and y.
std::string rewrite(const std::vector<std::string>& found, const std::vector<Term>& known,
                    bool cut) {
  std::string f = flat1;
  if (cut) {
    std::size_t pos = f.find("(= $");
    if (pos != std::string::npos) f.erase(pos);
  }
  int sub[MAX_VAR + 1];
  for (int k = 0; k <= MAX_VAR; ++k) sub[k] = 1;
  for (std::size_t i = 0; i < found.size(); ++i) sub[i + 1] = which(known, found[i]);
  std::vector<char> a(f.size() * 2 + 16), b(f.size() * 2 + 16);
  std::memcpy(b.data(), f.c_str(), f.size() + 1);
  replace(a.data(), b.data(), sub, a.size());
  put_char_k(a.data(), 1, 'x');
  put_char_k(a.data(), 2, 'y');
  return a.data();
}

bool fits(const std::string& s, std::size_t cap) { return s.size() < cap; }

}  // namespace

void put_char(char* f, char c) { put_char_k(f, 1, c); }

int flat_transition(int k) {
  const transition& tr = transition_list[k];
  if (!total_flat(tr.guard)) return 0;
  for (int c = 1; c <= tr.num_cases; ++c) {
    if (!total_flat(tr.cases[c])) return 0;
    for (int a = 1; a <= current_ARRVAR; ++a)
      if (!total_flat(tr.values[c][a])) return 0;
  }
  return 1;
}

void if_possible_flatten_transition(int t) {
  transition& tr = transition_list[t];
  if (tr.var != 0 || tr.is_global != 'n') return;

  // Collect at most two distinct non-flat index terms.
  std::vector<Term> known;
  std::vector<std::string> guard_terms = flatten_text(tr.guard);
  if (guard_terms.size() > 2) return;
  const std::string guard_flat = flat1;
  for (const std::string& g : guard_terms) known.push_back({g, to_case_form(g)});
  auto collect = [&known](const char* text) {
    std::vector<std::string> found = flatten_text(text);
    if (found.size() > 2) return false;
    for (const std::string& f : found) {
      if (which(known, f) != 0) continue;
      if (known.size() == 2) return false;
      std::string g;
      if (!to_guard_form(f, &g)) return false;
      known.push_back({g, f});
    }
    return true;
  };
  for (int c = 1; c <= tr.num_cases; ++c) {
    if (!collect(tr.cases[c])) return;
    for (int a = 1; a <= current_ARRVAR; ++a)
      if (!collect(tr.values[c][a])) return;
  }
  if (known.empty()) return;

  // The new rule, built aside.
  std::string guard;
  std::vector<std::string> cases;
  std::vector<int> classes;
  std::vector<std::vector<std::string>> values;  // per new case, per array (from 1)

  auto update_text = [&known](const char* u, std::string* out) {
    std::vector<std::string> found = flatten_text(u);
    for (const std::string& f : found)
      if (which(known, f) == 0) return false;
    *out = found.empty() ? std::string(flat1) : rewrite(found, known, true);
    if (found.empty()) {
      std::vector<char> a(out->size() + 1);
      std::memcpy(a.data(), out->c_str(), out->size() + 1);
      put_char_k(a.data(), 1, 'x');
      *out = a.data();
    }
    return true;
  };

  if (known.size() == 1) {
    if (tr.num_cases > 1) return;
    if (guard_terms.empty()) {
      guard = std::string(tr.guard) + " (= x " + known[0].guard_form + ") ";
    } else {
      std::strcpy(flat1, guard_flat.c_str());
      guard = rewrite(guard_terms, known, false);
    }
    cases = {"(= x j) ", "(not (= x j)) "};
    classes = {1, 0};
    std::vector<std::string> vals(static_cast<std::size_t>(current_ARRVAR) + 1);
    for (int a = 1; a <= current_ARRVAR; ++a)
      if (!update_text(tr.values[1][a], &vals[a])) return;
    values = {vals, vals};
  } else {
    if (tr.num_cases > 3) return;
    std::vector<int> from;
    // The guard must keep the two terms apart.
    std::string g = guard_flat;
    for (char& ch : g)
      if (ch == '$') ch = 'j';
    std::vector<std::string> cmds = {"\n(define j1::int)", "\n(define j2::int)"};
    for (int a = 1; a <= current_ARRVAR; ++a) {
      cmds.push_back(std::string("(define ") + array_var[a] + "[j1]::" + type_array[a] + ")");
      cmds.push_back(std::string("(define ") + array_var[a] + "[j2]::" + type_array[a] + ")");
    }
    cmds.push_back("\n(assert (and " + g + " (= " + known[0].guard_form + "  " +
                   known[1].guard_form + ") ))\n");
    if (!proved_unsat(cmds)) return;
    auto is_case_of = [](const char* cond, const Term& term) {
      return proved_unsat({"\n(assert (not (= (= j " + term.case_form + ")  " +
                           std::string(cond) + ") ))\n"});
    };
    // Which case of t each case of the new rule takes: the case j = x first,
    // then (with three cases) j = y, then the rest. The cases of t are read
    // as a partition of the indexes.
    if (tr.num_cases >= 2) {
      if (!is_case_of(tr.cases[1], known[0])) {
        if (!is_case_of(tr.cases[2], known[0])) return;
        if (tr.num_cases == 2) {
          // Case 2 is j = T1 and case 1 the rest: the new rule takes them in
          // that order (exchanging the terms instead would give the rest of
          // the indexes the update of j = T1).
          from = {2, 1};
        } else {
          std::swap(known[0], known[1]);
          if (!is_case_of(tr.cases[1], known[0])) return;
        }
      }
      if (tr.num_cases == 3 && !is_case_of(tr.cases[2], known[1])) return;
    }
    if (guard_terms.empty()) {
      guard = std::string(tr.guard);
    } else {
      std::strcpy(flat1, guard_flat.c_str());
      guard = rewrite(guard_terms, known, false);
    }
    if (guard_terms.size() < 2)
      guard += " (= x " + known[0].guard_form + ") (= y " + known[1].guard_form + ")";
    if (tr.num_cases == 3) {
      cases = {"(= x j) ", "(= y j) ", "(not (= x j)) (not (= y j)) "};
      classes = {1, 2, 3};
    } else {
      cases = {"(= x j) ", "(not (= x j)) "};
      classes = {1, 0};
    }
    if (from.empty()) {
      if (tr.num_cases == 1) from = {1, 1};
      else if (tr.num_cases == 2) from = {1, 2};
      else from = {1, 2, 3};
    }
    for (std::size_t k = 0; k < cases.size(); ++k) {
      std::vector<std::string> vals(static_cast<std::size_t>(current_ARRVAR) + 1);
      for (int a = 1; a <= current_ARRVAR; ++a)
        if (!update_text(tr.values[from[k]][a], &vals[a])) return;
      values.push_back(vals);
    }
  }

  // Everything must fit the rule's fields; otherwise the rule stays as it is.
  if (!fits(guard, sizeof tr.guard)) return;
  for (std::size_t k = 0; k < cases.size(); ++k)
    for (int a = 1; a <= current_ARRVAR; ++a)
      if (!fits(values[k][a], VALUE_LENGTH)) return;

  tr.var = known.size() == 1 ? 1 : 2;
  tr.complexity = tr.var;
  std::strcpy(tr.guard, guard.c_str());
  tr.num_cases = static_cast<int>(cases.size());
  for (std::size_t k = 0; k < cases.size(); ++k) {
    int c = static_cast<int>(k) + 1;
    std::strcpy(tr.cases[c], cases[k].c_str());
    tr.cases_var[c] = classes[k];
    for (int a = 1; a <= current_ARRVAR; ++a) std::strcpy(tr.values[c][a], values[k][a].c_str());
  }
  tr.info_pre = tr.info_post = tr.info_prey = tr.info_posty = 0;
  for (int a = 0; a < MAX_ARRAYS; ++a) tr.info_post_bounded[a] = tr.info_posty_bounded[a] = 0;

  if (silent) return;
  std::printf("\nTransition n.%d has been flattened.\n", t);
  if (verbosity == 1) return;
  std::printf(tr.var == 1 ? "\nTransition n.%d\n:var x\n:var j\n"
                          : "\nTransition n.%d\n:var x\n:var y\n:var j\n",
              t);
  remove_fake_argument(tr.guard, res);
  std::printf(":guard %s\n", res);
  std::printf(":numcases %d\n", tr.num_cases);
  for (int c = 1; c <= tr.num_cases; ++c) {
    remove_fake_argument(tr.cases[c], res);
    std::printf(":case %s\n", res);
    for (int a = 1; a <= current_ARRVAR; ++a) {
      remove_fake_argument(tr.values[c][a], res);
      std::printf(":val %s\n", res);
    }
  }
  std::printf("\n");
}

}  // namespace tesk_engine
