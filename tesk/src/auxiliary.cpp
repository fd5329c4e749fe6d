// Character-level formula operations. All of them are single passes over the
// text into a caller buffer whose capacity is checked on every write.
#include "auxiliary.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "semplificazione.h"

namespace tesk_engine {

// The bounds checks in Writer run straight on into the write after this call, so they rely on
// engine_exit not returning.
void max_string_length_exceeded() {
  std::printf("\n\n ##### Max string length exceeded ! ##### \n\n");
  engine_exit(0);
}

namespace {

inline bool is_blank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// A dot and a quote count as part of a name. The cast is needed because isalnum is undefined for
// negative char values.
inline bool is_ident(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '\'';
}

inline bool before_ok(const char* text, const char* at) {
  // Testing for the start of the text first keeps at[-1] from reading in front of the buffer.
  if (at == text) return true;
  char c = at[-1];
  return is_blank(c) || c == '[' || c == '=' || c == '(' || c == ')';
}

inline bool after_ok(char c) {
  // An opening '[' is not accepted here, so a name that already carries an index does not count as
  // stand-alone: x matches in "a[x]" but not in "x[z1]".
  return c == '\0' || is_blank(c) || c == '=' || c == ']' || c == '(' || c == ')';
}

// A bounded writer into a caller buffer.
struct Writer {
  char* p;
  std::size_t cap;
  // Characters written, without the terminator. After every write len < cap and p[len] is '\0', so
  // the buffer is a valid string at any moment.
  std::size_t len;

  Writer(char* buf, std::size_t c) : p(buf), cap(c), len(0) {
    // Must come before the write below, which needs at least one byte.
    if (cap == 0) max_string_length_exceeded();
    p[0] = '\0';
  }
  void put(char c) {
    // One byte is kept for the terminator: with cap 4 the third character still fits and the
    // fourth ends the run.
    if (len + 1 >= cap) max_string_length_exceeded();
    p[len++] = c;
    p[len] = '\0';
  }
  void put(const char* s, std::size_t n) {
    if (len + n >= cap) max_string_length_exceeded();
    std::memcpy(p + len, s, n);
    len += n;
    p[len] = '\0';
  }
  void put(const char* s) { put(s, std::strlen(s)); }
  void var(int k) {
    // The longest result is 'z' plus an eleven-character negative int and the terminator, 13
    // bytes.
    char b[16];
    int n = std::snprintf(b, sizeof b, "z%d", k);
    put(b, static_cast<std::size_t>(n));
  }
};

// Replaces stand-alone one-character variables: chars[i] becomes z<nums[i]>.
void replace_vars(const char* expr, Writer& w, const char* chars, const int* nums, int count) {
  // The neighbours are tested in the source text, not in the output, so an inserted zN is never
  // scanned again and several variables can be exchanged in one pass.
  for (const char* s = expr; *s; ++s) {
    bool done = false;
    // If two entries of chars are equal, the first one decides the number.
    for (int i = 0; i < count && !done; ++i) {
      if (*s == chars[i] && before_ok(expr, s) && after_ok(s[1])) {
        w.var(nums[i]);
        done = true;
      }
    }
    if (!done) w.put(*s);
  }
}

// If s starts an index variable zN (z, then a decimal number, delimited),
// its number (0 for z0) and its end; else -1.
int index_var_at(const char* text, const char* s, const char** end) {
  // A preceding identifier character means this z is the tail of a longer name, as in "az1". The
  // lookback stops at text.
  if (*s != 'z' || (s > text && is_ident(s[-1]))) return -1;
  const char* q = s + 1;
  long long n = 0;
  while (*q >= '0' && *q <= '9') {
    // Once n reaches INT_MAX it stops growing, but the digits are still consumed so that *end
    // lands after the whole number. The last step before that fits in a long long.
    if (n < INT_MAX) n = n * 10 + (*q - '0');
    ++q;
  }
  // Rejects a bare "z" and names that go on after the digits, such as "z1a".
  if (q == s + 1 || is_ident(*q)) return -1;
  *end = q;
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// Copies the next balanced literal of expr into w, renaming its index
// variables through `rename` (which returns the new number); returns the
// position after it, or the end when none is left (w empty).
template <typename Rename>
const char* extract_literal(const char* expr, Writer& w, Rename rename) {
  // Text in front of the first parenthesis is skipped, not copied.
  const char* s = std::strchr(expr, '(');
  if (!s) return expr + std::strlen(expr);
  int depth = 0;
  const char* r = s;
  for (; *r; ++r) {
    const char* end = nullptr;
    int n = index_var_at(s, r, &end);
    // z0 is not renamed: it falls through and is copied character by character.
    if (n > 0) {
      w.var(rename(n));
      // The loop's ++r then moves on to end, the first character after the number.
      r = end - 1;
      continue;
    }
    w.put(*r);
    if (*r == '(') {
      ++depth;
    } else if (*r == ')' && --depth == 0) {
      // Steps past the closing parenthesis so that the next call starts behind this literal.
      ++r;
      break;
    }
  }
  // The literal always ends with a blank, also when the text stops before the parentheses balance.
  w.put(' ');
  return r;
}

int array_named(const char* s, std::size_t n) {
  // Arrays are numbered from 1, which leaves 0 free to mean "no such array". Lengths are compared
  // too, so a mere prefix does not match.
  for (int a = 1; a <= current_ARRVAR && a < MAX_ARRAYS; ++a)
    if (std::strlen(array_var[a]) == n && std::memcmp(array_var[a], s, n) == 0) return a;
  return 0;
}

// Reads "[z" + one or two digits + "]" at s; the number, or -1.
int cell_index_at(const char* s, const char** end) {
  // The tests run left to right and stop at the first mismatch, so nothing is read past the
  // terminator.
  if (s[0] != '[' || s[1] != 'z' || !std::isdigit(static_cast<unsigned char>(s[2]))) return -1;
  int d = s[2] - '0';
  const char* q = s + 3;
  if (std::isdigit(static_cast<unsigned char>(*q))) {
    d = d * 10 + (*q - '0');
    ++q;
  }
  // A third digit fails here: "[z12]" gives 12, "[z123]" gives -1.
  if (*q != ']') return -1;
  *end = q + 1;
  return d;
}

}  // namespace

char* repl2(int k, char c, int l, char d, const char* expr, char* res, std::size_t cap) {
  // The Writer empties res before expr is read, so the two must be separate buffers.
  Writer w(res, cap);
  const char chars[2] = {c, d};
  const int nums[2] = {k, l};
  replace_vars(expr, w, chars, nums, 2);
  return res;
}

char* repl3(int k, char c, int l, char d, int m, char e, const char* expr, char* res,
            std::size_t cap) {
  Writer w(res, cap);
  const char chars[3] = {c, d, e};
  const int nums[3] = {k, l, m};
  replace_vars(expr, w, chars, nums, 3);
  return res;
}

// Renames every index variable but z0 to z1 and reports the original in *p: the number if only one
// occurs, -1 if several differ, 0 if there is none. "(= a[z3] 5)" gives "(= a[z1] 5) " with *p =
// 3.
const char* rileva_lett0(const char* expr, char* lett, int* p, std::size_t cap) {
  Writer w(lett, cap);
  int found = 0;
  const char* r = extract_literal(expr, w, [&](int n) {
    if (found == 0) found = n;
    else if (found != n) found = -1;
    return 1;
  });
  *p = found;
  if (w.len == 0) *p = 0;
  return r;
}

// Brings a literal over zv and one higher variable into the form z1, z2. With v = 2, "(= a[z2]
// a[z5])" becomes "(= a[z1] a[z2]) " and *p is 5. If a lower variable or a second higher one
// occurs, *p is -1 and the text may mix old and new numbers, so test *p before using lett.
const char* rileva_lett2(const char* expr, char* lett, int* p, int v, std::size_t cap) {
  Writer w(lett, cap);
  int other = 0;
  const char* r = extract_literal(expr, w, [&](int n) {
    if (n == v) return 1;
    if (n < v) {
      other = -1;
      return n;
    }
    if (other == 0) other = n;
    else if (other != n) other = -1;
    return other == n ? 2 : n;
  });
  *p = other;
  return r;
}

// Fills loc_info[a][k] from equalities that fix a cell, with 0 meaning "not known". Returns 'y' at
// the first cell that would get two different values, leaving the table partly filled, and 'n'
// otherwise.
char new_full_build_info_bounded(const cnj* congiunzione, int loc_info[][MAX_VAR], int n_var) {
  int limit = n_var < MAX_INDEX_VARS ? n_var : MAX_INDEX_VARS;
  auto record = [&](int a, int k, int value) {
    // An index outside the table is ignored and is not a conflict.
    if (k < 1 || k > limit) return false;
    int& cell = loc_info[a][k];
    if (cell != 0 && cell != value) return true;
    cell = value;
    return false;
  };
  for (const cnj* c = congiunzione; c; c = c->next) {
    const struct letterale& l = c->lett;
    if (l.bo != 'n' || l.descrizione || l.segno != 1 || std::strcmp(l.radice, "=") != 0 ||
        l.poli.co_e != 0)
      continue;
    const monomi* m = l.poli.lista;
    if (!m) continue;
    // The constant must be positive because a stored 0 would read as "not known". A constant of 3
    // with -1 * a[z2] records 3 for cell 2 of a.
    if (!m->next && m->co == -1 && l.poli.co_noto > 0) {
      // c - a[zk] = 0: the cell a[zk] holds c.
      for (int a = 1; a <= current_ARRVAR && a < MAX_ARRAYS; ++a) {
        if (std::strcmp(type_array[a], "bool") == 0) continue;
        std::size_t n = std::strlen(array_var[a]);
        if (n == 0 || std::strncmp(m->id, array_var[a], n) != 0) continue;
        const char* end = nullptr;
        int k = cell_index_at(m->id + n, &end);
        // The index must end the identifier. Since it must also follow the name directly, array
        // "a" cannot match "ab[z1]".
        if (k < 0 || *end != '\0') continue;
        if (record(a, k, l.poli.co_noto)) return 'y';
      }
      continue;
    }
    // Opposite unit coefficients and no constant say that the two terms are equal.
    if (l.poli.co_noto == 0 && m->next && !m->next->next &&
        ((m->co == 1 && m->next->co == -1) || (m->co == -1 && m->next->co == 1))) {
      // A Boolean cell equal to true or false.
      const monomi* word = nullptr;
      const monomi* cell = nullptr;
      for (const monomi* x = m; x; x = x->next) {
        if (std::strcmp(x->id, "true") == 0 || std::strcmp(x->id, "false") == 0) word = x;
        else cell = x;
      }
      // Both must be present: an equality between two cells has no word, one between two truth
      // values has no cell.
      if (!word || !cell) continue;
      // True is stored as 1 and false as 2, again keeping 0 for "not known".
      int value = std::strcmp(word->id, "true") == 0 ? 1 : 2;
      for (int a = 1; a <= current_ARRVAR && a < MAX_ARRAYS; ++a) {
        if (std::strcmp(type_array[a], "bool") != 0) continue;
        std::size_t n = std::strlen(array_var[a]);
        if (n == 0 || std::strncmp(cell->id, array_var[a], n) != 0) continue;
        const char* end = nullptr;
        int k = cell_index_at(cell->id + n, &end);
        if (k < 0 || *end != '\0') continue;
        if (record(a, k, value)) return 'y';
      }
    }
  }
  return 'n';
}

// Works on formula text, literal by literal. expr_t is scratch space and must hold
// WORK_BUFFER_SIZE bytes.
void full_build_info_bounded(const char* expr, int loc_info[][MAX_VAR], int n_var, char* expr_t) {
  int limit = n_var < MAX_INDEX_VARS ? n_var : MAX_INDEX_VARS;
  const char* r = expr;
  for (;;) {
    int k = 0;
    const char* next = rileva_lett0(r, expr_t, &k, WORK_BUFFER_SIZE);
    if (expr_t[0] == '\0' || next == r) break;
    r = next;
    // Skips literals with no index variable (0) or with several (-1).
    if (k < 1 || k > limit) continue;
    if (std::strncmp(expr_t, "(= ", 3) != 0) continue;
    const char* name = expr_t + 3;
    for (int a = 1; a <= current_ARRVAR && a < MAX_ARRAYS; ++a) {
      std::size_t n = std::strlen(array_var[a]);
      // rileva_lett0 has renamed the index to z1, so a fixed "[z1]" is enough here; the real index
      // is in k.
      if (n == 0 || std::strncmp(name, array_var[a], n) != 0 || std::strncmp(name + n, "[z1]", 4) != 0)
        continue;
      const char* v = name + n + 4;
      while (is_blank(*v)) ++v;
      int value = 0;
      if (std::strcmp(type_array[a], "bool") == 0) {
        if (std::strncmp(v, "true", 4) == 0 && !is_ident(v[4])) value = 1;
        else if (std::strncmp(v, "false", 5) == 0 && !is_ident(v[5])) value = 2;
      } else {
        // Text that is not a number yields 0, which is stored as "not known", as is a value
        // outside the int range.
        long long x = std::strtoll(v, nullptr, 10);
        value = (x > INT_MAX || x < -INT_MAX) ? 0 : static_cast<int>(x);
      }
      // The last literal on a cell wins; unlike new_full_build_info_bounded, no conflict is
      // reported.
      loc_info[a][k] = value;
      break;
    }
  }
}

// Rewrites the node's formula by replacing each cell a[zd] with the value its last transition
// assigns in the case chosen for d. If that value is "x" and last_var is 3, "(= a[z2] 1)" becomes
// "(= z3 1)". res must hold MAX_STRING_LENGTH bytes.
char* norm(const node& to_expand, char* res, char* /*expr_t*/) {
  const config& nd = to_expand.content;
  const int t = to_expand.last_trans;
  auto fail = []() {
    std::printf("\nError in normalization routine!\n");
    engine_exit(0);
  };
  if (!transition_list || t < 1 || t > maxtransitions || !nd.description) fail();
  const transition& rule = transition_list[t];
  const char* text = nd.description;
  // The result is bounded by the same limit as every formula text.
  Writer w(res, MAX_STRING_LENGTH);
  const char* copied = text;  // everything before this is written
  for (const char* s = std::strchr(text, '['); s; s = std::strchr(s + 1, '[')) {
    const char* end = nullptr;
    int d = cell_index_at(s, &end);
    if (d < 0) continue;
    const char* b = s;
    while (b > text && b[-1] != '=' && !is_blank(b[-1]) && b[-1] != '(' && b[-1] != ')') --b;
    int a = array_named(b, static_cast<std::size_t>(s - b));
    // These limits protect the lookups in last_cases and values below; an unknown array name also
    // ends the run.
    if (a == 0 || d < 1 || d > nd.var || d >= MAX_VAR) fail();
    int cs = to_expand.last_cases[d];
    if (cs < 1 || cs >= MAX_CASES) fail();
    // Writes what lies between the previous cell and the start of this array name.
    w.put(copied, static_cast<std::size_t>(b - copied));
    const char chars[3] = {'x', 'y', 'j'};
    const int nums[3] = {to_expand.last_var, to_expand.last_auxvar, d};
    replace_vars(rule.values[cs][a], w, chars, nums, 3);
    copied = end;
    // The search resumes at s + 1, which is the first character after the cell.
    s = end - 1;
  }
  w.put(copied);
  return res;
}

// Returns 0 if the first N characters of p match the beginning of q, where q may have extra
// blanks. "a=b" matches "a = b", but a blank in p must be present in q. When q runs out, its
// terminator differs from p[i] and stops the scan.
int str_nb_cmp(const char* p, const char* q, int N) {
  int j = 0;
  for (int i = 0; i < N && p[i]; ++i) {
    if (p[i] != ' ') {
      while (q[j] == ' ') ++j;
    }
    if (q[j] != p[i]) return 1;
    ++j;
  }
  return 0;
}

// Returns 0 when p is found and 1 when it is not, like a comparison.
int str_nb_find(const char* p, const char* q) {
  int n = static_cast<int>(std::strlen(p));
  for (const char* s = q; *s; ++s)
    if (str_nb_cmp(p, s, n) == 0) return 0;
  // The loop never runs for an empty q, yet an empty p still counts as found.
  return n == 0 ? 0 : 1;
}

const char* str_nb_findplus(const char* p, const char* q) {
  int n = static_cast<int>(std::strlen(p));
  const char* s = q;
  for (; *s; ++s)
    if (str_nb_cmp(p, s, n) == 0) return s;
  // Not found is reported as a pointer to the terminator of q, not as null.
  return s;
}

// Gives every stand-alone global array an index: with variable "z1", "(= g 1)" becomes "(= g[z1]
// 1)". Names already followed by '[' stay as they are.
void const_arr_mod(const char* p, char* q, const char* variable, std::size_t cap) {
  Writer w(q, cap);
  for (const char* s = p; *s;) {
    bool done = false;
    if (before_ok(p, s)) {
      for (int a = 1; a <= current_ARRVAR && a < MAX_ARRAYS && !done; ++a) {
        if (is_global[a] != 1) continue;
        std::size_t n = std::strlen(array_var[a]);
        if (n == 0 || std::strncmp(s, array_var[a], n) != 0 || !after_ok(s[n])) continue;
        w.put(s, n);
        w.put('[');
        w.put(variable);
        w.put(']');
        s += n;
        done = true;
      }
    }
    if (!done) w.put(*s++);
  }
}

// Undoes const_arr_mod: "(= g[z1] 1)" becomes "(= g 1)".
void remove_fake_argument(const char* p, char* q, std::size_t cap) {
  Writer w(q, cap);
  for (const char* s = p; *s;) {
    bool done = false;
    bool start_ok = s == p || s[-1] == '=' || s[-1] == ' ' || s[-1] == '(' || s[-1] == ')';
    if (start_ok) {
      for (int a = 1; a <= current_ARRVAR && a < MAX_ARRAYS && !done; ++a) {
        if (is_global[a] != 1) continue;
        std::size_t n = std::strlen(array_var[a]);
        if (n == 0 || std::strncmp(s, array_var[a], n) != 0 || s[n] != '[') continue;
        w.put(s, n);
        // Skip the bracketed index, nested brackets included.
        const char* r = s + n;
        int depth = 0;
        // If the index is never closed, the rest of the text is dropped.
        for (; *r; ++r) {
          if (*r == '[') {
            ++depth;
          } else if (*r == ']' && --depth == 0) {
            ++r;
            break;
          }
        }
        s = r;
        done = true;
      }
    }
    if (!done) w.put(*s++);
  }
}

void formula_pp(const char* source, char* dest, int lh, std::size_t cap) {
  static const char continuation[] = "}\\\\\n &\\mbox{\\tt    ";
  Writer w(dest, cap);
  int depth = 0;
  int count = 0;
  for (const char* s = source; *s; ++s) {
    char c = *s == '\n' ? ' ' : *s;
    if (c == '(') ++depth;
    if (c == ')') --depth;
    // Lines break only at blanks outside all parentheses and after more than 20 source characters;
    // the blank itself is replaced by the break.
    if (lh && c == ' ' && depth == 0 && count > 20) {
      w.put(continuation);
      count = 1;
      continue;
    }
    ++count;
    if (s[1] == '[' && is_ident(c) && (s == source || !is_ident(s[-1]))) {
      // A one-character array name: show its alias.
      int alias = 0;
      for (int a = 1; a <= current_ARRVAR && a < MAX_ARRAYS; ++a)
        if (array_var[a][0] == c) alias = a;
      if (alias != 0 && array_var_pp[alias][0] != '\0') {
        w.put(array_var_pp[alias]);
        continue;
      }
    }
    w.put(c);
  }
}

// Works in place, which is possible because w never overtakes r. Leading and trailing blanks go
// and inner runs shrink to one; tabs and newlines are kept.
char* remove_blanks(char* p) {
  char* w = p;
  const char* r = p;
  while (*r == ' ') ++r;
  while (*r) {
    if (*r == ' ') {
      while (*r == ' ') ++r;
      if (*r) *w++ = ' ';
    } else {
      *w++ = *r++;
    }
  }
  *w = '\0';
  return p;
}

}  // namespace tesk_engine
