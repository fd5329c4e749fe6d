// Index-variable elimination. A variable that indexes no local cell and that
// an equality ties to other symbols adds nothing to a node; removing it keeps
// the variable maps of covering tests small. Substitution only, no solver.
#include "new_auxiliary.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "auxiliary.h"
#include "semplificazione.h"

namespace tesk_engine {

namespace {

inline bool is_ident(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '\'';
}

// The declared array named by the text just before the '[' at b, or 0.
int array_before(const char* text, const char* b) {
  const char* s = b;
  while (s > text && is_ident(s[-1])) --s;
  std::size_t n = static_cast<std::size_t>(b - s);
  if (n == 0) return 0;
  for (int a = 1; a <= current_ARRVAR && a < MAX_ARRAYS; ++a)
    if (std::strlen(array_var[a]) == n && std::memcmp(array_var[a], s, n) == 0) return a;
  return 0;
}

// Reads "[z" digits "]" at b: the number (at most 99), or -1; *end after ']'.
int cell_var(const char* b, char** end) {
  if (b[0] != '[' || b[1] != 'z') return -1;
  const char* q = b + 2;
  int k = 0;
  int digits = 0;
  while (*q >= '0' && *q <= '9') {
    if (digits < 3) k = k * 10 + (*q - '0');
    ++digits;
    ++q;
  }
  if (digits == 0 || *q != ']') return -1;
  *end = const_cast<char*>(q) + 1;
  return digits > 2 ? 100 : k;
}

// Global cells mention no index variable: g[zN] becomes g[z0] padded with
// blanks to the old length.
void globals_to_z0(char* f) {
  for (char* b = std::strchr(f, '['); b; b = std::strchr(b + 1, '[')) {
    char* end = nullptr;
    if (cell_var(b, &end) < 0) continue;
    int a = array_before(f, b);
    if (a == 0 || is_global[a] != 1) continue;
    b[2] = '0';
    b[3] = ']';
    for (char* p = b + 4; p < end; ++p) *p = ' ';
  }
}

// True when a cell of any array other than a global one is indexed by zk.
bool indexes_cell(const char* f, int k) {
  for (const char* b = std::strchr(f, '['); b; b = std::strchr(b + 1, '[')) {
    char* end = nullptr;
    if (cell_var(b, &end) != k) continue;
    int a = array_before(f, b);
    if (a == 0 || is_global[a] != 1) return true;
  }
  return false;
}

// Writes every index variable zm with m > k as zm-1, in place.
void renumber_above(char* f, int k) {
  char* w = f;
  for (const char* r = f; *r;) {
    if (*r == 'z' && (r == f || !is_ident(r[-1])) && r[1] >= '1' && r[1] <= '9') {
      const char* q = r + 1;
      int m = 0;
      while (*q >= '0' && *q <= '9' && m < 1000) m = m * 10 + (*q++ - '0');
      if (!is_ident(*q) && m > k) {
        char buf[16];
        int n = std::snprintf(buf, sizeof buf, "z%d", m - 1);
        std::memcpy(w, buf, static_cast<std::size_t>(n));  // never longer than zm
        w += n;
        r = q;
        continue;
      }
    }
    *w++ = *r++;
  }
  *w = '\0';
}

void append(char* f, std::size_t cap, const char* text) {
  std::size_t len = std::strlen(f), n = std::strlen(text);
  if (len + n >= cap) max_string_length_exceeded();
  std::memcpy(f + len, text, n + 1);
}

}  // namespace

int eliminate_variables(char* formula, int oldnumvar, char c, int nref, int* eliminated,
                        std::size_t cap) {
  if (oldnumvar <= 1 || oldnumvar > MAX_INDEX_VARS) return oldnumvar;
  const char* f = formula;
  while (*f == ' ' || *f == '\n' || *f == '\t') ++f;
  if (std::strncmp(f, "false", 5) == 0 && !is_ident(f[5])) return oldnumvar;

  globals_to_z0(formula);

  // entry[k]: the number variable zk had on entry; gone[k]: removed while the
  // numbers were kept (the formula then has a gap at zk).
  int entry[MAX_VAR + 1];
  bool gone[MAX_VAR + 1];
  for (int k = 0; k <= MAX_VAR; ++k) {
    entry[k] = k;
    gone[k] = false;
  }
  int n = oldnumvar;    // variables left
  int top = oldnumvar;  // highest number in use
  auto keep = [&](int v) {
    if (eliminated[v] == -1) eliminated[v] = 0;
  };
  char name[16];
  char lit[64];
  for (int k = 1; k <= top;) {
    if (gone[k]) {
      ++k;
      continue;
    }
    const int v = entry[k];
    if (indexes_cell(formula, k)) {
      keep(v);
      ++k;
      continue;
    }
    std::snprintf(name, sizeof name, "z%d", k);
    const std::size_t base_len = std::strlen(formula);
    // Index values are non-negative and distinct variables are distinct.
    std::snprintf(lit, sizeof lit, " (>= z%d 0)", k);
    append(formula, cap, lit);
    for (int m = 1; m <= top; ++m) {
      if (m == k || gone[m]) continue;
      std::snprintf(lit, sizeof lit, " (not (= z%d z%d))", k, m);
      append(formula, cap, lit);
    }
    cnj* r = crea_cnj_trivialQE(formula, name);
    if (!r) {
      formula[base_len] = '\0';
      keep(v);
      ++k;
      continue;
    }
    if (n == 1 || eliminated[v] == 0) {
      distruggi_cnj(r, name);
      keep(v);
      ++k;
      continue;
    }
    eliminated[v] = 1;
    if (c == 'y' && !silent) std::printf("\nVariable n.%d is redundant!", k);
    stampa_cnj(r, formula, name, cap);
    distruggi_cnj(r, name);
    const int before = n;
    --n;
    if (before > nref) {
      renumber_above(formula, k);
      for (int m = k; m < top; ++m) {
        entry[m] = entry[m + 1];
        gone[m] = gone[m + 1];
      }
      gone[top] = false;
      --top;
    } else {
      gone[k] = true;
      ++k;
    }
  }
  for (char* p = std::strstr(formula, "[z0]"); p; p = std::strstr(p + 4, "[z0]")) p[2] = '1';
  // With kept numbers a removed variable leaves a gap: the count is the
  // highest number still in use.
  while (top > 1 && gone[top]) --top;
  return top;
}

}  // namespace tesk_engine
