// Helpers for the front-end tests: fresh term stores, parsing program text,
// and running code in a child process to observe how it ends.
#ifndef KESTRIN_TESTS_FRONT_SUPPORT_H
#define KESTRIN_TESTS_FRONT_SUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ast.h"
#include "global.h"
#include "high_parser.hpp"
#include "parser_test_support.h"
#include "program.h"

namespace front_test {

using parser_test::freshStores;
using parser_test::textFile;

// Parses `text` into a new program on fresh stores; errors end the process.
inline Program* parse(const std::string& text) {
  freshStores();
  FILE* f = textFile(text);
  highScannerReset(f);
  Program* program = new Program();
  highparse(program);
  std::fclose(f);
  return program;
}

// Token codes of `text`, up to the end of input.
inline std::vector<int> tokens(const std::string& text) {
  FILE* f = textFile(text);
  highScannerReset(f);
  std::vector<int> codes;
  for (int t = highlex(); t != 0; t = highlex()) codes.push_back(t);
  std::fclose(f);
  return codes;
}

struct Outcome {
  bool exited = false;  // false: killed by a signal
  int code = 0;         // exit status, or the signal number
  std::string output;   // standard output and standard error, interleaved
};

// Runs `body` in a child process (which exits with 0 when `body` returns)
// and reports how the child ended and what it wrote.
inline Outcome inChild(const std::function<void()>& body, unsigned timeout_seconds = 20) {
  parser_test::ChildOutcome c = parser_test::runInChild(body, timeout_seconds, true);
  Outcome o;
  o.exited = c.exited;
  o.code = c.code;
  o.output = std::move(c.out);
  return o;
}

// Parsing `text` in a child process.
inline Outcome parseInChild(const std::string& text) {
  return inChild([&] { parse(text); });
}

inline std::string printed(Instruction* i, unsigned spaces = 0) {
  std::ostringstream os;
  i->print(os, spaces);
  return os.str();
}

inline std::string printed(Tnode* t) {
  std::ostringstream os;
  t->print(os);
  return os.str();
}

// The tree of statement kinds: A assignment, I if, W while, E empty,
// T assertion, U assumption, R return, K call, C[...] compound.
inline std::string shape(Instruction* i) {
  if (!i) return "null";
  if (i->isAssignment()) return "A";
  if (i->isEmpty()) return "E";
  if (i->isAssertion()) return "T";
  if (i->isAssumption()) return "U";
  if (i->isReturn()) return "R";
  if (i->isCall()) return "K";
  if (i->isIfThenElse()) {
    auto* s = static_cast<IfThenElse*>(i);
    return "I(" + shape(s->getIfBranch()) + "," + shape(s->getElseBranch()) + ")";
  }
  if (i->isWhile()) return "W(" + shape(static_cast<While*>(i)->getBody()) + ")";
  if (i->isCompound()) {
    auto* c = static_cast<CompoundInstr*>(i);
    std::string s = "C[";
    for (unsigned k = 0; k < c->getInstrSize(); ++k) s += (k ? "," : "") + shape(c->getInstruction(k));
    return s + "]";
  }
  return "?";
}

}  // namespace front_test

#endif
