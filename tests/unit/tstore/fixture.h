// A fresh sort store and term store per test, with a few declared symbols.
#ifndef KESTRIN_TESTS_TSTORE_FIXTURE_H
#define KESTRIN_TESTS_TSTORE_FIXTURE_H

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "global.h"
#include "sstore.h"
#include "tstore.h"

// Gives a test its own pair of stores: SetUp builds them and declares the symbols, the test body
// makes terms through ts, and TearDown frees both. The static helpers return what each of a term's
// three printers writes, and ask Z3 whether two terms are equal in every model.
class TermTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sstore = new SStore();
    tstore = new TStore(sstore);
    ts = tstore;
    intS = sstore->getIntSort();
    boolS = sstore->getBoolSort();
    x = ts->declareVar("x", intS);
    y = ts->declareVar("y", intS);
    z = ts->declareVar("z", intS);
    p = ts->declareVar("p", boolS);
    q = ts->declareVar("q", boolS);
    r = ts->declareVar("r", boolS);
    a = ts->declareVar("a", sstore->mkArraySort(intS, intS));
    ba = ts->declareVar("ba", sstore->mkArraySort(intS, boolS));
  }
  void TearDown() override {
    // The term store was built on the sort store, so it is deleted first.
    delete tstore;
    delete sstore;
    tstore = nullptr;
    sstore = nullptr;
  }

  static std::string P(Tnode* t) {
    std::ostringstream os;
    t->print(os);
    return os.str();
  }
  static std::string TESK(Tnode* t, TeskNameMap m = TeskNameMap(), Tnode* parent = nullptr) {
    std::ostringstream os;
    t->printTESK(os, m, false, parent);
    return os.str();
  }
  static std::string CI(Tnode* t) {
    std::ostringstream os;
    t->printCI(os);
    return os.str();
  }
  Tnode* n(int64_t v) { return ts->mkNum(v); }

  // Z3's verdict on the validity of `f`.
  static bool valid(z3::expr f) {
    z3::solver s(z3ctx);
    s.add(!f);
    // No counterexample means valid; an unknown answer from Z3 counts as not valid, so it fails a
    // test that expects true.
    return s.check() == z3::unsat;
  }
  static bool equivalent(Tnode* f, Tnode* g) { return valid(f->getZ3Expr() == g->getZ3Expr()); }

  TStore* ts = nullptr;
  Snode* intS = nullptr;
  Snode* boolS = nullptr;
  Tnode *x, *y, *z, *p, *q, *r, *a, *ba;
};

#endif
