// Formula text utilities: variable renaming, literal extraction,
// constant-value tables, the preimage body, blank-tolerant matching, global
// scalars and display formatting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "auxiliary.h"
#include "global.h"
#include "semplificazione.h"

using namespace tesk_engine;

namespace {

// Declares arrays by name, type and globality; clears them afterwards.
class Arrays : public ::testing::Test {
 protected:
  struct Decl {
    const char* name;
    const char* type;
    int global;
    const char* alias;
  };
  // Arrays are numbered from 1 in the order given; slot 0 stays unused and current_ARRVAR ends up
  // as the highest number. Without an alias an array is displayed under its own name.
  void declare(std::initializer_list<Decl> decls) {
    int a = 0;
    for (const Decl& d : decls) {
      ++a;
      std::strcpy(array_var[a], d.name);
      std::strcpy(type_array[a], d.type);
      is_global[a] = d.global;
      std::strcpy(array_var_pp[a], d.alias ? d.alias : d.name);
    }
    current_ARRVAR = a;
  }
  void TearDown() override {
    for (int a = 0; a < MAX_ARRAYS; ++a) {
      array_var[a][0] = type_array[a][0] = array_var_pp[a][0] = '\0';
      is_global[a] = 0;
    }
    current_ARRVAR = 0;
  }
  std::vector<char> buf = std::vector<char>(WORK_BUFFER_SIZE);
  std::vector<char> buf2 = std::vector<char>(WORK_BUFFER_SIZE);
};

TEST(TextRepl, StandAloneOccurrencesOnly) {
  std::vector<char> out(1000);
  // A letter is replaced only where no other name character touches it: the x in max and the y in
  // y1 stay, while the one in (=x is replaced because = is not part of a name.
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"(= a[x] a[y])", "(= a[z1] a[z2])"},
      {"(< max x)", "(< max z1)"},
      {"(= x y)", "(= z1 z2)"},
      {"x", "z1"},
      {"(=x y)", "(=z1 z2)"},
      {"(+ xx y1 ya)", "(+ xx y1 ya)"},
  };
  for (const Case& c : cases) EXPECT_STREQ(repl2(1, 'x', 2, 'y', c.in, out.data(), out.size()), c.want);
  EXPECT_STREQ(repl2(3, 'x', 0, 'y', "(= a[y] x)", out.data(), out.size()), "(= a[z0] z3)");
  EXPECT_STREQ(repl3(4, 'x', 5, 'y', 6, 'j', "(= a[j] (+ a[x] a[y]))", out.data(), out.size()),
               "(= a[z6] (+ a[z4] a[z5]))");
}

TEST(TextRileva, ExtractsLiteralsOverOneVariable) {
  std::vector<char> lett(1000);
  int p = 99;
  // The return value points behind the literal just read, which allows the calls to be chained.
  // The literal's one variable is rewritten to z1 and its number put into p, so z3 gives 3; the
  // initial 99 shows that p is really written.
  const char* rest = rileva_lett0("  (= a[z3] (+ b[z3] 1)) (< c[z1] 0)", lett.data(), &p, lett.size());
  EXPECT_STREQ(lett.data(), "(= a[z1] (+ b[z1] 1)) ");
  EXPECT_EQ(p, 3);
  rest = rileva_lett0(rest, lett.data(), &p, lett.size());
  EXPECT_STREQ(lett.data(), "(< c[z1] 0) ");
  EXPECT_EQ(p, 1);
  // At the end of the text the literal is empty and p is 0, but p is also 0 for a literal without
  // index variables, so only the empty text marks the end.
  rileva_lett0(rest, lett.data(), &p, lett.size());
  EXPECT_STREQ(lett.data(), "");
  EXPECT_EQ(p, 0);

  rileva_lett0("(= a[z1] a[z2])", lett.data(), &p, lett.size());
  EXPECT_EQ(p, -1);
  rileva_lett0("(= x 3)", lett.data(), &p, lett.size());
  EXPECT_EQ(p, 0);
  // z12 is one variable, z0 none.
  rileva_lett0("(= a[z12] z0)", lett.data(), &p, lett.size());
  EXPECT_STREQ(lett.data(), "(= a[z1] z0) ");
  EXPECT_EQ(p, 12);
}

TEST(TextRileva, TwoVariables) {
  std::vector<char> lett(1000);
  int p = 99;
  // The fourth argument names the variable that becomes z1, here z2; the other one becomes z2 and
  // its number, 5, goes into p.
  rileva_lett2("(= a[z2] a[z5])", lett.data(), &p, 2, lett.size());
  EXPECT_STREQ(lett.data(), "(= a[z1] a[z2]) ");
  EXPECT_EQ(p, 5);
  rileva_lett2("(= a[z2] a[z1])", lett.data(), &p, 2, lett.size());
  // The other variable is z1, which comes before z2, and this is refused with -1 just like the
  // literal with two others below.
  EXPECT_EQ(p, -1);
  rileva_lett2("(= a[z2] (+ a[z3] a[z4]))", lett.data(), &p, 2, lett.size());
  EXPECT_EQ(p, -1);
  rileva_lett2("(= a[z2] 1)", lett.data(), &p, 2, lett.size());
  EXPECT_STREQ(lett.data(), "(= a[z1] 1) ");
  EXPECT_EQ(p, 0);
}

TEST_F(Arrays, ConstantValueTableFromConjunction) {
  declare({{"a", "int", 0, nullptr}, {"b", "bool", 0, nullptr}, {"ab", "int", 0, nullptr}});
  int info[MAX_ARRAYS][MAX_VAR] = {};
  cnj* c = crea_cnj("(= a[z2] 5) (= a[z1] -5) (= b[z1] true) (= ab[z1] 7) (= a[z3] (+ x 1))", 'y',
                    'i', "@");
  // The result says whether the conjunction contradicts itself, as true and false for one cell do
  // below.
  EXPECT_EQ(new_full_build_info_bounded(c, info, 3), 'n');
  distruggi_cnj(c, "@");
  EXPECT_EQ(info[1][2], 5);
  EXPECT_EQ(info[1][1], 0);  // negative constants are not recorded
  EXPECT_EQ(info[1][3], 0);
  EXPECT_EQ(info[2][1], 1);
  // ab is looked up by its whole name, so its 7 lands neither in the row of a nor in that of b.
  EXPECT_EQ(info[3][1], 7);

  int info2[MAX_ARRAYS][MAX_VAR] = {};
  c = crea_cnj("(= b[z1] true) (= b[z1] false)", 'y', 'i', "@");
  EXPECT_EQ(new_full_build_info_bounded(c, info2, 1), 'y');
  distruggi_cnj(c, "@");

  // A variable beyond the node's count is not recorded.
  int info3[MAX_ARRAYS][MAX_VAR] = {};
  c = crea_cnj("(= a[z5] 4)", 'y', 'i', "@");
  EXPECT_EQ(new_full_build_info_bounded(c, info3, 2), 'n');
  distruggi_cnj(c, "@");
  for (int k = 0; k < MAX_VAR; ++k) EXPECT_EQ(info3[1][k], 0);
}

TEST_F(Arrays, ConstantValueTableFromText) {
  declare({{"a", "int", 0, nullptr}, {"b", "bool", 0, nullptr}});
  int info[MAX_ARRAYS][MAX_VAR] = {};
  full_build_info_bounded(" (= a[z2] 4) (= b[z1] false) (= a[z1] a[z2]) (= a[z3] 9) (= a[z3] 8)",
                          info, 3, buf.data());
  EXPECT_EQ(info[1][2], 4);
  EXPECT_EQ(info[2][1], 2);
  EXPECT_EQ(info[1][1], 0);  // two variables in one literal
  EXPECT_EQ(info[1][3], 8);  // later literals overwrite
}

TEST_F(Arrays, NormSubstitutesTheChosenCases) {
  declare({{"a", "int", 0, nullptr}, {"b", "int", 0, nullptr}});
  maxtransitions = 2;
  std::vector<transition> rules(3);
  std::memset(rules.data(), 0, sizeof(transition) * rules.size());
  // The engine's global pointer is aimed at this local vector, so it has to be cleared before the
  // test ends, or it would be left dangling.
  transition_list = rules.data();
  current_NTRANS = 1;
  transition& t = rules[1];
  t.num_cases = 2;
  std::strcpy(t.values[1][1], "(+ a[j] 1)");
  std::strcpy(t.values[1][2], "b[x]");
  std::strcpy(t.values[2][1], "a[y]");
  std::strcpy(t.values[2][2], "0");

  node nd;
  std::memset(&nd, 0, sizeof nd);
  char desc[] = "(= a[z1] b[z2]) (< a[z2] 3)";
  nd.content.description = desc;
  nd.content.var = 2;
  // In the updates x stands for z3, y for z4 and j for the cell's own variable. Cells at z1 take
  // case 2 and cells at z2 case 1.
  nd.last_trans = 1;
  nd.last_var = 3;
  nd.last_auxvar = 4;
  nd.last_cases[1] = 2;
  nd.last_cases[2] = 1;
  // a[z1] uses case 2, a[y], giving a[z4]; b[z2] uses case 1, b[x], giving b[z3]; a[z2] uses case
  // 1, (+ a[j] 1), giving (+ a[z2] 1).
  EXPECT_STREQ(norm(nd, buf.data(), buf2.data()), "(= a[z4] b[z3]) (< (+ a[z2] 1) 3)");

  // A cell of an undeclared array ends the run.
  char bad[] = "(= c[z1] 0)";
  nd.content.description = bad;
  EXPECT_EXIT(norm(nd, buf.data(), buf2.data()), ::testing::ExitedWithCode(0),
              "");
  transition_list = nullptr;
  current_NTRANS = 0;
  maxtransitions = 0;
}

TEST_F(Arrays, NormStopsAtTheStringLimit) {
  declare({{"a", "int", 0, nullptr}});
  maxtransitions = 1;
  std::vector<transition> rules(2);
  std::memset(rules.data(), 0, sizeof(transition) * rules.size());
  transition_list = rules.data();
  // The update is 408 characters long and replaces a[z1] 200 times, so the updates alone come to
  // 81,600 characters, more than norm is expected to accept.
  std::string big(400, ' ');
  big = "(+ a[j]" + big + ")";
  std::strcpy(rules[1].values[1][1], big.c_str());
  std::string desc;
  for (int i = 0; i < 200; ++i) desc += "(= a[z1] 0) ";
  node nd;
  std::memset(&nd, 0, sizeof nd);
  nd.content.description = &desc[0];
  nd.content.var = 1;
  nd.last_trans = 1;
  nd.last_cases[1] = 1;
  EXPECT_EXIT(norm(nd, buf.data(), buf2.data()), ::testing::ExitedWithCode(0),
              "");
  transition_list = nullptr;
  maxtransitions = 0;
}

TEST(TextMatching, BlankTolerant) {
  EXPECT_EQ(str_nb_cmp("(= a b)", "(=  a   b)", 7), 0);
  EXPECT_EQ(str_nb_cmp("(= a b)", "(= a c)", 7), 1);
  EXPECT_EQ(str_nb_cmp("(= a b)", "(=a b)", 7), 1);  // a blank must meet a blank
  EXPECT_EQ(str_nb_cmp("(= a b)", "(= a", 7), 1);
  EXPECT_EQ(str_nb_cmp("(= a b)", "(= a c)", 5), 0);
  EXPECT_EQ(str_nb_find("(= x g[x])", "(and (=  x  g[x]) p)"), 0);
  EXPECT_EQ(str_nb_find("(= x g[y])", "(and (= x g[x]) p)"), 1);
  const char* q = "ab (= x 1)";
  // q has ten characters, so q + 10 is its terminating null, while q + 2 below is the blank in
  // front of the parenthesis.
  EXPECT_EQ(str_nb_findplus("(= x  1)", q), q + 10);
  // Extra blanks before the first character belong to the match.
  EXPECT_EQ(str_nb_findplus("(= x 1)", q), q + 2);
}

TEST_F(Arrays, GlobalScalarsGetAndLoseTheirDummyIndex) {
  declare({{"a", "int", 0, nullptr}, {"g", "int", 1, nullptr}, {"gg", "int", 1, nullptr}});
  // Only stand-alone global names get the index: g[x] already has one, a is local, and ag is not a
  // declared name.
  const_arr_mod("(= g (+ gg a[x] g[x] ag))", buf.data(), "z1", buf.size());
  EXPECT_STREQ(buf.data(), "(= g[z1] (+ gg[z1] a[x] g[x] ag))");
  // The whole bracket after a global is removed, nested ones included, so g[a[z1]] becomes g; a
  // and ag keep theirs.
  remove_fake_argument("(= g[z1] (+ gg[z1] a[x] ag[x] g[a[z1]]))", buf.data(), buf.size());
  EXPECT_STREQ(buf.data(), "(= g (+ gg a[x] ag[x] g))");
}

TEST_F(Arrays, DisplayFormatting) {
  declare({{"a", "int", 0, "counter"}, {"b", "int", 0, "flag"}, {"bb", "int", 0, "other"}});
  formula_pp("(= a[z1]\nbb[z1])", buf.data(), 0, buf.size());
  EXPECT_STREQ(buf.data(), "(= counter[z1] bb[z1])");
  formula_pp("(= q[z1] 1)", buf.data(), 0, buf.size());
  EXPECT_STREQ(buf.data(), "(= q[z1] 1)");
  // Breaks only at depth 0, after more than 20 characters.
  formula_pp("(= x 1) (= y 2) (= z 3) (= w 4)", buf.data(), 1, buf.size());
  // The first two literals make 15 characters and the first three 23, so the break comes after the
  // third.
  EXPECT_STREQ(buf.data(), "(= x 1) (= y 2) (= z 3)}\\\\\n &\\mbox{\\tt    (= w 4)");
}

TEST(TextBlanks, RemoveBlanks) {
  char s[] = "  a   b  ";
  EXPECT_STREQ(remove_blanks(s), "a b");
  char t[] = "";
  EXPECT_STREQ(remove_blanks(t), "");
  char u[] = "   ";
  EXPECT_STREQ(remove_blanks(u), "");
}

TEST(TextBounds, WritersStopAtTheirCapacity) {
  // Eight characters are too few for either text: the first call alone would write 19 and the
  // terminating null. The writer ends the process instead of running past the buffer, hence the
  // child process of a death test.
  std::vector<char> small(8);
  EXPECT_EXIT(repl2(1, 'x', 2, 'y', "(= x y) (= x y)", small.data(), small.size()),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        struct letterale l = crea_letterale("(< (+ x y z w) 0)", "@");
        stampa_letterale(l, small.data(), "@", small.size());
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
