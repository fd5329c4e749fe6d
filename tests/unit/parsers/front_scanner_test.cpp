// The kestrin_c scanner: token boundaries, values, line counting and the
// characters it refuses.
#include <gtest/gtest.h>

#include "parsers/front_support.h"

using front_test::inChild;
using front_test::tokens;

namespace {

// One input text and the token kinds the scanner should cut it into. The end of input is not
// listed, so an empty text expects an empty list.
struct TokenCase {
  const char* text;
  std::vector<int> expected;
};

TEST(FrontScanner, CutsTextIntoTokens) {
  // There is no token for a double equals sign: "a==b" and "a= =b" both give two TK_EQ, while
  // "==>" is a single TK_IMPLIES. A line comment needs a line break to end it. Without one, "x //
  // no line break at the end" scans as x, two TK_DIV and six names, whereas an unclosed block
  // comment swallows the rest of the text and yields nothing.
  const TokenCase cases[] = {
      // Longest match, and keywords win ties against identifiers.
      {"a==>b", {TK_SYM, TK_IMPLIES, TK_SYM}},
      {"a==b", {TK_SYM, TK_EQ, TK_EQ, TK_SYM}},
      {"a= =b", {TK_SYM, TK_EQ, TK_EQ, TK_SYM}},
      {"!= =", {TK_NEQ, TK_EQ}},
      {"ifx if else", {TK_SYM, TK_IF, TK_ELSE}},
      {"DEFINE define Define", {TK_DEFINE, TK_DEFINE, TK_SYM}},
      {"++ + -- - <= < >= > ! not", {TK_PLUS_PLUS, TK_PLUS, TK_MINUS_MINUS, TK_MINUS, TK_LEQ,
                                      TK_LT, TK_GEQ, TK_GT, TK_NOT, TK_NOT}},
      {"&& and || or / div % mod", {TK_AND, TK_AND, TK_OR, TK_OR, TK_DIV, TK_DIV, TK_MOD, TK_MOD}},
      {"( ) [ ] { } # , ; : *", {TK_RBO, TK_RBC, TK_SBO, TK_SBC, TK_CBO, TK_CBC, TK_HASH,
                                 TK_COMMA, TK_SEMICOLON, TK_COLON, TK_TIMES}},
      {"int bool void for while return assume assert invariant",
       {TK_INT, TK_BOOL, TK_VOID, TK_FOR, TK_WHILE, TK_RETURN, TK_ASSUME, TK_ASSERT, TK_INVARIANT}},
      {"true false forall exists", {TK_TRUE, TK_FALSE, TK_FORALL, TK_EXISTS}},
      // Scanned although no rule of the grammar takes them.
      {"skip ~ iff ite \"str\"", {TK_SKIP, TK_TILDE, TK_IFF, TK_ITE, TK_STR}},
      // Numerals: a leading zero stands alone.
      {"007", {TK_NUM, TK_NUM, TK_NUM}},
      {"1a", {TK_NUM, TK_SYM}},
      // A question mark only starts an identifier.
      {"?x", {TK_SYM}},
      {"a?b", {TK_SYM, TK_SYM}},
      // Comments.
      {"x // comment\ny", {TK_SYM, TK_SYM}},
      {"x // comment\ry", {TK_SYM, TK_SYM}},
      {"x // comment\r\ny", {TK_SYM, TK_SYM}},
      {"x // no line break at the end", {TK_SYM, TK_DIV, TK_DIV, TK_SYM, TK_SYM, TK_SYM, TK_SYM,
                                          TK_SYM, TK_SYM}},
      {"/***/x", {TK_SYM}},
      {"/* a * b / c ** / */x", {TK_SYM}},
      {"/* /* not nested */ x */", {TK_SYM, TK_TIMES, TK_DIV}},
      {"x /* never closed", {TK_SYM}},
      {"", {}},
  };
  for (const TokenCase& c : cases) EXPECT_EQ(tokens(c.text), c.expected) << "text: " << c.text;
}

// Calls highlex directly because the token lists compared above hold kinds only, while the values
// are left in highlval.
TEST(FrontScanner, SetsValuesOfNumeralsAndNames) {
  FILE* f = front_test::textFile("2147483647 0 ?name_1 \"s t\"");
  // highlex takes no argument, so the scanner has to be pointed at the file before the first call.
  highScannerReset(f);
  ASSERT_EQ(highlex(), TK_NUM);
  // The largest numeral the scanner accepts; one more is refused.
  EXPECT_EQ(highlval.num, 2147483647);
  ASSERT_EQ(highlex(), TK_NUM);
  EXPECT_EQ(highlval.num, 0);
  ASSERT_EQ(highlex(), TK_SYM);
  EXPECT_EQ(*highlval.str, "?name_1");
  // The string behind a name or literal token belongs to the caller, which frees it once the value
  // is checked.
  delete highlval.str;
  ASSERT_EQ(highlex(), TK_STR);
  // The value of a string literal keeps its surrounding quotes.
  EXPECT_EQ(*highlval.str, "\"s t\"");
  delete highlval.str;
  EXPECT_EQ(highlex(), 0);
  std::fclose(f);
}

TEST(FrontScanner, CountsLineFeedsOnly) {
  using namespace std::string_literals;
  struct {
    std::string text;
    int line_at_end;
  } cases[] = {
      {"a\nb\n", 3},
      {"a\r\rb", 1},           // carriage returns do not count
      {"a\r\nb", 2},
      {"/*\n\n*/x", 3},        // a comment over three lines
      {"// c\r\n// d\nx", 3},
      {"x\n/* open\n\n", 4},   // inside a comment that never closes
      // A NUL byte inside a comment is skipped; the line feed after it
      // still counts.
      {"// a\0b\nx\n"s, 3},
      {"/* a\0b\n*/x"s, 2},
  };
  for (const auto& c : cases) {
    tokens(c.text);
    EXPECT_EQ(highlineno, c.line_at_end) << "text: " << c.text;
  }
}

TEST(FrontScanner, RefusesCharactersNoTokenStartsWith) {
  // A single & or | is refused although the doubled forms are tokens. For a multi-byte character
  // only the first byte is reported, as in the last case.
  struct {
    const char* text;
    const char* output;
  } cases[] = {
      {"x.y", "Syntax error at line 1 near '.'\n"},
      {"??x", "Syntax error at line 1 near '?'\n"},
      {"a\n\n$", "Syntax error at line 3 near '$'\n"},
      {"a & b", "Syntax error at line 1 near '&'\n"},
      {"a | b", "Syntax error at line 1 near '|'\n"},
      {"'c'", "Syntax error at line 1 near '''\n"},
      {"\f", "Syntax error at line 1 near '\f'\n"},
      {"\xc3\xa9", "Syntax error at line 1 near '\xc3'\n"},
  };
  for (const auto& c : cases) {
    // A refusal ends the process with status 1, so each scan runs in a child to keep the test
    // itself alive.
    front_test::Outcome o = inChild([&] { tokens(c.text); });
    EXPECT_TRUE(o.exited) << c.text;
    EXPECT_EQ(o.code, 1) << c.text;
    EXPECT_EQ(o.output, c.output) << c.text;
  }
}

// A NUL byte is named, with its line, rather than printed as nothing.
TEST(FrontScanner, RefusesNulBytesOutsideComments) {
  using namespace std::string_literals;
  const std::pair<std::string, int> cases[] = {
      {"\0"s, 1},
      {"int x;\n\n  x = 1;\0\n}"s, 3},
      {"x\0y"s, 1},
      {"// c\n\"a\0b\""s, 2},  // inside a string literal
      {"/* c\0 */\n\0"s, 2},
  };
  for (const auto& [text, line] : cases) {
    front_test::Outcome o = inChild([&] { tokens(text); });
    EXPECT_TRUE(o.exited) << "line " << line;
    EXPECT_EQ(o.code, 1) << "line " << line;
    EXPECT_EQ(o.output, "At line " + std::to_string(line) + ": the program holds a NUL character\n");
  }
}

TEST(FrontScanner, RefusesNumeralsBeyond32Bits) {
  // The first is one past the limit; the second does not fit in 64 bits either, so it checks that
  // a long numeral is refused rather than wrapped into range.
  for (const char* text : {"2147483648", "99999999999999999999999999"}) {
    front_test::Outcome o = inChild([&] { tokens(text); });
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.output, std::string("At line 1: numeral '") + text +
                            "' is out of range (the largest is 2147483647)\n");
  }
}

}  // namespace
