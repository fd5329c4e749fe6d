// Cutting the inlined graph into basic paths, moving their assumptions
// forward, and the live-variable analysis over them.
#include <cstdlib>
#include <iostream>
#include <map>
#include <utility>
#include <vector>

#include "cfg.h"
#include "global.h"
#include "options.h"
#include "tstore.h"

namespace {

constexpr uint64_t kMore = kCountMore;
constexpr auto add = countPlus;
constexpr auto times = countTimes;

// What a walk of the cutting makes from some point on, given the path it
// carries there: `paths` path objects, the carried one among them; `copies`
// of the carried path, each holding what the path held before the point;
// `slots` instruction slots added after the point, over all the objects.
struct Walk {
  uint64_t paths = 1;
  uint64_t copies = 1;
  uint64_t slots = 0;
};

// The cutting ran past its capacity; unwinds it.
struct CuttingStopped {};

}  // namespace

void CFG::madePath() {
  cut_so_far.paths = add(cut_so_far.paths, 1);
  if (cut_so_far.paths > cutting_capacity.paths) throw CuttingStopped();
}

void CFG::madeSlots(uint64_t n) {
  cut_so_far.slots = add(cut_so_far.slots, n);
  if (cut_so_far.slots > cutting_capacity.slots) throw CuttingStopped();
}

BasicPath* CFG::newBasicPath(BasicPath* parent) {
  madePath();
  BasicPath* p = new BasicPath(bp_id++, parent);
  basic_paths.insert(p);
  return p;
}

BasicPath* CFG::duplicateBasicPath(BasicPath* p) {
  madePath();
  madeSlots(p->getSize());
  BasicPath* copy = p->duplicate();
  copy->setId(bp_id++);
  basic_paths.insert(copy);
  return copy;
}

// The count follows the cutting below step by step, but shares the walks
// the cutting repeats: what a walk makes from the entry of a box depends
// only on the box and on whether the carried path already writes an array
// (that decides where an assumption cuts), so each box is counted at most
// twice. A loop head ends every path that reaches it and is cut open once,
// so each reachable head adds its two walks once. Boxes are visited with a
// stack of their own: a long program makes a deep graph.
BasicPathCount CFG::countBasicPaths() {
  using State = std::pair<uint64_t, bool>;  // box id, carried path writes an array
  std::map<State, Walk> done;
  std::map<State, bool> open;  // on the stack: a box cycle that no loop head breaks
  BlockSet heads_reached;
  std::vector<Diamond*> heads_to_open;  // reached, in the order reached
  bool endless = false;

  // Marks where the cutting cuts a path that enters `box` carrying
  // `writes`, as the walk over the box does; returns the flag at its end.
  auto scan = [&](Box* box, bool writes, std::vector<bool>& cuts) {
    cuts.assign(box->instructions.size(), false);
    for (size_t k = 0; k < box->instructions.size(); k++) {
      Instruction* i = box->instructions[k];
      if (i->isAssumption()) {
        Tnode* f = static_cast<Assumption*>(i)->getAssumption();
        if (!tstore->isQF(f) || writes) {
          cuts[k] = true;
          writes = false;  // the new path holds the assumption alone
          continue;
        }
      } else if (i->isAssignment() && static_cast<Assignment*>(i)->getRHS()->isStore()) {
        writes = true;
      }
    }
    return writes;
  };

  // The walk from the entry of `b`; null when `b` is a box not counted yet.
  auto entry = [&](Block* b, bool writes) -> const Walk* {
    static const Walk ends_here;
    if (b == cfg_end || b->isError()) return &ends_here;
    if (b->isDiamond()) {
      if (heads_reached.insert(b).second) heads_to_open.push_back(static_cast<Diamond*>(b));
      return &ends_here;
    }
    if (!b->isBox()) return &ends_here;
    auto it = done.find({b->getId(), writes});
    return it == done.end() ? nullptr : &it->second;
  };

  struct Frame {
    Box* box;
    bool writes;
    bool writes_at_end;
    std::vector<bool> cuts;
  };

  // Counts the walk from the entry of `root` into `done` (or `endless`).
  auto countFrom = [&](Box* root, bool writes) {
    std::vector<Frame> stack;
    auto push = [&](Box* box, bool w) {
      Frame f{box, w, false, {}};
      f.writes_at_end = scan(box, w, f.cuts);
      open[{box->getId(), w}] = true;
      stack.push_back(std::move(f));
    };
    if (done.count({root->getId(), writes})) return;
    push(root, writes);
    while (!stack.empty() && !endless) {
      Frame& top = stack.back();
      Box* waiting = nullptr;
      for (Block* s : top.box->goto_blocks) {
        if (entry(s, top.writes_at_end)) continue;
        if (open[{s->getId(), top.writes_at_end}]) {
          endless = true;
          break;
        }
        waiting = static_cast<Box*>(s);
        break;
      }
      if (endless) break;
      if (waiting) {
        push(waiting, top.writes_at_end);
        continue;
      }
      Walk w;
      if (!top.box->goto_blocks.empty()) {
        w = Walk{0, 0, 0};
        for (Block* s : top.box->goto_blocks) {
          const Walk* e = entry(s, top.writes_at_end);
          w.paths = add(w.paths, e->paths);
          w.copies = add(w.copies, e->copies);
          w.slots = add(w.slots, e->slots);
        }
      }
      for (size_t k = top.cuts.size(); k-- > 0;) {
        if (top.cuts[k]) {
          // The carried path ends before the assumption; a new one starts
          // with it and is carried on.
          w = Walk{add(w.paths, 1), 1, add(w.copies, w.slots)};
        } else {
          w.slots = add(w.slots, w.copies);
        }
      }
      const State key{top.box->getId(), top.writes};
      open[key] = false;
      done[key] = w;
      stack.pop_back();
    }
  };

  // The walk of one new path from the entry of `b`, carrying `held` slots.
  auto walkFrom = [&](Block* b, uint64_t held) -> Walk {
    if (b->isBox() && b != cfg_end) countFrom(static_cast<Box*>(b), false);
    if (endless) return Walk{kMore, kMore, kMore};
    Walk w = *entry(b, false);
    w.slots = add(w.slots, times(held, w.copies));
    return w;
  };

  BasicPathCount count;
  auto take = [&](const Walk& w) {
    count.paths = add(count.paths, w.paths);
    count.slots = add(count.slots, w.slots);
  };
  take(walkFrom(cfg_start, 0));
  for (size_t next = 0; next < heads_to_open.size() && !endless; next++) {
    Diamond* d = heads_to_open[next];
    Tnode* inv = d->getInvariant();
    const uint64_t held = inv && !inv->isTrue() ? 1 : 0;
    // Into the body and past the loop: two new paths, made even when the
    // head lacks the successor to walk them into.
    std::vector<Block*> successors(d->goto_blocks.begin(), d->goto_blocks.end());
    for (size_t k = 0; k < 2; k++)
      take(k < successors.size() ? walkFrom(successors[k], held) : Walk{1, 1, held});
  }
  if (endless) count.paths = count.slots = kMore;
  return count;
}

bool CFG::buildBasicPaths(const BasicPathCapacity& capacity) {
  last_count = countBasicPaths();
  if (last_count.paths > capacity.paths || last_count.slots > capacity.slots) return false;
  cutting_capacity = capacity;
  cut_so_far = BasicPathCount();
  const BasicPathSet before = basic_paths;
  const unsigned first_id = bp_id;
  try {
    BasicPath* first = newBasicPath(nullptr);
    first->setStartingLocation(getLocation(cfg_start));
    BlockSet diamond_done;
    buildBasicPaths(first, cfg_start, diamond_done);
  } catch (const CuttingStopped&) {
    // A refused graph keeps no path of its own.
    for (BasicPath* p : basic_paths)
      if (!before.count(p)) delete p;
    basic_paths = before;
    bp_id = first_id;
    last_count = cut_so_far;
    last_count.stopped = true;
    return false;
  }
  return true;
}

void CFG::buildBasicPaths(BasicPath* path, Block* block, BlockSet& diamond_done) {
  // The successor each step leaves is walked here, in a loop, rather than by
  // a call: the recursion then follows the nesting of branches and loops,
  // not the length of the program.
  while (block) {
    if (block == cfg_end) {
      path->setEndingLocation(getLocation(block));
      return;
    }
    if (block->isError()) {
      // An inlined callee keeps an error block of its own, linked to the
      // error block of main. Every consumer of the paths (the simple-0
      // decision, the transition system's goal, the Horn query) looks at
      // main's error location only, so a failing assertion of a callee must
      // end there too, or it would be silently dropped.
      path->setEndingLocation(getLocation(cfg_error));
      return;
    }
    if (block->isBox()) {
      block = buildBasicPaths_Box(path, static_cast<Box*>(block), diamond_done);
    } else if (block->isDiamond()) {
      if (diamond_done.count(block)) {
        path->setEndingLocation(getLocation(block));
        return;
      }
      diamond_done.insert(block);
      block = buildBasicPaths_Diamond(path, static_cast<Diamond*>(block), diamond_done);
    } else {
      return;
    }
  }
}

Block* CFG::buildBasicPaths_Box(BasicPath*& path, Box* box, BlockSet& diamond_done) {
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
        madeSlots(1);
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
    madeSlots(1);
    path->addInstruction(i);
  }

  if (box->goto_blocks.empty()) {
    // Only the end block has no successor; a path that nevertheless stops
    // here ends at this box rather than at no location.
    path->setEndingLocation(location);
    return nullptr;
  }
  // Every successor but the last gets a copy of the path made just before
  // its walk; the last one continues the path itself.
  std::vector<Block*> successors(box->goto_blocks.begin(), box->goto_blocks.end());
  for (size_t k = 0; k + 1 < successors.size(); k++)
    buildBasicPaths(duplicateBasicPath(path), successors[k], diamond_done);
  return successors.back();
}

Block* CFG::buildBasicPaths_Diamond(BasicPath*& path, Diamond* d, BlockSet& diamond_done) {
  unsigned location = getLocation(d);
  path->setEndingLocation(location);
  BasicPath* into_body = newBasicPath(path);
  BasicPath* past_loop = newBasicPath(path);
  for (BasicPath* p : {into_body, past_loop}) {
    path->addNextPath(p);
    p->setStartingLocation(location);
    Tnode* inv = d->getInvariant();
    if (inv && !inv->isTrue()) {
      madeSlots(1);
      p->addInstruction(new Assumption(inv));
    }
  }
  auto it = d->goto_blocks.begin();
  if (it == d->goto_blocks.end()) return nullptr;
  Block* first = *it++;
  Block* second = it == d->goto_blocks.end() ? nullptr : *it;
  buildBasicPaths(into_body, first, diamond_done);
  path = past_loop;
  return second;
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

// Liveness is a gen/kill problem along each path: the variables live at its
// start are those it reads before writing them, plus those live at its end
// that it never writes. So the sets are solved once, by passing on only the
// variables new at a location to the paths that end there: every variable
// enters every set at most once, and the cost follows the size of the sets,
// whatever the nesting of the loops (running over all paths until nothing
// changes needs one run more for each loop a variable has to cross).
bool CFG::liveVariables() {
  size_t before = 0;
  for (auto& entry : live_variables) before += entry.second.size() + 1;

  std::map<unsigned, std::vector<BasicPath*>> ending_at;
  std::map<BasicPath*, TnodeSet, BasicPathLess> written;
  std::map<unsigned, TnodeSet> news;  // variables not yet passed on, by location
  std::vector<unsigned> pending;      // the locations with news, each once
  auto add = [&](unsigned l, Tnode* v) {
    if (!live_variables[l].insert(v).second) return;
    TnodeSet& n = news[l];
    if (n.empty()) pending.push_back(l);
    n.insert(v);
  };
  for (BasicPath* p : basic_paths) {
    if (config && config->verbosity > 1) std::cerr << "checking path " << p->getId() << std::endl;
    live_variables[p->getEndingLocation()];
    live_variables[p->getStartingLocation()];
    ending_at[p->getEndingLocation()].push_back(p);
    TnodeSet& kill = written[p];
    for (Instruction* i : p->getInstructions())
      if (i->isAssignment()) kill.insert(static_cast<Assignment*>(i)->getLHS());
    // What the path reads before writing it, and what is already live at
    // its end and goes through (from an earlier call).
    TnodeSet gen;
    p->liveVariables(gen);
    for (Tnode* v : live_variables[p->getEndingLocation()])
      if (!kill.count(v)) gen.insert(v);
    for (Tnode* v : gen) add(p->getStartingLocation(), v);
  }
  while (!pending.empty()) {
    const unsigned l = pending.back();
    pending.pop_back();
    const TnodeSet fresh = std::move(news[l]);
    news[l].clear();
    auto it = ending_at.find(l);
    if (it == ending_at.end()) continue;
    for (BasicPath* p : it->second) {
      const TnodeSet& kill = written[p];
      for (Tnode* v : fresh)
        if (!kill.count(v)) add(p->getStartingLocation(), v);
    }
  }

  size_t after = 0;
  for (auto& entry : live_variables) after += entry.second.size() + 1;
  // The sets only grow, so a change shows in the total size.
  return after != before;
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
