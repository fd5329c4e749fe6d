#include <iostream>
#include <vector>

#include "global.h"
#include "options.h"
#include "tesk.h"
#include "tesk_fork.h"
#include "tesk_options.h"

// The engine's entry. Declared here rather than through the engine's headers,
// which must stay off the checker's include path.
int tesk(int argc, char** argv);

status Tesk::computeFixPoint() {
  // Term abstraction lists hold the letters of the scalar state variables,
  // in identity order.
  std::vector<char> scalars;
  for (Tnode* v : state_vars)
    if (!v->isArray()) scalars.push_back(ts->getTESKName(v));
  std::vector<t_opts*> configurations =
      buildConfigurations(n_threads, config->acceleration, config->abstraction, scalars);

  status verdict = UNKNOWN;
  if (generateBaseFile()) {
    switch (runConfigurations(configurations, "test.in", tesk, config->verbosity)) {
      case LAUNCHER_SAFE:
        verdict = SAT;
        break;
      case LAUNCHER_UNSAFE:
        verdict = UNSAT;
        break;
      default:
        verdict = UNKNOWN;
        // Without a verdict, say why each configuration stopped.
        printStopReasons(configurations, std::cerr);
    }
  }
  for (t_opts* c : configurations) delete c;
  return verdict;
}
