// Helpers for the Horn-clause front-end tests: fresh stores, scripts read
// from memory, and running code in a child process to see how it ends.
// (The program parser's header cannot be included with this one: both
// parsers name their tokens alike.)
#ifndef KESTRIN_TESTS_SMT2_SUPPORT_H
#define KESTRIN_TESTS_SMT2_SUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "global.h"
#include "horn.h"
#include "parser_test_support.h"
#include "smt2_parser.hpp"

namespace smt2_test {

using parser_test::freshStores;
using parser_test::slurp;
using parser_test::textFile;

// Parses `text` into a new problem on fresh stores; errors end the process.
inline HornProblem* parse(const std::string& text) {
  freshStores();
  FILE* f = textFile(text);
  smt2ScannerReset(f);
  HornProblem* hp = new HornProblem();
  smt2parse(hp);
  std::fclose(f);
  return hp;
}

struct Token {
  int code;
  std::string text;  // the string value, or the numeral's value
  bool operator==(const Token& o) const { return code == o.code && text == o.text; }
};

inline std::ostream& operator<<(std::ostream& os, const Token& t) {
  return os << "{" << t.code << ", \"" << t.text << "\"}";
}

inline bool carriesString(int code) {
  return code == TK_SYM || code == TK_DEC || code == TK_HEX || code == TK_BIN || code == TK_KEY ||
         code == TK_STR;
}

// The tokens of `text` up to the end of input, with their values.
inline std::vector<Token> tokens(const std::string& text) {
  FILE* f = textFile(text);
  smt2ScannerReset(f);
  std::vector<Token> out;
  for (int t = smt2lex(); t != 0; t = smt2lex()) {
    std::string value;
    if (t == TK_NUM) value = std::to_string(smt2lval.num);
    if (carriesString(t)) {
      value = *smt2lval.str;
      delete smt2lval.str;
    }
    out.push_back({t, value});
  }
  std::fclose(f);
  return out;
}

using Outcome = parser_test::ChildOutcome;

// Runs `body` in a child process (which exits with 0 when `body` returns).
inline Outcome inChild(const std::function<void()>& body, unsigned timeout_seconds = 20) {
  return parser_test::runInChild(body, timeout_seconds, false);
}

inline Outcome parseInChild(const std::string& text, unsigned timeout_seconds = 20) {
  return inChild([&] { parse(text); }, timeout_seconds);
}

inline std::string printed(Tnode* t) {
  std::ostringstream os;
  t->print(os);
  return os.str();
}

}  // namespace smt2_test

#endif
