#include "basic_path.h"

#include <cstdlib>
#include <iostream>

#include "global.h"
#include "tstore.h"

namespace {

uint64_t next_path_seq = 0;

// Moves every assumption in front of the assignments that precede it, as
// its weakest precondition through them: in each run of assignments and
// assumptions (any other instruction ends a run) the assumptions come first,
// in their order, then the assignments, in theirs. The run is read once,
// forwards, keeping the value of each assigned variable in terms of the
// values at the start of the run; an assumption then needs one simultaneous
// substitution. (Exchanging neighbours until nothing moves would cost time
// quadratic in the length of a straight-line run, and substituting through
// one assignment at a time as well.)
void moveAssumptionsForward(std::vector<Instruction*>& is) {
  if (is.size() < 2) return;
  std::vector<Instruction*> out;
  out.reserve(is.size());
  size_t i = 0;
  while (i < is.size()) {
    if (!is[i]->isAssumption() && !is[i]->isAssignment()) {
      out.push_back(is[i++]);
      continue;
    }
    TnodeMap<Tnode*> state;
    std::vector<Instruction*> assignments;
    for (; i < is.size() && (is[i]->isAssumption() || is[i]->isAssignment()); ++i) {
      if (is[i]->isAssignment()) {
        Assignment* s = static_cast<Assignment*>(is[i]);
        Tnode* value = tstore->substitute(s->getRHS(), state);
        state[s->getLHS()] = value;
        assignments.push_back(s);
      } else if (assignments.empty()) {
        out.push_back(is[i]);
      } else {
        Assumption* a = static_cast<Assumption*>(is[i]);
        out.push_back(new Assumption(tstore->substitute(a->getAssumption(), state), a->getOrigin()));
      }
    }
    out.insert(out.end(), assignments.begin(), assignments.end());
  }
  is.swap(out);
}

bool assumptionAfterAssignment(const std::vector<Instruction*>& is) {
  bool seen_assignment = false;
  for (Instruction* i : is) {
    if (i->isAssignment()) seen_assignment = true;
    else if (i->isAssumption() && seen_assignment) return true;
  }
  return false;
}

}  // namespace

void unexpectedPathInstruction(Instruction* i) {
  std::cerr << "ERROR: unexpected ";
  i->print(std::cerr, 0);
  std::cerr << std::endl;
  std::exit(1);
}

BasicPath::BasicPath(unsigned identifier, BasicPath* parent)
    : identifier(identifier), parent_path(parent), seq(next_path_seq++) {}

BasicPath* BasicPath::duplicate() {
  BasicPath* copy = new BasicPath(identifier, parent_path);
  copy->start_location = start_location;
  copy->end_location = end_location;
  copy->instructions = instructions;
  copy->store_scanned = store_scanned;
  copy->store_seen = store_seen;
  copy->invariants = invariants;
  copy->next_paths = next_paths;
  if (parent_path) parent_path->addNextPath(copy);
  return copy;
}

bool BasicPath::hasAssignmentsWithStore() {
  // Asked at every assumption while the path grows: only the instructions
  // added since the last question are read, so a long path costs linear
  // time, not quadratic. Instructions are only ever added, or reordered and
  // given assumptions up front, which changes no answer; should the path
  // have shrunk, it is read again from the start.
  if (store_scanned > instructions.size()) {
    store_scanned = 0;
    store_seen = false;
  }
  for (; !store_seen && store_scanned < instructions.size(); ++store_scanned) {
    Instruction* i = instructions[store_scanned];
    store_seen = i->isAssignment() && static_cast<Assignment*>(i)->getRHS()->isStore();
  }
  return store_seen;
}

void BasicPath::pushUpAssumptions() { moveAssumptionsForward(instructions); }

void BasicPath::getVariables(TnodeSet& vars) {
  for (Instruction* i : instructions) {
    if (!i->isAssumption() && !i->isAssignment()) unexpectedPathInstruction(i);
    i->getVariables(vars);
  }
}

void BasicPath::liveVariables(TnodeSet& live) {
  for (auto it = instructions.rbegin(); it != instructions.rend(); ++it) {
    Instruction* i = *it;
    if (!i->isAssumption() && !i->isAssignment()) unexpectedPathInstruction(i);
    i->liveVariables(live);
  }
}

void BasicPath::simulateWP(Assignment* a, TnodeMap<Tnode*>& updates) {
  for (auto& entry : updates) entry.second = tstore->substitute(entry.second, a->getLHS(), a->getRHS());
}

bool BasicPath::isInvariant(Instruction* i) const {
  for (Assumption* a : invariants)
    if (a == i) return true;
  return false;
}

Tnode* BasicPath::generateGuardAndUpdates(TnodeMap<Tnode*>& updates, TnodeSet& live,
                                          Tnode** invariant) {
  // The guard only reads the leading assumptions, so a path whose
  // assumptions have not been moved forward yet is read through a moved
  // copy: an assumption after an assignment must not be dropped.
  std::vector<Instruction*> moved;
  std::vector<Instruction*>* is = &instructions;
  if (assumptionAfterAssignment(instructions)) {
    moved = instructions;
    moveAssumptionsForward(moved);
    is = &moved;
  }

  // The invariants stand first (nothing is moved in front of an assumption
  // that no assignment precedes), so they are leading assumptions.
  Tnode* guard = tstore->mkTrue();
  if (invariant) *invariant = tstore->mkTrue();
  for (Instruction* i : *is) {
    if (!i->isAssumption()) break;
    Tnode* f = static_cast<Assumption*>(i)->getAssumption();
    if (invariant && isInvariant(i))
      *invariant = tstore->mkAnd(*invariant, f);
    else
      guard = tstore->mkAnd(guard, f);
  }
  for (Tnode* v : live) updates[v] = v;
  // The trailing assignments, read forwards: each variable's value after
  // them in terms of the values before them; every update then needs one
  // substitution (not one per assignment).
  auto tail = is->end();
  while (tail != is->begin() && (*(tail - 1))->isAssignment()) --tail;
  if (tail == is->end()) return guard;
  TnodeMap<Tnode*> state;
  for (auto it = tail; it != is->end(); ++it) {
    Assignment* s = static_cast<Assignment*>(*it);
    Tnode* value = tstore->substitute(s->getRHS(), state);
    state[s->getLHS()] = value;
  }
  for (auto& entry : updates) entry.second = tstore->substitute(entry.second, state);
  return guard;
}

void BasicPath::print(std::ostream& os) {
  os << "BASIC PATH " << identifier << std::endl;
  os << "  start location: " << start_location << std::endl;
  for (Instruction* i : instructions) {
    os << "    ";
    i->print(os, 0);
    os << std::endl;
  }
  os << "  end location: " << end_location << std::endl;
  os << "  PARENT PATH: ";
  if (parent_path) os << parent_path->identifier;
  else os << "X";
  os << std::endl;
  os << "  NEXT PATHS: ";
  for (BasicPath* p : next_paths) os << p->identifier << "; ";
  os << std::endl;
}
