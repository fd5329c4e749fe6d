// The transition system of the program: the inlined graph of "main" is the
// only graph the engine sees.
#include <iostream>

#include "cfg.h"
#include "global.h"
#include "options.h"
#include "program.h"
#include "transition_system.h"

bool Program::generateTS(TransitionSystem* ts) {
  const char* name = main_procedure->getName();
  if (config->verbosity > 1)
    std::cerr << "****Generating TS for procedure '" << name << "' ****" << std::endl;
  main_procedure->getInlinedCFG()->generateTS(ts);
  if (ts->pastRuleCapacity()) {
    // The construction stops at the first guard that does not fit, so the
    // number is a lower bound.
    std::cerr << "The program is too large to check: the guards of its paths make more than "
              << TransitionSystem::kRuleCapacity << " rules (capacity "
              << TransitionSystem::kRuleCapacity << ")" << std::endl;
    return false;
  }
  if (ts->pastArrangementCheckCapacity()) {
    // Counted path by path like the rules: the number is a lower bound.
    std::cerr << "The program is too large to check: its paths and the ways the array indexes "
                 "they write can coincide make more than "
              << TransitionSystem::kArrangementCheckCapacity << " cases (capacity "
              << TransitionSystem::kArrangementCheckCapacity << ")" << std::endl;
    return false;
  }
  if (config->verbosity > 1) std::cerr << "****Done with TS generation****" << std::endl;
  return true;
}
