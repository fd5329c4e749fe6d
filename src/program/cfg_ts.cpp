// From basic paths to the transition system: the program counter, the state
// variables, the initial and goal formulas, and one call of the transition
// construction per path.
#include <iostream>
#include <map>
#include <string>

#include "cfg.h"
#include "global.h"
#include "options.h"
#include "term_walk.h"
#include "transition_system.h"
#include "tstore.h"

namespace {

// What the transition system refuses in a guard: a universal quantifier
// once negations are pushed inward.
bool hasUniversal(Tnode* f) {
  return anyNode(tstore->NNF(f), [](Tnode* n) { return n->isForall(); });
}

// Lowers `first` to the source statement, first in the source, whose
// assumption on `p` brings a universal quantifier into the path's guard,
// when one comes before it (or `first` names none). `loop` is the loop head
// `p` starts at, if any: its invariant is assumed there without a record of
// its own line.
void firstUniversalSource(BasicPath* p, Diamond* loop, SourceOrigin& first) {
  // Each assumption is read as the guard reads it: through the assignments
  // before it on the path.
  TnodeMap<Tnode*> state;
  for (Instruction* i : p->getInstructions()) {
    if (i->isAssignment()) {
      Assignment* s = static_cast<Assignment*>(i);
      state[s->getLHS()] = tstore->substitute(s->getRHS(), state);
      continue;
    }
    if (!i->isAssumption()) continue;
    Assumption* a = static_cast<Assumption*>(i);
    SourceOrigin o = a->getOrigin();
    if (o.kind == SourceOrigin::Kind::None && loop && loop->getInvariantLine() > 0 &&
        a->getAssumption() == loop->getInvariant())
      o = {SourceOrigin::Kind::Invariant, loop->getInvariantLine()};
    if (o.kind == SourceOrigin::Kind::None || o.line <= 0) continue;
    if (first.line > 0 && first.line <= o.line) continue;
    if (hasUniversal(tstore->substitute(a->getAssumption(), state))) first = o;
  }
}

// The refusal's clause naming `o`; empty for none.
std::string describeUniversalSource(const SourceOrigin& o) {
  const std::string at = " at line " + std::to_string(o.line);
  switch (o.kind) {
    case SourceOrigin::Kind::Assume:
      return "the assumption" + at + " is universally quantified";
    case SourceOrigin::Kind::Invariant:
      return "the invariant" + at + " is universally quantified";
    case SourceOrigin::Kind::Assertion:
      return "the assertion" + at + " needs a universal quantifier when it fails";
    case SourceOrigin::Kind::None:
      break;
  }
  return std::string();
}

}  // namespace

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
  // Every path's guard is refused alike, so the statement named is the
  // first in the source among all paths, not only on the path refused first.
  ts->name_universal_source = [this]() {
    std::map<unsigned, Diamond*> loops;
    for (auto& [block, location] : cfg_blocks_names)
      if (block->isDiamond()) loops[location] = static_cast<Diamond*>(block);
    SourceOrigin first;
    for (BasicPath* q : basic_paths) {
      auto loop = loops.find(q->getStartingLocation());
      firstUniversalSource(q, loop == loops.end() ? nullptr : loop->second, first);
    }
    return describeUniversalSource(first);
  };
  for (BasicPath* p : basic_paths) {
    if (ts->pastRuleCapacity() || ts->pastArrangementCheckCapacity()) break;
    p->generateTransition(ts, live_variables[p->getEndingLocation()]);
  }
  ts->name_universal_source = nullptr;
}
