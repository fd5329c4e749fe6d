// Transition acceleration. `accelerate` rewrites a rule in place into its
// n-fold iteration (n >= 1, an integer existential of the rule) when that can
// be written exactly: every update adds a constant to a cell and every guard
// literal bounds one cell. `new_accelerate` handles counter loops, which write
// the cells a global counter walks over: it appends an approximated rule
// marked 'a' and keeps the loop.
#include "acceleration.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "auxiliary.h"
#include "flattening.h"
#include "new_auxiliary_context.h"
#include "preproc.h"
#include "semplificazione.h"

namespace tesk_engine {

namespace {

inline bool is_blank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

inline const char* skip_blanks(const char* p) {
  while (is_blank(*p)) ++p;
  return p;
}

inline bool rest_blank(const char* p) { return *skip_blanks(p) == '\0'; }

inline bool starts(const char* s, const std::string& t) {
  return std::strncmp(s, t.c_str(), t.size()) == 0;
}

std::string cell(int a, const char* index) {
  return std::string(array_var[a]) + "[" + index + "]";
}

// Where `text` stops matching `pattern` when blanks of `text` are ignored
// wherever `pattern` has none (as str_nb_cmp compares): the position after
// the match, or null when `text` does not begin with `pattern`.
const char* nb_match_end(const char* text, const std::string& pattern) {
  const char* q = text;
  for (char pc : pattern) {
    if (pc != ' ')
      while (*q == ' ') ++q;
    if (*q != pc) return nullptr;
    ++q;
  }
  return q;
}

bool nb_begins(const char* text, const std::string& pattern) {
  return nb_match_end(text, pattern) != nullptr;
}

bool is_identity(const char* update, int a) { return nb_begins(update, cell(a, "j")); }

// Line feeds and tabs become blanks, runs of blanks one blank, none at the
// ends.
std::string squash(const char* text) {
  std::string out;
  bool blank = false;
  for (const char* p = text; *p; ++p) {
    if (is_blank(*p)) {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += *p;
  }
  return out;
}

// An optional '-' and decimal digits at p, within the coefficient range; p
// moves past them.
bool read_int(const char*& p, long long* v) {
  const char* q = p;
  bool neg = false;
  if (*q == '-') {
    neg = true;
    ++q;
  }
  if (*q < '0' || *q > '9') return false;
  long long val = 0;
  for (; *q >= '0' && *q <= '9'; ++q) {
    val = val * 10 + (*q - '0');
    if (val > INT_MAX) return false;
  }
  *v = neg ? -val : val;
  p = q;
  return true;
}

// ---------------------------------------------------------------------------
// The iteration variable
// ---------------------------------------------------------------------------

// A one-letter name that some array, symbolic parameter or the real
// existential already has.
bool name_taken(char c) {
  if (evar != nullptr && evar[0] == c) return true;
  for (int a = 1; a <= current_ARRVAR; ++a)
    if (array_var[a][0] == c && array_var[a][1] == '\0') return true;
  for (int s = 1; s <= number_of_symbolic_parameters; ++s)
    if (symbolic_parameters[s][0] == c && symbolic_parameters[s][1] == '\0') return true;
  return false;
}

// True when the run asks to accelerate some rule.
bool any_flagged(const char* acceleration) {
  if (acceleration == nullptr) return false;
  for (int t = 1; t <= current_NTRANS; ++t)
    if (acceleration[t] == 'y') return true;
  return false;
}

char iteration_variable() {
  if (int_evar != nullptr && int_evar[0] != '@') return int_evar[0];
  if (!name_taken('d')) return 'd';
  if (!name_taken('D')) return 'D';
  std::printf("\nFor acceleration TESK needs the name of an existentially quantified integer "
              "variable.\n");
  std::printf("Default names seem to coincide with names used for array identifiers (or with the "
              "name used for the real existentially quantified variable).\n");
  std::printf("Please specify another name X (one character only!) by inserting a line like\n");
  std::printf("\n:eevar X int \nin the specification file.");
  engine_exit(0);
}

// The first rule accelerated makes the letter the run's integer existential.
void adopt_iteration_variable(char n) {
  if (int_evar == nullptr || int_evar[0] != '@') return;
  int_evar[0] = n;
  int_evar[1] = '\0';
  char cmd[32];
  std::snprintf(cmd, sizeof cmd, "(define %c::int)", n);
  smt_send(cmd);
  error_check();
}

// ---------------------------------------------------------------------------
// accelerate
// ---------------------------------------------------------------------------

// A bound on one cell: positive, one monomial of coefficient 1 or -1.
bool single_bound(const struct letterale& l) {
  const monomi* m = l.poli.lista;
  return l.bo == 'n' && l.descrizione == nullptr && l.segno == 1 && l.poli.co_e == 0 &&
         m != nullptr && m->next == nullptr && (m->co == 1 || m->co == -1);
}

// The cells a guard literal of the variable-free shape may bound: z after
// every '[' (the dummy index z1 of global arrays).
bool global_cell_id(const char* id) {
  for (const char* b = std::strchr(id, '['); b; b = std::strchr(b + 1, '['))
    if (b[1] != 'z' && !(b[1] != '\0' && b[2] == '1')) return false;
  return true;
}

// In the one-variable shape: x after every '['.
bool x_cell_id(const char* id) {
  for (const char* b = std::strchr(id, '['); b; b = std::strchr(b + 1, '['))
    if (b[1] != 'x') return false;
  return true;
}

// True when `text` names a cell of an array whose increment is not 0.
bool reads_moving_cell(const char* text, const std::vector<int>& inc) {
  for (const char* b = std::strchr(text, '['); b; b = std::strchr(b + 1, '[')) {
    const char* s = b;
    while (s > text && !is_blank(s[-1]) && s[-1] != '(' && s[-1] != ')' && s[-1] != '=' &&
           s[-1] != '[')
      --s;
    const std::size_t n = static_cast<std::size_t>(b - s);
    for (int a = 1; a <= current_ARRVAR; ++a)
      if (inc[static_cast<std::size_t>(a)] != 0 && std::strlen(array_var[a]) == n &&
          std::strncmp(array_var[a], s, n) == 0)
        return true;
  }
  return false;
}

char* copy_text(const std::string& s) {
  char* out = static_cast<char*>(std::malloc(s.size() + 1));
  if (out == nullptr) {
    std::printf("\nOut of memory!\n");
    engine_exit(0);
  }
  std::memcpy(out, s.c_str(), s.size() + 1);
  return out;
}

void show_rule_texts(const transition& tr, int first_case, int last_case, bool with_conditions) {
  for (int c = first_case; c <= last_case; ++c) {
    if (with_conditions) {
      remove_fake_argument(tr.cases[c], res);
      std::printf(":case %s\n", res);
    }
    for (int a = 1; a <= current_ARRVAR; ++a) {
      remove_fake_argument(tr.values[c][a], res);
      std::printf(":val %s\n", res);
    }
  }
}

// Rewrites rule t into its n-fold iteration when it has one of the two exact
// shapes; Q is its guard read as a conjunction (consumed only as scratch).
bool accelerate_rule(int t, cnj* Q, char n) {
  transition& tr = transition_list[t];
  const bool no_vars = tr.var == 0 && tr.num_cases == 1;
  const bool one_var = tr.var == 1 && tr.num_cases >= 1 && tr.num_cases <= 2;
  if (!no_vars && !one_var) return false;

  // Increments.
  std::vector<int> inc(static_cast<std::size_t>(current_ARRVAR) + 1, 0);
  char ok = 'y';
  for (int a = 1; a <= current_ARRVAR; ++a) {
    const char* u1 = tr.values[1][a];
    if (no_vars) {
      if (!is_identity(u1, a)) inc[a] = determine_increment(u1, &ok, a);
    } else if (is_global[a] == 1) {
      inc[a] = determine_increment(u1, &ok, a);
      // A global has one value: both cases must give it the same update.
      if (tr.num_cases == 2 && squash(tr.values[2][a]) != squash(u1)) ok = 'n';
    } else if (tr.num_cases == 2 && !is_identity(tr.values[2][a], a)) {
      ok = 'n';
    } else {
      inc[a] = determine_increment(u1, &ok, a);
    }
  }
  if (ok != 'y') return false;

  // A case condition is read once, before the first iteration; it must
  // therefore mean the same at every iteration, so it may not read a cell
  // that moves.
  for (int c = 1; c <= tr.num_cases; ++c)
    if (reads_moving_cell(tr.cases[c], inc)) return false;

  // Guard literals: bounds on single cells ("=" only without index variables).
  for (const cnj* q = Q; q; q = q->next) {
    const struct letterale& l = q->lett;
    if (!single_bound(l)) return false;
    const bool le = std::strcmp(l.radice, "<=") == 0;
    const bool eq = std::strcmp(l.radice, "=") == 0;
    if (!(le || (no_vars && eq))) return false;
    if (!(no_vars ? global_cell_id(l.poli.lista->id) : x_cell_id(l.poli.lista->id))) return false;
  }

  // A bound holds at every iteration when it holds where the cell is
  // farthest along its walk: before the last step for a bound the
  // increments approach, before the first for one they move away from. An
  // equality on a moving cell holds at one iteration only, so such a rule
  // has no exact n-fold form here.
  const char* guard_index = no_vars ? "z1" : "x";
  const std::string nv(1, n);
  for (int a = 1; a <= current_ARRVAR; ++a) {
    const int k = inc[a];
    if (k == 0) continue;
    const std::string c = cell(a, guard_index);
    for (const cnj* q = Q; q; q = q->next) {
      const struct letterale& l = q->lett;
      if (!starts(l.poli.lista->id, c)) continue;
      if (std::strcmp(l.radice, "=") == 0) return false;
      const int co = l.poli.lista->co;
      if ((k > 0 && co == 1) || (k < 0 && co == -1)) {
        long long shifted = static_cast<long long>(l.poli.co_noto) - (k > 0 ? k : -static_cast<long long>(k));
        if (shifted < -INT_MAX) return false;
      }
    }
  }
  for (int a = 1; a <= current_ARRVAR; ++a) {
    const int k = inc[a];
    if (k == 0) continue;
    const std::string c = cell(a, guard_index);
    const std::string moved = "(+ " + c + " (* " + std::to_string(k) + " " + nv + "))";
    for (cnj* q = Q; q; q = q->next) {
      struct letterale& l = q->lett;
      monomi* m = l.poli.lista;
      if (!starts(m->id, c)) continue;
      if (!((k > 0 && m->co == 1) || (k < 0 && m->co == -1))) continue;
      std::free(m->id);
      m->id = copy_text(moved);
      l.poli.co_noto -= k > 0 ? k : -k;
    }
  }

  std::vector<char> printed(WORK_BUFFER_SIZE);
  stampa_cnj(Q, printed.data(), NO_VAR, printed.size());
  const std::string guard = std::string(printed.data()) + " (>= " + nv + " 1) ";
  if (guard.size() >= sizeof tr.guard) return false;

  // The new updates; a local array's cell stays at j, the cell being written.
  std::vector<std::string> upd(static_cast<std::size_t>(current_ARRVAR) + 1);
  for (int a = 1; a <= current_ARRVAR; ++a) {
    if (inc[a] == 0) continue;
    const char* index = no_vars ? (is_global[a] == 1 ? "z1" : "j") : "x";
    upd[a] = "(+ " + cell(a, index) + " (* " + std::to_string(inc[a]) + " " + nv + ")) ";
    if (upd[a].size() >= VALUE_LENGTH) return false;
  }

  if (!silent) std::printf("\n\nTransition n.%d will be accelerated.\n", t);
  for (int a = 1; a <= current_ARRVAR; ++a) {
    if (inc[a] == 0) continue;
    std::strcpy(tr.values[1][a], upd[a].c_str());
    if (one_var && is_global[a] == 1 && tr.num_cases == 2)
      std::strcpy(tr.values[2][a], upd[a].c_str());
  }
  std::strcpy(tr.guard, guard.c_str());
  tr.qe = 'i';
  adopt_iteration_variable(n);

  if (display_acceleration == 'y' && !silent) {
    std::printf("\n\nHere you are the description of the accelerated transition (the variable %s "
                "is an existentially quantified integer variable)\n",
                nv.c_str());
    std::printf(tr.var == 0 ? "\nTransition n.%d\n:var j\n" : "\nTransition n.%d\n:var x\n:var j\n",
                t);
    remove_fake_argument(tr.guard, res);
    std::printf(":guard %s\n", res);
    std::printf(tr.num_cases == 1 ? ":numcases 1\n:case \n" : ":numcases 2\n:case (= x j)\n");
    show_rule_texts(tr, 1, 1, false);
    if (tr.num_cases == 2) {
      std::printf(":case \n");
      show_rule_texts(tr, 2, 2, false);
    }
    std::printf("\n");
  }
  return true;
}

// ---------------------------------------------------------------------------
// new_accelerate
// ---------------------------------------------------------------------------

// The counter of case s: the first array whose update is not the identity; it
// must be global and step by +1 or -1, and every later array must keep its
// cells. Returns the array and sets *step, or 0.
int find_counter(const transition& tr, int s, int* step) {
  int counter = 0;
  for (int a = 1; a <= current_ARRVAR; ++a) {
    const char* u = tr.values[s][a];
    if (is_identity(u, a)) continue;
    if (counter != 0) return 0;
    if (is_global[a] != 1) return 0;
    const std::string c = cell(a, "j");
    if (nb_begins(u, "(+ " + c + " 1)") || nb_begins(u, "(+ 1 " + c + ")")) {
      *step = 1;
    } else if (nb_begins(u, "(+ " + c + " (* -1))") || nb_begins(u, "(+ (* -1) " + c + ")") ||
               nb_begins(u, "(+ " + c + " -1)") || nb_begins(u, "(+ -1 " + c + ")")) {
      *step = -1;
    } else {
      return 0;
    }
    counter = a;
  }
  return counter;
}

// Every occurrence of `c` preceded by '[' or a blank becomes j.
std::string cell_to_j(const std::string& text, const std::string& c) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (i > 0 && (text[i - 1] == '[' || text[i - 1] == ' ') && text.compare(i, c.size(), c) == 0) {
      out += 'j';
      i += c.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Every cell of array `name` (the name at the start or after a blank or '[',
// then its bracketed index) becomes j: the counter's value at the cell the
// iteration writes.
std::string counter_cells_to_j(const char* text, const char* name) {
  const std::size_t n = std::strlen(name);
  std::string out;
  for (const char* p = text; *p;) {
    const bool start = p == text || p[-1] == ' ' || p[-1] == '[';
    if (start && std::strncmp(p, name, n) == 0 && p[n] == '[') {
      const char* r = p + n;
      int depth = 0;
      for (; *r; ++r) {
        if (*r == '[') {
          ++depth;
        } else if (*r == ']' && --depth == 0) {
          ++r;
          break;
        }
      }
      out += 'j';
      p = r;
    } else {
      out += *p++;
    }
  }
  return out;
}

// The stand-alone variable x (as repl2 finds it) becomes j.
std::string x_to_j(const std::string& text) {
  auto before_ok = [&](std::size_t i) {
    if (i == 0) return true;
    char c = text[i - 1];
    return is_blank(c) || c == '[' || c == '=' || c == '(' || c == ')';
  };
  auto after_ok = [&](std::size_t i) {
    if (i + 1 >= text.size()) return true;
    char c = text[i + 1];
    return is_blank(c) || c == '=' || c == ']' || c == '(' || c == ')';
  };
  std::string out = text;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i] == 'x' && before_ok(i) && after_ok(i)) out[i] = 'j';
  return out;
}

// The top-level equalities of another global array with a numeral, each as
// " (= g[z1] k)": the loop keeps them at every iteration.
std::string constant_equalities(const std::string& g, int counter) {
  std::string out;
  int depth = 0;
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (g[i] == ')') {
      --depth;
      continue;
    }
    if (g[i] != '(') continue;
    if (depth++ != 0) continue;
    for (int a = 1; a <= current_ARRVAR; ++a) {
      if (a == counter || is_global[a] != 1) continue;
      const std::string prefix = "(= " + cell(a, "z1");
      if (g.compare(i, prefix.size(), prefix) != 0) continue;
      const char* p = g.c_str() + i + prefix.size();
      if (!is_blank(*p)) continue;
      p = skip_blanks(p);
      if (*p < '0' || *p > '9') continue;
      long long k = 0;
      if (!read_int(p, &k)) continue;
      if (*skip_blanks(p) != ')') continue;
      out += " " + prefix + " " + std::to_string(k) + ")";
      break;
    }
  }
  return out;
}

// Blanks out the top-level literals of `guard` that tie the counter to x;
// returns how many there were.
int blank_counter_position(std::string& guard, const std::string& counter_x) {
  const std::string p1 = "(= " + counter_x + " x)";
  const std::string p2 = "(= x " + counter_x + ")";
  int found = 0;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < guard.size(); ++i) {
    if (guard[i] == '(') {
      if (depth++ == 0) start = i;
    } else if (guard[i] == ')' && depth > 0 && --depth == 0) {
      const std::string lit = guard.substr(start, i + 1 - start);
      if (nb_begins(lit.c_str(), p1) || nb_begins(lit.c_str(), p2)) {
        for (std::size_t k = start; k <= i; ++k) guard[k] = ' ';
        ++found;
      }
    }
  }
  return found;
}

struct new_rule {
  std::string guard;
  std::vector<std::string> cases;                 // from 1
  std::vector<int> classes;                       // from 1
  std::vector<std::vector<std::string>> values;   // [case][array], both from 1
};

bool fits_fields(const new_rule& r) {
  if (r.guard.size() >= GUARD_LENGTH) return false;
  for (std::size_t c = 1; c < r.cases.size(); ++c) {
    if (r.cases[c].size() >= CASE_LENGTH) return false;
    for (int a = 1; a <= current_ARRVAR; ++a)
      if (r.values[c][static_cast<std::size_t>(a)].size() >= VALUE_LENGTH) return false;
  }
  return true;
}

// Builds the approximated rule of counter loop t, or returns false.
bool build_counter_rule(const transition& tr, const std::string& n, new_rule* r) {
  const int arrays = current_ARRVAR;
  int step = 0;
  int counter = 0;
  const std::size_t ncases = tr.var == 0 ? 3 : 4;
  r->cases.assign(ncases + 1, "");
  r->classes.assign(ncases + 1, 0);
  r->values.assign(ncases + 1, std::vector<std::string>(static_cast<std::size_t>(arrays) + 1));

  if (tr.var == 0) {
    const int s = tr.num_cases == 2 ? 2 : 1;
    counter = find_counter(tr, s, &step);
    if (counter == 0) return false;
    const char* name = array_var[counter];
    if (tr.num_cases == 2) {
      // Case 1 must be exactly the cell at the counter: further literals
      // would give some of the walked cells the other case's updates.
      const std::string nj = cell(counter, "j");
      const std::string nz = cell(counter, "z1");
      const char* cond = tr.cases[1];
      const std::string forms[4] = {"(= j " + nj + ")", "(= " + nj + " j)", "(= j " + nz + ")",
                                    "(= " + nz + " j)"};
      bool found = false;
      for (const std::string& f : forms) {
        const char* end = nb_match_end(cond, f);
        if (end == nullptr) continue;
        found = rest_blank(end);
        break;
      }
      if (!found) return false;
    }
    const std::string g = squash(tr.guard);
    const std::string gj = cell_to_j(g, cell(counter, "z1"));
    const std::string P = constant_equalities(gj, counter);
    const std::string N = cell(counter, "z1");
    r->guard = "(> " + n + " 0) " + P;
    if (step > 0) {
      r->cases[1] = "(<= " + N + " j) (< j (+ " + N + " " + n + ")) " + gj;
      r->cases[2] = "(< j " + N + ")";
      r->cases[3] = "(>= j (+ " + n + " " + N + "))";
    } else {
      r->cases[1] = "(>= " + N + " j) (> j (+ " + N + " (* -1 " + n + "))) " + gj;
      r->cases[2] = "(> j " + N + ")";
      r->cases[3] = "(<= j (+ (* -1 " + n + ") " + N + "))";
    }
    for (int a = 1; a <= arrays; ++a) {
      const std::size_t ua = static_cast<std::size_t>(a);
      if (a == counter) continue;
      r->values[1][ua] = counter_cells_to_j(tr.values[1][a], name);
      r->values[2][ua] = tr.values[s][a];
      r->values[3][ua] = tr.values[s][a];
    }
  } else {
    counter = find_counter(tr, 2, &step);
    if (counter == 0) return false;
    const char* name = array_var[counter];
    std::string g = tr.guard;
    for (char& ch : g)
      if (is_blank(ch)) ch = ' ';
    if (blank_counter_position(g, cell(counter, "x")) == 0) return false;
    std::string gj = cell_to_j(squash(x_to_j(g).c_str()), cell(counter, "j"));
    if (tr.var == 2) gj += " (not (= y j)) ";
    r->guard = squash(tr.guard) + " (> " + n + " 0) ";
    r->cases[1] = "(= x j)";
    if (step > 0) {
      r->cases[2] = "(< j x)";
      r->cases[3] = "(>= j (+ " + n + " x))";
      r->cases[4] = "(< x j) (< j (+ x " + n + ")) " + gj;
    } else {
      r->cases[2] = "(> j x)";
      r->cases[3] = "(<= j (+ (* -1 " + n + ") x))";
      r->cases[4] = "(> x j) (> j (+ x (* -1 " + n + "))) " + gj;
    }
    r->classes = {0, tr.cases_var[1], tr.cases_var[2], tr.cases_var[2], tr.cases_var[2]};
    for (int a = 1; a <= arrays; ++a) {
      const std::size_t ua = static_cast<std::size_t>(a);
      if (a == counter) continue;
      r->values[1][ua] = tr.values[1][a];
      r->values[2][ua] = tr.values[2][a];
      r->values[3][ua] = tr.values[2][a];
      r->values[4][ua] = counter_cells_to_j(x_to_j(tr.values[1][a]).c_str(), name);
    }
  }
  const std::string N = cell(counter, "j");
  const std::string moved =
      step > 0 ? "(+ " + N + " " + n + ")" : "(+ " + N + " (* -1 " + n + "))";
  for (std::size_t c = 1; c <= ncases; ++c) r->values[c][static_cast<std::size_t>(counter)] = moved;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Public procedures
// ---------------------------------------------------------------------------

int determine_increment(const char* esp, char* interruttore, int w) {
  if (w < 1 || w > current_ARRVAR) {
    *interruttore = 'n';
    return 0;
  }
  const std::string cx = cell(w, "x");
  const std::string cj = cell(w, "j");
  const char* p = skip_blanks(esp);
  if (starts(p, cx) || starts(p, cj)) {
    if (rest_blank(p + cx.size())) return 0;
  } else if (std::strncmp(p, "(+ ", 3) == 0) {
    const char* q = skip_blanks(p + 3);
    long long k = 0;
    if (starts(q, cx + " ") || starts(q, cj + " ")) {
      q = skip_blanks(q + cx.size() + 1);
      if (read_int(q, &k)) {
        q = skip_blanks(q);
        if (*q == ')' && rest_blank(q + 1)) return static_cast<int>(k);
      }
    } else if (read_int(q, &k)) {
      q = skip_blanks(q);
      if (starts(q, cx) || starts(q, cj)) {
        q = skip_blanks(q + cx.size());
        if (*q == ')' && rest_blank(q + 1)) return static_cast<int>(k);
      }
    }
  }
  *interruttore = 'n';
  return 0;
}

void customize_transition(int k) {
  if (transition_list == nullptr || k < 1 || k > current_NTRANS) return;
  transition& tr = transition_list[k];
  if (tr.var == 2 || tr.num_cases < 1) return;
  const std::size_t gcap = 2 * std::strlen(tr.guard) + 16;
  std::vector<char> g(gcap);
  repl2(1, 'x', 2, 'j', tr.guard, g.data(), gcap);
  remove_non_flat_literals(g.data(), gcap);
  for (int a = 1; a <= current_ARRVAR; ++a) {
    if (is_global[a] != 1) continue;
    const char* u0 = tr.values[1][a];
    const std::size_t ucap = 2 * std::strlen(u0) + 16;
    std::vector<char> u(ucap);
    repl2(2, 'x', 1, 'j', u0, u.data(), ucap);
    const std::string e = "(= " + cell(a, "z1") + " " + u.data() + ") ";
    if (!total_flat(e.c_str())) continue;
    // The same guard makes every test of the rule as hard: one that ran out
    // of time is enough.
    if (tr.identity_tests_out_of_time) continue;
    smt_send("(push)");
    smt_send("\n(assert (and " + std::string(g.data()) + "  (not " + e + ") ))\n");
    const smt_answer answer = smt_check();
    if (answer == smt_answer::unknown && smt_ran_out_of_time()) tr.identity_tests_out_of_time = true;
    error_check();
    smt_send("(pop)");
    if (answer != smt_answer::unsat) continue;
    const std::string id = cell(a, "j");
    for (int c = 1; c <= tr.num_cases; ++c) std::strcpy(tr.values[c][a], id.c_str());
  }
}

void accelerate(char* acceleration) {
  if (markE == 'y') return;
  // The name is settled before any rule is looked at, so a clash ends the run
  // whether or not some rule would be accelerated.
  const char n = iteration_variable();
  for (int t = 1; t <= current_NTRANS; ++t) {
    const bool flat = flat_transition(t) != 0;
    cnj* Q = flat ? crea_cnj(transition_list[t].guard, 'n', 'r', NO_VAR) : nullptr;
    customize_transition(t);
    if (flat && transition_list[t].qe == 'n' && acceleration != nullptr && acceleration[t] == 'y' &&
        accelerate_rule(t, Q, n))
      acceleration[t] = 'n';
    distruggi_cnj(Q, NO_VAR);
  }
}

void new_accelerate(char* acceleration) {
  if (markE == 'y') return;
  const char n = iteration_variable();
  if (!any_flagged(acceleration)) return;
  const std::string nv(1, n);
  for (int t = 1; t <= current_NTRANS; ++t) {
    transition& tr = transition_list[t];
    if (tr.qe != 'n' || acceleration == nullptr || acceleration[t] != 'y' || tr.is_global == 'a')
      continue;
    const bool no_vars = tr.var == 0 && (tr.num_cases == 1 || tr.num_cases == 2);
    const bool with_vars = (tr.var == 1 || tr.var == 2) && tr.num_cases == 2;
    if (!no_vars && !with_vars) continue;
    customize_transition(t);
    new_rule r;
    if (!build_counter_rule(tr, nv, &r) || !fits_fields(r)) continue;

    adopt_iteration_variable(n);
    acceleration[t] = 'n';
    if (current_NTRANS + 1 > maxtransitions) {
      std::printf("\nThe maximum (default or declared) number of transitions is insufficient for "
                  "acceleration. \nPlease increase the bound and re-run!\n");
      engine_exit(0);
    }
    const int T = ++current_NTRANS;
    if (!silent) std::printf("\n\nTransition n.%d will be accelerated.\n", t);

    transition& nt = transition_list[T];
    const transition& src = transition_list[t];
    std::memset(&nt, 0, sizeof nt);
    nt.complexity = src.complexity;
    nt.var = src.var;
    nt.info_pre = src.info_pre;
    nt.info_post = src.info_post;
    if (src.var > 0) {
      nt.info_prey = src.info_prey;
      nt.info_posty = src.info_posty;
    }
    for (int a = 0; a < MAX_ARRAYS; ++a) nt.abstraction[a] = src.abstraction[a];
    nt.is_global = 'a';
    nt.qe = 'i';
    std::strcpy(nt.guard, r.guard.c_str());
    nt.num_cases = static_cast<int>(r.cases.size()) - 1;
    for (int c = 0; c < MAX_CASES; ++c) nt.cases_var[c] = -1;
    for (int c = 1; c <= nt.num_cases; ++c) {
      std::strcpy(nt.cases[c], r.cases[static_cast<std::size_t>(c)].c_str());
      nt.cases_var[c] = r.classes[static_cast<std::size_t>(c)];
      for (int a = 1; a <= current_ARRVAR; ++a)
        std::strcpy(nt.values[c][a],
                    r.values[static_cast<std::size_t>(c)][static_cast<std::size_t>(a)].c_str());
    }
    acceleration[T] = 'n';

    if (display_acceleration == 'y' && !silent) {
      std::printf("\n\nHere you are the description of the approximated accelerated transition "
                  "\n(the variable %s is an existentially quantified integer variable)\n",
                  nv.c_str());
      if (nt.var == 0)
        std::printf("\nTransition n.%d\n:var j\n", T);
      else if (nt.var == 1)
        std::printf("\nTransition n.%d\n:var x\n:var j\n", T);
      else
        std::printf("\nTransition n.%d\n:var x\n:var y\n:var j\n", T);
      remove_fake_argument(nt.guard, res);
      std::printf(":guard %s\n", res);
      std::printf(":numcases %d\n", nt.num_cases);
      show_rule_texts(nt, 1, nt.num_cases, true);
      std::printf("\n");
    }
  }
}

}  // namespace tesk_engine
