// The simple-0 test (a flat control-flow automaton whose self-loops are
// simple k-assignments) and the bounded and acceleration-based proof
// obligations that decide such programs with the solver.
#include "cfg_simple0.h"

#include <cstdint>
#include <iostream>
#include <string>

#include "cfg.h"
#include "global.h"
#include "options.h"
#include "solver.h"
#include "term_walk.h"
#include "tstore.h"

namespace {

// The comparison is strict, so verbose(4) needs a verbosity of at least 5. Without a config every
// trace stays off.
bool verbose(int level) { return config && config->verbosity > level; }

// The text of a term for the traces. Values that reuse their subterms (a
// loop body adding its last two values) are small graphs whose text is
// exponential: past kMaxShownNodes nodes of the tree a term unfolds to,
// only that size is shown.
constexpr uint64_t kMaxShownNodes = uint64_t(1) << 16;

std::string shown(Tnode* t) {
  if (t->treeSize() > kMaxShownNodes)
    return "(a term of more than " + std::to_string(kMaxShownNodes) + " nodes)";
  return toString(t);
}

// Past this many proof paths a program is not decided directly (the
// simple-0 test answers no) and goes to the transition-system road.
constexpr std::size_t kMaxProofPaths = 10000;

// The path must hold at least one basic path, because front() is read unchecked. A path through
// locations 0, 1 and 2 prints as "l0 --a--> l1 --b--> l2", with the ids of the basic paths in
// place of a and b.
void printProofPath(std::ostream& os, ProofPath* path) {
  os << "    l" << path->front()->getStartingLocation();
  for (BasicPath* bp : *path) os << " --" << bp->getId() << "--> l" << bp->getEndingLocation();
  os << std::endl;
}

}  // namespace

// Fills both maps for one step: the values before it are the copies at `id`, the values after it
// those at `id + 1`. Step 0 ends in the copies numbered 1 and step 1 starts from them, so
// conjoining the formulas of consecutive steps links them with no extra equations.
void BasicPath::getPrimedVars(TnodeSet& program_vars, TnodeMap<Tnode*>& vars_id,
                              TnodeMap<Tnode*>& vars_id_id, unsigned id) {
  for (Tnode* v : program_vars) {
    vars_id[v] = stepVariable(v, id);
    vars_id_id[v] = stepVariable(v, id + 1);
  }
}

// One pass through the path as a formula: the guard over the copies before the step, and one
// equation per update. For x updated to x + 1 at step 0 the equation is x#1 = x#0 + 1.
Tnode* BasicPath::getPathFormula(TnodeSet& program_vars, TnodeMap<Tnode*>& vars_id,
                                 TnodeMap<Tnode*>& vars_id_id) {
  TnodeMap<Tnode*> updates;
  Tnode* guard = generateGuardAndUpdates(updates, program_vars);
  Tnode* f = tstore->substitute(guard, vars_id);
  // The two sides use different maps: the updated variable takes its copy after the step, while
  // the new value is read entirely in the copies before it. Using one map for both would turn x +
  // 1 into the contradiction x#0 = x#0 + 1.
  for (auto& [v, u] : updates)
    f = tstore->mkAnd(f, tstore->mkEq(tstore->substitute(v, vars_id_id),
                                      tstore->substitute(u, vars_id)));
  return f;
}

namespace {

// i <= q < i + n*k and k divides q - i: q is the iterator's value at one
// of the n turns.
Tnode* turnRange(Tnode* q, Tnode* i, Tnode* k, Tnode* n) {
  // With i = 0, k = 2 and n = 3 the three conditions leave q = 0, 2 and 4.
  Tnode* lhs = tstore->mkLeq(i, q);
  // Strict, because i + n*k is the value after the last turn and no turn starts with it: 6 in the
  // case i = 0, k = 2, n = 3.
  Tnode* upper = tstore->mkLt(q, tstore->mkPlus(i, tstore->mkTimes(n, k)));
  Tnode* step = tstore->mkEq(tstore->mkMod(tstore->mkMinus(q, i), k), tstore->mkNum(0));
  return tstore->mkAnd(lhs, tstore->mkAnd(upper, step));
}

}  // namespace

// States that the guard held at the start of each of the n turns, by asking it of every q in the
// turn range. For the guard i < 10 with i = 0 and k = 2, n = 5 passes with q up to 8, while n = 6
// brings in q = 10 and fails. The result is still over the plain program variables; the caller
// renames them to step copies. `q` must not occur in the guard, since it gets bound here.
Tnode* BasicPath::getAcceleratedGuard(Tnode* guard, Tnode* i, Tnode* k, Tnode* n, Tnode* q) {
  Tnode* lhs = turnRange(q, i, k, n);
  // Only the iterator is replaced. The other variables keep their values from before the first
  // turn, which isSimpleKAssignment justifies: live scalars do not change, and written arrays are
  // read only at the iterator.
  Tnode* rhs = tstore->substitute(guard, i, q);
  Tnode* body = tstore->mkImplies(lhs, rhs);
  Tnode* all = tstore->mkForall(q, body);
  if (verbose(4)) {
    std::cerr << "LHS: " << shown(lhs) << std::endl;
    std::cerr << "RHS: " << shown(rhs) << std::endl;
    std::cerr << "GuardBody: " << shown(body) << std::endl;
    std::cerr << "GuardForall: " << shown(all) << std::endl;
  }
  return all;
}

// Null when the update has no accelerated form (a variable dead at the
// loop head: its copy after the turns stays free).
Tnode* BasicPath::getAcceleratedUpdate(Tnode* v, Tnode* u, Tnode* i, Tnode* k, Tnode* n,
                                       TnodeMap<Tnode*>& vars_id, TnodeMap<Tnode*>& vars_id_id) {
  Tnode* next_v = tstore->substitute(v, vars_id_id);
  // An unchanged variable still needs its equation: without it the copy after the loop would be
  // free to take another value.
  if (u == v) return tstore->mkEq(next_v, tstore->substitute(v, vars_id));
  // The closed form after n steps of k: from i = 0 with k = 2 and n = 3 the next copy is 6.
  if (v == i)
    return tstore->mkEq(next_v, tstore->substitute(tstore->mkPlus(i, tstore->mkTimes(n, k)), vars_id));
  // Handles an array written once per turn at the iterator. The arguments of the store are the
  // array, the index and the value, in that order, and the comparisons are on term nodes, so the
  // index has to be the iterator itself and not a sum containing it.
  if (v->getSort()->isArray() && u->isStore() && u->getArg(1) == v && u->getArg(2) == i) {
    std::cerr << "----" << std::endl;
    std::cerr << "u: " << shown(u) << std::endl;
    std::cerr << "v: " << shown(v) << std::endl;
    std::cerr << "----" << std::endl;
    // A variable of its own for each array, bound by the quantifier returned below. It ranges over
    // all cells, not only the written ones.
    Tnode* q = tstore->getNewVar(tstore->getIntSort());
    Tnode* cond = tstore->substitute(turnRange(q, i, k, n), vars_id);
    // The order of the two substitutions matters. The iterator is first replaced by q, which gives
    // the value written in the turn that started at q; the remaining variables then get their step
    // copies. The other way round, the iterator would already be renamed and q would never enter
    // the value.
    Tnode* upd_val = tstore->substitute(tstore->substitute(u->getArg(3), i, q), vars_id);
    Tnode* upd_var_id = tstore->mkSelect(tstore->substitute(v, vars_id), q);
    Tnode* upd_var_id_id = tstore->mkSelect(next_v, q);
    // The two cases cover every index. With i = 0, k = 2 and n = 3, cells 0, 2 and 4 take the
    // written value and any other, such as 1 or 6, keeps its old one. Dropping the second case
    // would leave the untouched cells arbitrary after the loop.
    Tnode* first_case = tstore->mkImplies(cond, tstore->mkEq(upd_var_id_id, upd_val));
    Tnode* second_case =
        tstore->mkImplies(tstore->mkNot(cond), tstore->mkEq(upd_var_id_id, upd_var_id));
    if (verbose(4)) {
      std::cerr << "    cond: " << shown(cond) << std::endl;
      std::cerr << "    upd_val: " << shown(upd_val) << std::endl;
      std::cerr << "    upd_var_id: " << shown(upd_var_id) << std::endl;
      std::cerr << "    upd_var_id_id: " << shown(upd_var_id_id) << std::endl;
      std::cerr << "    first_case: " << shown(first_case) << std::endl;
      std::cerr << "    second_case: " << shown(second_case) << std::endl;
    }
    return tstore->mkForall(q, tstore->mkAnd(first_case, second_case));
  }
  return nullptr;
}

// Sums up one or more turns of a self-loop in a single formula. The path must have an iterator, as
// isSimpleKAssignment checks: the first entry of the map is read without a test for an empty one.
Tnode* BasicPath::getAcceleratedPathFormula(TnodeSet& program_vars, TnodeMap<Tnode*>& vars_id,
                                            TnodeMap<Tnode*>& vars_id_id) {
  TnodeMap<Tnode*> updates;
  Tnode* guard = generateGuardAndUpdates(updates, program_vars);
  TnodeMap<Tnode*> iterators;
  findIterators(updates, iterators);
  Tnode* i = iterators.begin()->first;
  Tnode* k = iterators.begin()->second;
  // n counts the turns and is bound by the existential at the end; q is bound by the universal
  // inside the guard. Both are fresh, so renaming to step copies leaves them alone.
  Tnode* n = tstore->getNewVar(tstore->getIntSort());
  Tnode* q = tstore->getNewVar(tstore->getIntSort());
  Tnode* acc_guard = tstore->substitute(getAcceleratedGuard(guard, i, k, n, q), vars_id);
  if (verbose(4)) std::cerr << "Guard: " << shown(acc_guard) << std::endl;
  // True is the neutral start of the conjunction, so updates without an accelerated form can
  // simply be left out.
  Tnode* acc_updates = tstore->mkTrue();
  for (auto& [v, u] : updates) {
    Tnode* a = getAcceleratedUpdate(v, u, i, k, n, vars_id, vars_id_id);
    if (verbose(4)) {
      std::cerr << "  Update: " << shown(v) << "  -->  " << shown(u) << std::endl;
      std::cerr << "  Accelerated: " << (a ? shown(a) : std::string("(free)")) << std::endl;
    }
    if (a) acc_updates = tstore->mkAnd(acc_updates, a);
  }
  // n > 0 keeps zero turns out of this formula. Leaving the loop without a turn is covered by
  // another proof path, the one that goes straight to an exit without the self-loop.
  Tnode* body = tstore->mkAnd(tstore->mkGt(n, tstore->mkNum(0)), tstore->mkAnd(acc_guard, acc_updates));
  return tstore->mkExists(n, body);
}

namespace {

void traceStepStart(BasicPath* bp, TnodeSet& program_vars, unsigned id) {
  if (!verbose(4)) return;
  std::cerr << "************ Accelerated proof obligation! **************" << std::endl;
  bp->print(std::cerr);
  std::cerr << std::endl << "Variables: ";
  for (Tnode* v : program_vars) std::cerr << shown(v) << " ";
  std::cerr << std::endl << "Id: " << id << std::endl;
}

void traceStepEnd(Tnode* f) {
  if (!verbose(4)) return;
  std::cerr << shown(f) << std::endl;
  std::cerr << "************ Accelerated proof obligation! **************" << std::endl;
}

void printCheckResult(status s) {
  std::cerr << "Proof obligation for this path is ";
  if (s == SAT) {
    std::cerr << "SAT" << std::endl;
    solver->printModel(std::cerr);
  } else if (s == UNSAT) {
    std::cerr << "UNSAT" << std::endl;
  } else {
    std::cerr << "UNKNOWN" << std::endl;
  }
}

// False when `t` reads an array term that is no variable, or an array of
// `written` at another index than `iterator`: a written cell read at a
// numeral may have changed in an earlier turn.
bool readsOnlyAtIterator(Tnode* t, Tnode* iterator, const TnodeSet& written) {
  // Stops at the first offending read. The index is compared as a node, so for a written array a
  // the read a[i] passes, while a[i - 1] is refused: with step 1 that cell was written in the
  // previous turn. Arrays outside `written` may be read at any index here. A read from a store, or
  // from a cell that is itself an array, is refused because its array is not a variable.
  return !anyNode(t, [&](Tnode* n) {
    if (!n->isSelect()) return false;
    Tnode* a = n->getArg(1);
    if (!a->isVar()) return true;
    return written.count(a) && n->getArg(2) != iterator;
  });
}

// The vector owns its paths. Lists that only borrow them, such as the result of errorPaths, must
// not be followed after this call.
void releaseProofPaths(std::vector<ProofPath*>& paths) {
  for (ProofPath* p : paths) delete p;
  paths.clear();
}

}  // namespace

// ---------------------------------------------------------------- paths

void BasicPath::findIterators(TnodeMap<Tnode*>& updates, TnodeMap<Tnode*>& iterators) {
  // An iterator is a variable whose new value is itself plus a positive numeral. Variables with
  // any other update are passed over without an error, so the map may stay empty or receive
  // several entries; the callers have to deal with that.
  for (auto& [v, u] : updates) {
    if (!v->isVar() || !u->isPlus()) continue;
    Tnode* a = u->getArg(1);
    Tnode* b = u->getArg(2);
    // The numeral may stand on either side: x + 2 and 2 + x both give step 2, while x + y leaves
    // this null and x is not recorded.
    Tnode* c = nullptr;
    if (a == v && b->isNum()) c = b;
    else if (a->isNum() && b == v) c = a;
    // A zero step is folded away by the store; only a positive one makes
    // the iterator's values pairwise different.
    if (c && solver->isSat(tstore->mkGeq(c, tstore->mkNum(0))) &&
        static_cast<Number*>(c)->getValue() > 0)
      iterators[v] = c;
  }
}

bool BasicPath::hasConstantUpdate(Tnode*, TnodeMap<Tnode*>&) { return true; }

// Decides whether getAcceleratedPathFormula may replace this path. `live` holds the variables live
// at the loop head, and only their updates are examined. Each test refuses on doubt, so a no means
// only that the path does not fit the pattern.
bool BasicPath::isSimpleKAssignment(TnodeSet& live) {
  if (verbose(3))
    std::cerr << "checking if path " << getId() << " is a simple-k-assignment" << std::endl;
  if (getStartingLocation() != getEndingLocation()) return false;
  TnodeMap<Tnode*> updates;
  Tnode* guard = generateGuardAndUpdates(updates, live);
  // A store into another store means two writes to the array in one turn, which the
  // one-cell-per-turn formula cannot express.
  for (auto& [v, u] : updates)
    if (u->isStore() && u->getArg(1)->isStore()) return false;

  TnodeMap<Tnode*> iterators;
  findIterators(updates, iterators);
  // Exactly one is needed. With none, nothing tells the turns apart. With two,
  // getAcceleratedUpdate would have a closed form only for the one chosen as iterator.
  if (iterators.size() != 1) {
    if (verbose(4))
      std::cerr << "Number of iterators (" << iterators.size()
                << ") different from what is expecting" << std::endl;
    return false;
  }
  if (verbose(4)) {
    std::cerr << "Iterators found:" << std::endl;
    for (auto& [v, k] : iterators) std::cerr << "  " << shown(v) << " --> " << shown(k) << std::endl;
  }
  Tnode* iterator = iterators.begin()->first;

  TnodeSet indexes;
  tstore->getArrayReads(guard, indexes);
  // A numeral index passes at this point, since an array the loop leaves alone has the same cell
  // in every turn. If the array turns out to be written, readsOnlyAtIterator refuses the numeral
  // below.
  for (Tnode* i : indexes) {
    if (!i->isNum() && i != iterator) {
      if (verbose(4))
        std::cerr << "An array is indexed in the guard by a var which is not the iterator"
                  << std::endl;
      return false;
    }
  }

  // The accelerated formula is exact only when every turn writes a cell no
  // other turn touches and reads what the loop has not written yet: each
  // live array is unchanged or written once at the iterator, every other
  // live scalar keeps its value, and the loop reads its written arrays at
  // the iterator only.
  TnodeSet written;
  for (auto& [v, u] : updates) {
    if (v == iterator || u == v) continue;
    if (!v->getSort()->isArray()) {
      if (verbose(4)) std::cerr << "A variable other than the iterator changes: " << shown(v) << std::endl;
      return false;
    }
    // The store must also go into the array's own old value: b updated to a store into a is
    // refused, because the cells of b outside the written ones would then come from a.
    if (!u->isStore() || u->getArg(1) != v || u->getArg(2) != iterator) {
      if (verbose(4)) std::cerr << "An array is written at an index which is not the iterator" << std::endl;
      return false;
    }
    if (anyNode(u->getArg(3), [](Tnode* n) { return n->isStore(); })) return false;
    written.insert(v);
  }
  // The reads are checked only once `written` is complete, since a value may read any array of the
  // loop. Take b[i] := 1 and a[i] := b[0] with i starting at 0 and step 1: the first turn changes
  // b[0], so the second reads a new value, while the accelerated formula would still use the old
  // one.
  if (!readsOnlyAtIterator(guard, iterator, written)) return false;
  for (Tnode* a : written)
    if (!readsOnlyAtIterator(updates[a]->getArg(3), iterator, written)) return false;
  return true;
}

// Asking again for the same variable and step gives back the same term, and this sharing is what
// joins one step's end to the next step's start. `v` must be a variable, because the cast is
// unchecked.
Tnode* stepVariable(Tnode* v, unsigned g) {
  // Program variables are named procedure_name and fresh ones @v_k; '#'
  // occurs in neither.
  std::string name = static_cast<Variable*>(v)->getName();
  name += "#" + std::to_string(g);
  Tnode* s = tstore->mkVar(name.c_str());
  // A name already taken by a variable of another sort gets further '#' signs until it is free or
  // has the right sort: "x#2", then "x#2#". Calls with the same arguments walk the same names, so
  // they end at the same copy.
  while (s && s->getSort() != v->getSort()) {
    name += "#";
    s = tstore->mkVar(name.c_str());
  }
  if (!s) s = tstore->declareVar(name.c_str(), v->getSort());
  return s;
}

// Takes the path literally, self-loops included: one step is one pass, and several turns need the
// path several times in the proof path.
Tnode* BasicPath::getBMCProofObligation(TnodeSet& program_vars, unsigned id) {
  traceStepStart(this, program_vars, id);
  TnodeMap<Tnode*> vars_id, vars_id_id;
  getPrimedVars(program_vars, vars_id, vars_id_id, id);
  Tnode* f = getPathFormula(program_vars, vars_id, vars_id_id);
  traceStepEnd(f);
  return f;
}

// A self-loop becomes a single step that stands for any positive number of turns, and every other
// path is taken once. Either way the step leads from the copies at `id` to those at `id + 1`, so
// the numbering does not depend on the number of turns.
Tnode* BasicPath::getAcceleratedProofObligation(TnodeSet& program_vars, unsigned id) {
  traceStepStart(this, program_vars, id);
  TnodeMap<Tnode*> vars_id, vars_id_id;
  getPrimedVars(program_vars, vars_id, vars_id_id, id);
  Tnode* f = getStartingLocation() == getEndingLocation()
                 ? getAcceleratedPathFormula(program_vars, vars_id, vars_id_id)
                 : getPathFormula(program_vars, vars_id, vars_id_id);
  traceStepEnd(f);
  return f;
}

// True when enumerating the proof paths (bounded ones with `bmc_depth`
// above 0) would pass kMaxProofPaths.
static bool tooManyProofPaths(CFG* cfg, unsigned bmc_depth) {
  // Runs the same enumeration as the two builders, but gives up once the limit is passed and frees
  // what it made.
  std::vector<ProofPath*> paths;
  auto it = cfg->location_paths.find(cfg->getLocation(cfg->cfg_start));
  if (it != cfg->location_paths.end())
    for (BasicPath* bp : it->second) paths.push_back(new ProofPath(1, bp));
  bool extended = true;
  // The limit is tested between rounds, so one round may overshoot it. It bounds the number of
  // paths and not their length: in the unbounded mode, ending relies on the automaton having no
  // cycles beyond single self-loops, which isSuperFlat establishes.
  while (extended && paths.size() <= kMaxProofPaths) {
    extended = false;
    std::vector<ProofPath*> new_paths;
    std::size_t existing = paths.size();
    for (std::size_t p = 0; p < existing; ++p) {
      // The call stands apart from the `||` below on purpose: inside it, short-circuiting would
      // skip the extension of the remaining paths once one had grown.
      bool e = bmc_depth == 0 ? cfg->addBasicBlockToProofPath(paths[p], new_paths)
                              : cfg->addBMCBasicBlockToProofPath(paths[p], new_paths, bmc_depth);
      extended = extended || e;
    }
    paths.insert(paths.end(), new_paths.begin(), new_paths.end());
  }
  bool too_many = paths.size() > kMaxProofPaths;
  releaseProofPaths(paths);
  return too_many;
}

// ---------------------------------------------------------------- automaton

void CFG::buildControlFlowAutomaton() {
  // Emptied first, so that a repeated call rebuilds the maps instead of mixing in paths from an
  // earlier state.
  control_flow_automaton.clear();
  location_paths.clear();
  // Each path is filed under its pair of locations, for the flatness tests, and under its start,
  // for walking onward. A location that no path leaves has no entry in location_paths, which is
  // why the walkers use find.
  for (BasicPath* bp : basic_paths) {
    control_flow_automaton[{bp->getStartingLocation(), bp->getEndingLocation()}].insert(bp);
    location_paths[bp->getStartingLocation()].insert(bp);
  }
  if (!verbose(3)) return;
  for (auto& [key, paths] : control_flow_automaton) {
    std::cerr << "(" << key.first << "," << key.second << ") --> ";
    for (BasicPath* bp : paths) std::cerr << bp->getId() << " ";
    std::cerr << std::endl;
  }
  for (auto& [l, paths] : location_paths) {
    std::cerr << l << " --> ";
    for (BasicPath* bp : paths) std::cerr << bp->getId() << " ";
    std::cerr << std::endl;
  }
}

// Flat means at most one self-loop per location and no cycle through several locations. The
// enumeration without a bound depends on both: it only refuses to repeat the last basic path, so
// two self-loops at a location, or a cycle 1 to 2 to 1, could alternate forever. This call also
// builds the maps that the other steps read.
bool CFG::isSuperFlat() {
  buildControlFlowAutomaton();
  for (auto& [key, paths] : control_flow_automaton) {
    unsigned s = key.first;
    if (s == key.second && paths.size() > 1) return false;
    // A new set for each start, since paths ruled out while looking for one location may lead to
    // another.
    BasicPathSet checked;
    if (canReachNoSelfLoops(s, s, checked)) {
      if (verbose(4)) std::cerr << "From " << s << " I can reach " << s << " without self loops" << std::endl;
      return false;
    }
  }
  return true;
}

// Depth-first search for a way from `from` to `l` that ignores self-loops. `checked` is shared by
// the whole recursion, so each basic path is followed at most once and the search ends even on
// cyclic graphs.
bool CFG::canReachNoSelfLoops(unsigned l, unsigned from, BasicPathSet& checked) {
  if (verbose(4)) std::cerr << "  Trying to reach " << l << " from " << from << std::endl;
  auto it = location_paths.find(from);
  if (it == location_paths.end()) return false;
  for (BasicPath* p : it->second) {
    if (checked.count(p) || p->getStartingLocation() == p->getEndingLocation()) continue;
    if (p->getEndingLocation() == l) return true;
    checked.insert(p);
    if (canReachNoSelfLoops(l, p->getEndingLocation(), checked)) return true;
  }
  return false;
}

// Reads the maps filled by buildControlFlowAutomaton, so isSuperFlat has to run first. Paths
// between different locations need no test, because they are never accelerated.
bool CFG::selfLoopsAreSimpleKAssignment() {
  for (auto& [key, paths] : control_flow_automaton) {
    if (key.first != key.second) continue;
    for (BasicPath* bp : paths)
      if (!bp->isSimpleKAssignment(live_variables[key.first])) return false;
  }
  // The obligations grow with the number of proof paths; a program with too
  // many is left to the engine rather than enumerated without end.
  const unsigned depth = config ? config->bmc_depth : 0;
  // Depth 0 selects the enumeration for the accelerated obligations, so the bounded one is counted
  // only when a nonzero depth is configured.
  if (tooManyProofPaths(this, 0) || (depth != 0 && tooManyProofPaths(this, depth))) {
    if (verbose(1))
      std::cerr << "Too many paths to the error location for the direct decision" << std::endl;
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- proof paths

bool CFG::addBasicBlockToProofPath(ProofPath* path, std::vector<ProofPath*>& new_paths) {
  BasicPath* last = path->back();
  unsigned e = last->getEndingLocation();
  // A path that has reached the end or the error location is complete and must not grow.
  if (e == getLocation(cfg_end) || e == getLocation(cfg_error)) return false;
  auto it = location_paths.find(e);
  if (it == location_paths.end()) return false;
  // The first continuation is appended in place, so the others must branch from this saved prefix.
  // With a self-loop L and an exit X after S, the path S becomes S L and the copy S X is added;
  // the next round turns S L into S L X.
  ProofPath before = *path;
  bool extended = false;
  for (BasicPath* b : it->second) {
    // One accelerated step already covers any positive number of turns, so taking the same
    // self-loop twice in a row would add nothing.
    if (b == last) continue;
    if (!extended) {
      path->push_back(b);
      extended = true;
    } else {
      ProofPath* copy = new ProofPath(before);
      copy->push_back(b);
      new_paths.push_back(copy);
    }
  }
  return extended;
}

void CFG::buildProofObligationsPaths(std::vector<ProofPath*>& paths) {
  auto it = location_paths.find(getLocation(cfg_start));
  if (it == location_paths.end()) return;
  for (BasicPath* bp : it->second) paths.push_back(new ProofPath(1, bp));
  bool extended = true;
  while (extended) {
    extended = false;
    std::vector<ProofPath*> new_paths;
    // New paths are gathered apart and joined after the pass, so the loop sees only the paths that
    // existed when the round began. They get their own continuations in the next round.
    std::size_t existing = paths.size();
    for (std::size_t p = 0; p < existing; ++p)
      if (addBasicBlockToProofPath(paths[p], new_paths)) extended = true;
    paths.insert(paths.end(), new_paths.begin(), new_paths.end());
  }
}

unsigned CFG::BMCPathOccurrences(ProofPath* path, BasicPath* bp) {
  unsigned n = 0;
  for (BasicPath* p : *path)
    if (p == bp) ++n;
  return n;
}

// Unlike addBasicBlockToProofPath this lets a basic path follow itself, which is how a loop is
// unrolled. With depth 2 the self-loop L gives S L and S L L, and a third L is refused. The count
// covers the whole proof path, not just consecutive uses. Depth 0 refuses every continuation.
bool CFG::addBMCBasicBlockToProofPath(ProofPath* path, std::vector<ProofPath*>& new_paths,
                                      unsigned bmc_depth) {
  unsigned e = path->back()->getEndingLocation();
  if (e == getLocation(cfg_end) || e == getLocation(cfg_error)) return false;
  auto it = location_paths.find(e);
  if (it == location_paths.end()) return false;
  ProofPath before = *path;
  bool extended = false;
  for (BasicPath* b : it->second) {
    if (BMCPathOccurrences(&before, b) >= bmc_depth) continue;
    if (!extended) {
      path->push_back(b);
      extended = true;
    } else {
      ProofPath* copy = new ProofPath(before);
      copy->push_back(b);
      new_paths.push_back(copy);
    }
  }
  return extended;
}

// The enumeration ends on any automaton, cyclic ones too, because the occurrence limit bounds the
// length of a path.
void CFG::buildBMCProofObligationsPaths(std::vector<ProofPath*>& paths, unsigned bmc_depth) {
  auto it = location_paths.find(getLocation(cfg_start));
  if (it == location_paths.end()) return;
  for (BasicPath* bp : it->second) paths.push_back(new ProofPath(1, bp));
  bool extended = true;
  while (extended) {
    extended = false;
    std::vector<ProofPath*> new_paths;
    std::size_t existing = paths.size();
    for (std::size_t p = 0; p < existing; ++p)
      if (addBMCBasicBlockToProofPath(paths[p], new_paths, bmc_depth)) extended = true;
    paths.insert(paths.end(), new_paths.begin(), new_paths.end());
  }
}

// ---------------------------------------------------------------- obligations

namespace {

// The error paths among `paths`, printed at verbosity above 3.
std::vector<ProofPath*> errorPaths(std::vector<ProofPath*>& paths, unsigned error_location) {
  if (verbose(3)) std::cerr << "Generated proof obligations for the follwing paths:" << std::endl;
  std::vector<ProofPath*> errors;
  for (ProofPath* p : paths) {
    // Paths that stop elsewhere, at the end location or where no continuation is left, do not
    // witness an error. The kept pointers still belong to `paths`.
    if (p->back()->getEndingLocation() != error_location) continue;
    errors.push_back(p);
    if (verbose(3)) printProofPath(std::cerr, p);
  }
  return errors;
}

}  // namespace

// Builds the disjunction over all error paths, each a conjunction of its steps; it is satisfiable
// exactly when one of those paths is. Without an error path the result is false.
Tnode* CFG::getAcceleratedProofObligation() {
  std::vector<ProofPath*> paths;
  buildProofObligationsPaths(paths);
  std::vector<ProofPath*> errors = errorPaths(paths, getLocation(cfg_error));
  TnodeSet program_vars;
  // Every step uses the same union of live variables. With a set per location, a variable missing
  // from one step would lose its link between the copies on either side.
  for (auto& [l, vars] : live_variables) program_vars.insert(vars.begin(), vars.end());

  Tnode* result = tstore->mkFalse();
  for (ProofPath* p : errors) {
    Tnode* obligation = tstore->mkTrue();
    for (unsigned g = 0; g < p->size(); ++g)
      obligation = tstore->mkAnd(obligation, (*p)[g]->getAcceleratedProofObligation(program_vars, g));
    if (verbose(3)) {
      std::cerr << "Checking the 'accelerated' proof obligation for the path " << std::endl;
      printProofPath(std::cerr, p);
      // This check only feeds the trace and leaves the result alone. The scope keeps one path's
      // obligation from constraining the next.
      solver->push(1);
      solver->add(obligation);
      printCheckResult(solver->check());
      solver->pop(1);
    }
    result = tstore->mkOr(result, obligation);
  }
  releaseProofPaths(paths);
  return result;
}

// Unlike the accelerated variant this always asks the solver, path by path, so an error on an
// early path spares the remaining ones.
Tnode* CFG::getBMCProofObligation(unsigned bmc_depth) {
  std::vector<ProofPath*> paths;
  buildBMCProofObligationsPaths(paths, bmc_depth);
  std::vector<ProofPath*> errors = errorPaths(paths, getLocation(cfg_error));
  TnodeSet program_vars;
  for (auto& [l, vars] : live_variables) program_vars.insert(vars.begin(), vars.end());

  Tnode* result = tstore->mkFalse();
  for (ProofPath* p : errors) {
    Tnode* obligation = tstore->mkTrue();
    for (unsigned g = 0; g < p->size(); ++g)
      obligation = tstore->mkAnd(obligation, (*p)[g]->getBMCProofObligation(program_vars, g));
    if (verbose(3)) {
      std::cerr << "Checking the BMC proof obligation for the path " << std::endl;
      printProofPath(std::cerr, p);
    }
    solver->push(1);
    if (verbose(3)) std::cerr << "  " << shown(obligation) << std::endl;
    solver->add(obligation);
    status s = solver->check();
    if (verbose(3)) printCheckResult(s);  // before the pop: the model is the check's
    solver->pop(1);
    // One satisfiable path settles the question, and true stands for the whole disjunction. The
    // paths have to be released here as well, since this return skips the release at the end.
    if (s == SAT) {
      releaseProofPaths(paths);
      return tstore->mkTrue();
    }
    // Reached for UNSAT and for UNKNOWN alike. Keeping the obligation means an undecided path
    // still counts in the returned formula instead of passing for unreachable.
    result = tstore->mkOr(result, obligation);
  }
  releaseProofPaths(paths);
  return result;
}
