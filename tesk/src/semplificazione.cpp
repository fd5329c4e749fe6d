// The formula algebra: literals in prefix text are read into linear
// polynomials over integer coefficients, normalised, merged into sorted
// conjunctions, and one variable can be eliminated (Fourier-Motzkin on the
// inequalities, or substitution of a defining equality).
//
// Ownership: every monomial, monomial text and opaque text is a malloc'd
// block owned by the structure holding it.
//
// Coefficients stay within [-INT_MAX, INT_MAX] (INT_MIN is excluded so that
// negation is always safe). Every sum and product is computed in 64 bits and
// checked; a literal that would leave the range is kept as an opaque atom.
#include "semplificazione.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tesk_engine {

namespace {

// Set by the checked arithmetic when a value leaves the 32-bit range. The
// engine is single-threaded: one run per process.
bool g_overflow = false;

// Nesting of terms beyond this is kept opaque rather than parsed recursively.
constexpr int MAX_TERM_DEPTH = 1000;

const char* const STRING_LIMIT_MESSAGE = "\n\n ##### Max string length exceeded ! ##### \n";

inline bool is_blank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// These are the characters that continue a name, so the token tests below do not find x1 inside
// x10 or x1'. A bracket is not among them, which is how an array name is cut off at its '['. The
// cast is needed because isalnum is undefined for negative char values.
inline bool is_ident(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '\'';
}

inline const char* skip_blanks(const char* p) {
  while (is_blank(*p)) ++p;
  return p;
}

// Position after the ')' matching the '(' at p, or the end of the text.
const char* paren_end(const char* p) {
  // p must stand on a '('. In unbalanced text the scan stops at the terminating NUL, so the result
  // can still be dereferenced and callers then see the end of the text.
  int depth = 0;
  for (; *p; ++p) {
    if (*p == '(') {
      ++depth;
    } else if (*p == ')') {
      if (--depth == 0) return p + 1;
    }
  }
  return p;
}

// On a ')' or at the end of the text this returns p itself, an empty word. A loop that steps by
// word_end or item_end must therefore deal with ')' first, or it would stay on the same character.
// An inner '(' does not end the word.
inline const char* word_end(const char* p) {
  while (*p && !is_blank(*p) && *p != ')') ++p;
  return p;
}

inline const char* item_end(const char* p) { return *p == '(' ? paren_end(p) : word_end(p); }

// An operator name inside a parenthesis also stops at '('.
inline const char* op_end(const char* p) {
  while (*p && !is_blank(*p) && *p != ')' && *p != '(') ++p;
  return p;
}

// The lengths are compared first, so the span "<=" does not match "<". The span itself needs no
// NUL.
inline bool span_is(const char* s, std::size_t n, const char* w) {
  return std::strlen(w) == n && std::memcmp(s, w, n) == 0;
}

inline bool fits(long long v) { return v >= -INT_MAX && v <= INT_MAX; }

// The 0 returned for an out-of-range value is only a filler. The flag stays set until someone
// clears it, so a caller has to look at g_overflow before it uses the result. Code that wants a
// verdict on its own work alone saves the flag, clears it, and restores it afterwards.
inline int checked(long long v) {
  if (!fits(v)) {
    g_overflow = true;
    return 0;
  }
  return static_cast<int>(v);
}

// 0: not a numeral; 1: a numeral whose value is stored in *v; 2: a numeral
// too large for a coefficient. A numeral is an optional minus and digits.
int read_numeral(const char* s, std::size_t n, long long* v) {
  // A lone minus or an empty span leaves i equal to n before any digit is read, and is not a
  // numeral.
  std::size_t i = 0;
  bool neg = false;
  if (i < n && s[i] == '-') {
    neg = true;
    ++i;
  }
  if (i == n) return 0;
  long long val = 0;
  bool big = false;
  for (; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    // Once the value is too large it stops growing, so the 64-bit accumulator cannot overflow. The
    // scan still goes on, because a later non-digit means that the span is a name (0) and not a
    // large number (2).
    if (!big) {
      val = val * 10 + (s[i] - '0');
      if (val > INT_MAX) big = true;
    }
  }
  if (big) return 2;
  *v = neg ? -val : val;
  return 1;
}

// Running out of memory ends the run here, so callers use the result without testing it for null.
void* xmalloc(std::size_t n) {
  void* p = std::malloc(n);
  if (!p) {
    std::printf("\nOut of memory!\n");
    engine_exit(0);
  }
  return p;
}

char* copy_span(const char* s, std::size_t n) {
  char* t = static_cast<char*>(xmalloc(n + 1));
  std::memcpy(t, s, n);
  t[n] = '\0';
  return t;
}

char* copy_text(const char* s) { return copy_span(s, std::strlen(s)); }

// Byte order of a NUL-terminated text against a span.
int cmp_id_span(const char* id, const char* s, std::size_t n) {
  // This has to give the same order as strcmp: the common prefix decides, then the shorter text
  // comes first. Lists are built in this order by insert_span and merged with strcmp by
  // for_each_combined, so a difference would break the merge.
  std::size_t l = std::strlen(id);
  int c = std::memcmp(id, s, std::min(l, n));
  if (c != 0) return c;
  return l < n ? -1 : (l > n ? 1 : 0);
}

// The identifier is copied, so the monomial owns its text and the source span may go away. The new
// cell is linked in front of next.
monomi* new_monomial(const char* s, std::size_t n, int co, monomi* next) {
  monomi* m = static_cast<monomi*>(xmalloc(sizeof(monomi)));
  m->co = co;
  m->id = copy_span(s, n);
  m->next = next;
  return m;
}

// Adds co * s into the sorted list M (checked).
monomi* insert_span(monomi* M, const char* s, std::size_t n, long long co) {
  // pp points at the link to the current cell, so inserting at the head, in the middle or at the
  // end is the same assignment. When a sum becomes 0, as for x - x, the monomial stays with
  // coefficient 0 until semplifica_monomi removes it.
  monomi** pp = &M;
  while (*pp) {
    int c = cmp_id_span((*pp)->id, s, n);
    if (c == 0) {
      (*pp)->co = checked((*pp)->co + co);
      return M;
    }
    if (c > 0) break;
    pp = &(*pp)->next;
  }
  *pp = new_monomial(s, n, checked(co), *pp);
  return M;
}

// Adds m times the term starting at s (blanks already skipped) into P.
void term_item(const char* s, polinomio* P, long long m, const char* e, int depth) {
  // m is the product of the multipliers met so far. Rejecting it here when it leaves the int range
  // guarantees that m * v and m * k below, products of two 31-bit magnitudes, fit in 64 bits.
  if (!fits(m)) {
    g_overflow = true;
    return;
  }
  if (*s != '(') {
    const char* t = word_end(s);
    std::size_t n = static_cast<std::size_t>(t - s);
    if (n == 0) return;
    long long v = 0;
    int r = read_numeral(s, n, &v);
    if (r == 2) {
      g_overflow = true;
    } else if (r == 1) {
      // The addition is checked after it is made in 64 bits: at most 2^31 plus a product below
      // 2^62.
      P->co_noto = checked(P->co_noto + m * v);
    } else if (span_is(s, n, e)) {
      P->co_e = checked(P->co_e + m);
    } else {
      P->lista = insert_span(P->lista, s, n, m);
    }
    return;
  }
  const char* end = paren_end(s);
  if (depth < MAX_TERM_DEPTH) {
    const char* op = skip_blanks(s + 1);
    const char* oe = op_end(op);
    std::size_t on = static_cast<std::size_t>(oe - op);
    // Each operand of a sum is read with the same multiplier, so nested sums are flattened into P.
    // A sum without operands adds nothing.
    if (span_is(op, on, "+")) {
      const char* q = skip_blanks(oe);
      while (*q && *q != ')') {
        term_item(q, P, m, e, depth + 1);
        q = skip_blanks(item_end(q));
      }
      return;
    }
    if (span_is(op, on, "*")) {
      // Only (* k t) with a numeral k is linear; anything else is opaque.
      const char* a1 = skip_blanks(oe);
      // The numeral has to be the first operand. With m = -1, "(* 3 (+ x 2))" reads "(+ x 2)"
      // again with multiplier -3, which adds -3 to the coefficient of x and -6 to the constant.
      if (*a1 && *a1 != '(' && *a1 != ')') {
        const char* a1e = word_end(a1);
        long long k = 0;
        int r = read_numeral(a1, static_cast<std::size_t>(a1e - a1), &k);
        const char* a2 = skip_blanks(a1e);
        if (r != 0 && *a2 && *a2 != ')') {
          const char* after = skip_blanks(item_end(a2));
          // The product must close right after its second operand; "(* 2 x y)" falls through and
          // is kept whole as an opaque term.
          if (*after == ')') {
            if (r == 2) {
              g_overflow = true;
              return;
            }
            term_item(a2, P, m * k, e, depth + 1);
            return;
          }
        }
      }
    }
  }
  // The complete text of the term serves as the identifier of a monomial. The variable e may sit
  // inside that text without being counted in co_e, which is why crea_cnj also searches the
  // identifiers for it.
  P->lista = insert_span(P->lista, s, static_cast<std::size_t>(end - s), m);
}

// ---- text output with a bound ----------------------------------------------

struct Out {
  // After start_out and after each put, p[len] is the terminating NUL and len does not count it.
  // The buffer belongs to the caller.
  char* p;
  std::size_t cap;
  std::size_t len;
};

[[noreturn]] void string_limit() {
  std::printf("%s\n", STRING_LIMIT_MESSAGE);
  engine_exit(0);
}

void put(Out& o, const char* s, std::size_t n) {
  // The comparison keeps one byte for the NUL: with cap 10 and len 6, three more characters fit
  // and four end the run. Stopping is preferred to cutting, since a shortened formula would have
  // another meaning or none.
  if (o.len + n >= o.cap) string_limit();
  std::memcpy(o.p + o.len, s, n);
  o.len += n;
  o.p[o.len] = '\0';
}

inline void put(Out& o, const char* s) { put(o, s, std::strlen(s)); }

void putf_num(Out& o, const char* fmt, long long v) {
  char b[32];
  // fmt must contain exactly one %lld. The longest number has 20 characters and the formats used
  // here add at most five, so 32 bytes are enough.
  int n = std::snprintf(b, sizeof b, fmt, v);
  put(o, b, static_cast<std::size_t>(n));
}

Out start_out(char* buf, std::size_t cap) {
  if (cap == 0) string_limit();
  buf[0] = '\0';
  return Out{buf, cap, 0};
}

// Which coefficients a printer shows: all, the positive ones, or the
// negative ones negated.
enum class Part { All, Positive, Negative };

// The positive part minus the negative part gives back the polynomial. A coefficient of -5 is 0 in
// the positive part and 5 in the negative one, which lets a comparison be printed with no minus
// signs.
inline long long part_value(long long c, Part part) {
  switch (part) {
    case Part::All:
      return c;
    case Part::Positive:
      return c > 0 ? c : 0;
    case Part::Negative:
      return c < 0 ? -c : 0;
  }
  return 0;
}

// The shortest form that fits is chosen after counting the non-zero parts. For -3 + 2x - y, the
// positive part prints as " (* 2 x)" and the negative part as "(+ 3 y )". Monomials with
// coefficient 0 in the chosen part are left out, so P need not be simplified.
void print_poly(Out& o, const polinomio& P, const char* e, Part part) {
  long long k = part_value(P.co_noto, part);
  long long ke = part_value(P.co_e, part);
  int nmono = 0;
  const monomi* single = nullptr;
  for (const monomi* m = P.lista; m; m = m->next) {
    if (part_value(m->co, part) != 0) {
      ++nmono;
      // This keeps the last monomial that shows, which is the only one when nmono is 1; it is read
      // in that case alone.
      single = m;
    }
  }
  if (k == 0 && ke == 0 && nmono == 0) {
    put(o, "0");
  } else if (ke == 0 && nmono == 0) {
    putf_num(o, "%lld", k);
  } else if (k == 0 && nmono == 0) {
    putf_num(o, " (* %lld ", ke);
    put(o, e);
    put(o, ")");
  } else if (k == 0 && ke == 0 && nmono == 1) {
    long long c = part_value(single->co, part);
    if (c == 1) {
      put(o, single->id);
    } else {
      putf_num(o, " (* %lld ", c);
      put(o, single->id);
      put(o, ")");
    }
  } else {
    put(o, "(+ ");
    if (k != 0) putf_num(o, "%lld ", k);
    if (ke == 1) {
      put(o, e);
      put(o, " ");
    } else if (ke != 0) {
      putf_num(o, "(* %lld ", ke);
      put(o, e);
      put(o, ") ");
    }
    for (const monomi* m = P.lista; m; m = m->next) {
      long long c = part_value(m->co, part);
      if (c == 0) continue;
      if (c == 1) {
        put(o, m->id);
        put(o, " ");
      } else {
        putf_num(o, "(* %lld  ", c);
        put(o, m->id);
        put(o, ") ");
      }
    }
    put(o, ")");
  }
}

// The character after the word is examined too, so "true" is found in "true)" but not in "true1".
bool starts_with_word(const char* s, const char* w) {
  std::size_t n = std::strlen(w);
  return std::strncmp(s, w, n) == 0 && !is_ident(s[n]);
}

void print_literal(Out& o, const struct letterale& l, const char* e) {
  if (l.bo == 't') {
    put(o, " true ");
    return;
  }
  if (l.bo == 'f') {
    put(o, " false ");
    return;
  }
  // The lengths of these two prefixes matter elsewhere: sostituisci_lett drops 1 character from a
  // positive literal and 6 from a negated one to recover the bare atom.
  put(o, l.segno ? " " : " (not ");
  if (l.descrizione) {
    put(o, l.descrizione);
  } else if (std::strcmp(l.radice, "=") == 0) {
    put(o, "(= ");
    std::size_t neg_start = o.len;
    // An equation p = 0 is written with its negative terms on the left: 3 + x - y = 0 becomes "(=
    // y (+ 3 x ))".
    print_poly(o, l.poli, e, Part::Negative);
    std::size_t neg_end = o.len;
    put(o, " ");
    print_poly(o, l.poli, e, Part::Positive);
    if (starts_with_word(o.p + neg_start, "true") || starts_with_word(o.p + neg_start, "false")) {
      // "(= N P" becomes "(= P N": rotate the two sides around the blank.
      char* b = o.p + neg_start;
      std::size_t nlen = neg_end - neg_start;
      std::size_t total = o.len - neg_start;
      // With N "true" and P "x" the text "true x" has total 6 and nlen 4. The first rotation gives
      // "xtrue ", the second moves the last blank in front of N and gives "x true". It all happens
      // inside the text already written, so o.len stays right.
      std::rotate(b, b + nlen + 1, b + total);  // "P" then "N" then " "
      std::rotate(b + (total - nlen - 1), b + total - 1, b + total);
    }
    put(o, ")");
  } else {
    put(o, "(");
    put(o, l.radice);
    put(o, " ");
    // p < 0 is printed as positive part against negative part: x - 3 < 0 becomes "(< x 3)".
    print_poly(o, l.poli, e, Part::Positive);
    put(o, " ");
    print_poly(o, l.poli, e, Part::Negative);
    put(o, ")");
  }
  if (!l.segno) put(o, ")");
}

// ---- literal construction helpers ------------------------------------------

struct letterale empty_literal() {
  // A literal has one of three shapes: a constant (bo is 't' or 'f'), an opaque atom (descrizione
  // set), or a polynomial compared with 0 by radice. The sign segno is 1 for the atom and 0 for
  // its negation.
  struct letterale l;
  l.segno = 1;
  l.descrizione = nullptr;
  l.radice[0] = '\0';
  l.bo = 'n';
  l.poli.co_noto = 0;
  l.poli.co_e = 0;
  l.poli.lista = nullptr;
  return l;
}

struct letterale constant_literal(bool value) {
  struct letterale l = empty_literal();
  l.bo = value ? 't' : 'f';
  return l;
}

// The polynomial stays empty with co_e 0, so code that reads poli without asking for the shape
// sees no occurrence of e in it.
struct letterale opaque_literal(const char* s, std::size_t n, int segno) {
  struct letterale l = empty_literal();
  l.segno = segno;
  l.descrizione = copy_span(s, n);
  return l;
}

inline bool is_arith(const struct letterale& l) { return l.bo == 'n' && !l.descrizione; }

inline bool rel_is(const char* r, const char* w) { return std::strcmp(r, w) == 0; }

inline bool is_pos_eq(const struct letterale& l) {
  return is_arith(l) && l.segno == 1 && rel_is(l.radice, "=");
}

void set_rel(struct letterale& l, const char* r) {
  // At most two characters and the NUL are stored, which covers each relation used here.
  std::size_t n = std::strlen(r);
  if (n > 2) n = 2;
  std::memcpy(l.radice, r, n);
  l.radice[n] = '\0';
}

// The value stands for the whole polynomial, compared with 0. An unknown relation counts as false.
bool eval_rel(long long v, const char* rel) {
  if (rel_is(rel, "=")) return v == 0;
  if (rel_is(rel, "<")) return v < 0;
  if (rel_is(rel, "<=")) return v <= 0;
  if (rel_is(rel, ">")) return v > 0;
  if (rel_is(rel, ">=")) return v >= 0;
  return false;
}

// This goes with a change of sign: p < 0 says the same as -p > 0. Whoever negates a polynomial
// under an inequality must reverse the relation too.
const char* reverse_rel(const char* r) {
  if (rel_is(r, "<")) return ">";
  if (rel_is(r, "<=")) return ">=";
  if (rel_is(r, ">")) return "<";
  if (rel_is(r, ">=")) return "<=";
  return "=";
}

// A whole-token occurrence of the name e in the text.
bool mentions(const char* text, const char* e) {
  std::size_t n = std::strlen(e);
  // strstr finds an empty name at every position, so that case is answered before the loop.
  if (n == 0) return false;
  for (const char* p = std::strstr(text, e); p; p = std::strstr(p + 1, e)) {
    bool before = (p == text) || !is_ident(p[-1]);
    bool after = !is_ident(p[n]);
    if (before && after) return true;
  }
  return false;
}

// An occurrence of e that substitution rewrites: a whole token followed by
// ')' or a blank.
inline bool replaceable_at(const char* text, const char* p, std::size_t n) {
  return (p == text || !is_ident(p[-1])) && (p[n] == ')' || p[n] == ' ' || p[n] == '\n');
}

bool has_replaceable(const char* text, const char* e) {
  std::size_t n = std::strlen(e);
  if (n == 0) return false;
  for (const char* p = std::strstr(text, e); p; p = std::strstr(p + 1, e))
    if (replaceable_at(text, p, n)) return true;
  return false;
}

// A new text with every replaceable occurrence of e written as t.
char* replace_occurrences(const char* text, const char* e, const char* t) {
  // e must not be empty, since the loops step by n and would not advance. Both loops use the same
  // test and the same step, so the count covers each replacement that is written. The size ignores
  // the characters of e that disappear and is thus an upper bound. Only the old text is scanned,
  // so an e inside t is not replaced again.
  std::size_t n = std::strlen(e), tn = std::strlen(t), count = 0;
  for (const char* p = std::strstr(text, e); p; p = std::strstr(p + n, e))
    if (replaceable_at(text, p, n)) ++count;
  std::size_t len = std::strlen(text);
  char* out = static_cast<char*>(xmalloc(len + count * tn + 1));
  char* w = out;
  const char* r = text;
  for (const char* p = std::strstr(text, e); p; p = std::strstr(p + n, e)) {
    if (!replaceable_at(text, p, n)) continue;
    std::memcpy(w, r, static_cast<std::size_t>(p - r));
    w += p - r;
    std::memcpy(w, t, tn);
    w += tn;
    r = p + n;
  }
  std::strcpy(w, r);
  return out;
}

bool mentions_in_monomials(const monomi* M, const char* e) {
  for (; M; M = M->next)
    if (mentions(M->id, e)) return true;
  return false;
}

// ---- polynomial arithmetic in 64 bits ----------------------------------------

long long gcd_ll(long long a, long long b) {
  // The result is never negative, and a zero argument gives the size of the other one: gcd(0, -6)
  // is 6. Only gcd(0, 0) is 0, and callers that divide have to exclude it.
  if (a < 0) a = -a;
  if (b < 0) b = -b;
  while (b != 0) {
    long long t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// The sorted list a * M2 - b * M1 (both inputs sorted), without zero
// coefficients; coefficients checked.
// Visits the non-zero terms of a * M2 - b * M1 in identifier order (both
// inputs sorted), calling visit(coefficient, identifier); 64-bit arithmetic.
template <typename Visit>
void for_each_combined(long long a, const monomi* M2, long long b, const monomi* M1, Visit visit) {
  // This is a merge of two sorted lists; an exhausted list counts as larger, so the other one is
  // drained. With multipliers and coefficients in the int range each product stays below 2^62, and
  // the difference of two still fits in 64 bits.
  while (M1 || M2) {
    int c;
    if (!M1) c = -1;
    else if (!M2) c = 1;
    else c = std::strcmp(M2->id, M1->id);
    long long v;
    const char* id;
    if (c < 0) {
      v = a * M2->co;
      id = M2->id;
      M2 = M2->next;
    } else if (c > 0) {
      v = -b * M1->co;
      id = M1->id;
      M1 = M1->next;
    } else {
      v = a * M2->co - b * M1->co;
      id = M2->id;
      M2 = M2->next;
      M1 = M1->next;
    }
    // Terms that cancel are not visited, so results built from this walk hold no zero coefficients
    // from exact cancellation.
    if (v == 0) continue;
    visit(v, id);
  }
}

// Cells are appended at the tail, which keeps the identifier order. With a = 2, M2 = 3x, b = 3 and
// M1 = 2x + y, the x terms cancel (6 - 6) and the result is -3y.
monomi* combine_monomials(long long a, const monomi* M2, long long b, const monomi* M1) {
  monomi* head = nullptr;
  monomi** tail = &head;
  for_each_combined(a, M2, b, M1, [&](long long v, const char* id) {
    *tail = new_monomial(id, std::strlen(id), checked(v), nullptr);
    tail = &(*tail)->next;
  });
  return head;
}

// Exact text of the literal (a * r2 - b * r1) rel 0 with 64-bit coefficients,
// for a resolvent whose coefficients leave the 32-bit range.
char* wide_resolvent_text(long long a, const polinomio& P2, long long b, const polinomio& P1,
                          const char* rel) {
  // The fixed parts with the constant need fewer than 64 characters, and a monomial needs its
  // identifier plus at most 26 more, so 32 is enough. An identifier present in both lists is
  // counted twice, which only makes the buffer larger.
  std::size_t n = 64;
  for (const monomi* m = P1.lista; m; m = m->next) n += std::strlen(m->id) + 32;
  for (const monomi* m = P2.lista; m; m = m->next) n += std::strlen(m->id) + 32;
  char* buf = static_cast<char*>(xmalloc(n));
  Out o{buf, n, 0};
  buf[0] = '\0';
  put(o, "(");
  put(o, rel);
  put(o, " (+ ");
  putf_num(o, "%lld", a * P2.co_noto - b * P1.co_noto);
  for_each_combined(a, P2.lista, b, P1.lista, [&](long long v, const char* id) {
    putf_num(o, " (* %lld ", v);
    put(o, id);
    put(o, ")");
  });
  put(o, ") 0)");
  return buf;
}

// The e-free combination of two literals whose e-coefficients have opposite
// signs (Fourier-Motzkin step).
struct letterale resolvent(const struct letterale& l1, const struct letterale& l2, const char* e) {
  // The caller guarantees opposite signs, so b is negative and both multipliers, a and -b, are
  // positive; the inequalities keep their direction. For 2e + x - 3 <= 0 and -4e + y <= 0, a = 2
  // and b = -4 are divided by 2, and the sum of the second and twice the first is y + 2x - 6 <= 0.
  const struct letterale& pos = l1.poli.co_e > 0 ? l1 : l2;
  const struct letterale& neg = l1.poli.co_e > 0 ? l2 : l1;
  // One strict premise makes the conclusion strict: from x < e and e <= y follows x < y.
  // Equalities in e do not arrive from crea_cnj as such, because it splits them into two
  // inequalities first.
  bool weak = !rel_is(pos.radice, "<") && !rel_is(neg.radice, "<");
  const char* rel = weak ? "<=" : "<";
  // Dividing both multipliers by their gcd keeps the coefficients small.
  long long a = pos.poli.co_e, b = neg.poli.co_e;
  long long g = gcd_ll(a, b);
  a /= g;
  b /= g;
  // An overflow in this step is settled here by switching to text, so the flag is cleared for the
  // step and the previous value restored at the end. Otherwise a caller would take it for an
  // overflow of its own.
  bool saved = g_overflow;
  g_overflow = false;
  struct letterale r = empty_literal();
  set_rel(r, rel);
  r.poli.co_noto = checked(a * neg.poli.co_noto - b * pos.poli.co_noto);
  r.poli.lista = combine_monomials(a, neg.poli.lista, b, pos.poli.lista);
  if (g_overflow) {
    // The partial polynomial holds filler values and is dropped whole. The text is computed again
    // from the two sources, not from r.
    distruggi_polinomio(&r.poli, e);
    r.poli.co_noto = 0;
    r.descrizione = wide_resolvent_text(a, neg.poli, b, pos.poli, rel);
  }
  g_overflow = saved;
  return r;
}

// The literal is stored as it is, without copying its blocks. They belong to the list from now on,
// and the caller must not destroy l.
cnj* new_cnj(const struct letterale& l, cnj* next) {
  cnj* c = static_cast<cnj*>(xmalloc(sizeof(cnj)));
  c->lett = l;
  c->next = next;
  return c;
}

// A contradictory conjunction is represented by this single false literal, while a null list is a
// conjunction without conditions.
cnj* false_list() { return new_cnj(constant_literal(false), nullptr); }

// Merges le into the list at h, where compara_letterali gave r (0, 2, 3 or
// 4): le is consumed; h may change; a contradiction sets *inconsistent.
void merge_same(struct letterale& le, cnj* h, int r, char* inconsistent, const char* e) {
  // hl is a reference into the list, so assigning to it replaces the literal in place. Its old
  // blocks must have been freed or moved to another cell before that.
  struct letterale& hl = h->lett;
  if (!is_arith(le) || !is_arith(hl)) {
    // Two opaque atoms with the same text.
    if (le.segno != hl.segno) *inconsistent = 'y';
    distruggi_letterale(le, e);
    return;
  }
  if (r == 0 || r == 2) {
    // For r == 2 the polynomials are opposite, so the relation of le is reversed to speak about
    // the polynomial of h. With h as x - 3 <= 0 and le as 3 - x <= 0, ">=" meets "<=" and the
    // table gives "=", so h becomes x - 3 = 0.
    const char* r1 = (r == 2) ? reverse_rel(le.radice) : le.radice;
    char flag = 'n';
    const char* rel;
    if (le.segno == 1 && hl.segno == 1) {
      rel = tabella_positiva(r1, hl.radice, &flag);
    } else if (le.segno != hl.segno) {
      // Negated inequalities were rewritten as positive ones by parse_atom, so the negative
      // literal of the pair is a disequality. From 3 - x <= 0 and its disequality follows 3 - x <
      // 0.
      rel = tabella_negativa(r1, hl.radice, &flag);
    } else {
      distruggi_letterale(le, e);  // the same disequality twice
      return;
    }
    if (flag == 'y') {
      *inconsistent = 'y';
    } else {
      // The combined fact is a positive literal even when h was a disequality. Stored relations
      // are limited to =, < and <=, so a result with > or >= is turned round by negating the
      // polynomial.
      hl.segno = 1;
      if (rel_is(rel, ">") || rel_is(rel, ">=")) {
        cambia_segno_polinomio(&hl.poli, e);
        rel = reverse_rel(rel);
      }
      set_rel(hl, rel);
    }
    distruggi_letterale(le, e);
    return;
  }
  if (r == 3) {
    // Here both literals have the same monomial part q, and read q + c1 and q + c2 against 0.
    long long c1 = le.poli.co_noto, c2 = hl.poli.co_noto;
    // An equality with another constant already implies the disequality, so le is dropped. With
    // anything else neither fact contains the other, and both stay.
    if (le.segno == 0) {
      if (is_pos_eq(hl)) {
        distruggi_letterale(le, e);
      } else {
        h->next = new_cnj(hl, h->next);  // le goes in front of h
        hl = le;
      }
      return;
    }
    if (hl.segno == 0) {
      if (rel_is(le.radice, "=")) {
        distruggi_letterale(hl, e);
        hl = le;
      } else {
        h->next = new_cnj(hl, h->next);
        hl = le;
      }
      return;
    }
    // An equality fixes q at minus its constant. With h as 5 - x = 0 and le as 7 - x <= 0, c2 = 5
    // is below c1 = 7, and x = 5 contradicts x >= 7. Two equalities with different constants meet
    // one of the two tests.
    if ((rel_is(hl.radice, "=") && c2 < c1) || (rel_is(le.radice, "=") && c2 > c1)) {
      *inconsistent = 'y';
    } else if (c1 > c2) {
      // For inequalities the larger constant is the tighter bound: x - 3 <= 0 replaces x - 5 <= 0,
      // since -3 > -5. The monomials are equal, so only the constant and the relation are taken
      // over.
      hl.poli.co_noto = le.poli.co_noto;
      set_rel(hl, le.radice);
    }
    distruggi_letterale(le, e);
    return;
  }
  // r == 4: one of them is a positive equality fixing the monomial part;
  // the other is evaluated on it. le is q + c1, h is -q + c2.
  long long c1 = le.poli.co_noto, c2 = hl.poli.co_noto;
  // When h is the equality, q equals c2 and le has the value c1 + c2. With h as 5 - x = 0 and le
  // as x - 3 <= 0 this is 2, and 2 <= 0 is false, so the conjunction is contradictory. If le holds
  // it adds nothing and is dropped.
  if (is_pos_eq(hl)) {
    bool v = eval_rel(c1 + c2, le.radice);
    if (le.segno == 0) v = !v;
    if (!v) *inconsistent = 'y';
    distruggi_letterale(le, e);
  } else {
    // In the mirrored case le is the equality. If h holds under it, h is the weaker fact and le
    // takes its cell.
    bool v = eval_rel(c1 + c2, hl.radice);
    if (hl.segno == 0) v = !v;
    if (!v) {
      *inconsistent = 'y';
      distruggi_letterale(le, e);
    } else {
      distruggi_letterale(hl, e);
      hl = le;
    }
  }
}

// The shared insertion walk. `res` (may be null) collects resolvents, most
// recent first.
cnj* insert_literal(struct letterale le, cnj* M, char* inconsistent, const char* e, cnj** res) {
  // le is handed over in each branch: stored, merged or freed. The caller must not use it
  // afterwards, but must take the returned list, since the head may change.
  if (le.bo == 't') {
    distruggi_letterale(le, e);
    return M;
  }
  if (le.bo == 'f') {
    *inconsistent = 'y';
    return M;
  }
  cnj** pp = &M;
  for (;;) {
    cnj* h = *pp;
    if (!h) {
      *pp = new_cnj(le, nullptr);
      return M;
    }
    int r = compara_letterali(le, h->lett, e);
    if (r == 1 || r == -1) {
      // A literal with e compares as larger than whatever is in the list, so it walks to the end
      // and passes each earlier literal with e. Each pair with opposite signs of e therefore meets
      // once, when its second member comes in, and leaves one resolvent. Disequalities and opaque
      // atoms take no part.
      if (res && is_arith(le) && is_arith(h->lett) && le.segno == 1 && h->lett.segno == 1 &&
          ((le.poli.co_e > 0 && h->lett.poli.co_e < 0) ||
           (le.poli.co_e < 0 && h->lett.poli.co_e > 0))) {
        *res = new_cnj(resolvent(h->lett, le, e), *res);
      }
      if (r == 1) {
        pp = &h->next;
        continue;
      }
      *pp = new_cnj(le, h);
      return M;
    }
    merge_same(le, h, r, inconsistent, e);
    return M;
  }
}

// Walks the literals of a conjunction text: blanks and ')' between items
// are skipped; returns the start of the next literal or null at the end.
const char* next_literal(const char* p, const char** end) {
  while (*p && (is_blank(*p) || *p == ')')) ++p;
  // *end is written only when a literal is found. The ')' characters have to be skipped before
  // this point because item_end does not advance over them.
  if (!*p) return nullptr;
  *end = item_end(p);
  return p;
}

void print_fatal_literal(const struct letterale& l, const char* e) {
  char* buf = static_cast<char*>(xmalloc(WORK_BUFFER_SIZE));
  stampa_letterale(l, buf, e, WORK_BUFFER_SIZE);
  std::printf("%s\n", buf);
  std::free(buf);
}

// p < 0 is p + 1 <= 0 only when p takes integer values: not when it holds a
// cell of an array declared real.
bool mentions_real_cell(const monomi* M) {
  for (; M; M = M->next) {
    // Each '[' is tried, so in "a[b[z1]]" both a and b are looked up. The name is read backwards
    // from the bracket, and the arrays are numbered from 1.
    for (const char* b = std::strchr(M->id, '['); b; b = std::strchr(b + 1, '[')) {
      const char* s = b;
      while (s > M->id && is_ident(s[-1])) --s;
      std::size_t n = static_cast<std::size_t>(b - s);
      for (int a = 1; a <= current_ARRVAR && a < MAX_ARRAYS; ++a)
        if (span_is(s, n, array_var[a]) && std::strncmp(type_array[a], "real", 4) == 0) return true;
    }
  }
  return false;
}

bool has_accelerated_rules() {
  // The answer only selects the advice printed by crea_cnj when a negated equality on e stops the
  // run.
  if (!transition_list) return false;
  for (int t = 1; t <= current_NTRANS; ++t)
    if (transition_list[t].is_global == 'a') return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Text scanning
// ---------------------------------------------------------------------------

const char* trova_id(const char* exp, char* id, std::size_t cap) {
  // The returned position lies after the item, so repeated calls walk through a sequence. At a ')'
  // or at the end of the text the id is empty and the position does not move past it. An item that
  // does not fit in id with its NUL ends the run.
  const char* p = skip_blanks(exp);
  const char* q = item_end(p);
  std::size_t n = static_cast<std::size_t>(q - p);
  if (n >= cap) string_limit();
  std::memcpy(id, p, n);
  id[n] = '\0';
  return q;
}

// The result is the offset just after c: for "( + x" and '+' it is 3. Since esp starts with '(', a
// hit is at least 2, and 0 is free to mean no match.
int trova_char(const char* esp, char c) {
  if (esp[0] != '(') return 0;
  const char* p = skip_blanks(esp + 1);
  return *p == c ? static_cast<int>(p - esp) + 1 : 0;
}

// Unlike trova_char this returns the offset of the match itself, at least 1. It is a prefix test,
// so "<" also matches "(<= x y)".
int trova_stringa(const char* esp, const char* c) {
  if (esp[0] != '(') return 0;
  const char* p = skip_blanks(esp + 1);
  return std::strncmp(p, c, std::strlen(c)) == 0 ? static_cast<int>(p - esp) : 0;
}

int testa_int(const char* es) {
  const char* p = skip_blanks(es);
  const char* q = word_end(p);
  long long v;
  // Only "not a numeral" is refused; a numeral too large for a coefficient still counts as an
  // integer. Blanks may surround it, but "12 x" gives 0.
  if (read_numeral(p, static_cast<std::size_t>(q - p), &v) == 0) return 0;
  return *skip_blanks(q) == '\0' ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Monomial lists
// ---------------------------------------------------------------------------

monomi* inserisci(const char* atom, int m, monomi* M, const char* /*e*/) {
  return insert_span(M, atom, std::strlen(atom), m);
}

monomi* copia_monomi(const monomi* N, const char* /*e*/) {
  // N is sorted and merged already, so a straight copy keeps both.
  monomi* head = nullptr;
  monomi** tail = &head;
  for (; N; N = N->next) {
    *tail = new_monomial(N->id, std::strlen(N->id), N->co, nullptr);
    tail = &(*tail)->next;
  }
  return head;
}

monomi* opposto_monomi(const monomi* N, const char* e) {
  monomi* M = copia_monomi(N, e);
  cambia_segno_monomi(M, e);
  return M;
}

void cambia_segno_monomi(monomi* M, const char* /*e*/) {
  // The coefficient range is symmetric, so a value inside it can be negated without raising the
  // overflow flag.
  for (; M; M = M->next) M->co = checked(-static_cast<long long>(M->co));
}

// The first cell may be among those removed, so the caller has to continue with the returned list.
monomi* semplifica_monomi(monomi* M, const char* /*e*/) {
  monomi** pp = &M;
  while (*pp) {
    if ((*pp)->co == 0) {
      monomi* d = *pp;
      *pp = d->next;
      std::free(d->id);
      std::free(d);
    } else {
      pp = &(*pp)->next;
    }
  }
  return M;
}

void distruggi_monomi(monomi* M) {
  while (M) {
    monomi* n = M->next;
    std::free(M->id);
    std::free(M);
    M = n;
  }
}

namespace {
// Order of monomial lists: by first text, then by the rest, last by the first
// coefficient. Never 0 for different lists.
int order_monomials(const monomi* M1, const monomi* M2) {
  // The identifiers decide from the front, but coefficients decide from the back, because the
  // first one is compared only after the recursion found the rest equal. For x + 2y against 5x + y
  // the y coefficients 2 and 1 settle it, and the result is 1. The recursion is as deep as the
  // shared part of the lists is long.
  if (!M1 && !M2) return 0;
  if (!M1) return -1;
  if (!M2) return 1;
  int c = std::strcmp(M1->id, M2->id);
  if (c != 0) return c < 0 ? -1 : 1;
  int r = order_monomials(M1->next, M2->next);
  if (r != 0) return r;
  if (M1->co == M2->co) return 0;
  return M1->co > M2->co ? 1 : -1;
}
}  // namespace

int compara_monomi(const monomi* M1, const monomi* M2, const char* /*e*/) {
  // One pass tests two assumptions at once: same list (0) and negated list (2), as for x - 2y and
  // -x + 2y. Both need the lists to end together, which the tests after the loop check. In the
  // remaining cases the total order gives 1 or -1.
  bool equal = true, opposite = true;
  const monomi* a = M1;
  const monomi* b = M2;
  for (; a && b && (equal || opposite); a = a->next, b = b->next) {
    if (std::strcmp(a->id, b->id) != 0) {
      equal = opposite = false;
      break;
    }
    if (a->co != b->co) equal = false;
    if (a->co != -b->co) opposite = false;
  }
  if (equal && !a && !b) return 0;
  if (opposite && !a && !b && M1) return 2;
  return order_monomials(M1, M2);
}

// ---------------------------------------------------------------------------
// Polynomials
// ---------------------------------------------------------------------------

bool polinomio_overflow() { return g_overflow; }

polinomio crea_polinomio(const char* ex, const char* e) {
  // The overflow flag is not cleared here, so a caller who wants to test it clears it first. The
  // result may hold zero coefficients and common factors; semplifica_polinomio removes them.
  polinomio P{0, 0, nullptr};
  termine(ex, &P, 1, e);
  return P;
}

void termine(const char* ex, polinomio* P, int m, const char* e) {
  term_item(skip_blanks(ex), P, m, e, 0);
}

void aggiorna_polinomio(const char* atom, int m, polinomio* P, const char* e) {
  // The atom is taken as one identifier or numeral and is not parsed: a parenthesised term would
  // be stored as an opaque monomial. termine is the routine that opens sums and products.
  long long v = 0;
  std::size_t n = std::strlen(atom);
  int r = read_numeral(atom, n, &v);
  if (r == 2) {
    g_overflow = true;
  } else if (r == 1) {
    P->co_noto = checked(P->co_noto + static_cast<long long>(m) * v);
  } else if (std::strcmp(atom, e) == 0) {
    P->co_e = checked(static_cast<long long>(P->co_e) + m);
  } else {
    P->lista = insert_span(P->lista, atom, n, m);
  }
}

polinomio somma_polinomio(const polinomio& P1, const polinomio& P2, const char* e) {
  g_overflow = false;
  polinomio R;
  R.co_noto = checked(static_cast<long long>(P1.co_noto) + P2.co_noto);
  R.co_e = checked(static_cast<long long>(P1.co_e) + P2.co_e);
  // combine_monomials subtracts its second list, so the multiplier -1 turns the difference into a
  // sum.
  R.lista = combine_monomials(1, P1.lista, -1, P2.lista);
  (void)e;
  return R;
}

polinomio differenza_xe_polinomio(const polinomio& P1, const polinomio& P2, const char* /*e*/) {
  g_overflow = false;
  // Multiplying each polynomial by the e-coefficient of the other makes e cancel, so co_e is set
  // to 0 directly. For 2e + x and 3e + 1 the result is 2(3e + 1) - 3(2e + x) = 2 - 3x.
  long long a = P1.co_e, b = P2.co_e;
  polinomio R;
  R.co_noto = checked(a * P2.co_noto - b * P1.co_noto);
  R.co_e = 0;
  R.lista = combine_monomials(a, P2.lista, b, P1.lista);
  return R;
}

polinomio copia_polinomio(const polinomio& P, const char* e) {
  polinomio R{P.co_noto, P.co_e, copia_monomi(P.lista, e)};
  return R;
}

polinomio opposto_polinomio(const polinomio& P, const char* e) {
  g_overflow = false;
  polinomio R = copia_polinomio(P, e);
  cambia_segno_polinomio(&R, e);
  return R;
}

void cambia_segno_polinomio(polinomio* P, const char* e) {
  P->co_noto = checked(-static_cast<long long>(P->co_noto));
  P->co_e = checked(-static_cast<long long>(P->co_e));
  cambia_segno_monomi(P->lista, e);
}

// Only the list is released; co_noto and co_e keep their values, and a caller that goes on using
// the polynomial has to reset them.
void distruggi_polinomio(polinomio* P, const char* /*e*/) {
  distruggi_monomi(P->lista);
  P->lista = nullptr;
}

void semplifica_polinomio(polinomio* P, const char* e) {
  P->lista = semplifica_monomi(P->lista, e);
  // Dividing by a positive common factor leaves the comparison with 0 unchanged: 4 + 6e - 2x
  // becomes 2 + 3e - x. The zero polynomial has gcd 0 and is skipped by the test g > 1, which also
  // avoids a division by zero.
  long long g = gcd_ll(P->co_noto, P->co_e);
  for (const monomi* m = P->lista; m && g != 1; m = m->next) g = gcd_ll(g, m->co);
  if (g > 1) {
    P->co_noto = static_cast<int>(P->co_noto / g);
    P->co_e = static_cast<int>(P->co_e / g);
    for (monomi* m = P->lista; m; m = m->next) m->co = static_cast<int>(m->co / g);
  }
}

int compara_polinomi(const polinomio& P1, const polinomio& P2, const char* e) {
  // The results are 0 for equal, 3 for equal monomials with different constants, 2 for opposite
  // monomials, and otherwise 1 or -1 as the order. A polynomial with e goes behind the others and
  // is not reported as equal, even to itself, so constraints on e are kept apart and not merged.
  if (P1.co_e != 0) return 1;
  if (P2.co_e != 0) return -1;
  if (!P1.lista && !P2.lista) return P1.co_noto == P2.co_noto ? 0 : 3;
  if (!P2.lista) return 1;
  if (!P1.lista) return -1;
  int c = std::strcmp(P1.lista->id, P2.lista->id);
  if (c != 0) return c < 0 ? -1 : 1;
  int r = compara_monomi(P1.lista, P2.lista, e);
  if (r == 0) return P1.co_noto == P2.co_noto ? 0 : 3;
  return r;
}

void stampa_polinomio(const polinomio& P, char* exit, const char* e, std::size_t cap) {
  Out o = start_out(exit, cap);
  print_poly(o, P, e, Part::All);
}

void stampa_polinomio_positivo(const polinomio& P, char* exit, const char* e, std::size_t cap) {
  Out o = start_out(exit, cap);
  print_poly(o, P, e, Part::Positive);
}

void stampa_polinomio_negativo(const polinomio& P, char* exit, const char* e, std::size_t cap) {
  Out o = start_out(exit, cap);
  print_poly(o, P, e, Part::Negative);
}

int gcd(int m, int n) {
  // When both arguments are 0 or INT_MIN the 64-bit result can be 2^31, one more than an int
  // holds, and is capped.
  long long g = gcd_ll(m, n);
  return g > INT_MAX ? INT_MAX : static_cast<int>(g);
}

// ---------------------------------------------------------------------------
// Literals
// ---------------------------------------------------------------------------

namespace {

// Reads the atom at a (blanks skipped) with the given sign.
struct letterale parse_atom(const char* a, int segno, const char* e) {
  // A bare word is a propositional atom and is kept as text with its sign.
  if (*a != '(') {
    const char* we = word_end(a);
    return opaque_literal(a, static_cast<std::size_t>(we - a), segno);
  }
  const char* end = paren_end(a);
  std::size_t whole = static_cast<std::size_t>(end - a);
  const char* op = skip_blanks(a + 1);
  const char* oe = op_end(op);
  std::size_t on = static_cast<std::size_t>(oe - op);
  int rel = 0;  // 1 =, 2 <, 3 <=, 4 >, 5 >=
  if (span_is(op, on, "=")) rel = 1;
  else if (span_is(op, on, "<")) rel = 2;
  else if (span_is(op, on, "<=")) rel = 3;
  else if (span_is(op, on, ">")) rel = 4;
  else if (span_is(op, on, ">=")) rel = 5;
  if (rel == 0) return opaque_literal(a, whole, segno);
  // Exactly two sides; anything else is not a comparison we can read.
  const char* s1 = skip_blanks(oe);
  if (!*s1 || *s1 == ')') return opaque_literal(a, whole, segno);
  const char* s2 = skip_blanks(item_end(s1));
  if (!*s2 || *s2 == ')') return opaque_literal(a, whole, segno);
  if (*skip_blanks(item_end(s2)) != ')') return opaque_literal(a, whole, segno);

  struct letterale l = empty_literal();
  l.segno = segno;
  // > and >= are read with their sides exchanged, so only <, <= and = have to be stored: "(> x 3)"
  // becomes 3 - x < 0.
  const char* first = rel >= 4 ? s2 : s1;
  const char* second = rel >= 4 ? s1 : s2;
  bool saved = g_overflow;
  g_overflow = false;
  // Both sides go into one polynomial, the second with multiplier -1, so the atom is now first -
  // second against 0 and equal terms on both sides cancel.
  term_item(first, &l.poli, 1, e, 0);
  term_item(second, &l.poli, -1, e, 0);
  bool overflow = g_overflow;
  g_overflow = saved;
  // After an overflow the polynomial is not usable, so the atom is kept as its original text,
  // which loses no meaning.
  if (overflow) {
    distruggi_polinomio(&l.poli, e);
    return opaque_literal(a, whole, segno);
  }
  set_rel(l, (rel == 1) ? "=" : (rel == 2 || rel == 4) ? "<" : "<=");
  l = semplifica_letterale(l, e);
  // Simplification may have decided the literal, hence the test of bo. After this step an
  // arithmetic literal with segno 0 is an equality, a rule that merge_same depends on.
  if (l.bo == 'n' && l.segno == 0 && !rel_is(l.radice, "=")) {
    // not (p < 0) is -p <= 0; not (p <= 0) is -p < 0.
    cambia_segno_polinomio(&l.poli, e);
    set_rel(l, rel_is(l.radice, "<") ? "<=" : "<");
    l.segno = 1;
  }
  return l;
}

}  // namespace

struct letterale crea_letterale(const char* ex, const char* e) {
  const char* p = skip_blanks(ex);
  if (*p != '(') {
    const char* we = word_end(p);
    std::size_t n = static_cast<std::size_t>(we - p);
    if (span_is(p, n, "true")) return constant_literal(true);
    if (span_is(p, n, "false")) return constant_literal(false);
    return opaque_literal(p, n, 1);
  }
  const char* op = skip_blanks(p + 1);
  const char* oe = op_end(op);
  // One negation is taken off here. An inner one, as in "(not (not p))", is not a comparison, so
  // "(not p)" stays an opaque atom with segno 0.
  if (span_is(op, static_cast<std::size_t>(oe - op), "not")) {
    const char* x = skip_blanks(oe);
    if (*x != '(') {
      std::size_t n = static_cast<std::size_t>(word_end(x) - x);
      if (span_is(x, n, "true")) return constant_literal(false);
      if (span_is(x, n, "false")) return constant_literal(true);
    }
    return parse_atom(x, 0, e);
  }
  return parse_atom(p, 1, e);
}

struct letterale semplifica_letterale(struct letterale lett, const char* e) {
  // Constants and opaque atoms come back unchanged. For the others the argument's list is modified
  // and perhaps freed, so the caller has to replace its literal with the result.
  if (!is_arith(lett)) return lett;
  polinomio& P = lett.poli;
  semplifica_polinomio(&P, e);
  if (rel_is(lett.radice, "=")) {
    // p = 0 and -p = 0 mean the same, so the first non-zero of constant, e-coefficient and leading
    // monomial is made positive. x - 3 = 0 is stored as 3 - x = 0, and equal equations then
    // compare as equal.
    bool negative = P.co_noto < 0 || (P.co_noto == 0 && (P.co_e < 0 || (P.co_e == 0 && P.lista &&
                                                                         P.lista->co < 0)));
    if (negative) cambia_segno_polinomio(&P, e);
  }
  // Without variables the comparison can be decided: 1 <= 0 is false, and under a negation true.
  // The list is already empty, so nothing has to be freed.
  if (!P.lista && P.co_e == 0) {
    bool v = eval_rel(P.co_noto, lett.radice);
    if (lett.segno == 0) v = !v;
    return constant_literal(v);
  }
  if (rel_is(lett.radice, "=") && P.lista && P.lista->next && std::strcmp(P.lista->id, "false") == 0 &&
      std::strcmp(P.lista->next->id, "true") == 0) {
    bool v = lett.segno == 0;
    distruggi_polinomio(&P, e);
    return constant_literal(v);
  }
  return lett;
}

struct letterale copia_letterale(const struct letterale& lett, const char* e) {
  // The structure copy shares the text and the monomials with the original, so both are replaced
  // by copies of their own; otherwise destroying one literal would damage the other.
  struct letterale c = lett;
  if (lett.descrizione) c.descrizione = copy_text(lett.descrizione);
  c.poli.lista = copia_monomi(lett.poli.lista, e);
  return c;
}

// The literal is passed by value, so the caller's copy still holds the freed pointers. It must be
// overwritten or dropped, never destroyed again.
void distruggi_letterale(struct letterale lett, const char* e) {
  std::free(lett.descrizione);
  distruggi_polinomio(&lett.poli, e);
}

void stampa_letterale(const struct letterale& lett, char* ex, const char* e, std::size_t cap) {
  Out o = start_out(ex, cap);
  print_literal(o, lett, e);
}

int compara_atomi(const struct letterale& lett1, const struct letterale& lett2, const char* e) {
  if (lett1.descrizione && lett2.descrizione) {
    int c = std::strcmp(lett1.descrizione, lett2.descrizione);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (lett1.descrizione) return -1;
  if (lett2.descrizione) return 1;
  return compara_polinomi(lett1.poli, lett2.poli, e);
}

int compara_letterali(const struct letterale& lett1, const struct letterale& lett2, const char* e) {
  // The list order is opaque atoms by text, then arithmetic literals without e, then those with e.
  // Results 1 and -1 mean a position; 0, 2, 3 and 4 mean that merge_same has to join the two. The
  // sign segno plays no part, so an atom meets its own negation.
  if (lett1.descrizione && lett2.descrizione) {
    int c = std::strcmp(lett1.descrizione, lett2.descrizione);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (lett1.descrizione) return -1;
  if (lett2.descrizione) return 1;
  if (lett1.poli.co_e != 0) return 1;
  if (lett2.poli.co_e != 0) return -1;
  int r = compara_polinomi(lett1.poli, lett2.poli, e);
  if (r != 2) return r;
  long long c1 = lett1.poli.co_noto, c2 = lett2.poli.co_noto;
  // With opposite monomials, opposite constants make the whole polynomials opposite. Otherwise an
  // equality allows evaluation (4), and two inequalities such as x - 3 <= 0 and 1 - x <= 0 bound
  // the same term from both sides and are both kept.
  if (c1 == -c2) return 2;
  if (is_pos_eq(lett1) || is_pos_eq(lett2)) return 4;
  if (c1 != c2) return c1 < c2 ? -1 : 1;
  // Equal non-zero constants on opposite monomials: two different atoms,
  // ordered by the sign of their first coefficient.
  return lett1.poli.lista->co > 0 ? 1 : -1;
}

// ---------------------------------------------------------------------------
// Conjunctions
// ---------------------------------------------------------------------------

const char* tabella_positiva(const char* r1, const char* r2, char* inconsistente) {
  // Rows and columns in the order =, <, <=, >, >=; null is a contradiction.
  static const char* const table[5][5] = {
      {"=", nullptr, "=", nullptr, "="},
      {nullptr, "<", "<", nullptr, nullptr},
      {"=", "<", "<=", nullptr, "="},
      {nullptr, nullptr, nullptr, ">", ">"},
      {"=", nullptr, "=", ">", ">="},
  };
  auto index = [](const char* r) {
    if (rel_is(r, "=")) return 0;
    if (rel_is(r, "<")) return 1;
    if (rel_is(r, "<=")) return 2;
    if (rel_is(r, ">")) return 3;
    if (rel_is(r, ">=")) return 4;
    return -1;
  };
  // A relation outside the five gives index -1 and is reported as a contradiction. On a
  // contradiction the returned text is empty and must not be stored as a relation.
  int i = index(r1), j = index(r2);
  const char* r = (i < 0 || j < 0) ? nullptr : table[i][j];
  *inconsistente = r ? 'n' : 'y';
  return r ? r : "";
}

const char* tabella_negativa(const char* r1, const char* r2, char* inconsistente) {
  // One of the two relations belongs to a negated equality p != 0. The other one decides: <= and
  // >= lose their boundary, < and > stay as they are, and a second "=" says both p = 0 and p != 0.
  const char* r = r1;
  if (rel_is(r1, "=")) {
    if (rel_is(r2, "=")) {
      *inconsistente = 'y';
      return "";
    }
    r = r2;
  }
  *inconsistente = 'n';
  if (rel_is(r, "<=") || rel_is(r, "<")) return "<";
  if (rel_is(r, ">=") || rel_is(r, ">")) return ">";
  *inconsistente = 'y';
  return "";
}

cnj* inserisci_lett(struct letterale le, cnj* M, char* inconsistent, const char* e, cnj** p) {
  return insert_literal(le, M, inconsistent, e, p);
}

cnj* inserisci_lett_trivialQE(struct letterale le, cnj* M, char* inconsistent, const char* e,
                              char* termine, std::size_t cap) {
  // The first equality with coefficient 1 or -1 on e is taken out of the conjunction and written
  // to termine as the value of e; no division is needed then. termine must start empty, and once
  // it is filled later equalities are inserted normally. For 2 - e + x = 0 it receives "(+ 2 x )".
  if (termine[0] == '\0' && is_pos_eq(le) && (le.poli.co_e == 1 || le.poli.co_e == -1)) {
    // e + r = 0 defines e as -r; -e + r = 0 defines it as r.
    polinomio r = le.poli;
    // r shares its list with le, so changing its sign also changes le. That does no harm, because
    // le is destroyed right after printing, and r must not be freed separately.
    r.co_e = 0;
    if (le.poli.co_e == 1) cambia_segno_polinomio(&r, e);
    stampa_polinomio(r, termine, e, cap);
    distruggi_letterale(le, e);
    return M;
  }
  return insert_literal(le, M, inconsistent, e, nullptr);
}

struct letterale sostituisci_lett(struct letterale lett, const char* termine, char* /*inconsistent*/,
                                  const char* e) {
  if (lett.bo != 'n') return lett;
  if (lett.descrizione) {
    if (has_replaceable(lett.descrizione, e)) {
      char* t = replace_occurrences(lett.descrizione, e, termine);
      std::free(lett.descrizione);
      lett.descrizione = t;
    }
    return lett;
  }
  if (lett.poli.co_e != 0) {
    // p + c*e becomes p + c*T, and the multiplier -c turns the subtraction in combine_monomials
    // into that sum. With 2e + y - 1 and e = x + 2 the result is y + 2x + 3.
    long long c = lett.poli.co_e;
    bool saved = g_overflow;
    g_overflow = false;
    polinomio T = crea_polinomio(termine, e);
    polinomio R{0, 0, nullptr};
    R.co_noto = checked(lett.poli.co_noto + c * T.co_noto);
    R.co_e = checked(c * T.co_e);
    R.lista = combine_monomials(1, lett.poli.lista, -c, T.lista);
    // A term that itself contains e would leave e in the polynomial, so this case takes the text
    // route as well.
    bool overflow = g_overflow || T.co_e != 0;
    g_overflow = saved;
    distruggi_polinomio(&T, e);
    if (overflow) {
      // Keep the exact meaning as text: the literal as printed, with e
      // written as the term.
      distruggi_polinomio(&R, e);
      char* buf = static_cast<char*>(xmalloc(WORK_BUFFER_SIZE));
      stampa_letterale(lett, buf, e, WORK_BUFFER_SIZE);
      char* t = replace_occurrences(buf, e, termine);
      std::free(buf);
      int segno = lett.segno;
      distruggi_letterale(lett, e);
      // The printed text starts with " " or " (not "; keep only the atom.
      const char* a = t + 1;
      std::size_t n = std::strlen(a);
      if (!segno) {
        a = t + 6;
        n = std::strlen(a) - 1;
      }
      struct letterale o = opaque_literal(a, n, segno);
      std::free(t);
      return o;
    }
    distruggi_polinomio(&lett.poli, e);
    lett.poli = R;
  }
  // e may also stand inside the text of opaque monomials, which co_e does not count, so the
  // identifiers are rewritten separately.
  for (monomi* m = lett.poli.lista; m; m = m->next) {
    if (has_replaceable(m->id, e)) {
      char* t = replace_occurrences(m->id, e, termine);
      std::free(m->id);
      m->id = t;
    }
  }
  return lett;
}

cnj* sostituisci(cnj* cong, const char* termine, char* inconsistent, const char* e) {
  for (cnj* c = cong; c; c = c->next) c->lett = sostituisci_lett(c->lett, termine, inconsistent, e);
  return cong;
}

// The conjunction is built in two rounds. First each literal is inserted while resolvents on e are
// collected; then the resolvents are added. Literals with e stay in the list, and stampa_cnj
// leaves them out, so the printed text is the projection without e. A contradiction at any point
// gives the single false literal.
cnj* crea_cnj(const char* ex, char precision, char domain, const char* e) {
  char inconsistent = 'n';
  bool no_var = std::strcmp(e, NO_VAR) == 0;
  cnj* M = nullptr;
  cnj* resolvents = nullptr;  // most recent first
  const char* end = nullptr;
  for (const char* p = next_literal(ex, &end); p && inconsistent == 'n'; p = next_literal(end, &end)) {
    struct letterale l = crea_letterale(p, e);
    if (l.bo == 'f') {
      inconsistent = 'y';
      break;
    }
    if (l.bo == 't') continue;
    bool opaque_e = !no_var && (l.descrizione ? mentions(l.descrizione, e)
                                              : mentions_in_monomials(l.poli.lista, e));
    if (opaque_e) {
      // e inside a term we cannot read: it cannot be eliminated exactly.
      if (precision == 'y') {
        std::printf("\nQuantifier elimination unclear !?\n\n");
        engine_exit(0);
      }
      // Leaving out a conjunct weakens the conjunction, so without precision 'y' the result covers
      // at least the states it should. With precision 'y' the run has already ended above.
      distruggi_letterale(l, e);
      continue;
    }
    // A disequality on e is the union of two half-lines, which combining pairs of inequalities
    // cannot express.
    if (is_arith(l) && l.segno == 0 && l.poli.co_e != 0) {
      if (precision == 'y') {
        std::printf("\nThe tool cannot handle full quantifier elimination!\n");
        print_fatal_literal(l, e);
        if (has_accelerated_rules()) {
          std::printf(
              "\nOverapproximation in quantifier elimination due to accelerated transitions can "
              "be tolerated in abstraction/refinement mode;\n");
          std::printf(
              "\nthe suggestion is to re-run the problem with option -AN, -BN or -CN (possibly "
              "adding empty term abstraction lists in the specification).\n\n");
        }
        engine_exit(0);
      }
      distruggi_letterale(l, e);
      continue;
    }
    // The elimination is exact over the reals, but not over the integers when e has a factor. From
    // 2e - 3 <= 0 and 3 - 2e <= 0 the resolvent is 0 <= 0, though no integer e satisfies both. The
    // literal is kept and the result marked as an overapproximation.
    if (domain == 'i' && precision == 'y' && is_arith(l) && l.poli.co_e != 0 && l.poli.co_e != 1 &&
        l.poli.co_e != -1) {
      overapproximation = 'y';
      if (!silent) {
        std::printf("\n\nThe tool cannot handle full integer quantifier elimination!\n");
        std::printf("\nThe set of backward reachable states will be overapproximated!\n");
      }
    }
    // The step to <= has an effect on resolvents: x < e and e < y become x + 1 <= e and e + 1 <=
    // y, which give x - y + 2 <= 0. The strict forms would give only x < y and accept y = x + 1,
    // where no integer lies between. The INT_MAX test keeps the constant in range.
    if (domain == 'i' && is_arith(l) && l.poli.co_e != 0 && rel_is(l.radice, "<") &&
        l.poli.co_noto < INT_MAX && !mentions_real_cell(l.poli.lista)) {
      l.poli.co_noto += 1;
      set_rel(l, "<=");
    }
    // resolvent works on inequalities, so an equality on e is entered as -p <= 0 and p <= 0. Their
    // own resolvent is 0 <= 0, which simplifies to true and vanishes in the second round.
    if (is_pos_eq(l) && l.poli.co_e != 0) {
      struct letterale first = copia_letterale(l, e);
      cambia_segno_polinomio(&first.poli, e);
      set_rel(first, "<=");
      set_rel(l, "<=");
      M = insert_literal(first, M, &inconsistent, e, &resolvents);
      if (inconsistent == 'y') {
        // l has not entered the list yet, so it has to be released here.
        distruggi_letterale(l, e);
        break;
      }
    }
    M = insert_literal(l, M, &inconsistent, e, &resolvents);
  }
  // Resolvents join in the order they were made.
  cnj* ordered = nullptr;
  // The list is reversed by moving its cells, without new allocations.
  while (resolvents) {
    cnj* n = resolvents->next;
    resolvents->next = ordered;
    ordered = resolvents;
    resolvents = n;
  }
  for (cnj* r = ordered; r && inconsistent == 'n'; r = r->next) {
    // The list of resolvents is destroyed as a whole below, so a copy is inserted. Simplifying may
    // turn it into true, which is dropped, or false, which ends the loop. Resolvents have no
    // e-coefficient, so no further ones are collected.
    struct letterale c = semplifica_letterale(copia_letterale(r->lett, e), e);
    M = insert_literal(c, M, &inconsistent, e, nullptr);
  }
  distruggi_cnj(ordered, e);
  if (inconsistent == 'y') {
    distruggi_cnj(M, e);
    return false_list();
  }
  return M;
}

// e is eliminated by substitution alone. A first pass reads the literals and picks a defining
// equality; then its term replaces e in the rest. If e does not occur the list is returned as it
// is, and if it occurs without a usable definition the result is null.
cnj* crea_cnj_trivialQE(const char* ex, const char* e) {
  char inconsistent = 'n';
  char* term = static_cast<char*>(xmalloc(WORK_BUFFER_SIZE));
  term[0] = '\0';
  bool occurs = false;
  cnj* M = nullptr;
  const char* end = nullptr;
  for (const char* p = next_literal(ex, &end); p && inconsistent == 'n'; p = next_literal(end, &end)) {
    struct letterale l = crea_letterale(p, e);
    if (l.bo == 'f') {
      inconsistent = 'y';
      break;
    }
    // The occurrence must be recorded before the literal is handed to inserisci_lett_trivialQE,
    // which consumes it.
    if (l.poli.co_e != 0 || (l.descrizione && has_replaceable(l.descrizione, e))) occurs = true;
    for (const monomi* m = l.poli.lista; m && !occurs; m = m->next)
      if (has_replaceable(m->id, e)) occurs = true;
    M = inserisci_lett_trivialQE(l, M, &inconsistent, e, term, WORK_BUFFER_SIZE);
  }
  if (inconsistent == 'y') {
    std::free(term);
    distruggi_cnj(M, e);
    return false_list();
  }
  // This is a plain substring test, stricter than a token test: with e as z1 a term holding z10 is
  // refused as well. The definition is then not used, and the function ends by returning null.
  if (term[0] != '\0' && std::strstr(term, e) == nullptr) {
    M = sostituisci(M, term, &inconsistent, e);
    std::free(term);
    if (inconsistent == 'y') {
      distruggi_cnj(M, e);
      return false_list();
    }
    return M;
  }
  std::free(term);
  if (!occurs) return M;
  distruggi_cnj(M, e);
  return nullptr;
}

void stampa_cnj(const cnj* cong, char* exit, const char* e, std::size_t cap) {
  Out o = start_out(exit, cap);
  for (; cong; cong = cong->next) {
    // These literals are represented by their resolvents after crea_cnj, so leaving them out is
    // what removes e from the text. Opaque atoms are printed whatever they contain.
    if (is_arith(cong->lett) && cong->lett.poli.co_e != 0) continue;
    print_literal(o, cong->lett, e);
  }
}

void distruggi_cnj(cnj* cong, const char* e) {
  while (cong) {
    cnj* n = cong->next;
    distruggi_letterale(cong->lett, e);
    std::free(cong);
    cong = n;
  }
}

namespace {
// The number k when the text is z followed by a decimal number k >= 1, else 0.
int index_variable(const char* s) {
  // z0, z01 and a bare z are no index variables. The bound on k is tested before each
  // multiplication, so the number stays small and cannot overflow.
  if (s[0] != 'z' || s[1] < '1' || s[1] > '9') return 0;
  long long k = 0;
  for (const char* p = s + 1; *p; ++p) {
    if (*p < '0' || *p > '9' || k > 1000) return 0;
    k = k * 10 + (*p - '0');
  }
  return static_cast<int>(k);
}

bool holds_local_cell(const char* text) {
  for (const char* b = std::strchr(text, '['); b; b = std::strchr(b + 1, '[')) {
    const char* s = b;
    while (s > text && is_ident(s[-1])) --s;
    std::size_t n = static_cast<std::size_t>(b - s);
    // An array not found in the table counts as local, so an unknown name makes the caller reject
    // the term.
    bool global = false;
    for (int a = 1; a <= current_ARRVAR && a < MAX_ARRAYS; ++a)
      if (span_is(s, n, array_var[a]) && is_global[a] == 1) global = true;
    if (!global) return true;
  }
  return false;
}

bool holds_other_index_variable(const char* text, int k) {
  for (const char* p = text; *p; ++p) {
    // Only a whole token z plus digits counts: xz1 and z1_a are passed over, while the z1 in a[z1]
    // is found.
    if (*p != 'z' || (p > text && is_ident(p[-1]))) continue;
    const char* q = p + 1;
    while (*q >= '0' && *q <= '9') ++q;
    if (q == p + 1 || is_ident(*q)) continue;
    char buf[16];
    std::size_t n = static_cast<std::size_t>(q - p);
    // A token too long for the buffer is reported as another variable, which leads to rejecting
    // the term and not to accepting it unread.
    if (n >= sizeof buf) return true;
    std::memcpy(buf, p, n);
    buf[n] = '\0';
    int m = index_variable(buf);
    if (m != 0 && m != k) return true;
  }
  return false;
}
}  // namespace

char** info_count_build(const cnj* cong, int nvar, char** tabella) {
  // tabella needs room for nvar + 1 entries, after nvar is limited to MAX_INDEX_VARS; slot 0 stays
  // null. The entries are overwritten without being freed. The texts stored later are malloc'd and
  // pass to the caller.
  if (nvar > MAX_INDEX_VARS) nvar = MAX_INDEX_VARS;
  for (int k = 0; k <= nvar; ++k) tabella[k] = nullptr;
  char* buf = nullptr;  // made on the first term found
  for (; cong; cong = cong->next) {
    const struct letterale& l = cong->lett;
    if (!is_pos_eq(l) || l.poli.co_e != 0) continue;
    const monomi* var = nullptr;
    int k = 0;
    for (const monomi* m = l.poli.lista; m; m = m->next) {
      // A coefficient of 1 or -1 lets zk be isolated without division. The first such index
      // variable in the list is used and the rest of the equation becomes its value.
      if (m->co != 1 && m->co != -1) continue;
      int v = index_variable(m->id);
      if (v != 0) {
        var = m;
        k = v;
        break;
      }
    }
    // The first equation that gives a value for zk wins; later ones for the same k are ignored, as
    // are variables beyond nvar.
    if (!var || k > nvar || tabella[k]) continue;
    bool usable = true;
    for (const monomi* m = l.poli.lista; m && usable; m = m->next) {
      if (m == var || m->co == 0) continue;
      // The value may depend neither on a cell of a local array nor on another index variable. For
      // z2, a term holding z1 disqualifies the equation, while one that holds only z2 itself
      // passes this test.
      if (holds_local_cell(m->id) || holds_other_index_variable(m->id, k)) usable = false;
    }
    if (!usable) continue;
    // zk + r = 0 ties zk to -r, and -zk + r = 0 to r: store the value of zk,
    // so that equal texts mean equal values.
    polinomio r{l.poli.co_noto, 0, nullptr};
    monomi** tail = &r.lista;
    for (const monomi* m = l.poli.lista; m; m = m->next) {
      if (m == var) continue;
      *tail = new_monomial(m->id, std::strlen(m->id), m->co, nullptr);
      tail = &(*tail)->next;
    }
    // With 3 + x - z2 = 0 the coefficient of z2 is -1 and "(+ 3 x )" is stored unchanged. The name
    // "@@" is not printed, since co_e is 0 in r.
    if (var->co == 1) cambia_segno_polinomio(&r, "@@");
    if (!buf) buf = static_cast<char*>(xmalloc(WORK_BUFFER_SIZE));
    stampa_polinomio(r, buf, "@@", WORK_BUFFER_SIZE);
    distruggi_polinomio(&r, "@@");
    tabella[k] = copy_text(buf);
  }
  std::free(buf);
  return tabella;
}

char is_empty(const char* esp) { return *skip_blanks(esp) == '\0' ? 'y' : 'n'; }

}  // namespace tesk_engine
