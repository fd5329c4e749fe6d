// Cutting the inlined graph into basic paths, moving their assumptions
// forward, and the live-variable analysis over them.
#include <cstdlib>
#include <iostream>

#include "cfg.h"
#include "global.h"
#include "options.h"
#include "tstore.h"

BasicPath* CFG::newBasicPath(BasicPath* parent) {
  BasicPath* p = new BasicPath(bp_id++, parent);
  basic_paths.insert(p);
  return p;
}

BasicPath* CFG::duplicateBasicPath(BasicPath* p) {
  BasicPath* copy = p->duplicate();
  copy->setId(bp_id++);
  basic_paths.insert(copy);
  return copy;
}

void CFG::buildBasicPaths() {
  BasicPath* first = newBasicPath(nullptr);
  first->setStartingLocation(getLocation(cfg_start));
  BlockSet diamond_done;
  buildBasicPaths(first, cfg_start, diamond_done);
}

void CFG::buildBasicPaths(BasicPath* path, Block* block, BlockSet& diamond_done) {
  if (block == cfg_end) {
    path->setEndingLocation(getLocation(block));
  } else if (block->isError()) {
    // An inlined callee keeps an error block of its own, linked to the
    // error block of main. Every consumer of the paths (the simple-0
    // decision, the transition system's goal, the Horn query) looks at
    // main's error location only, so a failing assertion of a callee must
    // end there too, or it would be silently dropped.
    path->setEndingLocation(getLocation(cfg_error));
  } else if (block->isBox()) {
    buildBasicPaths_Box(path, static_cast<Box*>(block), diamond_done);
  } else if (block->isDiamond()) {
    if (diamond_done.count(block)) {
      path->setEndingLocation(getLocation(block));
    } else {
      diamond_done.insert(block);
      buildBasicPaths_Diamond(path, static_cast<Diamond*>(block), diamond_done);
    }
  }
}

void CFG::buildBasicPaths_Box(BasicPath* path, Box* box, BlockSet& diamond_done) {
  unsigned location = getLocation(box);
  if (config && config->verbosity > 1) std::cout << "checking box " << location << std::endl;

  for (Instruction* i : box->instructions) {
    if (i->isAssumption()) {
      Tnode* f = static_cast<Assumption*>(i)->getAssumption();
      // A quantified assumption, or one after an array write, always opens
      // a path of its own.
      if (!tstore->isQF(f) || path->hasAssignmentsWithStore()) {
        path->setEndingLocation(location);
        BasicPath* next = newBasicPath(path);
        path->addNextPath(next);
        next->setStartingLocation(location);
        next->addInstruction(i);
        path = next;
        continue;
      }
    } else if (i->isReturn()) {
      std::cerr << "Return statements are not yet supported..." << std::endl;
      std::exit(1);
    } else if (i->isCall()) {
      std::cerr << "Function calls are not yet supported..." << std::endl;
      std::exit(1);
    }
    path->addInstruction(i);
  }

  if (box->goto_blocks.empty()) {
    // Only the end block has no successor; a path that nevertheless stops
    // here ends at this box rather than at no location.
    path->setEndingLocation(location);
    return;
  }
  // Every successor but the last gets a copy of the path made just before
  // its walk; the last one continues the path itself.
  std::vector<Block*> successors(box->goto_blocks.begin(), box->goto_blocks.end());
  for (size_t k = 0; k + 1 < successors.size(); k++)
    buildBasicPaths(duplicateBasicPath(path), successors[k], diamond_done);
  buildBasicPaths(path, successors.back(), diamond_done);
}

void CFG::buildBasicPaths_Diamond(BasicPath* path, Diamond* d, BlockSet& diamond_done) {
  unsigned location = getLocation(d);
  path->setEndingLocation(location);
  BasicPath* into_body = newBasicPath(path);
  BasicPath* past_loop = newBasicPath(path);
  for (BasicPath* p : {into_body, past_loop}) {
    path->addNextPath(p);
    p->setStartingLocation(location);
    Tnode* inv = d->getInvariant();
    if (inv && !inv->isTrue()) p->addInstruction(new Assumption(inv));
  }
  auto it = d->goto_blocks.begin();
  if (it == d->goto_blocks.end()) return;
  Block* first = *it++;
  Block* second = it == d->goto_blocks.end() ? nullptr : *it;
  buildBasicPaths(into_body, first, diamond_done);
  if (second) buildBasicPaths(past_loop, second, diamond_done);
}

void CFG::optimize() {
  for (BasicPath* p : basic_paths) p->pushUpAssumptions();
}

void CFG::printBasicPaths(std::ostream& os) {
  for (BasicPath* p : basic_paths) {
    p->print(os);
    os << std::endl;
  }
}

bool CFG::liveVariables() {
  size_t before = 0;
  for (auto& entry : live_variables) before += entry.second.size() + 1;
  BasicPathSet checked;
  for (BasicPath* p : basic_paths)
    if (!checked.count(p)) pathLiveVariables(p, checked);
  size_t after = 0;
  for (auto& entry : live_variables) after += entry.second.size() + 1;
  // The sets only grow, so a change shows in the total size.
  return after != before;
}

void CFG::pathLiveVariables(BasicPath* bp, BasicPathSet& checked) {
  for (BasicPath* next : bp->next_paths)
    if (!checked.count(next)) pathLiveVariables(next, checked);
  if (config && config->verbosity > 1) std::cerr << "checking path " << bp->getId() << std::endl;
  checked.insert(bp);
  TnodeSet live = live_variables[bp->getEndingLocation()];
  bp->liveVariables(live);
  TnodeSet& at_start = live_variables[bp->getStartingLocation()];
  at_start.insert(live.begin(), live.end());
}

void CFG::printLiveVariables(std::ostream& os) {
  for (auto& entry : live_variables) {
    os << "location " << entry.first << ": ";
    for (Tnode* v : entry.second) {
      v->print(os);
      os << ";";
    }
    os << std::endl;
  }
}
