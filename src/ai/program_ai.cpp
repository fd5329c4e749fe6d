// The abstract-interpretation pass: strengthens the basic paths of "main"
// with the invariants of the chosen domain.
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

void Procedure::ai_analysis_polyhedra() { runFramework<Poly>(i_cfg); }

void Procedure::ai_analysis_intervals() { runFramework<Intervals>(i_cfg); }
