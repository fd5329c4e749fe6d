// The Horn-clause scanner: token boundaries and values, line counting,
// quoted symbols and the characters it refuses.
#include <gtest/gtest.h>

#include "smt2_support.h"

using smt2_test::inChild;
using smt2_test::Token;
using smt2_test::tokens;

namespace {

const int LP = '(';
const int RP = ')';

struct TokenCase {
  const char* text;
  std::vector<Token> expected;
};

TEST(Smt2Scanner, CutsTextIntoTokens) {
  const TokenCase cases[] = {
      {"(set-logic HORN)", {{LP, ""}, {TK_SETLOGIC, ""}, {TK_SYM, "HORN"}, {RP, ""}}},
      // A leading zero stands alone; a decimal needs digits on both sides.
      {"007", {{TK_NUM, "0"}, {TK_NUM, "0"}, {TK_NUM, "7"}}},
      {"00.1", {{TK_DEC, "00.1"}}},
      {"1.", {{TK_NUM, "1"}, {TK_SYM, "."}}},
      {"2147483647", {{TK_NUM, "2147483647"}}},
      // Reserved words only as the exact word; signs make symbols.
      {"assert assertx Assert", {{TK_ASSERT, ""}, {TK_SYM, "assertx"}, {TK_SYM, "Assert"}}},
      {"-1 - -x _", {{TK_SYM, "-1"}, {TK_MINUS, ""}, {TK_SYM, "-x"}, {TK_SYM, "_"}}},
      {"! => = <= >= < > + * / ~",
       {{TK_ANNOT, ""}, {TK_IMPLIES, ""}, {TK_EQ, ""}, {TK_LEQ, ""}, {TK_GEQ, ""}, {TK_LT, ""},
        {TK_GT, ""}, {TK_PLUS, ""}, {TK_TIMES, ""}, {TK_DIV, ""}, {TK_TILDE, ""}}},
      {"==> <=> a.b@c", {{TK_SYM, "==>"}, {TK_SYM, "<=>"}, {TK_SYM, "a.b@c"}}},
      {"div mod and or not iff xor ite true false",
       {{TK_DIV, ""}, {TK_MOD, ""}, {TK_AND, ""}, {TK_OR, ""}, {TK_NOT, ""}, {TK_IFF, ""},
        {TK_XOR, ""}, {TK_ITE, ""}, {TK_TRUE, ""}, {TK_FALSE, ""}}},
      {"Bool Int Real Array store select diff",
       {{TK_BOOL, ""}, {TK_INT, ""}, {TK_REAL, ""}, {TK_ARRAY, ""}, {TK_STORE, ""}, {TK_SELECT, ""},
        {TK_DIFF, ""}}},
      {"get-interpolant get-interpolants get-model check-sat exit",
       {{TK_GETINTERPOLANT, ""}, {TK_GETINTERPOLANTS, ""}, {TK_GETMODEL, ""}, {TK_CHECKSAT, ""},
        {TK_EXIT, ""}}},
      {"bvslt bvurem sign_extend rotate_right",
       {{TK_BVSLT, ""}, {TK_BVUREM, ""}, {TK_SIGN_EXTEND, ""}, {TK_ROTATE_RIGHT, ""}}},
      // Option keywords win only as the exact word.
      {":print-success :print-successx :named :2",
       {{TK_PRINT_SUCCESS, ""}, {TK_KEY, ":print-successx"}, {TK_KEY, ":named"}, {TK_KEY, ":2"}}},
      {":verbosity :split-equalities", {{TK_VERBOSITY, ""}, {TK_SPLITEQUALITIES, ""}}},
      {"#x1aF #b0110", {{TK_HEX, "#x1aF"}, {TK_BIN, "#b0110"}}},
      // Quoted symbols: no escapes, reserved words lose their meaning.
      {"|a b| |assert| ||", {{TK_SYM, "a b"}, {TK_SYM, "assert"}, {TK_SYM, ""}}},
      {"|two\nlines| |cr\rend|", {{TK_SYM, "two\nlines"}, {TK_SYM, "cr\nend"}}},
      {"x |never closed", {{TK_SYM, "x"}}},
      // A string runs to the last double quote of its line.
      {"\"a\" b \"c\"\n\"d\"", {{TK_STR, "\"a\" b \"c\""}, {TK_STR, "\"d\""}}},
      // Comments end at a line feed or a carriage return.
      {"x ; comment\ny", {{TK_SYM, "x"}, {TK_SYM, "y"}}},
      {"x ; comment\ry", {{TK_SYM, "x"}, {TK_SYM, "y"}}},
      {"", {}},
  };
  for (const TokenCase& c : cases) EXPECT_EQ(tokens(c.text), c.expected) << "text: " << c.text;
}

// The line number the scanner gives each token of `text`.
std::vector<int> tokenLines(const std::string& text) {
  FILE* f = smt2_test::textFile(text);
  smt2ScannerReset(f);
  std::vector<int> lines;
  for (int t = smt2lex(); t != 0; t = smt2lex()) {
    lines.push_back(smt2lineno);
    if (smt2_test::carriesString(t)) delete smt2lval.str;
  }
  std::fclose(f);
  return lines;
}

TEST(Smt2Scanner, CountsLineFeedsInBlanksCommentsAndQuotedSymbols) {
  // Carriage returns never count, inside a quoted symbol neither.
  EXPECT_EQ(tokenLines("a\r\n; c\r\n|q\nq|\rb ; c\n\"s\""), (std::vector<int>{1, 4, 4, 5}));
}

TEST(Smt2Scanner, SkipsNulBytesInCommentsAndCountsTheirLines) {
  using namespace std::string_literals;
  EXPECT_EQ(tokenLines("a ; c\0d\nb"s), (std::vector<int>{1, 2}));
}

// Anywhere else a NUL byte is named with its line; in a quoted symbol it
// would otherwise cut the name short wherever it is read as a C string.
TEST(Smt2Scanner, RefusesNulBytesOutsideComments) {
  using namespace std::string_literals;
  const std::pair<std::string, int> cases[] = {
      {"\0"s, 1},
      {"(assert\n(> x \0 0))"s, 2},
      {"; c\n|a\0b|"s, 2},
      {"|a\nb\0|"s, 2},
      {"(set-info :source \"a\0b\")"s, 1},
  };
  for (const auto& [text, line] : cases) {
    auto o = inChild([&] { tokens(text); });
    EXPECT_TRUE(o.exited) << "line " << line;
    EXPECT_EQ(o.code, 1) << "line " << line;
    EXPECT_EQ(o.out, "At line " + std::to_string(line) + ": the script holds a NUL character\n");
  }
}

struct RefusedCase {
  const char* text;
  const char* output;
};

TEST(Smt2Scanner, RefusesCharactersNoTokenStartsWith) {
  const std::string long_symbol = "|" + std::string(1024, 'a') + "|";
  const std::string longest_symbol = "|" + std::string(1023, 'a') + "| {";
  const RefusedCase cases[] = {
      {"(assert\n{", "Syntax error at line 2 near '{'\n"},
      {"[", "Syntax error at line 1 near '['\n"},
      {"#", "Syntax error at line 1 near '#'\n"},
      {"#y1", "Syntax error at line 1 near '#'\n"},
      {"x :", "Syntax error at line 1 near ':'\n"},
      {"\xc3\xa9", "Syntax error at line 1 near '\xc3'\n"},
      // A comment on a last line without a line break is not a comment.
      {"x\n; no line break", "Syntax error at line 2 near ';'\n"},
      {"\n2147483648", "At line 2: numeral '2147483648' is out of range (the largest is 2147483647)\n"},
      {long_symbol.c_str(), "At line 1: quoted symbol longer than 1023 characters\n"},
      // 1023 characters still fit: the error is the brace after it.
      {longest_symbol.c_str(), "Syntax error at line 1 near '{'\n"},
  };
  for (const RefusedCase& c : cases) {
    auto o = inChild([&] { tokens(c.text); });
    EXPECT_TRUE(o.exited) << c.text;
    EXPECT_EQ(o.code, 1) << c.text;
    EXPECT_EQ(o.out, c.output) << c.text;
  }
}

}  // namespace
