// From basic paths to the transition system: the program counter, the state
// variables, the initial and goal formulas, and one call of the transition
// construction per path.
#include <iostream>
#include <string>

#include "cfg.h"
#include "global.h"
#include "options.h"
#include "transition_system.h"
#include "tstore.h"

void BasicPath::generateTransition(TransitionSystem* ts, TnodeSet& live) {
  TnodeMap<Tnode*> updates;
  Tnode* invariant = nullptr;
  Tnode* guard = generateGuardAndUpdates(updates, live, &invariant);
  const bool trace = config && config->verbosity > 2;
  const std::string stars(85, '*');
  if (trace) {
    std::cerr << stars << std::endl;
    print(std::cerr);
    std::cerr << std::endl;
  }
  ts->generateTransitions(guard, updates, static_cast<int>(start_location),
                          static_cast<int>(end_location), invariant);
  if (trace) std::cerr << stars << std::endl;
}

void CFG::generateTS(TransitionSystem* ts) {
  // A program variable may already be called "pc"; the counter then gets a
  // fresh name.
  Tnode* pc = tstore->declareVar("pc", tstore->getIntSort()) ? tstore->mkVar("pc")
                                                              : tstore->getNewVar(tstore->getIntSort());
  ts->setProgramCounter(pc);
  for (auto& entry : live_variables) ts->addStateVars(entry.second);
  ts->setInitial(tstore->mkEq(pc, tstore->mkNum(getLocation(cfg_start))));
  ts->addGoal(tstore->mkEq(pc, tstore->mkNum(getLocation(cfg_error))));
  for (BasicPath* p : basic_paths) {
    if (ts->pastRuleCapacity()) break;
    p->generateTransition(ts, live_variables[p->getEndingLocation()]);
  }
}
