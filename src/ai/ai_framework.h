// The abstract-interpretation fixpoint over the basic paths of one graph,
// generic in its domain D. Every location gets a value of D that
// over-approximates the states reachable there; at the end each location's
// value is prepended, as an assumption, to the paths that leave it.
//
// D offers: static D* abstract(Tnode*) (called with True and False),
// D* sp(Instruction*), bool implies(D*), static D* dsj(D*, D*),
// static D* widening(D* old, D* new), Tnode* toTnode(), print(ostream&).
//
// A path may join into its target `widening_iterations` times in a row;
// the next change of the target is a widening, after which the count starts
// again. Should a location still keep changing after many widenings, it is
// given the top value, so the iteration always ends.
#ifndef KESTRIN_AI_AI_FRAMEWORK_H
#define KESTRIN_AI_AI_FRAMEWORK_H

#include <iostream>
#include <map>
#include <set>

#include "basic_path.h"
#include "global.h"
#include "options.h"
#include "tstore.h"

template <class D>
class AI_Framework {
 public:
  explicit AI_Framework(unsigned widening_iterations) : widening_iterations(widening_iterations) {}

  void addBasicPaths(BasicPathSet& all) {
    for (BasicPath* p : all) addBasicPath(p);
  }
  void addBasicPath(BasicPath* p) {
    paths[p->getStartingLocation()].insert(p);
    bps.insert(p);
  }
  void setStartLocation(unsigned l) { start = l; }

  void abstractPropagate() {
    setUp();
    mu[start] = D::abstract(tstore->mkTrue());
    S.insert(start);
    while (!S.empty()) {
      unsigned l = choose();
      if (verbose()) std::cerr << "*** New iteration with starting location " << l << std::endl;
      auto leaving = paths.find(l);
      if (leaving == paths.end()) continue;
      BasicPathSet copy = leaving->second;
      for (BasicPath* p : copy) {
        if (verbose()) {
          printMu(std::cerr);
          p->print(std::cerr);
          std::cerr << std::endl;
        }
        D* v = mu[l];
        for (Instruction* i : p->getInstructions()) {
          if (verbose()) {
            std::cerr << "  -- Instruction: ";
            i->print(std::cerr, 0);
            std::cerr << std::endl;
          }
          v = v->sp(i);
        }
        if (verbose()) {
          std::cerr << "At the end we get: ";
          v->print(std::cerr);
          std::cerr << std::endl;
        }
        unsigned e = p->getEndingLocation();
        if (!v->implies(mu[e])) {
          if (iterations[p] < widening_iterations) {
            mu[e] = D::dsj(mu[e], v);
            iterations[p]++;
          } else if (++widenings[e] > kMaxWidenings) {
            mu[e] = D::abstract(tstore->mkTrue());
            iterations[p] = 0;
          } else {
            mu[e] = D::widening(mu[e], D::dsj(v, mu[e]));
            iterations[p] = 0;
          }
          S.insert(e);
        }
        if (verbose()) printMu(std::cerr);
      }
    }
    if (verbose()) {
      std::cerr << "\n\n\nDONE!" << std::endl;
      printMu(std::cerr);
      tstore->printPPL_Vars(std::cerr);
    }
  }

  void finalize() {
    if (verbose()) std::cerr << "************* FINALIZING ************" << std::endl;
    for (BasicPath* p : bps) {
      Tnode* f = mu[p->getStartingLocation()]->toTnode();
      if (!f->isTrue()) p->addAssumptionAtBegin(new Assumption(f));
    }
    if (verbose()) std::cerr << "************* FINALIZED ************" << std::endl;
  }

  void printMu(std::ostream& os) {
    for (auto& e : mu) {
      os << e.first << " ==> {";
      e.second->print(os);
      os << "}" << std::endl;
    }
  }

  // The value of location `l`, null for a location no path touches.
  D* getValue(unsigned l) {
    auto it = mu.find(l);
    return it == mu.end() ? nullptr : it->second;
  }

 private:
  // Widenings at one location before it is given the top value.
  static constexpr unsigned kMaxWidenings = 64;

  static bool verbose() { return config && config->verbosity > 3; }

  void setUp() {
    for (auto& entry : paths) {
      for (BasicPath* p : entry.second) {
        mu[p->getStartingLocation()] = D::abstract(tstore->mkFalse());
        mu[p->getEndingLocation()] = D::abstract(tstore->mkFalse());
        iterations[p] = 0;
      }
    }
  }

  unsigned choose() {
    unsigned l = *S.begin();
    S.erase(S.begin());
    return l;
  }

  unsigned widening_iterations;
  unsigned start = 0;
  std::map<unsigned, D*> mu;
  std::map<BasicPath*, unsigned, BasicPathLess> iterations;
  std::map<unsigned, BasicPathSet> paths;
  std::set<unsigned> S;
  BasicPathSet bps;
  std::map<unsigned, unsigned> widenings;
};

#endif
