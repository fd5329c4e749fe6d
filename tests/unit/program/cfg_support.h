// Shared helpers of the control-flow graph tests: a fresh term store per
// test, terse constructors for hand-built statement trees, and compact
// renderings of graphs and basic paths that a table of cases can compare.
#ifndef KESTRIN_TESTS_CFG_SUPPORT_H
#define KESTRIN_TESTS_CFG_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "ast.h"
#include "cfg.h"
#include "global.h"
#include "high_parser.hpp"
#include "options.h"
#include "procedure.h"
#include "program.h"
#include "sstore.h"
#include "tstore.h"

namespace cfgtest {

// Every test gets its own stores and options; the globals of whoever ran
// before are put back afterwards.
class CfgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_sstore = sstore;
    saved_tstore = tstore;
    saved_config = config;
    sstore = new SStore();
    tstore = new TStore(sstore);
    config = new Config();
    config->verbosity = 1;
  }
  void TearDown() override {
    delete config;
    delete tstore;
    delete sstore;
    sstore = saved_sstore;
    tstore = saved_tstore;
    config = saved_config;
  }

  // Stores anew, for a test that reads several programs: each declares its
  // variables in a store of its own.
  void freshStores() {
    TearDown();
    SetUp();
  }

  SStore* saved_sstore = nullptr;
  TStore* saved_tstore = nullptr;
  Config* saved_config = nullptr;
};

// The program that `text` holds, read by the parser into the current stores.
inline Program* parse(const std::string& text) {
  FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  highScannerReset(f);
  Program* program = new Program();
  highparse(program);
  std::fclose(f);
  return program;
}

inline Tnode* ivar(const char* name) {
  Tnode* v = tstore->mkVar(name);
  return v ? v : (tstore->declareVar(name, tstore->getIntSort()), tstore->mkVar(name));
}
inline Tnode* avar(const char* name) {
  Tnode* v = tstore->mkVar(name);
  if (v) return v;
  tstore->declareVar(name, sstore->mkArraySort(tstore->getIntSort(), tstore->getIntSort()));
  return tstore->mkVar(name);
}
inline Tnode* num(int n) { return tstore->mkNum(n); }

inline Instruction* assign(Tnode* l, Tnode* r) { return new Assignment(l, r); }
// a[i] := e, the way the parser writes an array element.
inline Instruction* store(Tnode* a, Tnode* i, Tnode* e) {
  return new Assignment(a, tstore->mkStore(a, i, e));
}
inline Instruction* seq(std::vector<Instruction*> is) { return new CompoundInstr(is); }
inline Instruction* ite(Tnode* c, Instruction* t, Instruction* e = nullptr) {
  return e ? new IfThenElse(c, t, e) : new IfThenElse(c, t);
}
inline Instruction* loop(Tnode* c, Instruction* body, Tnode* inv = nullptr) {
  return new While(c, inv ? inv : tstore->mkTrue(), body);
}
inline Instruction* assertion(Tnode* f) { return new Assertion(f); }
inline Instruction* assume(Tnode* f) { return new Assumption(f); }

inline std::string text(Tnode* t) {
  std::ostringstream os;
  t->print(os);
  return os.str();
}
inline std::string text(Instruction* i) {
  std::ostringstream os;
  i->print(os, 0);
  return os.str();
}

// One line per block in location order:
//   "<n> <kind> [<instr> | <instr>] -> <succ>,<succ>"
// with kind E (error), B (box) or D (loop head).
inline std::string shape(CFG* g) {
  std::ostringstream os;
  for (Block* b : g->getCFGBlocks()) {
    os << g->getLocation(b) << " " << (b->isError() ? "E" : b->isDiamond() ? "D" : "B");
    if (b->isBox()) {
      os << " [";
      Box* box = static_cast<Box*>(b);
      for (unsigned k = 0; k < box->getInstrSize(); k++)
        os << (k ? " | " : "") << text(box->getInstruction(k));
      os << "]";
    }
    os << " ->";
    bool first = true;
    for (Block* s : b->goto_blocks) {
      os << (first ? " " : ",") << g->getLocation(s);
      first = false;
    }
    os << "\n";
  }
  return os.str();
}

// One line per basic path in identity order:
//   "<id>: <start>-><end> [<instr> | ...] parent <id or X> next <id>,<id>"
inline std::string paths(CFG* g) {
  std::ostringstream os;
  for (BasicPath* p : g->getBasicPaths()) {
    os << p->getId() << ": " << p->getStartingLocation() << "->" << p->getEndingLocation() << " [";
    for (unsigned k = 0; k < p->getSize(); k++)
      os << (k ? " | " : "") << text(p->getInstruction(k));
    os << "] parent ";
    if (p->getParentPath()) os << p->getParentPath()->getId();
    else os << "X";
    os << " next";
    bool first = true;
    for (BasicPath* n : p->getNextPaths()) {
      os << (first ? " " : ",") << n->getId();
      first = false;
    }
    os << "\n";
  }
  return os.str();
}

// A procedure registered in `prog` (no result when `result` is false).
inline Procedure* procedure(Program* prog, const char* name, bool result,
                            std::vector<Tnode*> params, Instruction* body) {
  Tnode* rv = result ? tstore->getNewVar(tstore->getIntSort()) : nullptr;
  Procedure* p = new Procedure(result ? tstore->getIntSort() : nullptr, rv, name);
  p->addParameters(params);
  p->setBody(body);
  prog->addProcedure(p);
  return p;
}

inline Instruction* call(Procedure* callee, std::vector<Tnode*> args, Tnode* result = nullptr) {
  Call* c = new Call(callee->getName(), args);
  if (result) c->setReturnVar(result);
  return c;
}

// `return e;` the way the parser writes it.
inline Instruction* ret(Procedure* p, Tnode* e) {
  return seq({assign(p->getReturnVar(), e), new Return(p->getReturnVar())});
}

// Every sequence of basic paths from `at` to the end or the error location of
// a loop-free graph, composed into one guard and one update map over the
// values at `at`: what the paths say the program does.
inline void compose(CFG* g, unsigned at, Tnode* guard, TnodeMap<Tnode*> values, TnodeSet& vars,
                    std::vector<std::pair<Tnode*, TnodeMap<Tnode*>>>& to_end,
                    std::vector<Tnode*>& to_error, unsigned depth = 0) {
  if (depth > 50) {
    ADD_FAILURE() << "the program is not loop-free";
    return;
  }
  for (BasicPath* p : g->getBasicPaths()) {
    if (p->getStartingLocation() != at) continue;
    TnodeMap<Tnode*> updates;
    Tnode* pg = p->generateGuardAndUpdates(updates, vars);
    Tnode* total = tstore->mkAnd(guard, tstore->substitute(pg, values));
    TnodeMap<Tnode*> next;
    for (auto& e : updates) next[e.first] = tstore->substitute(e.second, values);
    unsigned end = p->getEndingLocation();
    if (end == g->getLocation(g->getCFGEnd())) to_end.push_back({total, next});
    else if (end == g->getLocation(g->getCFGError())) to_error.push_back(total);
    else compose(g, end, total, next, vars, to_end, to_error, depth + 1);
  }
}

// True when Z3 proves `f` valid.
inline bool valid(z3::expr f) {
  z3::solver s(z3ctx);
  s.add(!f);
  return s.check() == z3::unsat;
}

}  // namespace cfgtest

#endif
