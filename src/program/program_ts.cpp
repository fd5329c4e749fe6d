// The transition system of the program: the inlined graph of "main" is the
// only graph the engine sees.
#include <iostream>

#include "cfg.h"
#include "global.h"
#include "options.h"
#include "program.h"

void Program::generateTS(TransitionSystem* ts) {
  const char* name = main_procedure->getName();
  if (config->verbosity > 1)
    std::cerr << "****Generating TS for procedure '" << name << "' ****" << std::endl;
  main_procedure->getInlinedCFG()->generateTS(ts);
  if (config->verbosity > 1) std::cerr << "****Done with TS generation****" << std::endl;
}
