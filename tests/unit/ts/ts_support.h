// Shared helpers of the transition-system tests: fresh stores, options and
// solver per test, programs parsed and run through the passes up to the
// transition system, and the engine input as text.
#ifndef KESTRIN_TESTS_TS_SUPPORT_H
#define KESTRIN_TESTS_TS_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "cfg.h"
#include "global.h"
#include "high_parser.hpp"
#include "options.h"
#include "procedure.h"
#include "program.h"
#include "solver.h"
#include "sstore.h"
#include "transition_system.h"
#include "tstore.h"


namespace tstest {

class TsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_sstore = sstore;
    saved_tstore = tstore;
    saved_config = config;
    saved_solver = solver;
    sstore = new SStore();
    tstore = new TStore(sstore);
    config = new Config();
    config->verbosity = 1;
    solver = new Solver();
  }
  void TearDown() override {
    delete solver;
    delete config;
    // Terms of this test may still be referenced by objects the test leaked
    // on purpose (programs live for the run), so the stores stay.
    sstore = saved_sstore;
    tstore = saved_tstore;
    config = saved_config;
    solver = saved_solver;
  }

  // Parses `text` and runs the passes the driver runs before the
  // simple-0 test; the main procedure's inlined graph is the result.
  CFG* analyse(const std::string& text) {
    // Program variables are global to a store: every program gets its own.
    // Nodes of earlier stores stay valid until the process ends.
    tstore = new TStore(sstore);
    FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    highScannerReset(f);
    program = new Program();
    highparse(program);
    std::fclose(f);
    EXPECT_TRUE(program->setUpMainProcedure());
    program->buildCFGs();
    program->inlineProcedures();
    program->buildBasicPaths();
    program->optimize();
    program->liveVariables();
    return program->getMainProcedure()->getInlinedCFG();
  }

  TransitionSystem* transitionSystem(const std::string& text) {
    analyse(text);
    TransitionSystem* ts = new TransitionSystem();
    program->generateTS(ts);
    return ts;
  }

  static std::string engineInput(TransitionSystem* ts) {
    std::ostringstream os;
    ts->setUpVarsNames();
    ts->dumpTESKCode(os);
    return os.str();
  }

  Tnode* intVar(const char* name) {
    if (Tnode* v = tstore->mkVar(name)) return v;
    return tstore->declareVar(name, tstore->getIntSort());
  }
  Tnode* arrayVar(const char* name) {
    if (Tnode* v = tstore->mkVar(name)) return v;
    return tstore->declareVar(name, sstore->mkArraySort(tstore->getIntSort(), tstore->getIntSort()));
  }
  Tnode* num(int n) { return tstore->mkNum(n); }

  Program* program = nullptr;
  SStore* saved_sstore = nullptr;
  TStore* saved_tstore = nullptr;
  Config* saved_config = nullptr;
  Solver* saved_solver = nullptr;
};

inline std::string str(Tnode* t) { return toString(t); }

}  // namespace tstest

#endif
