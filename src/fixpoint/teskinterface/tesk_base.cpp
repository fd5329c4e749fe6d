/*
 * Writes the transition system to test.in once checkTESK accepts it, and reports a refusal or a
 * file error on standard error.
 */
#include <fstream>
#include <iostream>
#include <string>

#include "tesk.h"

Tesk::Tesk(TransitionSystem* t, unsigned n) : ts(t), n_threads(n), state_vars(t->getStateVars()) {}

bool Tesk::generateBaseFile() {
  std::string reason;
  if (!ts->checkTESK(reason)) {
    std::cerr << "The program cannot be handed to the fixed-point engine: " << reason << "."
              << std::endl;
    return false;
  }
  std::ofstream out("test.in", std::ios::out | std::ios::trunc);
  if (!out) {
    std::cerr << "Unable to write the engine input file 'test.in'." << std::endl;
    return false;
  }
  ts->dumpTESKCode(out);
  out.close();
  // Closing flushes what is still buffered, so a late write error shows only now.
  if (!out) {
    std::cerr << "Unable to write the engine input file 'test.in'." << std::endl;
    return false;
  }
  return true;
}
