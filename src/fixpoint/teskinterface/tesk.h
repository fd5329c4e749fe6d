// The engine launcher: writes the transition system as the engine's input
// and runs the engine on it.
#ifndef KESTRIN_TESKINTERFACE_TESK_H
#define KESTRIN_TESKINTERFACE_TESK_H

#include "tnode.h"
#include "transition_system.h"

class Tesk {
 public:
  // `ts` must be named already (TransitionSystem::setUpVarsNames).
  Tesk(TransitionSystem* ts, unsigned n_threads);
  Tesk(const Tesk&) = delete;
  Tesk& operator=(const Tesk&) = delete;

  // Creates (or truncates) "test.in" in the current directory and writes the
  // transition system into it. When the system cannot be written so that
  // the engine decides the same problem, nothing is written, the reason goes
  // to standard error, and the answer is false: the run must end undecided.
  bool generateBaseFile();

 private:
  TransitionSystem* ts;
  unsigned n_threads;
  TnodeSet state_vars;
};

#endif
