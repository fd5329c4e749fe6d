// The abstract-interpretation pass: strengthens the basic paths of "main"
// with the invariants of the chosen domain.
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "ai_framework.h"
#include "cfg.h"
#include "global.h"
#include "intervals.h"
#include "options.h"
#include "polyhedra.h"
#include "procedure.h"
#include "program.h"

namespace {

template <class D>
void runFramework(CFG* graph) {
  AI_Framework<D> framework(config->widening_iterations);
  framework.addBasicPaths(graph->getBasicPaths());
  framework.setStartLocation(graph->getLocation(graph->getCFGStart()));
  framework.abstractPropagate();
  framework.finalize();
}

// The work bound of each phase of the polyhedra pass (the fixpoint, the
// check of what it left after a stop, the formulas), in PPL's weight units
// plus the sizes of the values computed (see chargeFor in polyhedra.cpp):
// deterministic, so a program gets the same invariants on every machine.
// About half a second each. The benchmark programs stay below a five
// thousandth of it, and a chain of 80 procedures at about a seventh; what
// it stops are the conversions whose size explodes with the number of
// variables that a loop nest or a long path relates.
constexpr uint64_t kPolyhedraWorkBound = 1000000000;

void runPolyhedra(CFG* graph) {
  AI_Framework<Poly> framework(config->widening_iterations);
  framework.addBasicPaths(graph->getBasicPaths());
  framework.setStartLocation(graph->getLocation(graph->getCFGStart()));
  uint64_t before = PolyBudget::weightSoFar();
  PolyBudget budget;
  budget.start(kPolyhedraWorkBound);
  framework.abstractPropagate();
  size_t dropped = 0;
  if (framework.stoppedAtBudget()) {
    budget.start(kPolyhedraWorkBound);
    dropped = framework.keepInductive();
  }
  budget.start(kPolyhedraWorkBound);
  framework.finalize();
  budget.stop();
  if (config->verbosity > 3)
    std::cerr << "Polyhedra pass work: " << PolyBudget::weightSoFar() - before << std::endl;
  if (config->verbosity > 1 && (framework.stoppedAtBudget() || framework.formulasCutShort() > 0)) {
    std::cerr << "The polyhedra pass stopped at its work bound: "
              << dropped + framework.formulasCutShort() << " of " << framework.numberOfLocations()
              << " locations get no invariant" << std::endl;
  }
}

}  // namespace

void Program::ai_analysis(ai_domains domain) {
  if (config->verbosity > 1)
    std::cerr << "****AI Analysis for procedure '" << main_procedure->getName() << "' ****"
              << std::endl;
  main_procedure->ai_analysis(domain);
  if (config->verbosity > 1) std::cerr << "****Done with AI Analysis****" << std::endl;
}

void Procedure::ai_analysis(ai_domains domain) {
  switch (domain) {
    case INTERVALS:
      ai_analysis_intervals();
      break;
    case POLYHEDRA:
      ai_analysis_polyhedra();
      break;
    default:
      std::cerr << "Unknown domain" << std::endl;
      std::exit(1);
  }
}

void Procedure::ai_analysis_polyhedra() { runPolyhedra(i_cfg); }

void Procedure::ai_analysis_intervals() { runFramework<Intervals>(i_cfg); }
