// Index-term flattening. The engine reasons about array cells only at index
// variables; a cell indexed by another term gets a placeholder defined by an
// equality appended to the formula.
#include "flattening.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "auxiliary.h"

namespace tesk_engine {

namespace {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the flat index starting at '[' (through its ']'), or 0.
std::size_t flat_index_length(const char* p) {
  if (p[0] != '[') return 0;
  if ((p[1] == 'j' || p[1] == 'x' || p[1] == 'y') && p[2] == ']') return 3;
  if (p[1] == 'z' && is_digit(p[2])) {
    if (p[3] == ']') return 4;
    if (is_digit(p[3]) && p[4] == ']') return 5;
  }
  return 0;
}

bool span_flat(const char* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (s[i] == '[' && flat_index_length(s + i) == 0) return false;
  return true;
}

// Position of the ']' closing the '[' at p, or null when unbalanced.
const char* closing_bracket(const char* p) {
  int depth = 0;
  for (; *p; ++p) {
    if (*p == '[') {
      ++depth;
    } else if (*p == ']' && --depth == 0) {
      return p;
    }
  }
  return nullptr;
}

[[noreturn]] void fail(const char* message) {
  std::printf("%s\n", message);
  engine_exit(0);
}

}  // namespace

int isflat(const char* p) { return p[0] != '[' || flat_index_length(p) != 0 ? 1 : 0; }

int total_flat(const char* p) { return span_flat(p, std::strlen(p)) ? 1 : 0; }

int flatten(char* flat0, char* flat1, char** terms_for_flat, std::size_t cap) {
  int n = 0;
  std::size_t len0 = std::strlen(flat0);
  std::size_t out = 0;
  char norm[FLAT_TERM_LENGTH];
  auto put1 = [&](const char* s, std::size_t k) {
    if (out + k >= cap) max_string_length_exceeded();
    std::memcpy(flat1 + out, s, k);
    out += k;
  };
  for (std::size_t i = 0; i < len0;) {
    const char* s = flat0 + i;
    if (*s != '[' || flat_index_length(s) != 0) {
      put1(s, 1);
      ++i;
      continue;
    }
    const char* close = closing_bracket(s);
    if (!close) {
      // An unbalanced bracket has no term to replace: copy it as it is.
      put1(s, 1);
      ++i;
      continue;
    }
    const char* t = s + 1;
    std::size_t tn = static_cast<std::size_t>(close - t);
    if (tn >= FLAT_TERM_LENGTH) fail("\nIndex term too long to be replaced for flattening!");
    std::memcpy(norm, t, tn);
    norm[tn] = '\0';
    for (char* c = norm; *c; ++c)
      if (*c == '\n' || *c == '\t' || *c == '\r') *c = ' ';
    remove_blanks(norm);
    int number = 0;
    for (int k = 1; k <= n && number == 0; ++k)
      if (std::strcmp(terms_for_flat[k], norm) == 0) number = k;
    if (number == 0) {
      if (n == MAX_FLAT_TERMS) fail("\nToo many terms to be replaced for flattening!\n");
      number = ++n;
      if (!terms_for_flat[number]) fail("\nError in flattening: no buffer for the replaced terms!");
      std::strcpy(terms_for_flat[number], norm);
      // Append the defining literal " (= $k t) " to flat0 itself.
      char head[16];
      int hn = std::snprintf(head, sizeof head, " (= $%d ", number);
      std::size_t need = static_cast<std::size_t>(hn) + tn + 2;
      if (std::strlen(flat0) + need >= cap) max_string_length_exceeded();
      std::size_t at = std::strlen(flat0);
      std::memcpy(flat0 + at, head, static_cast<std::size_t>(hn));
      at += static_cast<std::size_t>(hn);
      std::memmove(flat0 + at, t, tn);  // t lies before the end: no overlap
      at += tn;
      std::memcpy(flat0 + at, ") ", 3);
      len0 = std::strlen(flat0);
    }
    char ph[16];
    int pn = std::snprintf(ph, sizeof ph, "[$%d]", number);
    put1(ph, static_cast<std::size_t>(pn));
    i = static_cast<std::size_t>(close - flat0) + 1;
  }
  if (out >= cap) max_string_length_exceeded();
  flat1[out] = '\0';
  return n;
}

void replace(char* flat0, const char* flat1, const int* sub, std::size_t cap) {
  std::size_t out = 0;
  auto put = [&](const char* s, std::size_t k) {
    if (out + k >= cap) max_string_length_exceeded();
    std::memcpy(flat0 + out, s, k);
    out += k;
  };
  for (const char* s = flat1; *s;) {
    if (*s == '$' && s[1] >= '1' && s[1] <= '9' && !is_digit(s[2])) {
      char b[16];
      int bn = std::snprintf(b, sizeof b, "z%d", sub[s[1] - '0']);
      put(b, static_cast<std::size_t>(bn));
      s += 2;
    } else {
      put(s, 1);
      ++s;
    }
  }
  flat0[out] = '\0';
}

namespace {
// Values above oldvar are fresh and must appear in order of first use.
bool admissible(const int* sub, int nvar, int oldvar) {
  int next_fresh = oldvar + 1;
  for (int i = 1; i <= nvar; ++i) {
    if (sub[i] <= oldvar) continue;
    if (sub[i] == next_fresh) {
      ++next_fresh;
    } else if (sub[i] > next_fresh) {
      return false;
    }
  }
  return true;
}
}  // namespace

char next_sub(int* sub, int nvar, int oldvar) {
  if (nvar <= 0) return 'y';
  const int base = nvar + oldvar;
  int i = nvar;
  for (;;) {
    ++sub[i];
    if (sub[i] > base) {
      sub[i] = 1;
      if (--i == 0) return 'y';
      continue;
    }
    if (admissible(sub, nvar, oldvar)) return 'n';
  }
}

namespace {
// The value of a term that is a decimal numeral (an optional minus, then
// digits only).
bool numeral_value(const char* t, long long* value) {
  const char* p = t + (*t == '-' ? 1 : 0);
  if (!is_digit(*p)) return false;
  long long v = 0;
  for (; *p; ++p) {
    if (!is_digit(*p)) return false;
    if (v > 100000000000000LL) return false;  // too long to compare by value
    v = v * 10 + (*p - '0');
  }
  *value = *t == '-' ? -v : v;
  return true;
}
}  // namespace

bool skip_numeral_clash(int* sub, int nvar, int oldvar, char* const* terms) {
  long long values[MAX_FLAT_TERMS + 1];
  bool numeral[MAX_FLAT_TERMS + 1];
  for (int p = 1; p <= nvar && p <= MAX_FLAT_TERMS; ++p) {
    numeral[p] = numeral_value(terms[p - 1], &values[p]);
    if (!numeral[p]) continue;
    for (int q = 1; q < p; ++q) {
      if (!numeral[q] || sub[q] != sub[p] || values[q] == values[p]) continue;
      // The largest value in every later position: next_sub carries into p.
      for (int i = p + 1; i <= nvar; ++i) sub[i] = nvar + oldvar;
      return true;
    }
  }
  return false;
}

char* remove_non_flat_literals(char* str, std::size_t cap) {
  std::string kept;
  kept.reserve(std::strlen(str));
  const char* p = str;
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == ')') ++p;
    if (*p == '\0' || *p == '\n') break;
    const char* end = p;
    if (*p == '(') {
      int depth = 0;
      for (; *end; ++end) {
        if (*end == '(') {
          ++depth;
        } else if (*end == ')' && --depth == 0) {
          ++end;
          break;
        }
      }
    } else {
      while (*end && *end != ' ' && *end != '\t' && *end != '\n' && *end != ')') ++end;
    }
    std::size_t n = static_cast<std::size_t>(end - p);
    if (span_flat(p, n)) {
      kept.append(p, n);
      kept.push_back(' ');
    }
    p = end;
  }
  if (kept.size() >= cap) max_string_length_exceeded();
  std::memcpy(str, kept.c_str(), kept.size() + 1);
  return str;
}

}  // namespace tesk_engine
