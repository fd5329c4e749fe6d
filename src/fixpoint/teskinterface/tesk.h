// The engine launcher: writes the transition system as the engine's input
// and runs the engine on it in several configurations at once, each in a
// thread of its own that forks one child for the engine (tesk_fork.h); the
// first configuration that answers safe or unsafe decides.
#ifndef KESTRIN_TESKINTERFACE_TESK_H
#define KESTRIN_TESKINTERFACE_TESK_H

#include "solver.h"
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

  // Builds the configurations, writes "test.in" and runs them; the verdict
  // is SAT (1) for safe, UNSAT (2) for unsafe, UNKNOWN otherwise. When this
  // returns, no thread or child process of the run remains.
  status computeFixPoint();

 private:
  TransitionSystem* ts;
  unsigned n_threads;
  TnodeSet state_vars;
};

#endif
