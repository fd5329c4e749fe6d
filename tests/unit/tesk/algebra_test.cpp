// The formula algebra: literal normal forms and their printed texts,
// conjunction merging, elimination, substitution and overflow handling.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "global.h"
#include "semplificazione.h"

using namespace tesk_engine;

namespace {

std::string print_lit(const char* text, const char* e = "@") {
  struct letterale l = crea_letterale(text, e);
  std::vector<char> buf(WORK_BUFFER_SIZE);
  stampa_letterale(l, buf.data(), e, buf.size());
  distruggi_letterale(l, e);
  return buf.data();
}

std::string print_cnj(const char* text, const char* e = "@", char precision = 'n',
                      char domain = 'r') {
  cnj* c = crea_cnj(text, precision, domain, e);
  std::vector<char> buf(WORK_BUFFER_SIZE);
  stampa_cnj(c, buf.data(), e, buf.size());
  distruggi_cnj(c, e);
  return buf.data();
}

std::string print_poly(const char* text, const char* e = "@") {
  polinomio p = crea_polinomio(text, e);
  std::vector<char> buf(WORK_BUFFER_SIZE);
  stampa_polinomio(p, buf.data(), e, buf.size());
  distruggi_polinomio(&p, e);
  return buf.data();
}

struct LitCase {
  const char* text;
  const char* e;
  const char* printed;
};

TEST(AlgebraLiteral, NormalFormsPrintExactly) {
  const LitCase cases[] = {
      // > and >= exchange the sides.
      {"(> x 3)", "@", " (< 3 x)"},
      {"(>= x 3)", "@", " (<= 3 x)"},
      // Negated inequalities become positive with the other strictness.
      {"(not (<= a 0))", "@", " (< 0 a)"},
      {"(not (< a 0))", "@", " (<= 0 a)"},
      // gcd division and the leading sign of equalities.
      {"(= (* 2 x) 4)", "@", " (= x 2)"},
      {"(= (* 6 x) (* 4 y))", "@", " (=  (* 2 y)  (* 3 x))"},
      {"(= x 0)", "@", " (= 0 x)"},
      {"(not (= x 0))", "@", " (not (= 0 x))"},
      // Decided constants.
      {"(= 3 3)", "@", " true "},
      {"(< 1 0)", "@", " false "},
      {"(not (= 3 3))", "@", " false "},
      {"(= x x)", "@", " true "},
      {"true", "@", " true "},
      {"(not false)", "@", " true "},
      {"(not true)", "@", " false "},
      // Boolean cells keep true as a monomial; the sides are swapped.
      {"(= a[z1] true)", "@", " (= a[z1] true)"},
      {"(= a[z1] false)", "@", " (= a[z1] false)"},
      {"(= false true)", "@", " false "},
      {"(not (= false true))", "@", " true "},
      // Opaque atoms print as written.
      {"(select a i)", "@", " (select a i)"},
      {"(not p)", "@", " (not p)"},
      {"(< (* x y) 3)", "@", " (< (* x y) 3)"},
      // The elimination variable is kept apart and printed on its own.
      {"(= n (+ x 1))", "n", " (=  (* 1 n) (+ 1 x ))"},
      {"(<= n 5)", "n", " (<=  (* 1 n) 5)"},
      // Sums with coefficients other than 1.
      {"(< (+ (* 3 x) y) 2)", "@", " (< (+ (* 3  x) y ) 2)"},
      {"(<= (+ x (* -1 y) 1) 0)", "@", " (<= (+ 1 x ) y)"},
      // Nested sums and products with a numeral first are linear.
      {"(= (* 2 (+ x (* 3 y))) 0)", "@", " (= 0 (+ x (* 3  y) ))"},
      // A product without a numeral first is one opaque monomial.
      {"(= (* x 2) 0)", "@", " (= 0 (* x 2))"},
  };
  for (const LitCase& c : cases) EXPECT_EQ(print_lit(c.text, c.e), c.printed) << c.text;
}

TEST(AlgebraLiteral, StoredFields) {
  struct letterale l = crea_letterale("(> x 3)", "@");
  EXPECT_EQ(l.segno, 1);
  EXPECT_STREQ(l.radice, "<");
  EXPECT_EQ(l.bo, 'n');
  EXPECT_EQ(l.poli.co_noto, 3);
  ASSERT_NE(l.poli.lista, nullptr);
  EXPECT_STREQ(l.poli.lista->id, "x");
  EXPECT_EQ(l.poli.lista->co, -1);
  distruggi_letterale(l, "@");

  // A disequality keeps segno 0 and the leading sign rule.
  l = crea_letterale("(not (= 0 (+ x 2)))", "@");
  EXPECT_EQ(l.segno, 0);
  EXPECT_EQ(l.poli.co_noto, 2);
  distruggi_letterale(l, "@");

  // With e = n: 1 - n + x = 0.
  l = crea_letterale("(= n (+ x 1))", "n");
  EXPECT_EQ(l.poli.co_noto, 1);
  EXPECT_EQ(l.poli.co_e, -1);
  distruggi_letterale(l, "n");
}

TEST(AlgebraLiteral, MalformedComparisonsStayOpaque) {
  // A chain or a missing side cannot be read as p rel 0 without changing
  // its meaning, so it stays an atom.
  EXPECT_EQ(print_lit("(< a b c)"), " (< a b c)");
  EXPECT_EQ(print_lit("(= a)"), " (= a)");
  // A word that only starts like a number is an identifier, not a numeral.
  EXPECT_EQ(print_lit("(= x 3abc)"), " (= x 3abc)");
}

TEST(AlgebraLiteral, OverflowKeepsTheLiteralAsWritten) {
  const char* cases[] = {
      "(= x 99999999999)",
      "(< (* 2147483647 (* 2 x)) 0)",
      "(<= (+ 2147483647 1 x) 0)",
      "(= (* -2147483648 x) 1)",
  };
  for (const char* c : cases) {
    struct letterale l = crea_letterale(c, "@");
    ASSERT_NE(l.descrizione, nullptr) << c;
    EXPECT_STREQ(l.descrizione, c);
    EXPECT_EQ(l.bo, 'n');
    distruggi_letterale(l, "@");
  }
  // Negated: the atom is kept and the sign stays.
  EXPECT_EQ(print_lit("(not (= x 99999999999))"), " (not (= x 99999999999))");
  // In range at the edge: INT_MAX itself is fine.
  EXPECT_EQ(print_lit("(= x 2147483647)"), " (= x 2147483647)");
}

TEST(AlgebraPolynomial, PrintingRules) {
  EXPECT_EQ(print_poly("0"), "0");
  EXPECT_EQ(print_poly("(+ x (* -1 x))"), "0");
  EXPECT_EQ(print_poly("-7"), "-7");
  EXPECT_EQ(print_poly("n", "n"), " (* 1 n)");
  EXPECT_EQ(print_poly("x"), "x");
  EXPECT_EQ(print_poly("(* -2 x)"), " (* -2 x)");
  EXPECT_EQ(print_poly("(+ 1 n x (* 2 y))", "n"), "(+ 1 n x (* 2  y) )");
  EXPECT_EQ(print_poly("(+ (* 3 n) z1)", "n"), "(+ (* 3 n) z1 )");
}

TEST(AlgebraPolynomial, ListsStaySortedAndMerged) {
  polinomio p = crea_polinomio("(+ c a b (* 2 a) (select m i) c)", "@");
  std::vector<std::pair<std::string, int>> got;
  for (monomi* m = p.lista; m; m = m->next) got.emplace_back(m->id, m->co);
  std::vector<std::pair<std::string, int>> want = {
      {"(select m i)", 1}, {"a", 3}, {"b", 1}, {"c", 2}};
  EXPECT_EQ(got, want);
  distruggi_polinomio(&p, "@");
}

TEST(AlgebraPolynomial, Comparisons) {
  auto cmpm = [](const char* a, const char* b) {
    polinomio p = crea_polinomio(a, "@"), q = crea_polinomio(b, "@");
    int r = compara_monomi(p.lista, q.lista, "@");
    distruggi_polinomio(&p, "@");
    distruggi_polinomio(&q, "@");
    return r;
  };
  EXPECT_EQ(cmpm("(+ x y)", "(+ x y)"), 0);
  EXPECT_EQ(cmpm("(+ x (* -2 y))", "(+ (* -1 x) (* 2 y))"), 2);
  EXPECT_EQ(cmpm("0", "x"), -1);
  EXPECT_EQ(cmpm("x", "0"), 1);
  EXPECT_EQ(cmpm("a", "b"), -1);
  EXPECT_EQ(cmpm("(+ x y)", "x"), 1);
  EXPECT_EQ(cmpm("(* 2 x)", "(* 3 x)"), -1);

  auto cmpp = [](const char* a, const char* b, const char* e = "@") {
    polinomio p = crea_polinomio(a, e), q = crea_polinomio(b, e);
    int r = compara_polinomi(p, q, e);
    distruggi_polinomio(&p, e);
    distruggi_polinomio(&q, e);
    return r;
  };
  EXPECT_EQ(cmpp("(+ 1 x)", "(+ 1 x)"), 0);
  EXPECT_EQ(cmpp("(+ 1 x)", "(+ 2 x)"), 3);
  EXPECT_EQ(cmpp("3", "4"), 3);
  EXPECT_EQ(cmpp("(+ n x)", "x", "n"), 1);
  EXPECT_EQ(cmpp("x", "(+ n x)", "n"), -1);
  EXPECT_EQ(cmpp("x", "3"), 1);
}

TEST(AlgebraPolynomial, GcdAndCombination) {
  EXPECT_EQ(gcd(0, -6), 6);
  EXPECT_EQ(gcd(-4, 6), 2);
  EXPECT_EQ(gcd(0, 0), 0);

  // 2n + x <= 0 and -3n + y <= 0: 2y + 3x.
  polinomio p1 = crea_polinomio("(+ (* 2 n) x)", "n");
  polinomio p2 = crea_polinomio("(+ (* -3 n) y)", "n");
  polinomio d = differenza_xe_polinomio(p1, p2, "n");
  EXPECT_FALSE(polinomio_overflow());
  EXPECT_EQ(d.co_e, 0);
  std::vector<char> buf(1000);
  stampa_polinomio(d, buf.data(), "n", buf.size());
  EXPECT_STREQ(buf.data(), "(+ (* 3  x) (* 2  y) )");
  distruggi_polinomio(&d, "n");

  polinomio s = somma_polinomio(p1, p2, "n");
  stampa_polinomio(s, buf.data(), "n", buf.size());
  EXPECT_STREQ(buf.data(), "(+ (* -1 n) x y )");
  distruggi_polinomio(&s, "n");

  polinomio big = crea_polinomio("(* 2147483647 n)", "n");
  polinomio other = crea_polinomio("(+ (* -2 n) (* 2147483647 x))", "n");
  polinomio o = differenza_xe_polinomio(big, other, "n");
  EXPECT_TRUE(polinomio_overflow());
  distruggi_polinomio(&o, "n");
  distruggi_polinomio(&big, "n");
  distruggi_polinomio(&other, "n");
  distruggi_polinomio(&p1, "n");
  distruggi_polinomio(&p2, "n");
}

TEST(AlgebraLiteral, ComparisonOfLiterals) {
  auto cmp = [](const char* a, const char* b, const char* e = "@") {
    struct letterale l1 = crea_letterale(a, e), l2 = crea_letterale(b, e);
    int r = compara_letterali(l1, l2, e);
    distruggi_letterale(l1, e);
    distruggi_letterale(l2, e);
    return r;
  };
  EXPECT_EQ(cmp("p", "q"), -1);
  EXPECT_EQ(cmp("(not p)", "p"), 0);
  EXPECT_EQ(cmp("p", "(< x 0)"), -1);
  EXPECT_EQ(cmp("(< x 0)", "p"), 1);
  EXPECT_EQ(cmp("(< x 1)", "(<= x 1)"), 0);  // relations are not compared
  EXPECT_EQ(cmp("(< x 1)", "(< x 2)"), 3);
  EXPECT_EQ(cmp("(<= x 3)", "(>= x 3)"), 2);
  EXPECT_EQ(cmp("(= x 3)", "(> x 5)"), 3);
  EXPECT_EQ(cmp("(= x 3)", "(< x 5)"), 4);
  EXPECT_EQ(cmp("(< x 5)", "(= x 3)"), 4);
  EXPECT_EQ(cmp("(< x 3)", "(< 5 x)"), -1);
  EXPECT_EQ(cmp("(< 5 x)", "(< x 3)"), 1);
  EXPECT_EQ(cmp("(< n x)", "(< x 3)", "n"), 1);
  EXPECT_EQ(cmp("(< x 3)", "(< n x)", "n"), -1);
  // x + 1 < 0 and 1 - x < 0 are different atoms: never "the same".
  int a = cmp("(< (+ x 1) 0)", "(< (+ 1 (* -1 x)) 0)");
  int b = cmp("(< (+ 1 (* -1 x)) 0)", "(< (+ x 1) 0)");
  EXPECT_NE(a, 0);
  EXPECT_EQ(a, -b);
}

TEST(AlgebraTables, RelationTables) {
  const char* rels[] = {"=", "<", "<=", ">", ">="};
  // Row: new literal; column: stored; "" is a contradiction.
  const char* positive[5][5] = {
      {"=", "", "=", "", "="},       {"", "<", "<", "", ""}, {"=", "<", "<=", "", "="},
      {"", "", "", ">", ">"},        {"=", "", "=", ">", ">="},
  };
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      char flag = '?';
      const char* r = tabella_positiva(rels[i], rels[j], &flag);
      EXPECT_STREQ(r, positive[i][j]) << rels[i] << " " << rels[j];
      EXPECT_EQ(flag, positive[i][j][0] ? 'n' : 'y');
    }
  }
  char flag = '?';
  EXPECT_STREQ(tabella_negativa("=", "<=", &flag), "<");
  EXPECT_EQ(flag, 'n');
  EXPECT_STREQ(tabella_negativa("=", ">=", &flag), ">");
  EXPECT_STREQ(tabella_negativa("<", "=", &flag), "<");
  tabella_negativa("=", "=", &flag);
  EXPECT_EQ(flag, 'y');
}

struct CnjCase {
  const char* text;
  const char* e;
  char domain;
  const char* printed;
};

TEST(AlgebraConjunction, MergesAndContradictions) {
  const CnjCase cases[] = {
      // Two bounds meet in an equality.
      {"(<= x 3) (>= x 3)", "@", 'r', " (= 3 x)"},
      {"(>= x 3) (<= x 3)", "@", 'r', " (= x 3)"},
      {"(< x 3) (= x 5)", "@", 'r', " false "},
      {"(= x 5) (< x 3)", "@", 'r', " false "},
      // A repeated literal occurs once.
      {"(= a[z1] 2) (= a[z1] 2)", "@", 'r', " (= a[z1] 2)"},
      // The stronger bound wins, whatever the order.
      {"(< x 3) (< x 5)", "@", 'r', " (< x 3)"},
      {"(< x 5) (< x 3)", "@", 'r', " (< x 3)"},
      {"(<= x 3) (< x 3)", "@", 'r', " (< x 3)"},
      // An equality with an implied bound.
      {"(= x 2) (< x 5)", "@", 'r', " (= x 2)"},
      {"(< x 5) (= x 2)", "@", 'r', " (= x 2)"},
      {"(< 7 x) (= x 2)", "@", 'r', " false "},
      {"(= x 2) (< 7 x)", "@", 'r', " false "},
      {"(= x 2) (= x 3)", "@", 'r', " false "},
      // Disequalities.
      {"(not (= x 3)) (<= x 3)", "@", 'r', " (< x 3)"},
      {"(<= x 3) (not (= x 3))", "@", 'r', " (< x 3)"},
      {"(= x 3) (not (= x 3))", "@", 'r', " false "},
      {"(not (= x 3)) (not (= x 3))", "@", 'r', " (not (= x 3))"},
      {"(= x 2) (not (= x 3))", "@", 'r', " (= x 2)"},
      {"(not (= x 3)) (= x 2)", "@", 'r', " (= x 2)"},
      {"(not (= x 3)) (>= x 3)", "@", 'r', " (< 3 x)"},
      // Opaque atoms against their negation.
      {"p (not p)", "@", 'r', " false "},
      {"(f x) (f x)", "@", 'r', " (f x)"},
      // Constants.
      {"true (< x 1)", "@", 'r', " (< x 1)"},
      {"(< x 1) false (< y 1)", "@", 'r', " false "},
      {"", "@", 'r', ""},
      // Literals without e are sorted: opaque ones first.
      {"(< y 1) p (< x 1)", "@", 'r', " p (< x 1) (< y 1)"},
  };
  for (const CnjCase& c : cases)
    EXPECT_EQ(print_cnj(c.text, c.e, 'n', c.domain), c.printed) << c.text;
}

TEST(AlgebraConjunction, FourierMotzkinElimination) {
  const CnjCase cases[] = {
      {"(<= x n) (<= n y)", "n", 'r', " (<= x y)"},
      // Strictness propagates to the resolvent.
      {"(< x n) (<= n y)", "n", 'r', " (< x y)"},
      // Over the integers n < x becomes n + 1 <= x first.
      {"(< n x) (<= y n)", "n", 'i', " (<= (+ 1 y ) x)"},
      {"(< n x) (<= y n)", "n", 'r', " (< y x)"},
      // An equality over n is split into two bounds.
      {"(= n (+ x 1)) (<= n 5)", "n", 'r', " (<= x 4)"},
      // Coefficients are combined positively.
      {"(<= (* 2 n) x) (<= y (* 3 n))", "n", 'r', " (<=  (* 2 y)  (* 3 x))"},
      // Only one side bounded: nothing is left.
      {"(<= x n) (<= y n) (< z 0)", "n", 'r', " (< z 0)"},
      // The shadow is empty.
      {"(<= 5 n) (<= n 3)", "n", 'r', " false "},
      // A disequality over n is dropped at precision 'n'.
      {"(not (= n x)) (<= 1 n)", "n", 'r', ""},
      // Opaque atoms mentioning n are dropped at precision 'n'.
      {"(f n) (< x 3)", "n", 'r', " (< x 3)"},
      {"(< (select a n) 3) (< x 3)", "n", 'r', " (< x 3)"},
      // ... but a longer word containing n is not n.
      {"(f nn) (< x 3)", "n", 'r', " (f nn) (< x 3)"},
  };
  for (const CnjCase& c : cases)
    EXPECT_EQ(print_cnj(c.text, c.e, 'n', c.domain), c.printed) << c.text;
}

TEST(AlgebraConjunction, StrictBoundsTightenOnlyOverIntegerCells) {
  current_ARRVAR = 2;
  std::strcpy(array_var[1], "r");
  std::strcpy(type_array[1], "real");
  std::strcpy(array_var[2], "a");
  std::strcpy(type_array[2], "int");
  // n < r[z1] with r real: n + 1 <= r[z1] would lose n = 0, r[z1] = 0.5.
  EXPECT_EQ(print_cnj("(< n r[z1]) (<= y n)", "n", 'n', 'i'), " (< y r[z1])");
  EXPECT_EQ(print_cnj("(< n a[z1]) (<= y n)", "n", 'n', 'i'), " (<= (+ 1 y ) a[z1])");
  current_ARRVAR = 0;
  array_var[1][0] = array_var[2][0] = type_array[1][0] = type_array[2][0] = '\0';
}

TEST(AlgebraConjunction, IntegerCoefficientSetsOverapproximation) {
  overapproximation = 'n';
  int saved = silent;
  silent = 1;
  EXPECT_EQ(print_cnj("(<= x (* 2 n)) (<= (* 2 n) y)", "n", 'y', 'i'), " (<= x y)");
  EXPECT_EQ(overapproximation, 'y');
  overapproximation = 'n';
  EXPECT_EQ(print_cnj("(<= x n) (<= n y)", "n", 'y', 'i'), " (<= x y)");
  EXPECT_EQ(overapproximation, 'n');
  silent = saved;
}

TEST(AlgebraConjunctionDeath, PreciseEliminationEndsOnDisequality) {
  EXPECT_EXIT(print_cnj("(not (= n x))", "n", 'y', 'r'), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(print_cnj("(f n)", "n", 'y', 'r'), ::testing::ExitedWithCode(0), "");
}

TEST(AlgebraConjunction, ResolventOverflowStaysExact) {
  // 2147483647 * 2 does not fit: the resolvent is kept as exact text.
  std::string s = print_cnj("(<= x (* 2147483647 n)) (<= (* 2 n) 2147483647)", "n");
  EXPECT_EQ(s, " (<= (+ -4611686014132420609 (* 2 x)) 0)");
}

TEST(AlgebraTrivialQE, SubstitutesADefiningEquality) {
  auto run = [](const char* text, const char* e) -> std::string {
    cnj* c = crea_cnj_trivialQE(text, e);
    if (!c) return "null";
    std::vector<char> buf(WORK_BUFFER_SIZE);
    stampa_cnj(c, buf.data(), e, buf.size());
    distruggi_cnj(c, e);
    return buf.data();
  };
  EXPECT_EQ(run("(= n (+ x 1)) (< n 5)", "n"), " (< x 4)");
  EXPECT_EQ(run("(< n 5)", "n"), "null");
  EXPECT_EQ(run("(< x 5)", "n"), " (< x 5)");
  EXPECT_EQ(run("(= (+ n x) 3) (<= 0 n)", "n"), " (<= x 3)");
  // A defining term that mentions e cannot be used.
  EXPECT_EQ(run("(= n (f n))", "n"), "null");
  // Opaque literals get the term written in.
  EXPECT_EQ(run("(= n y) (p n)", "n"), " (p y)");
  EXPECT_EQ(run("(= n 1) (< n 0)", "n"), " (< 1 0)");
  EXPECT_EQ(run("(< x 1) (= x 5)", "n"), " false ");
  // A substitution whose coefficients would overflow keeps the literal as
  // text with the term written in for n.
  EXPECT_EQ(run("(= n (* 2147483647 x)) (<= (* 2 n) y)", "n"),
            " (<=  (* 2  (* 2147483647 x)) y)");
}

TEST(AlgebraInfoCount, EqualityTermsPerVariable) {
  current_ARRVAR = 2;
  std::strcpy(array_var[1], "a");
  is_global[1] = 0;
  std::strcpy(array_var[2], "g");
  is_global[2] = 1;
  cnj* c = crea_cnj("(= z1 (+ g[z1] 1)) (= z2 (+ a[z3] 1)) (= z3 (+ z1 1)) (= (* 2 z4) 4)", 'n',
                    'r', "@");
  char* tab[10];
  info_count_build(c, 4, tab);
  ASSERT_NE(tab[1], nullptr);
  EXPECT_STREQ(tab[1], "(+ 1 g[z1] )");
  EXPECT_EQ(tab[2], nullptr);  // a local cell
  EXPECT_EQ(tab[3], nullptr);  // another index variable
  ASSERT_NE(tab[4], nullptr);
  EXPECT_STREQ(tab[4], "2");
  for (int k = 0; k <= 4; ++k) std::free(tab[k]);
  distruggi_cnj(c, "@");
  current_ARRVAR = 0;
  is_global[1] = is_global[2] = 0;
}

TEST(AlgebraText, ScanningHelpers) {
  char id[100];
  const char* rest = trova_id("  (f (g x)) y", id, sizeof id);
  EXPECT_STREQ(id, "(f (g x))");
  EXPECT_STREQ(rest, " y");
  trova_id("abc) d", id, sizeof id);
  EXPECT_STREQ(id, "abc");
  EXPECT_EQ(trova_char("( = a b)", '='), 3);
  EXPECT_EQ(trova_char("(< a b)", '='), 0);
  EXPECT_EQ(trova_stringa("( not x)", "not"), 2);
  EXPECT_EQ(trova_stringa("x", "not"), 0);
  EXPECT_EQ(testa_int(" 42"), 1);
  EXPECT_EQ(testa_int("-3"), 1);
  EXPECT_EQ(testa_int("0"), 1);
  EXPECT_EQ(testa_int("x1"), 0);
  EXPECT_EQ(is_empty(" \n "), 'y');
  EXPECT_EQ(is_empty(" a"), 'n');
}

}  // namespace
