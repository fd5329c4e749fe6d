// kestrin_gen: writes one random kestrin_c program, chosen by a seed and an
// index, to standard output. The programs follow the shapes the checker is
// meant to decide (array loops, procedures with array parameters and
// assertions, branches, assumptions); about half carry a small planted fault
// (an off-by-one bound, a wrong constant, a missing assumption). The first
// line names the seed, the shape and the fault.
//
// A program labelled "fault: none" has no failing run, for every value of
// what it leaves free (unwritten scalars and cells, defines, results never
// returned) under the language's own rules (invariants and assumptions drop
// runs, locals keep their values): the random cross-check fails the checker
// when it calls such a program unsafe, and the generator when the
// interpreter finds a failing run of one. Every variant of a shape without
// its fault must keep that promise; a planted fault is meant to fail on some
// small values, but nothing relies on it.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every this many programs in a row, counted from index 0, hold one that
// divides by a variable and takes a remainder by it (see Gen::program).
constexpr uint64_t kDivisionEvery = 40;

// Every this many programs in a row hold one with a call in the right
// operand of && (index kAndAt, kAndAt + kGuardedEvery, ...) and one with a
// call in the right operand of || or ==> (index kOrAt, ...). Multiples of
// kDivisionEvery leave 0, 20 or 40 modulo 60: these indexes never meet them.
constexpr uint64_t kGuardedEvery = 60;
constexpr uint64_t kAndAt = 10;
constexpr uint64_t kOrAt = 50;

class Gen {
 public:
  Gen(uint64_t seed, uint64_t index) : index_(index) {
    std::seed_seq seq{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32),
                      static_cast<uint32_t>(index), static_cast<uint32_t>(index >> 32)};
    rng_.seed(seq);
  }

  // The program of shape `only` when it is not empty, else of a shape
  // drawn at random; `shape` is left empty when there is no shape `only`.
  std::string program(const std::string& only, std::string& shape, std::string& fault) {
    using Shape = std::string (Gen::*)(std::string&);
    struct Entry {
      const char* name;
      Shape make;
      int weight;  // how often the shape comes up, relative to the others
    };
    // The sum and reverse shapes are seldom decided within a short time
    // limit: they come up half as often as most. Values through products
    // and cells in loops, and quantified assumptions, come up more often:
    // few other shapes have a claim that rests on them alone.
    static const std::vector<Entry> shapes = {
        {"init", &Gen::init, 2},         {"copy", &Gen::copy, 2},
        {"shift", &Gen::shift, 2},       {"reverse", &Gen::reverse, 1},
        {"maxmin", &Gen::maxmin, 2},     {"sum", &Gen::sum, 1},
        {"cond", &Gen::cond, 2},         {"stride", &Gen::stride, 2},
        {"nested", &Gen::nested, 2},     {"get", &Gen::get, 2},
        {"ifelse", &Gen::ifelse, 2},     {"cell", &Gen::cell, 2},
        {"check", &Gen::check, 2},       {"partition", &Gen::partition, 2},
        {"lastpos", &Gen::lastpos, 2},   {"twice", &Gen::twice, 2},
        {"callcond", &Gen::callcond, 2}, {"arith", &Gen::arith, 2},
        {"counter", &Gen::counter, 2},   {"define", &Gen::define, 2},
        {"invariant", &Gen::invariant, 2}, {"exists", &Gen::exists, 2},
        {"assumeq", &Gen::assumeq, 3},   {"flags", &Gen::flags, 2},
        {"chain", &Gen::chain, 2},       {"loopcall", &Gen::loopcall, 2},
        {"alias", &Gen::alias, 2},       {"divvar", &Gen::divvar, 2},
        {"retloop", &Gen::retloop, 2},   {"localarr", &Gen::localarr, 2},
        {"inloop", &Gen::inloop, 2},     {"nonlin", &Gen::nonlin, 4},
        // Never drawn: only the indexes kAndAt, kOrAt (mod kGuardedEvery)
        // and --shape make it, so that adding it changed no other program.
        {"guarded", &Gen::guarded, 0}};
    int total = 0;
    for (const Entry& e : shapes) total += e.weight;
    size_t k = 0;
    for (int r = static_cast<int>(pick(static_cast<size_t>(total))); r >= shapes[k].weight; ++k)
      r -= shapes[k].weight;
    if (!only.empty()) {
      for (k = 0; k < shapes.size() && only != shapes[k].name; ++k) {
      }
      if (k == shapes.size()) return "";
    } else if (index_ % kDivisionEvery == 0) {
      // Drawn by weight alone, a division and a remainder by a variable come
      // up about once in 65 programs, and in the sample of some seeds less
      // than once in 100. Programs 0, 40, 80, ... are made of that kind, so
      // any 40 programs in a row hold one, whatever the seed. The draw above
      // is still made: a program's values do not depend on whether it was
      // forced, and the programs at the other indexes are unchanged.
      for (k = 0; shapes[k].make != &Gen::divvar; ++k) {
      }
      divide_ = true;
    } else if (index_ % kGuardedEvery == kAndAt || index_ % kGuardedEvery == kOrAt) {
      // Drawn by weight, only callcond has a call in the right operand of &&
      // (about once in 45 programs), and no shape one in that of || or ==>.
      // The guarded shape, never drawn, is made here, the draw kept as for
      // the divisions above: once in 60 programs with && and once with ||
      // or ==>, whatever the seed.
      for (k = 0; shapes[k].make != &Gen::guarded; ++k) {
      }
      logic_ = index_ % kGuardedEvery == kAndAt ? Logic::And : Logic::OrImplies;
    }
    shape = shapes[k].name;
    fault = "none";
    faulty_ = coin();
    return (this->*shapes[k].make)(fault);
  }

 private:
  std::mt19937_64 rng_;
  uint64_t index_;
  bool faulty_ = false;
  bool divide_ = false;  // divvar takes its division, not its product
  // The operator guarded takes: && , || or ==>, or either (drawn).
  enum class Logic { Any, And, OrImplies } logic_ = Logic::Any;

  size_t pick(size_t n) { return static_cast<size_t>(rng_() % n); }
  bool coin() { return rng_() % 2 == 0; }
  int constant() {
    static const int values[] = {0, 1, 2, 5, 7};
    return values[pick(5)];
  }
  // One of the planted faults, or none when the program is to be safe.
  int fault(std::string& out, const std::vector<const char*>& names) {
    if (!faulty_) return -1;
    size_t k = pick(names.size());
    out = names[k];
    return static_cast<int>(k);
  }

  // A counting loop over i from `from` while `cond`, with the body `body`
  // (statements, each ending with a line break); `indent` prefixes lines.
  std::string loop(const std::string& i, const std::string& cond, const std::string& body,
                   const std::string& indent, bool declared_init) {
    std::ostringstream os;
    if (!declared_init && coin()) {
      os << indent << "for (" << i << " = 0; " << cond << "; " << i << "++) {\n"
         << body << indent << "}\n";
    } else {
      if (!declared_init) os << indent << i << " = 0;\n";
      os << indent << "while (" << cond << ") {\n" << body << indent << "  " << i << "++;\n"
         << indent << "}\n";
    }
    return os.str();
  }

  std::string init(std::string& f) {
    int c = constant();
    int k = fault(f, {"bound k <= n", "loop stops one early", "other value", "loop starts at 1"});
    std::string bound = k == 0 ? "k <= n" : "k < n";
    std::string stop = k == 1 ? "i < n - 1" : "i < n";
    int value = k == 2 ? c + 1 : c;
    bool proc = coin();
    bool assert_in_proc = proc && coin();
    std::ostringstream os;
    std::string body = "    b[i] = " + std::to_string(c) + ";\n";
    if (proc) {
      std::string pstop = k == 1 ? "i < m - 1" : "i < m";
      os << "void fill(int b[], int m) {\n  int i;\n";
      os << (k == 3 ? "  i = 1;\n  while (" + pstop + ") {\n" + body + "    i++;\n  }\n"
                    : loop("i", pstop, body, "  ", false));
      if (assert_in_proc)
        os << "  assert (forall (int k) :: (0 <= k && k " << (k == 0 ? "<=" : "<") << " m) ==> b[k] == "
           << value << ");\n";
      os << "}\n\nint main() {\n  int a[100];\n  int n;\n";
      if (k >= 1) os << "  assume (n > 1);\n";
      os << "  fill(a, n);\n";
      if (!assert_in_proc)
        os << "  assert (forall (int k) :: (0 <= k && " << bound << ") ==> a[k] == " << value << ");\n";
      os << "}\n";
      return os.str();
    }
    os << "int main() {\n  int a[100];\n  int n;\n  int i;\n";
    if (k >= 1) os << "  assume (n > 1);\n";
    std::string mbody = "    a[i] = " + std::to_string(c) + ";\n";
    if (k == 3) os << "  i = 1;\n  while (" << stop << ") {\n" << mbody << "    i++;\n  }\n";
    else os << loop("i", stop, mbody, "  ", false);
    os << "  assert (forall (int k) :: (0 <= k && " << bound << ") ==> a[k] == " << value << ");\n}\n";
    return os.str();
  }

  std::string copy(std::string& f) {
    int k = fault(f, {"copies a[i] + 1", "bound k <= n", "loop stops one early"});
    std::ostringstream os;
    std::string stop = k == 2 ? "i < n - 1" : "i < n";
    std::string body = std::string("    b[i] = a[i]") + (k == 0 ? " + 1" : "") + ";\n";
    os << "int main() {\n  int a[100];\n  int b[100];\n  int n;\n  int i;\n";
    if (k >= 0) os << "  assume (n > 1);\n";
    os << loop("i", stop, body, "  ", false);
    os << "  assert (forall (int k) :: (0 <= k && k " << (k == 1 ? "<=" : "<") << " n) ==> b[k] == a[k]);\n}\n";
    return os.str();
  }

  std::string shift(std::string& f) {
    int k = fault(f, {"compares with the same cell", "writes one cell further"});
    std::ostringstream os;
    std::string body = k == 1 ? "    b[i + 1] = a[i + 1];\n" : "    b[i] = a[i + 1];\n";
    os << "int main() {\n  int a[100];\n  int b[100];\n  int n;\n  int i;\n";
    if (k >= 0) os << "  assume (n > 1);\n";
    os << loop("i", "i < n", body, "  ", false);
    os << "  assert (forall (int k) :: (0 <= k && k < n) ==> b[k] == a[k" << (k == 0 ? "" : " + 1") << "]);\n}\n";
    return os.str();
  }

  std::string reverse(std::string& f) {
    int k = fault(f, {"compares with the same cell", "off by one in the mirror"});
    std::ostringstream os;
    os << "int main() {\n  int a[100];\n  int b[100];\n  int n;\n  int i = 0;\n";
    if (k >= 0) os << "  assume (n > 1);\n";
    os << "  while (i < n) {\n    b[n - 1 - i] = a[i];\n    i++;\n  }\n";
    std::string other = k == 0 ? "a[k]" : k == 1 ? "a[n - k]" : "a[n - 1 - k]";
    os << "  assert (forall (int k) :: (0 <= k && k < n) ==> b[k] == " << other << ");\n}\n";
    return os.str();
  }

  std::string maxmin(std::string& f) {
    int k = fault(f, {"strict comparison", "skips the last cell"});
    bool max = coin();
    std::string cmp = max ? ">" : "<";
    std::ostringstream os;
    os << "int main() {\n  int a[100];\n  int n;\n  int m;\n  int i = 1;\n  assume (n > "
       << (k == 1 ? 1 : 0) << ");\n  m = a[0];\n";
    os << "  while (i < " << (k == 1 ? "n - 1" : "n") << ") {\n    if (a[i] " << cmp
       << " m) {\n      m = a[i];\n    }\n    i++;\n  }\n";
    std::string rel = max ? (k == 0 ? "<" : "<=") : (k == 0 ? ">" : ">=");
    os << "  assert (forall (int k) :: (0 <= k && k < n) ==> a[k] " << rel << " m);\n}\n";
    return os.str();
  }

  std::string sum(std::string& f) {
    int k = fault(f, {"wrong total", "fills with 2", "sums one cell too many"});
    std::ostringstream os;
    os << "int main() {\n  int a[100];\n  int n;\n  int s = 0;\n  int i;\n";
    if (k >= 0) os << "  assume (n > 0);\n";
    os << loop("i", "i < n", std::string("    a[i] = ") + (k == 1 ? "2" : "1") + ";\n", "  ", false);
    os << loop("i", k == 2 ? "i <= n" : "i < n", "    s = s + a[i];\n", "  ", false);
    os << "  assert (n < 0 || s == n" << (k == 0 ? " + 1" : "") << ");\n}\n";
    return os.str();
  }

  std::string cond(std::string& f) {
    int k = fault(f, {"tests a[i] > 1", "guard a[k] >= 0"});
    std::ostringstream os;
    os << "int main() {\n  int a[100];\n  int b[100];\n  int n;\n  int i;\n";
    std::string body = std::string("    if (a[i] > ") + (k == 0 ? "1" : "0") +
                       ") {\n      b[i] = 1;\n    } else {\n      b[i] = 0;\n    }\n";
    os << loop("i", "i < n", body, "  ", false);
    os << "  assert (forall (int k) :: (0 <= k && k < n && a[k] " << (k == 1 ? ">=" : ">")
       << " 0) ==> b[k] == 1);\n}\n";
    return os.str();
  }

  std::string stride(std::string& f) {
    int k = fault(f, {"claims the odd cells too", "starts at 1"});
    int c = constant();
    std::ostringstream os;
    os << "int main() {\n  int a[100];\n  int n;\n  int i = " << (k == 1 ? 1 : 0) << ";\n";
    if (k >= 0) os << "  assume (n > 2);\n";
    os << "  while (i < n) {\n    a[i] = " << c << ";\n    i = i + 2;\n  }\n";
    os << "  assert (forall (int k) :: (0 <= k && k < n" << (k == 0 ? "" : " && k % 2 == 0")
       << ") ==> a[k] == " << c << ");\n}\n";
    return os.str();
  }

  std::string nested(std::string& f) {
    int k = fault(f, {"wrong inner count", "no assumption on m"});
    std::ostringstream os;
    os << "int main() {\n  int a[100];\n  int n;\n  int m;\n  int i = 0;\n  int j;\n";
    if (k != 1) os << "  assume (m >= 0);\n";
    if (k >= 0) os << "  assume (n > 0);\n";
    os << "  while (i < n) {\n    j = 0;\n    while (j < m) {\n      j++;\n    }\n    a[i] = j;\n    i++;\n  }\n";
    os << "  assert (forall (int k) :: (0 <= k && k < n) ==> a[k] == m" << (k == 0 ? " + 1" : "") << ");\n}\n";
    return os.str();
  }

  std::string get(std::string& f) {
    std::ostringstream os;
    os << "int get(int b[], int idx, int len) {\n  assert (0 <= idx && idx < len);\n  return b[idx];\n}\n\n";
    os << "int main() {\n  int a[100];\n  int n;\n  int s = 0;\n  int i;\n";
    if (coin()) {
      int k = fault(f, {"second call out of range"});
      os << "  assume (n > 0);\n  s = get(a, 0, n);\n  s = get(a, " << (k == 0 ? "n" : "n - 1") << ", n);\n}\n";
      return os.str();
    }
    int k = fault(f, {"reads one past the end"});
    os << loop("i", k == 0 ? "i <= n" : "i < n", "    s = s + get(a, i, n);\n", "  ", false);
    os << "}\n";
    return os.str();
  }

  std::string ifelse(std::string& f) {
    int k = fault(f, {"strict bound", "takes the smaller one"});
    std::ostringstream os;
    std::string lt = k == 1 ? ">" : "<";
    if (coin()) {
      os << "int max2(int p, int q) {\n  if (p " << lt << " q) {\n    return q;\n  }\n  return p;\n}\n\n";
      os << "int main() {\n  int x;\n  int y;\n  int m;\n  m = max2(x, y);\n";
    } else {
      os << "int main() {\n  int x;\n  int y;\n  int m;\n";
      os << "  if (x " << lt << " y) {\n    m = y;\n  } else {\n    m = x;\n  }\n";
    }
    os << "  assert (m " << (k == 0 ? ">" : ">=") << " x && m >= y);\n}\n";
    return os.str();
  }

  std::string cell(std::string& f) {
    std::ostringstream os;
    if (coin()) {
      int k = fault(f, {"no assumption the indexes differ"});
      os << "int main() {\n  int a[10];\n  int i;\n  int j;\n  a[i] = 1;\n  a[j] = 2;\n";
      if (k != 0) os << "  assume (i != j);\n";
      os << "  assert (a[i] == 1);\n}\n";
      return os.str();
    }
    int k = fault(f, {"index may be n"});
    int c = constant();
    os << "int main() {\n  int a[100];\n  int n;\n  int j;\n  int i;\n";
    os << loop("i", "i < n", "    a[i] = " + std::to_string(c) + ";\n", "  ", false);
    os << "  assume (0 <= j && j " << (k == 0 ? "<=" : "<") << " n);\n  assert (a[j] == " << c << ");\n}\n";
    return os.str();
  }

  std::string check(std::string& f) {
    int k = fault(f, {"checks one cell too many", "checks another value"});
    int c = constant();
    std::ostringstream os;
    os << "void check(int b[], int m, int v) {\n  assert (forall (int k) :: (0 <= k && k < m) ==> b[k] == v);\n}\n\n";
    os << "int main() {\n  int a[100];\n  int n;\n  int i;\n";
    if (k >= 0) os << "  assume (n > 0);\n";
    os << loop("i", "i < n", "    a[i] = " + std::to_string(c) + ";\n", "  ", false);
    os << "  check(a, " << (k == 0 ? "n + 1" : "n") << ", " << (k == 1 ? c + 1 : c) << ");\n}\n";
    return os.str();
  }

  std::string partition(std::string& f) {
    int k = fault(f, {"claims strictly positive", "advances j always"});
    std::ostringstream os;
    os << "int main() {\n  int a[100];\n  int b[100];\n  int n;\n  int i = 0;\n  int j = 0;\n";
    os << "  while (i < n) {\n    if (a[i] >= 0) {\n      b[j] = a[i];\n"
       << (k == 1 ? "    }\n    j++;\n" : "      j++;\n    }\n") << "    i++;\n  }\n";
    os << "  assert (forall (int k) :: (0 <= k && k < j) ==> b[k] " << (k == 0 ? ">" : ">=") << " 0);\n}\n";
    return os.str();
  }

  // The last position of x, then a single-cell assertion on it.
  std::string lastpos(std::string& f) {
    int k = fault(f, {"assumes x is found", "keeps the first position"});
    std::ostringstream os;
    os << "int main() {\n  int a[100];\n  int n;\n  int x;\n  int pos = -1;\n  int i;\n";
    std::string body = k == 1 ? "    if (a[i] == x && pos < 0) {\n      pos = i;\n    }\n"
                              : "    if (a[i] == x) {\n      pos = i;\n    }\n";
    os << loop("i", "i < n", body, "  ", false);
    if (k == 1) os << "  assert (pos >= 0 ==> (a[pos] == x && forall (int k) :: (pos < k && k < n) ==> a[k] != x));\n}\n";
    else if (k == 0) os << "  assert (pos >= 0 && a[pos] == x);\n}\n";
    else os << "  assert (pos >= 0 ==> a[pos] == x);\n}\n";
    return os.str();
  }

  // A procedure called twice whose local keeps its value between the calls.
  std::string twice(std::string& f) {
    int k = fault(f, {"first call leaves another value", "checks before the first store"});
    int c = constant();
    std::ostringstream os;
    os << "void f(int v) {\n  int c;\n  if (v == 1) {\n    assert (c == " << c << ");\n  }\n  c = "
       << (k == 0 ? c + 1 : c) << ";\n}\n\n";
    os << "int main() {\n" << (k == 1 ? "  f(1);\n  f(0);\n" : "  f(0);\n  f(1);\n") << "}\n";
    return os.str();
  }

  // Integer division and remainder by a constant, through a branch: the
  // facts hold for the solver's division (remainder never negative).
  std::string arith(std::string& f) {
    static const int divisors[] = {2, 3, 5, -2, -3};
    int c = divisors[pick(5)];
    std::string cs = c < 0 ? "(" + std::to_string(c) + ")" : std::to_string(c);
    std::string ac = std::to_string(c < 0 ? -c : c);
    static const char* facts[] = {
        "x == {c} * q + r", "0 <= r && r < {a}", "q * {c} <= x", "(x - r) % {c} == 0",
        "x % {c} == (x + {a}) % {c}"};
    static const char* wrong[] = {
        "r <= {c} - {a}", "q * {c} == x", "(-x) / {c} == -q", "x % {c} == (x + 1) % {c}", "r != {a} - 1"};
    int k = fault(f, {"remainder bound wrongly", "exact division", "division of the negation",
                      "remainder of the next number", "remainder never the largest"});
    std::string fact = k >= 0 ? wrong[k] : facts[pick(5)];
    auto fill = [&](std::string t) {
      for (size_t p; (p = t.find("{c}")) != std::string::npos;) t.replace(p, 3, cs);
      for (size_t p; (p = t.find("{a}")) != std::string::npos;) t.replace(p, 3, ac);
      return t;
    };
    std::ostringstream os;
    bool proc = coin();
    if (proc) os << "int quot(int v) {\n  return v / " << cs << ";\n}\n\n";
    os << "int main() {\n  int x;\n  int y;\n  int q;\n  int r;\n";
    if (coin()) os << "  if (y > x) {\n    x = y - x;\n  } else {\n    x = x - y;\n  }\n";
    os << "  q = " << (proc ? "quot(x)" : "x / " + cs) << ";\n  r = x % " << cs << ";\n";
    os << "  assert (" << fill(fact) << ");\n}\n";
    return os.str();
  }

  // A loop with a constant count whose branches update a sum by a free
  // value, a constant or the counter; the bound asserted is the largest sum
  // (computed here by running the loop for every value), or one less.
  std::string counter(std::string& f) {
    int k = fault(f, {"bound one too small"});
    int turns = 2 + static_cast<int>(pick(4));
    int xmax = 1 + static_cast<int>(pick(3));
    static const char* tests[] = {"i % 2 == 0", "i < 2", "i % 3 == 1", "x > i"};
    static const char* updates[] = {"s + x", "s - 1", "s + i", "s + 2"};
    size_t t = pick(4), u1 = pick(4), u2 = pick(4);
    auto apply = [](size_t u, int s, int x, int i) {
      return u == 0 ? s + x : u == 1 ? s - 1 : u == 2 ? s + i : s + 2;
    };
    int best = 0;
    for (int x = 0; x <= xmax; ++x) {
      int s = 0;
      for (int i = 0; i < turns; ++i) {
        bool c = t == 0 ? i % 2 == 0 : t == 1 ? i < 2 : t == 2 ? i % 3 == 1 : x > i;
        s = apply(c ? u1 : u2, s, x, i);
      }
      best = x == 0 ? s : std::max(best, s);
    }
    std::ostringstream os;
    os << "int main() {\n  int x;\n  int s = 0;\n  int i = 0;\n  assume (0 <= x && x <= " << xmax << ");\n";
    os << "  while (i < " << turns << ") {\n    if (" << tests[t] << ") {\n      s = " << updates[u1]
       << ";\n    } else {\n      s = " << updates[u2] << ";\n    }\n    i++;\n  }\n";
    os << "  assert (s <= " << (k == 0 ? best - 1 : best) << ");\n}\n";
    return os.str();
  }

  // A call in a loop condition: it runs before every test, in the right
  // operand of && only while the left operand holds (tested anew each time),
  // so `i < n && get(a, i, n)` never reads past the end, and `i <= n` does.
  std::string callcond(std::string& f) {
    int k = fault(f, {"guard lets i reach n"});
    std::ostringstream os;
    os << "int get(int b[], int idx, int len) {\n  assert (0 <= idx && idx < len);\n  return b[idx];\n}\n\n";
    os << "int main() {\n  int a[100];\n  int n;\n  int x;\n  int i = 0;\n  int found = 0;\n";
    if (k == 0 || coin()) {
      os << "  while (" << (k == 0 ? "i <= n" : "i < n") << " && get(a, i, n) != x) {\n    i++;\n  }\n";
      os << "  assert (i < n ==> a[i] == x);\n";
    } else {
      os << "  while (found == 0 && i < n) {\n    if (get(a, i, n) == x) {\n      found = 1;\n    } else {\n      i++;\n    }\n  }\n";
      os << "  assert (found == 1 ==> a[i] == x);\n";
    }
    os << "}\n";
    return os.str();
  }

  // A call in the right operand of &&, || or ==>: it runs only when the left
  // operand leaves the value open (&&, ==>: when it holds; ||: when it is
  // false), and the operator uses the left value read just before the call.
  // The callee asserts something of its argument (need: the guard keeps the
  // bad values away; faulty, it lets one through), or assumes it (grant: the
  // runs where the call gets a bad value end, so what follows holds only if
  // the call does run wherever the left operand lets it; faulty, the guard
  // skips it for one bad value), or writes the cell the left operand read
  // (take: the operator still sees the value from before the call).
  std::string guarded(std::string& f) {
    int op = logic_ == Logic::And ? 0 : logic_ == Logic::OrImplies ? 1 + static_cast<int>(pick(2))
                                                                 : static_cast<int>(pick(3));
    static const char* ops[] = {"&&", "||", "==>"};
    std::string o = ops[op];
    std::ostringstream os;
    size_t kind = pick(3);
    if (kind == 2) {
      int k = op == 0 ? fault(f, {"guard lets a non-zero cell through", "claims the left operand read after the call"})
                      : fault(f, {"guard lets a non-zero cell through"});
      os << "int take(int b[], int i) {\n  assert (b[i] == 0);\n  b[i] = 1;\n  return 1;\n}\n\n";
      os << "int main() {\n  int a[10];\n  int j;\n  int old;\n  int r = 0;\n  old = a[j];\n";
      if (op == 0) {
        os << "  if (a[j] " << (k == 0 ? ">=" : "==") << " 0 && take(a, j) == 1) {\n    r = 1;\n  }\n";
        os << "  assert (old != 0 || r == " << (k == 1 ? 0 : 1) << ");\n}\n";
      } else {
        std::string left = op == 1 ? (k == 0 ? "a[j] > 0" : "a[j] != 0") : (k == 0 ? "a[j] <= 0" : "a[j] == 0");
        if (coin())
          os << "  if (" << left << " " << o << " take(a, j) == 1) {\n    r = 1;\n  }\n  assert (r == 1 && a[j] != 0);\n}\n";
        else
          os << "  assert (" << left << " " << o << " take(a, j) == 1);\n  assert (a[j] != 0);\n}\n";
      }
      return os.str();
    }
    int c = constant();
    std::string cs = std::to_string(c);
    // The guard's bound: c, or c - 1 when faulty. need(x) must run only
    // where x >= c, grant(x) wherever x < c.
    int k = fault(f, {kind == 0 ? "guard lets c - 1 reach the call" : "guard lets c - 1 skip the call"});
    std::string bound = std::to_string(k == 0 ? c - 1 : c);
    std::string e, head;
    if (kind == 0) {
      head = "int need(int v) {\n  assert (v >= " + cs + ");\n  return v - " + cs + ";\n}\n\n";
      std::string call = "need(x) >= 0";
      e = op == 0   ? "x >= " + bound + " && " + call
          : op == 1 ? "x < " + bound + " || " + call
                    : "x >= " + bound + " ==> " + call;
    } else {
      head = "int grant(int v) {\n  assume (v >= " + cs + ");\n  return v;\n}\n\n";
      std::string call = "grant(x) >= " + cs;
      e = op == 0   ? "x < " + bound + " && " + call
          : op == 1 ? "x >= " + bound + " || " + call
                    : "x < " + bound + " ==> " + call;
    }
    // What holds after the statement: with need, the value of the whole
    // (&&: x >= c; || and ==>: true); with grant, x >= c on every run left.
    std::string after = kind == 1 ? "x >= " + cs : op == 0 ? "{v} == (x >= " + cs + ")" : "{v}";
    auto holds = [&](const std::string& v) {
      std::string t = after;
      for (size_t p; (p = t.find("{v}")) != std::string::npos;) t.replace(p, 3, v);
      return "  assert (" + t + ");\n";
    };
    os << head << "int main() {\n  int x;\n";
    // The statement holding the call: a branch, a Boolean's value, or (where
    // the whole is true on every run kept) an assertion or an assumption.
    size_t form = pick(op == 0 ? 2 : 3);
    if (form == 0) {
      os << "  bool y = false;\n  if (" << e << ") {\n    y = true;\n  }\n" << holds("y");
    } else if (form == 1) {
      os << "  bool b = " << e << ";\n" << holds("b");
    } else {
      os << "  " << (kind == 0 ? "assert (" + e + ");\n" : "assume (" + e + ");\n" + holds(""));
    }
    os << "}\n";
    return os.str();
  }

  // A define's numeral is dropped: the symbol is a free constant, so only
  // what the program assumes of it holds.
  std::string define(std::string& f) {
    int k = fault(f, {"uses the written value", "no assumption on N", "bound k <= N"});
    int c = constant();
    int written = 3 + static_cast<int>(pick(8));
    std::ostringstream os;
    os << "#define N " << written << "\n\nint main() {\n  int a[100];\n  int i;\n";
    if (k != 1) os << "  assume (N > 0);\n";
    os << loop("i", "i < N", "    a[i] = " + std::to_string(c) + ";\n", "  ", false);
    if (k == 0) os << "  assert (i == " << written << ");\n";
    else if (k == 1 || (k < 0 && coin())) os << "  assert (i == N);\n";
    else os << "  assert (forall (int k) :: (0 <= k && k " << (k == 2 ? "<=" : "<") << " N) ==> a[k] == " << c << ");\n";
    os << "}\n";
    return os.str();
  }

  // An invariant is assumed at each loop test: runs that break it are
  // dropped, so even an invariant that is false for some runs is no fault.
  std::string invariant(std::string& f) {
    std::ostringstream os;
    if (coin()) {
      // The invariant holds on every run; the faults are in what is claimed.
      int k = fault(f, {"total one too large", "sum starts at 1"});
      std::string start = k == 1 ? " + 1" : "";
      os << "int main() {\n  int i = 0;\n  int s = " << (k == 1 ? 1 : 0) << ";\n  int n;\n  assume (n >= 0);\n";
      os << "  while (i < n) invariant: s == 2 * i" << start << " && i <= n; {\n"
         << "    s = s + 2;\n    i++;\n  }\n";
      os << "  assert (s == 2 * n" << (k == 0 ? " + 1" : "") << ");\n}\n";
      return os.str();
    }
    // A bound the loop does not keep, stated as the invariant: it cuts the
    // runs that go past it.
    int k = fault(f, {"strict bound after the loop"});
    int l = 1 + static_cast<int>(pick(6));
    os << "int main() {\n  int i = 0;\n  int m;\n";
    os << "  while (i < m) invariant: i <= " << l << "; {\n    i++;\n  }\n";
    os << "  assert (i " << (k == 0 ? "<" : "<=") << " " << l << ");\n}\n";
    return os.str();
  }

  // An existential assertion, in main or in a procedure.
  std::string exists(std::string& f) {
    int k = fault(f, {"no assumption n > 0", "witness of another value", "range stops one early"});
    int c = constant();
    bool identity = coin();
    std::string value = identity ? "i" : std::to_string(c);
    std::string target = std::to_string(k == 1 ? c + 1 : c);
    std::string range = k == 2 ? "k < {n} - 1" : "k < {n}";
    if (identity) target = k == 1 ? "{n}" : "{n} - 1";
    std::string formula = "exists (int k) :: 0 <= k && " + range + " && {b}[k] == " + target;
    auto fill = [&](std::string t, const std::string& n, const std::string& b) {
      for (size_t p; (p = t.find("{n}")) != std::string::npos;) t.replace(p, 3, n);
      for (size_t p; (p = t.find("{b}")) != std::string::npos;) t.replace(p, 3, b);
      return t;
    };
    std::ostringstream os;
    bool proc = coin();
    if (proc) os << "void has(int b[], int m) {\n  assert (" << fill(formula, "m", "b") << ");\n}\n\n";
    os << "int main() {\n  int a[100];\n  int n;\n  int i;\n";
    if (k != 0) os << "  assume (n > 0);\n";
    os << loop("i", "i < n", "    a[i] = " + value + ";\n", "  ", false);
    if (proc) os << "  has(a, n);\n";
    else os << "  assert (" << fill(formula, "n", "a") << ");\n";
    os << "}\n";
    return os.str();
  }

  // Assumptions with a quantifier: what they promise about the cells is all
  // the program knows.
  std::string assumeq(std::string& f) {
    std::ostringstream os;
    if (coin()) {
      int k = fault(f, {"assumption misses the last cell", "index may be n"});
      os << "int main() {\n  int a[100];\n  int n;\n  int j;\n";
      os << "  assume (forall (int k) :: (0 <= k && k < " << (k == 0 ? "n - 1" : "n") << ") ==> a[k] >= 0);\n";
      os << "  assume (0 <= j && j " << (k == 1 ? "<=" : "<") << " n);\n";
      os << "  assert (a[j] >= 0);\n}\n";
      return os.str();
    }
    int k = fault(f, {"search stops one early", "witness may be outside"});
    os << "int main() {\n  int a[100];\n  int n;\n  int x;\n  int i;\n  bool found = false;\n";
    os << "  assume (exists (int k) :: " << (k == 1 ? "" : "0 <= k && ") << "k < n && a[k] == x);\n";
    os << loop("i", k == 0 ? "i < n - 1" : "i < n", "    if (a[i] == x) {\n      found = true;\n    }\n", "  ", false);
    os << "  assert (found);\n}\n";
    return os.str();
  }

  // Boolean variables, cells, parameters and results.
  std::string flags(std::string& f) {
    int k = fault(f, {"flag kept on a zero", "cells claim a[k] >= 0"});
    bool proc = coin();
    std::ostringstream os;
    if (proc) os << "bool positive(int v) {\n  return v > " << (k == 0 ? "-1" : "0") << ";\n}\n\n";
    os << "int main() {\n  int a[100];\n  bool b[100];\n  int n;\n  int i;\n  bool all = true;\n";
    std::string test = proc ? "positive(a[i])" : (k == 0 ? "a[i] >= 0" : "a[i] > 0");
    os << loop("i", "i < n", "    if (" + test + ") {\n      b[i] = true;\n    } else {\n      b[i] = false;\n      all = false;\n    }\n", "  ", false);
    if (k == 1 || (k < 0 && coin()))
      os << "  assert (forall (int k) :: (0 <= k && k < n) ==> (b[k] == (a[k] " << (k == 1 ? ">=" : ">") << " 0)));\n";
    else
      os << "  assert (all ==> forall (int k) :: (0 <= k && k < n) ==> a[k] > 0);\n";
    os << "}\n";
    return os.str();
  }

  // An array through two calls: a procedure that calls a procedure.
  std::string chain(std::string& f) {
    int k = fault(f, {"writes the next cell", "passes another value", "checks one cell too many",
                      "inner index may be m"});
    int c = constant();
    std::ostringstream os;
    os << "void set(int b[], int idx, int m, int v) {\n  assert (0 <= idx && idx < m);\n  b[idx"
       << (k == 0 ? " + 1" : "") << "] = v;\n}\n\n";
    os << "void fill(int b[], int m, int v) {\n  int i;\n"
       << loop("i", k == 3 ? "i <= m" : "i < m", std::string("    set(b, i, m, v") + (k == 1 ? " + 1" : "") + ");\n", "  ", false)
       << "}\n\n";
    os << "int main() {\n  int a[100];\n  int n;\n  fill(a, n, " << c << ");\n";
    os << "  assert (forall (int k) :: (0 <= k && k " << (k == 2 ? "<=" : "<") << " n) ==> a[k] == " << c << ");\n}\n";
    return os.str();
  }

  // A procedure with a loop, called from a loop; its locals keep their
  // values from one call to the next unless set.
  std::string loopcall(std::string& f) {
    std::ostringstream os;
    int rounds = 2 + static_cast<int>(pick(2));
    if (coin()) {
      int k = fault(f, {"count not reset", "strict bound"});
      os << "int count(int b[], int m, int x) {\n  int j;\n  int c;\n  j = 0;\n" << (k == 0 ? "" : "  c = 0;\n")
         << "  while (j < m) {\n    if (b[j] == x) {\n      c = c + 1;\n    }\n    j++;\n  }\n  return c;\n}\n\n";
      os << "int main() {\n  int a[100];\n  int n;\n  int t;\n  int i = 0;\n  assume (n >= 0);\n";
      os << "  while (i < " << rounds << ") {\n    t = count(a, n, i);\n    assert (t " << (k == 1 ? "<" : "<=")
         << " n);\n    i++;\n  }\n}\n";
      return os.str();
    }
    int k = fault(f, {"last round skipped", "callee stops one early"});
    os << "void fill(int b[], int m, int v) {\n  int j;\n  j = 0;\n  while (j < " << (k == 1 ? "m - 1" : "m")
       << ") {\n    b[j] = v;\n    j++;\n  }\n}\n\n";
    os << "int main() {\n  int a[100];\n  int n;\n  int i = 0;\n";
    if (k >= 0) os << "  assume (n > 1);\n";
    os << "  while (i < " << rounds << ") {\n    fill(a, n, i);\n    i++;\n  }\n";
    os << "  assert (forall (int k) :: (0 <= k && k < n) ==> a[k] == " << (k == 0 ? rounds : rounds - 1) << ");\n}\n";
    return os.str();
  }

  // One array passed for two parameters: writes through one are seen
  // through the other.
  std::string alias(std::string& f) {
    std::ostringstream os;
    if (coin()) {
      int k = fault(f, {"assumes no aliasing", "assumes aliasing"});
      bool same = k == 1 ? false : k == 0 ? true : coin();
      int seen = same ? 2 : 1;
      if (k >= 0) seen = 3 - seen;
      os << "void h(int p[], int q[], int i) {\n  p[i] = 1;\n  q[i] = 2;\n  assert (p[i] == " << seen << ");\n}\n\n";
      os << "int main() {\n  int a[10];\n  int b[10];\n  int j;\n  h(a, " << (same ? "a" : "b") << ", j);\n}\n";
      return os.str();
    }
    int k = fault(f, {"claims the old first value", "claims the cells unchanged"});
    os << "void swap(int p[], int q[], int i, int j) {\n  int t;\n  t = p[i];\n  p[i] = q[j];\n  q[j] = t;\n}\n\n";
    os << "int main() {\n  int a[10];\n  int x;\n  int y;\n  a[0] = x;\n  a[1] = y;\n  swap(a, a, 0, 1);\n";
    if (k == 0) os << "  assert (a[0] == x);\n}\n";
    else if (k == 1) os << "  assert (a[0] == x && a[1] == y);\n}\n";
    else os << "  assert (a[0] == y && a[1] == x);\n}\n";
    return os.str();
  }

  // Division and remainder by a variable, products of two variables.
  std::string divvar(std::string& f) {
    std::ostringstream os;
    bool division = coin();
    if (division || divide_) {
      // The divisor is assumed non-zero before it is used: the facts
      // asserted below hold only for a divisor that is not zero (by zero,
      // quotient and remainder are free).
      int k = fault(f, {"divisor may be negative", "exact division", "remainder bound one too low"});
      os << "int main() {\n  int x;\n  int d;\n  int q;\n  int r;\n  assume (d " << (k == 0 ? "!=" : ">") << " 0);\n";
      os << "  q = x / d;\n  r = x % d;\n";
      if (k == 1) os << "  assert (x == q * d);\n}\n";
      else if (k == 2) os << "  assert (0 <= r && r < d - 1);\n}\n";
      else if (k == 0) os << "  assert (0 <= r && r < d);\n}\n";
      else os << "  assert (" << (coin() ? "x == q * d + r" : "0 <= r && r < d") << ");\n}\n";
      return os.str();
    }
    int k = fault(f, {"only one factor bounded", "square claimed positive"});
    os << "int main() {\n  int x;\n  int y;\n  int p;\n";
    if (k == 1) {
      os << "  p = x * x;\n  assert (p > 0);\n}\n";
      return os.str();
    }
    os << "  assume (x >= 0" << (k == 0 ? "" : " && y >= 0") << ");\n  p = x * y;\n";
    os << "  assert (p >= 0 && " << (coin() ? "x * x >= 0" : "p == y * x") << ");\n}\n";
    return os.str();
  }

  // A return inside a loop.
  std::string retloop(std::string& f) {
    int k = fault(f, {"returns one past", "search stops one early", "claims always found", "search may pass the end"});
    std::ostringstream os;
    std::string stop = k == 1 ? "i < m - 1" : k == 3 ? "i <= m" : "i < m";
    std::string body = "    if (b[i] == x) {\n      return " + std::string(k == 0 ? "i + 1" : "i") + ";\n    }\n";
    os << "int find(int b[], int m, int x) {\n  int i;\n" << loop("i", stop, body, "  ", false) << "  return -1;\n}\n\n";
    os << "int main() {\n  int a[100];\n  int n;\n  int x;\n  int r;\n  r = find(a, n, x);\n";
    if (k == 2) os << "  assert (r >= 0);\n";
    else if (k == 1 || (k < 0 && coin()))
      os << "  assert (r == -1 ==> forall (int k) :: (0 <= k && k < n) ==> a[k] != x);\n";
    else os << "  assert (r == -1 || (0 <= r && r < n && a[r] == x));\n";
    os << "}\n";
    return os.str();
  }

  // Local arrays in a callee.
  std::string localarr(std::string& f) {
    std::ostringstream os;
    if (coin()) {
      int k = fault(f, {"reads a cell never written", "total one too large"});
      os << "int twice(int v) {\n  int t[10];\n  t[0] = v;\n  t[1] = t[" << (k == 0 ? 1 : 0) << "] + v;\n  return t[1];\n}\n\n";
      os << "int main() {\n  int x;\n  int y;\n  y = twice(x);\n  assert (y == 2 * x" << (k == 1 ? " + 1" : "") << ");\n}\n";
      return os.str();
    }
    int k = fault(f, {"writes the first cell back twice"});
    os << "void rev2(int b[]) {\n  int t[10];\n  t[0] = b[1];\n  t[1] = b[0];\n  b[0] = t[0];\n  b[1] = t["
       << (k == 0 ? 0 : 1) << "];\n}\n\n";
    os << "int main() {\n  int a[10];\n  int x;\n  int y;\n  a[0] = x;\n  a[1] = y;\n  rev2(a);\n";
    os << "  assert (a[0] == y && a[1] == x);\n}\n";
    return os.str();
  }

  // A value assigned a product or an array cell inside a loop, then
  // asserted on after the loop or at the top of its body. The assignment
  // replaces all the value was known to satisfy: what holds at the loop
  // head comes only from what the new value is sure to meet (signs of the
  // factors, a clamp, an absolute value, an assumption on every cell), never
  // from the value it had before; a start value kept through the loop would
  // "prove" the faulty claims.
  std::string nonlin(std::string& f) {
    int c = constant();
    bool inside = coin();
    std::ostringstream os;
    std::string body, claim, setup;
    if (coin()) {
      // Products: squares, or two factors with their signs assumed alike.
      static const char* squares[] = {"x * x", "y * y", "i * i"};
      static const char* products[] = {"x * y", "i * x", "y * i"};
      static const char* signs[] = {"x >= 0 && y >= 0", "x >= 0", "y >= 0"};
      static const char* negative = "x <= 0 && y <= 0";
      bool square = coin();
      size_t e = pick(3);
      std::string value = square ? squares[e] : products[e];
      int k = square ? fault(f, {"product claimed the start value"})
                     : fault(f, {"product claimed the start value", "factors of any sign"});
      if (!square && k != 1) setup = std::string(e == 0 && coin() ? negative : signs[e]);
      body = "    p = " + value + ";\n";
      claim = k == 0 ? "p == " + std::to_string(c) : "p >= 0";
      os << "int main() {\n  int x;\n  int y;\n  int n;\n  int p = " << c << ";\n  int i;\n";
    } else {
      // Array cells: clamped from below, summed after taking the absolute
      // value, or bounded by a quantified assumption.
      static const char* indexes[] = {"i", "n - 1 - i", "i + 1"};
      int t = constant();
      int v = static_cast<int>(pick(3));
      std::string idx = indexes[v == 2 ? pick(2) : pick(3)];
      int k = v == 2   ? fault(f, {"cell claimed the start value", "assumption misses the last cell"})
              : v == 1 ? fault(f, {"cell claimed the start value", "sums the cell, not its size"})
                       : fault(f, {"cell claimed the start value", "no clamp on the cell"});
      // Checked at the top of the body, a value is seen only if another
      // turn follows: the unassumed last cell must then be read first.
      if (v == 2 && k == 1 && inside) idx = "n - 1 - i";
      body = "    m = a[" + idx + "];\n";
      std::string low = std::to_string(std::min(c, t));
      if (v == 0) {
        if (k != 1) body += "    if (m < " + std::to_string(t) + ") {\n      m = " + std::to_string(t) + ";\n    }\n";
        claim = "m >= " + low;
      } else if (v == 1) {
        if (k != 1) body += "    if (m < 0) {\n      m = 0 - m;\n    }\n";
        body += "    s = s + m;\n";
        claim = "s >= 0";
      } else {
        setup = "forall (int k) :: (0 <= k && k < " + std::string(k == 1 ? "n - 1" : "n") + ") ==> a[k] >= " +
                std::to_string(t);
        claim = "m >= " + low;
      }
      if (k == 0) claim = "m == " + std::to_string(c);
      os << "int main() {\n  int a[100];\n  int n;\n  int m = " << c << ";\n" << (v == 1 ? "  int s = 0;\n" : "")
         << "  int i;\n";
    }
    if (!setup.empty()) os << "  assume (" << setup << ");\n";
    if (inside) body = "    assert (" + claim + ");\n" + body;
    os << loop("i", "i < n", body, "  ", false);
    if (!inside) os << "  assert (" << claim << ");\n";
    os << "}\n";
    return os.str();
  }

  // Assertions inside a loop body, checked on every turn.
  std::string inloop(std::string& f) {
    std::ostringstream os;
    int v = static_cast<int>(pick(3));
    os << "int main() {\n  int a[100];\n  int n;\n  int i;\n";
    if (v == 0) {
      int k = fault(f, {"loop runs one turn too far"});
      os << "  int s = 0;\n"
         << loop("i", k == 0 ? "i <= n" : "i < n",
                 "    assert (0 <= i && i < n);\n    a[i] = s;\n    s = s + 2;\n", "  ", false);
    } else if (v == 1) {
      int k = fault(f, {"strict comparison with the maximum"});
      os << "  int m;\n  assume (n > 0);\n  m = a[0];\n"
         << loop("i", "i < n", std::string("    if (a[i] > m) {\n      m = a[i];\n    }\n    assert (m ") +
                                   (k == 0 ? ">" : ">=") + " a[i]);\n", "  ", false);
    } else {
      int k = fault(f, {"sum claimed one ahead", "claims the cell before"});
      os << "  int s = 0;\n"
         << loop("i", "i < n", std::string("    a[i] = i;\n    s = s + 2;\n    assert (s == 2 * i + ") +
                                   (k == 0 ? "3" : "2") + " && a[i] == i" + (k == 1 ? " - 1" : "") + ");\n",
                 "  ", false);
    }
    os << "}\n";
    return os.str();
  }
};

// Does `text` hold `op` with a scalar name as its right operand (`x / d`),
// not a numeral, a parenthesis, a cell or a call? Comments are skipped.
bool byVariable(const std::string& text, char op) {
  auto name = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    line = line.substr(0, line.find("//"));
    for (size_t p = line.find(op); p != std::string::npos; p = line.find(op, p + 1)) {
      size_t q = line.find_first_not_of(" \t", p + 1);
      if (q == std::string::npos || !name(line[q]) || std::isdigit(static_cast<unsigned char>(line[q])))
        continue;
      while (q < line.size() && name(line[q])) ++q;
      q = line.find_first_not_of(" \t", q);
      if (q == std::string::npos || (line[q] != '[' && line[q] != '(')) return true;
    }
  }
  return false;
}

// Does `text` hold `op` (&&, ||, ==>) followed, after blanks, by a name
// written right against its `(`, other than forall and exists: a call that
// begins the operator's right operand? The generator writes its calls so,
// and no call elsewhere in a right operand. Comments are skipped.
bool callAfter(const std::string& text, const std::string& op) {
  auto name = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    line = line.substr(0, line.find("//"));
    for (size_t p = line.find(op); p != std::string::npos; p = line.find(op, p + 1)) {
      size_t q = line.find_first_not_of(" \t", p + op.size());
      if (q == std::string::npos || !name(line[q]) || std::isdigit(static_cast<unsigned char>(line[q])))
        continue;
      size_t end = q;
      while (end < line.size() && name(line[end])) ++end;
      std::string word = line.substr(q, end - q);
      if (end < line.size() && line[end] == '(' && word != "forall" && word != "exists") return true;
    }
  }
  return false;
}

// What the programs of seeds first..last, indexes 0..count-1, are made of:
// per seed, how many divide and take a remainder by a variable, and how many
// have a call in the right operand of && and of || or ==>; in all, those
// shares, the lowest of a seed, and the share of each shape. The lines are
// those of gen_rates.sh, which counts the same from the programs' text.
void stats(uint64_t first, uint64_t last, uint64_t count) {
  std::map<std::string, uint64_t> shapes;
  uint64_t total = 0, all_div = 0, all_mod = 0, all_and = 0, all_or = 0;
  double low_div = 1, low_mod = 1, low_and = 1, low_or = 1;
  char buf[256];
  auto ull = [](uint64_t n) { return static_cast<unsigned long long>(n); };
  for (uint64_t seed = first; seed <= last && count > 0; ++seed) {
    uint64_t div = 0, mod = 0, and_ = 0, or_ = 0;
    for (uint64_t index = 0; index < count; ++index) {
      Gen g(seed, index);
      std::string shape, fault;
      std::string text = g.program("", shape, fault);
      ++shapes[shape];
      div += byVariable(text, '/');
      mod += byVariable(text, '%');
      and_ += callAfter(text, "&&");
      or_ += callAfter(text, "||") || callAfter(text, "==>");
    }
    std::snprintf(buf, sizeof buf,
                  "seed %llu: %llu programs, / by a variable %llu, %% by a variable %llu, "
                  "call after && %llu, call after || or ==> %llu\n",
                  ull(seed), ull(count), ull(div), ull(mod), ull(and_), ull(or_));
    std::cout << buf;
    auto rate = [&](uint64_t n) { return static_cast<double>(n) / static_cast<double>(count); };
    low_div = std::min(low_div, rate(div));
    low_mod = std::min(low_mod, rate(mod));
    low_and = std::min(low_and, rate(and_));
    low_or = std::min(low_or, rate(or_));
    total += count;
    all_div += div;
    all_mod += mod;
    all_and += and_;
    all_or += or_;
    if (seed == last) break;  // last may be the largest seed there is
  }
  if (total == 0) return;
  auto share = [&](uint64_t n) { return 100.0 * static_cast<double>(n) / static_cast<double>(total); };
  std::snprintf(buf, sizeof buf,
                "all: %llu programs, / by a variable %llu (%.2f%%), %% by a variable %llu (%.2f%%), "
                "call after && %llu (%.2f%%), call after || or ==> %llu (%.2f%%)\n",
                ull(total), ull(all_div), share(all_div), ull(all_mod), share(all_mod), ull(all_and),
                share(all_and), ull(all_or), share(all_or));
  std::cout << buf;
  std::snprintf(buf, sizeof buf, "lowest seed: / %.2f%%, %% %.2f%%, && %.2f%%, || or ==> %.2f%%\n", 100 * low_div,
                100 * low_mod, 100 * low_and, 100 * low_or);
  std::cout << buf;
  for (const auto& [name, n] : shapes) {
    std::snprintf(buf, sizeof buf, "shape %-10s %6llu  %5.2f%%\n", name.c_str(), ull(n), share(n));
    std::cout << buf;
  }
}

const char* kHelp =
    "usage: kestrin_gen [--seed S] [--index I] [--shape NAME]\n"
    "       kestrin_gen --stats [--seeds FIRST-LAST | --seed S] [--count N]\n"
    "Writes the random kestrin_c program number I of seed S (both default 0)\n"
    "to standard output; its first line names the seed, the index, the shape\n"
    "and the planted fault (\"none\" for none). A program without a planted\n"
    "fault has no failing run. --shape NAME makes the program one of that\n"
    "shape (the names are those of the first lines).\n"
    "--stats counts, over the programs 0..N-1 (default 400) of each seed from\n"
    "FIRST to LAST (default 0-49), those that divide and take a remainder by a\n"
    "variable and those with a call right after && and after || or ==>, per\n"
    "seed and in all, and the programs of each shape.\n";

}  // namespace

// A number in decimal, the whole of `text`.
bool number(const char* text, uint64_t& out) {
  if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (*end || errno == ERANGE) return false;
  out = v;
  return true;
}

int main(int argc, char** argv) {
  uint64_t seed = 0, index = 0, count = 400, first = 0, last = 49;
  bool want_stats = false, one_seed = false;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::cout << kHelp;
      return 0;
    }
    if (a == "--stats") {
      want_stats = true;
      continue;
    }
    if (a == "--shape" && i + 1 < argc) {
      only = argv[++i];
      continue;
    }
    if ((a == "--seed" || a == "--index" || a == "--count") && i + 1 < argc) {
      if (!number(argv[++i], a == "--seed" ? seed : a == "--index" ? index : count)) {
        std::cerr << "kestrin_gen: " << a << " needs a number\n" << kHelp;
        return 1;
      }
      one_seed |= a == "--seed";
      continue;
    }
    if (a == "--seeds" && i + 1 < argc) {
      std::string range = argv[++i];
      size_t dash = range.find('-');
      if (dash == std::string::npos || !number(range.substr(0, dash).c_str(), first) ||
          !number(range.substr(dash + 1).c_str(), last) || first > last) {
        std::cerr << "kestrin_gen: --seeds needs FIRST-LAST\n" << kHelp;
        return 1;
      }
      continue;
    }
    std::cerr << "kestrin_gen: unknown argument '" << a << "'\n" << kHelp;
    return 1;
  }
  if (want_stats) {
    if (one_seed) first = last = seed;
    stats(first, last, count);
    return 0;
  }
  Gen g(seed, index);
  std::string shape, fault;
  std::string text = g.program(only, shape, fault);
  if (shape.empty()) {
    std::cerr << "kestrin_gen: no shape '" << only << "'\n";
    return 1;
  }
  std::cout << "// seed " << seed << ", index " << index << ", shape " << shape << ", fault: " << fault
            << "\n" << text;
  return 0;
}
