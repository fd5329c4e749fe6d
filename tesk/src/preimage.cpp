// Case vectors and the preimage text of one way a rule leads into a node.
#include "preimage.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "auxiliary.h"
#include "new_auxiliary_context.h"

namespace tesk_engine {

namespace {

bool has_local_array() {
  for (int a = 1; a <= current_ARRVAR; ++a)
    if (is_global[a] != 1) return true;
  return false;
}

// Scratch for the renamed texts of one preimage; made once.
char* scratch() {
  // One buffer serves adjust_variables and create_newformula, so each renamed text must be sent or
  // appended before the next renaming overwrites it.
  static char* buf = nullptr;
  if (buf == nullptr) buf = new char[WORK_BUFFER_SIZE]();
  return buf;
}

bool is_delimiter(char c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '(' || c == ')' || c == '=' || c == '[';
}

// Returns the array's number, counted from 1, or 0 when no global array matches. The name at b is
// not terminated, hence the length test: without it "ab" would match an array called "abc".
int global_named(const char* b, std::size_t n) {
  for (int a = 1; a <= current_ARRVAR; ++a)
    if (is_global[a] == 1 && std::strlen(array_var[a]) == n &&
        std::strncmp(array_var[a], b, n) == 0)
      return a;
  return 0;
}

}  // namespace

// Class 1 cases belong to the index that equals j, class 0 cases to every other index.
int compatible(int i, int k, int transizione, int j) {
  const int kind = transition_list[transizione].cases_var[k];
  if (i == j) return kind == 1;
  return kind == 0;
}

// The test against j comes first, so when auxvar equals j only class 1 fits. Class 0 covers both
// auxvar and the remaining indexes, while 2 is for auxvar alone and 3 for the remaining ones.
int compatible2(int i, int k, int transizione, int j, int auxvar) {
  const int kind = transition_list[transizione].cases_var[k];
  if (i == j) return kind == 1;
  if (i == auxvar) return kind == 0 || kind == 2;
  return kind == 0 || kind == 3;
}

int case_fits(int i, int k, int transizione, int j, int auxvar) {
  const transition& r = transition_list[transizione];
  if (k < 1 || k > r.num_cases || k >= MAX_CASES) return 0;
  if (r.var <= 0) return 1;
  auto by_kind = [&](int kk) {
    return r.var == 1 ? compatible(i, kk, transizione, j) : compatible2(i, kk, transizione, j, auxvar);
  };
  if (by_kind(k)) return 1;
  // A rule whose cases leave a variable other than x without a case can only
  // be one over global arrays alone (the reader refuses the others): every
  // case then writes the same values, so the first case describes every index.
  if (k != 1 || i == j || has_local_array()) return 0;
  // Case 1 stands in only if no case fits i by its class; otherwise i would gain a second,
  // unwanted choice.
  for (int kk = 1; kk <= r.num_cases && kk < MAX_CASES; ++kk)
    if (by_kind(kk)) return 0;
  return 1;
}

// Here j is the index being given a case and var the variable standing for x. The result is the
// lowest fitting case, or 0 if there is none.
int initialize_cases(int j, int var, int trans) {
  const int n = transition_list[trans].num_cases;
  for (int k = 1; k <= n && k < MAX_CASES; ++k)
    if (case_fits(j, k, trans, var, 0)) return k;
  return 0;
}

int initialize_cases2(int j, int var, int trans, int auxvar) {
  const int n = transition_list[trans].num_cases;
  for (int k = 1; k <= n && k < MAX_CASES; ++k)
    if (case_fits(j, k, trans, var, auxvar)) return k;
  return 0;
}

// Counts like an odometer with position 1 fastest. With two cases and nvar 2 the vectors run
// (1,1), (2,1), (1,2), (2,2); the next call resets to (1,1) and returns 0.
int aggiorna0(int* vec, int transizione, int nvar) {
  const int n = transition_list[transizione].num_cases;
  for (int i = 1; i <= nvar; ++i) {
    if (++vec[i] <= n) return 1;
    vec[i] = 1;
  }
  return 0;
}

namespace {

// The same odometer as aggiorna0, but each position moves only through cases that fit it. It
// returns 0 once every position has wrapped round to its first fitting case.
int step_fitting(int* vec, int transizione, int nvar, int j, int auxvar) {
  const int n = transition_list[transizione].num_cases;
  for (int i = 1; i <= nvar; ++i) {
    for (int k = vec[i] + 1; k <= n && k < MAX_CASES; ++k)
      if (case_fits(i, k, transizione, j, auxvar)) {
        vec[i] = k;
        return 1;
      }
    vec[i] = initialize_cases2(i, j, transizione, auxvar);
  }
  return 0;
}

}  // namespace

int aggiorna(int* vec, int transizione, int nvar, int j) {
  // Indexes start at 1, so auxvar 0 matches none of them.
  return step_fitting(vec, transizione, nvar, j, 0);
}

int aggiorna2(int* vec, int transizione, int nvar, int j, int auxvar) {
  return step_fitting(vec, transizione, nvar, j, auxvar);
}

int adjust_variables(int nvar, char c, int* p_max_used_index_var, int* p_safe) {
  if (nvar > MAX_INDEX_VARS) {
    std::printf("\nExecution aborted: too many index variables (at most %d index variables are "
                "supported)!",
                MAX_INDEX_VARS);
    engine_exit(0);
  }
  // The z variables are asserted pairwise distinct below, so there cannot be more of them than
  // domain elements.
  if (nvar > domain_cardinality) return -1;
  if ((c == 'a' || c == 'i') && nvar >= current_MAX_INV_VAR - 1) {
    *p_safe = -1;
    return -1;
  }
  if (nvar <= *p_max_used_index_var) return 1;
  // Facts up to old were sent by earlier calls; what follows sends only those that involve a new
  // variable.
  const int old = *p_max_used_index_var;
  *p_max_used_index_var = nvar;
  static std::string cmd;  // keeps its capacity between calls
  for (int a = 1; a <= current_ARRVAR; ++a) {
    if (is_global[a] != 1) continue;
    // A global array has one value at all indexes, so each new cell is tied to the shared [*]
    // cell.
    for (int k = old + 1; k <= nvar; ++k) {
      cmd = "(assert (= ";
      cmd += array_var[a];
      cmd += "[z" + std::to_string(k) + "] ";
      cmd += array_var[a];
      cmd += "[*]))";
      smt_send(cmd);
    }
  }
  // Stopping m at nvar - 1 loses no pair, because pairs with nvar itself arise when k is nvar.
  for (int k = old + 1; k <= nvar; ++k)
    for (int m = 1; m <= nvar - 1; ++m) {
      if (m == k) continue;
      smt_send("(assert (not (= z" + std::to_string(k) + " z" + std::to_string(m) + ")))");
    }
  char* buf = scratch();
  for (int ax = 1; ax <= num_axioms; ++ax) {
    const int nv = num_index_var_in_axioms[ax];
    for (int i = 1; i <= nvar; ++i) {
      if (nv == 1) {
        if (i <= old) continue;
        repl2(i, 'x', 0, 'y', axioms[ax], buf);
        smt_send(std::string("(assert ") + buf + ")");
        continue;
      }
      for (int k = 1; k <= nvar; ++k) {
        if (nv == 2) {
          // Only pairs made wholly of old variables are skipped. Going from 1 to 2 variables sends
          // (1,2), (2,1) and (2,2); equal indexes count too, since x and y may coincide.
          if (i <= old && k <= old) continue;
          repl2(i, 'x', k, 'y', axioms[ax], buf);
          smt_send(std::string("(assert ") + buf + ")");
          continue;
        }
        for (int l = 1; l <= nvar; ++l) {
          if (i <= old && k <= old && l <= old) continue;
          repl3(i, 'x', k, 'y', l, 'j', axioms[ax], buf);
          smt_send(std::string("(assert ") + buf + ")");
        }
      }
    }
  }
  return 1;
}

// Moves every global cell to index z1 in place, padding with blanks so the length stays the same:
// "g[z12]" becomes "g[z1] ". Cells of local arrays keep their index.
void globals_to_dummy_index(char* text) {
  for (char* s = std::strchr(text, '['); s != nullptr; s = std::strchr(s + 1, '[')) {
    if (s[1] != 'z' || !(s[2] >= '0' && s[2] <= '9')) continue;
    char* e = s + 2;
    while (*e >= '0' && *e <= '9') ++e;
    if (*e != ']') continue;
    char* b = s;
    while (b > text && !is_delimiter(b[-1])) --b;
    if (global_named(b, static_cast<std::size_t>(s - b)) == 0) continue;
    s[1] = 'z';
    s[2] = '1';
    s[3] = ']';
    for (char* p = s + 4; p <= e; ++p) *p = ' ';
  }
}

// Joins the guard, the chosen case condition of each index and the node's own formula, in that
// order, with x and y renamed to the node's last_var and last_auxvar.
void create_newformula(const node& to_expand, char* newformula) {
  const transition& r = transition_list[to_expand.last_trans];
  const int n = to_expand.content.var;
  const int x = to_expand.last_var;
  const int y = to_expand.last_auxvar;
  char* buf = scratch();
  std::size_t len = 0;
  auto append = [&](const char* text) {
    std::size_t m = std::strlen(text);
    if (len + m + 2 > static_cast<std::size_t>(MAX_STRING_LENGTH)) max_string_length_exceeded();
    std::memcpy(newformula + len, text, m);
    len += m;
    newformula[len++] = ' ';
    newformula[len++] = ' ';
    newformula[len] = '\0';
  };
  newformula[0] = '\0';
  if (r.var > 0) {
    repl2(x, 'x', y, 'y', r.guard, buf);
    append(buf);
  } else {
    append(r.guard);
  }
  // Fresh variables (above the expanded node's count) carry no case.
  for (int i = 1; i <= n && i < MAX_VAR; ++i) {
    const int k = to_expand.last_cases[i];
    // An entry below 1 names no case and adds no condition.
    if (k < 1) continue;
    if (r.var > 0)
      repl3(x, 'x', i, 'j', y, 'y', r.cases[k], buf);
    else
      repl2(i, 'j', 0, '\x01', r.cases[k], buf);
    append(buf);
  }
  norm(to_expand, res, expr_t);
  append(res);
  // Runs last so that global cells from all the joined parts end up at the same index.
  globals_to_dummy_index(newformula);
}

}  // namespace tesk_engine
