// The abstract-interpretation fixpoint over the basic paths of one graph,
// generic in its domain D. Every location gets a value of D that
// over-approximates the states reachable there; at the end each location's
// value is prepended, as an assumption, to the paths that leave it.
//
// D offers: static D* abstract(Tnode*) (called with True and False),
// D* sp(Instruction*), D* spInPlace(Instruction*), bool implies(D*),
// static D* dsj(D*, D*), static D* widening(D* old, D* new),
// Tnode* toTnode(), print(ostream&), static bool leavesUnchanged(Instruction*)
// (sp of it hands back its own value, whatever the value) and
// size_t memoryInBytes(). Values are immutable; an operation returns a new
// value or one of its arguments, and the framework deletes the values it no
// longer holds. The one exception is spInPlace, which the framework calls
// only on a value it alone holds and gives up: it returns that value,
// changed, or a new one. sp may depend only on the value and on what the
// instruction says (the formula of an assumption, the target and right side
// of an assignment).
//
// A path may join into its target `widening_iterations` times in a row;
// the next change of the target is a widening, after which the count starts
// again. Should a location still keep changing after many widenings, it is
// given the top value, so the iteration always ends. A location left by
// many paths takes them together (see propagateTogether).
//
// A domain may bound its work: past the bound one of its operations throws
// AI_BudgetExceeded. The fixpoint then stops where it is (stoppedAtBudget),
// and its values are no invariants yet; keepInductive() keeps those that
// are, and gives every other location the top value. finalize() gives a
// location whose formula its bound cut short no assumption.
#ifndef KESTRIN_AI_AI_FRAMEWORK_H
#define KESTRIN_AI_AI_FRAMEWORK_H

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ai_budget.h"
#include "basic_path.h"
#include "global.h"
#include "options.h"
#include "tstore.h"

template <class D>
class AI_Framework {
 public:
  explicit AI_Framework(unsigned widening_iterations) : widening_iterations(widening_iterations) {}
  ~AI_Framework() {
    clearMemo();
    for (auto& e : mu) release(e.second);
    // Values still held by a step that the work bound interrupted.
    for (auto& e : holders) delete e.first;
  }
  AI_Framework(const AI_Framework&) = delete;
  AI_Framework& operator=(const AI_Framework&) = delete;

  void addBasicPaths(BasicPathSet& all) {
    for (BasicPath* p : all) addBasicPath(p);
  }
  void addBasicPath(BasicPath* p) {
    paths[p->getStartingLocation()].insert(p);
    bps.insert(p);
  }
  void setStartLocation(unsigned l) { start = l; }

  void abstractPropagate() {
    try {
      iterate();
    } catch (const AI_BudgetExceeded&) {
      stopped = true;
      S.clear();
    }
    clearMemo();
    if (verbose()) {
      std::cerr << "\n\n\nDONE!" << std::endl;
      printMu(std::cerr);
      tstore->printPPL_Vars(std::cerr);
    }
  }

  // True when the domain's work bound stopped abstractPropagate.
  bool stoppedAtBudget() const { return stopped; }

  // After a stop at the bound: keeps the values that together form an
  // inductive invariant, that is the largest set K of locations such that
  // the start, when in K, holds every state, and every path into a
  // location of K starts in K and its post-state lies inside the value of
  // its end. Every other location gets the top value: the states reaching
  // it are no longer bounded by anything the fixpoint computed. Should the
  // bound run out again during the check, no location keeps its value.
  // Returns the number of locations given the top value.
  size_t keepInductive() {
    std::set<unsigned> kept;
    for (auto& e : mu) kept.insert(e.first);
    try {
      D* top = D::abstract(tstore->mkTrue());
      retain(top);
      bool start_holds = top->implies(mu[start]);
      release(top);
      if (!start_holds) kept.erase(start);
      // The inclusion of each path's post-state, found once: the values
      // no longer change.
      std::unordered_map<BasicPath*, bool> included;
      for (auto& entry : paths) {
        for (BasicPath* p : entry.second) {
          D* v = postState(entry.first, p);
          included[p] = v->implies(mu[p->getEndingLocation()]);
          release(v);
        }
      }
      clearMemo();
      for (bool changed = true; changed;) {
        changed = false;
        for (BasicPath* p : bps) {
          unsigned e = p->getEndingLocation();
          if (kept.count(e) && (!kept.count(p->getStartingLocation()) || !included[p])) {
            kept.erase(e);
            changed = true;
          }
        }
      }
    } catch (const AI_BudgetExceeded&) {
      clearMemo();
      kept.clear();
    }
    size_t dropped = 0;
    for (auto& e : mu) {
      if (kept.count(e.first)) continue;
      assign(e.first, D::abstract(tstore->mkTrue()));
      ++dropped;
    }
    return dropped;
  }

  size_t numberOfLocations() const { return mu.size(); }

  void finalize() {
    if (verbose()) std::cerr << "************* FINALIZING ************" << std::endl;
    // One formula per location, however many paths leave it.
    std::map<unsigned, Tnode*> formulas;
    for (BasicPath* p : bps) {
      unsigned l = p->getStartingLocation();
      auto it = formulas.find(l);
      if (it == formulas.end()) it = formulas.emplace(l, formulaOf(l)).first;
      Tnode* f = it->second;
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

  // Locations whose formula the work bound cut short in finalize().
  size_t formulasCutShort() const { return cut_formulas; }

  // The value of location `l`, null for a location no path touches. It
  // belongs to the framework and lives as long as it.
  D* getValue(unsigned l) {
    auto it = mu.find(l);
    return it == mu.end() ? nullptr : it->second;
  }

 private:
  void iterate() {
    computeLiveness();
    setUp();
    assign(start, D::abstract(tstore->mkTrue()));
    S.insert(start);
    while (!S.empty()) {
      unsigned l = choose();
      if (verbose()) std::cerr << "*** New iteration with starting location " << l << std::endl;
      auto leaving = paths.find(l);
      if (leaving == paths.end()) continue;
      if (leaving->second.size() > kMaxPathsInTurn) {
        propagateTogether(l, leaving->second);
      } else {
        propagateInTurn(l, leaving->second);
      }
    }
  }

  // The formula of mu[l]; True (no assumption) when the work bound cuts
  // it short.
  Tnode* formulaOf(unsigned l) {
    try {
      return mu[l]->toTnode();
    } catch (const AI_BudgetExceeded&) {
      ++cut_formulas;
      return tstore->mkTrue();
    }
  }

  // Widenings at one location before it is given the top value.
  static constexpr unsigned kMaxWidenings = 64;

  // Locations left by more paths than this take their paths together (see
  // propagateTogether). Up to it, paths in turn cost at most a few hundred
  // joins per location and keep the order of evaluation small programs
  // have always had (and so their invariants); 2^6 paths is six branches
  // in one loop body.
  static constexpr size_t kMaxPathsInTurn = 64;

  static bool verbose() { return config && config->verbosity > 3; }

  void tracePath(BasicPath* p) {
    printMu(std::cerr);
    p->print(std::cerr);
    std::cerr << std::endl;
  }

  void traceEnd(D* v) {
    std::cerr << "At the end we get: ";
    v->print(std::cerr);
    std::cerr << std::endl;
  }

  // A path already followed from this very value of l has its post-state
  // inside mu[e] (a target only ever grows): following it again would
  // change nothing. Marks p as followed from the current value.
  bool alreadyFollowed(unsigned l, BasicPath* p) {
    uint64_t now = version[l];
    auto seen = evaluated_at.find(p);
    bool same = seen != evaluated_at.end() && seen->second == now;
    evaluated_at[p] = now;
    return same && !verbose();
  }

  // The paths leaving l in turn, each from mu[l] as it is then (a path that
  // ends at l changes what the next one starts from), each changing its
  // target at once.
  void propagateInTurn(unsigned l, const BasicPathSet& leaving) {
    BasicPathSet copy = leaving;
    for (BasicPath* p : copy) {
      if (verbose()) tracePath(p);
      if (alreadyFollowed(l, p)) continue;
      D* v = postState(l, p);
      if (verbose()) traceEnd(v);
      unsigned e = p->getEndingLocation();
      if (!inside(v, e)) {
        change(e, {p}, v);
        // Whatever the change, the new mu[e] contains v.
        if (!verbose() && inMemo(v)) known_inside[v] = {e, version[e]};
      }
      release(v);
      if (verbose()) printMu(std::cerr);
    }
  }

  // Many paths leave l (k branches in a loop body make 2^k): followed in
  // turn, each one that ends at l would change mu[l] for the next, every
  // path would join into its target widening_iterations times before any
  // widening, and no work could be shared between paths. So they all start
  // from the value mu[l] has when l is taken from the worklist, the
  // post-states that fall outside their target are joined per target, and
  // each target changes once, at the end: by a join, or by a widening when
  // one of the paths that reach it has used up its joins. This visits the
  // values in another order than taking the paths in turn, and may end on
  // other (equally sound) invariants; it ends on a post-fixpoint all the
  // same, since a changed location goes back on the worklist and is
  // followed again from its new value.
  void propagateTogether(unsigned l, const BasicPathSet& leaving) {
    struct Change {
      std::vector<BasicPath*> paths;
      D* hull = nullptr;
      std::unordered_map<D*, bool> joined;  // post-states already in `hull`
    };
    std::map<unsigned, Change> changes;
    for (BasicPath* p : leaving) {
      if (verbose()) tracePath(p);
      if (alreadyFollowed(l, p)) continue;
      D* v = postState(l, p);
      if (verbose()) traceEnd(v);
      unsigned e = p->getEndingLocation();
      if (!inside(v, e)) {
        Change& c = changes[e];
        c.paths.push_back(p);
        if (!c.hull) {
          c.hull = v;
          retain(v);
        } else if (!c.joined.count(v) && !v->implies(c.hull)) {
          D* h = D::dsj(c.hull, v);
          retain(h);
          release(c.hull);
          c.hull = h;
        }
        // Held until the end of the turn, so no other value takes its
        // address meanwhile.
        if (c.joined.emplace(v, true).second) retain(v);
      }
      release(v);
    }
    for (auto& entry : changes) {
      change(entry.first, entry.second.paths, entry.second.hull);
      release(entry.second.hull);
      for (auto& j : entry.second.joined) release(j.first);
    }
    if (verbose() && !changes.empty()) printMu(std::cerr);
  }

  // Target e takes in v, the post-state of `from` (or the join of theirs):
  // a join while each of these paths has joins left, otherwise a widening,
  // after which their counts start again.
  void change(unsigned e, const std::vector<BasicPath*>& from, D* v) {
    bool widen = false;
    for (BasicPath* p : from) widen = widen || iterations[p] >= widening_iterations;
    if (!widen) {
      assign(e, D::dsj(mu[e], v));
      for (BasicPath* p : from) iterations[p]++;
    } else {
      if (++widenings[e] > kMaxWidenings) {
        assign(e, D::abstract(tstore->mkTrue()));
      } else {
        D* joined = D::dsj(v, mu[e]);
        retain(joined);
        assign(e, D::widening(mu[e], joined));
        release(joined);
      }
      for (BasicPath* p : from) iterations[p] = 0;
    }
    S.insert(e);
  }

  // Every location a path touches starts from bottom (one fresh value per
  // location).
  void setUp() {
    std::set<unsigned> reset;
    for (auto& entry : paths) {
      for (BasicPath* p : entry.second) {
        for (unsigned l : {p->getStartingLocation(), p->getEndingLocation()})
          if (reset.insert(l).second) assign(l, D::abstract(tstore->mkFalse()));
        iterations[p] = 0;
      }
    }
  }

  unsigned choose() {
    unsigned l = *S.begin();
    S.erase(S.begin());
    return l;
  }

  // A point of a path where its value is worth keeping: after `after`
  // instructions, where some path leaving the same location parts from it
  // or ends, or at its own end. `segment` names what the steps since the
  // point before say, those that change no value left out (0 when they all
  // do); `chain` the variables forgotten on the way there.
  struct KeepPoint {
    size_t after;
    uint32_t segment;
    uint32_t chain;
  };
  // Where a path's value is worth keeping, and the variables forgotten
  // after its last instruction, which only its end location does not need
  // (0: none).
  struct Plan {
    std::vector<KeepPoint> points;
    uint32_t end_drop = 0;
  };
  // Before instruction `pos` (after the last one when `pos` is the length
  // of the path): forget drop set `drop` (0: none), and when `skip`, pass
  // the instruction by, since it only assigns a variable that is dead.
  struct Mark {
    uint32_t pos;
    uint32_t drop;
    bool skip;
  };

  // ---- Liveness of the variables the domain tracks
  //
  // Variables are numbered as the framework meets them; a set of them is a
  // sorted vector of those numbers.
  using VarSet = std::vector<uint32_t>;
  static constexpr uint32_t kNoVar = ~uint32_t(0);

  static VarSet unite(const VarSet& a, const VarSet& b) {
    VarSet r;
    r.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(r));
    return r;
  }
  static VarSet minus(const VarSet& a, const VarSet& b) {
    VarSet r;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(r));
    return r;
  }

  // The post-state of path p from mu[l], held once for the caller.
  //
  // Paths share much of their work: the paths leaving a location share
  // prefixes (k branches in a loop body make 2^k paths), and two branches
  // that make the same change (s := s + 1 on either side of a condition
  // outside the domain) lead to the same states. A post-state depends only
  // on the value and on what the steps say, so the memo keeps, while the
  // start value mu[l] stays the same, the values at the points where paths
  // leaving l part or end (see Plan), each keyed by the value kept at the
  // point before (its anchor) and by what the steps between the two say,
  // leaving out those that change no value (its segment). Between those
  // points nothing is kept: the steps are followed only when a point misses
  // the memo, and in place, so a long path holds one value at a time
  // instead of one per step. A shared prefix is followed once, and paths
  // that make the same changes end in the same value object, whose
  // inclusion in the target is then known (`known_inside`). The steps are
  // the instructions and the forgetting of the variables that die (see
  // planOf); the result is the one of following them all. At high
  // verbosity the trace shows every instruction, so there nothing is
  // reused.
  D* postState(unsigned l, BasicPath* p) {
    D* from = mu[l];
    bool reuse = !verbose();
    if (reuse && (memo_start != from || memo.size() > kMaxMemo || memo_bytes > kMaxMemoBytes)) {
      clearMemo();
      memo_start = from;
      retain(from);
    }
    const std::vector<Instruction*>& instructions = p->getInstructions();
    const Plan& plan = planOf(p);
    D* anchor = from;
    D* value = from;  // the value after instructions [0, done)
    retain(value);
    size_t done = 0;
    for (const KeepPoint& point : plan.points) {
      if (reuse) {
        // No change since the anchor: the value is the anchor.
        if (point.segment == 0) {
          done = point.after;
          continue;
        }
        auto hit = memo.find({anchor, point.segment});
        if (hit != memo.end()) {
          retain(hit->second);
          release(value);
          value = hit->second;
          done = point.after;
          anchor = value;
          continue;
        }
      }
      value = follow(value, instructions, done, point);
      done = point.after;
      // Past the memo's room the rest of the path is followed as it is.
      if (!reuse || memo_bytes + value->memoryInBytes() > kMaxMemoBytes) {
        reuse = false;
        continue;
      }
      memo_bytes += value->memoryInBytes();
      // The memo holds both sides of each entry, so no address it knows
      // can be reused while it is kept.
      retain(anchor);
      retain(value);
      memo.emplace(MemoKey{anchor, point.segment}, value);
      memo_values.insert(value);
      anchor = value;
    }
    if (plan.end_drop != 0) value = forget(value, plan.end_drop);
    return value;
  }

  // v followed from instruction `from` to the keep point: its
  // instructions, and the variables that die on the way forgotten.
  D* follow(D* v, const std::vector<Instruction*>& instructions, size_t from,
            const KeepPoint& point) {
    const std::vector<Mark>& marks = chains[point.chain];
    auto m = std::lower_bound(marks.begin(), marks.end(), from,
                              [](const Mark& a, size_t pos) { return a.pos < pos; });
    for (size_t q = from;; ++q) {
      bool skip = false;
      for (; m != marks.end() && m->pos == q; ++m) {
        if (m->drop != 0) v = forget(v, m->drop);
        skip = skip || m->skip;
      }
      if (q == point.after) break;
      if (verbose()) {
        std::cerr << "  -- Instruction: ";
        instructions[q]->print(std::cerr, 0);
        std::cerr << std::endl;
      }
      if (!skip) v = step(v, instructions[q]);
    }
    return v;
  }

  // The post-state of i from v, which the caller holds and gives up for
  // the result. A value nobody else holds is changed in place.
  D* step(D* v, Instruction* i) {
    if (D::leavesUnchanged(i)) return v;
    return replace(v, soleHolder(v) ? v->spInPlace(i) : v->sp(i));
  }

  // v with the variables of drop set `drop` forgotten, as step.
  D* forget(D* v, uint32_t drop) {
    const std::vector<Tnode*>& vars = drop_sets[drop];
    return replace(v, soleHolder(v) ? v->forgetInPlace(vars) : v->forget(vars));
  }

  bool soleHolder(D* v) {
    auto held = holders.find(v);
    return held != holders.end() && held->second == 1;
  }

  // `next` takes the place of v, which the caller held.
  D* replace(D* v, D* next) {
    if (next != v) {
      retain(next);
      release(v);
    }
    return next;
  }

  // v is the memo's start value or one of its values: its address then
  // stays its own as long as the memo is kept.
  bool inMemo(D* v) { return v == memo_start || memo_values.count(v) != 0; }

  // The plans of all the paths leaving p's start location, made once, read
  // off a trie of what their instructions say.
  //
  // A value keeps only the variables that may still be read: at each node
  // of the trie, those live after it on some path through it (with the
  // variables live at each path's end location, see computeLiveness). So
  // a variable is forgotten right after the step that reads it last, or
  // where the paths part, for the paths that do not read it again, and an
  // assignment to a variable nobody reads again is passed by. Forgetting a
  // variable projects it out, which is exact for the others, so the
  // post-states at the end are the same as if nothing was forgotten; the
  // values on the way only stay as small as what the paths still relate.
  // What a node forgets depends only on the node, so paths through it
  // share its value.
  const Plan& planOf(BasicPath* p) {
    auto it = plans.find(p);
    if (it != plans.end()) return it->second;
    struct Node {
      uint32_t parent;
      uint32_t through;
      uint32_t children;
      Instruction* instruction;
    };
    std::unordered_map<TrieKey, uint32_t, TrieHash> children;
    std::vector<Node> nodes{{0, 0, 0, nullptr}};
    std::vector<uint32_t> along;  // the node after each instruction, path after path
    std::vector<uint32_t> ends;   // the node each path ends at
    auto from = paths.find(p->getStartingLocation());
    BasicPathSet alone{p};
    const BasicPathSet& leaving = from == paths.end() ? alone : from->second;
    for (BasicPath* q : leaving) {
      uint32_t node = 0;
      for (Instruction* i : q->getInstructions()) {
        Content content = contentOf(i);
        auto c = children.emplace(TrieKey{node, content.a, content.b, 0},
                                  static_cast<uint32_t>(nodes.size()));
        if (c.second) {
          nodes.push_back({node, 0, 0, i});
          ++nodes[node].children;
        }
        node = c.first->second;
        ++nodes[node].through;
        along.push_back(node);
      }
      ends.push_back(node);
    }
    children.clear();

    // What each node forgets, bottom-up (a node comes after its parent).
    // A node where paths part or end keeps the live sets of its children
    // until it is reached; any other passes its set on to its parent.
    std::vector<BasicPath*> by_index(leaving.begin(), leaving.end());
    std::unordered_map<uint32_t, std::vector<size_t>> ending;  // node -> paths ending there
    for (size_t k = 0; k < ends.size(); ++k) ending[ends[k]].push_back(k);
    auto parts = [&](uint32_t n) { return nodes[n].children > 1 || ending.count(n) != 0; };
    auto liveAtEnd = [&](size_t k) -> const VarSet& {
      return live_at[by_index[k]->getEndingLocation()];
    };
    std::unordered_map<uint32_t, VarSet> live_after, live_before;
    std::unordered_map<uint32_t, std::vector<uint32_t>> waiting;  // parting node -> children
    std::unordered_map<uint32_t, uint32_t> drop_before, drop_after;
    std::unordered_set<uint32_t> skipped;
    std::vector<uint32_t> end_drops(ends.size(), 0);
    for (auto& e : ending)
      for (size_t k : e.second) live_after[e.first] = unite(live_after[e.first], liveAtEnd(k));
    for (size_t index = nodes.size(); index-- > 0;) {
      uint32_t n = static_cast<uint32_t>(index);
      VarSet after;
      auto a = live_after.find(n);
      if (a != live_after.end()) {
        after = std::move(a->second);
        live_after.erase(a);
      }
      auto e = ending.find(n);
      if (e != ending.end())
        for (size_t k : e->second) end_drops[k] = dropId(minus(after, liveAtEnd(k)));
      auto w = waiting.find(n);
      if (w != waiting.end()) {
        for (uint32_t c : w->second) {
          drop_before[c] = dropId(minus(after, live_before[c]));
          live_before.erase(c);
        }
        waiting.erase(w);
      }
      if (n == 0) break;
      const Facts& f = factsOf(nodes[n].instruction);
      VarSet touched = f.uses;
      if (f.def != kNoVar) touched = unite(touched, VarSet{f.def});
      uint32_t dropped = dropId(minus(touched, after));
      if (dropped != 0) drop_after[n] = dropped;
      if (f.def != kNoVar) {
        if (!std::binary_search(after.begin(), after.end(), f.def)) {
          skipped.insert(n);
        } else {
          after = minus(after, VarSet{f.def});
        }
      }
      VarSet before = unite(after, f.uses);
      uint32_t parent = nodes[n].parent;
      if (parts(parent)) {
        live_after[parent] = unite(live_after[parent], before);
        live_before[n] = std::move(before);
        waiting[parent].push_back(n);
      } else {
        live_after[parent] = std::move(before);
      }
    }

    // The plans, and the marks of the chain of nodes that ends at each
    // keep point (made once, shared by the paths through it).
    std::unordered_map<uint32_t, uint32_t> chain_of;  // last node of a chain -> chain
    size_t n = 0;
    size_t k = 0;
    std::vector<Mark> marks;
    for (BasicPath* q : leaving) {
      const std::vector<Instruction*>& instructions = q->getInstructions();
      Plan plan;
      plan.end_drop = end_drops[k++];
      uint32_t segment = 0;
      marks.clear();
      for (size_t j = 0; j < instructions.size(); ++j, ++n) {
        uint32_t node = along[n];
        uint32_t pos = static_cast<uint32_t>(j);
        auto b = drop_before.find(node);
        if (b != drop_before.end() && b->second != 0) {
          segment = segmentOf(segment, dropContent(b->second));
          marks.push_back({pos, b->second, false});
        }
        bool skip = skipped.count(node) != 0;
        if (skip) marks.push_back({pos, 0, true});
        if (!skip && !D::leavesUnchanged(instructions[j]))
          segment = segmentOf(segment, contentOf(instructions[j]));
        auto d = drop_after.find(node);
        if (d != drop_after.end()) {
          segment = segmentOf(segment, dropContent(d->second));
          marks.push_back({pos + 1, d->second, false});
        }
        if (j + 1 == instructions.size() || nodes[along[n]].through != nodes[along[n + 1]].through) {
          auto c = chain_of.emplace(node, static_cast<uint32_t>(chains.size()));
          if (c.second) chains.push_back(marks);
          plan.points.push_back({j + 1, segment, c.first->second});
          marks.clear();
          segment = 0;
        }
      }
      plans[q] = std::move(plan);
    }
    return plans[p];
  }

  uint32_t numberOf(Tnode* v) {
    auto it = var_numbers.emplace(v, static_cast<uint32_t>(numbered.size()));
    if (it.second) numbered.push_back(v);
    return it.first->second;
  }

  // What an instruction writes (kNoVar: no tracked variable) and reads.
  struct Facts {
    uint32_t def = kNoVar;
    VarSet uses;
  };
  const Facts& factsOf(Instruction* i) {
    auto it = facts.find(i);
    if (it != facts.end()) return it->second;
    Facts f;
    TnodeSet read;
    if (i->isAssumption()) {
      static_cast<Assumption*>(i)->getAssumption()->freeVars(read);
    } else {
      Assignment* a = static_cast<Assignment*>(i);
      a->getRHS()->freeVars(read);
      if (D::tracks(a->getLHS())) f.def = numberOf(a->getLHS());
    }
    for (Tnode* v : read)
      if (D::tracks(v)) f.uses.push_back(numberOf(v));
    std::sort(f.uses.begin(), f.uses.end());
    return facts.emplace(i, std::move(f)).first->second;
  }

  // The variables live at each location, the least fixpoint over the
  // paths: live at a path's start are those it reads before it writes
  // them, and those live at its end that it does not write.
  void computeLiveness() {
    std::map<unsigned, std::set<unsigned>> into;  // location -> starts of the paths into it
    std::set<unsigned> work;
    for (auto& entry : paths) {
      work.insert(entry.first);
      for (BasicPath* p : entry.second) into[p->getEndingLocation()].insert(entry.first);
    }
    std::vector<uint32_t> stamp;
    uint32_t generation = 0;
    VarSet seen;
    while (!work.empty()) {
      unsigned l = *work.begin();
      work.erase(work.begin());
      VarSet now = live_at[l];
      for (BasicPath* p : paths[l]) {
        ++generation;
        seen.clear();
        auto mark = [&](uint32_t v) {
          if (v >= stamp.size()) stamp.resize(numbered.size() + 1, 0);
          if (stamp[v] != generation) {
            stamp[v] = generation;
            seen.push_back(v);
          }
        };
        for (uint32_t v : live_at[p->getEndingLocation()]) mark(v);
        const std::vector<Instruction*>& instructions = p->getInstructions();
        for (auto i = instructions.rbegin(); i != instructions.rend(); ++i) {
          const Facts& f = factsOf(*i);
          if (f.def != kNoVar && f.def < stamp.size()) stamp[f.def] = 0;
          for (uint32_t v : f.uses) mark(v);
        }
        VarSet in;
        for (uint32_t v : seen)
          if (stamp[v] == generation) in.push_back(v);
        std::sort(in.begin(), in.end());
        in.erase(std::unique(in.begin(), in.end()), in.end());
        now = unite(now, in);
      }
      if (now.size() == live_at[l].size()) continue;
      live_at[l] = std::move(now);
      for (unsigned b : into[l]) work.insert(b);
    }
  }

  // The number of a set of variables to forget (0: the empty set).
  uint32_t dropId(const VarSet& vars) {
    if (vars.empty()) return 0;
    auto it = drop_ids.emplace(vars, static_cast<uint32_t>(drop_sets.size()));
    if (it.second) {
      std::vector<Tnode*> terms;
      for (uint32_t v : vars) terms.push_back(numbered[v]);
      drop_sets.push_back(std::move(terms));
    }
    return it.first->second;
  }


  // v inside mu[e]; answers known from earlier paths are reused.
  bool inside(D* v, unsigned e) {
    if (!verbose()) {
      auto it = known_inside.find(v);
      if (it != known_inside.end() && it->second.first == e && it->second.second == version[e])
        return true;
    }
    if (!v->implies(mu[e])) return false;
    if (!verbose() && inMemo(v)) known_inside[v] = {e, version[e]};
    return true;
  }

  // A memoized value: the value it was computed from (its anchor) and the
  // segment followed since.
  struct MemoKey {
    D* anchor;
    uint32_t segment;
    bool operator==(const MemoKey& o) const { return anchor == o.anchor && segment == o.segment; }
  };
  struct MemoHash {
    size_t operator()(const MemoKey& k) const {
      return std::hash<const void*>()(k.anchor) * 1000003u ^ std::hash<uint32_t>()(k.segment);
    }
  };
  // What a step says: an assumption its formula, an assignment its target
  // and right side (never null, which tells the two apart), forgetting
  // variables the number of their drop set.
  struct Content {
    Tnode* a;
    Tnode* b;
    uint32_t drop;
  };
  static Content contentOf(Instruction* i) {
    if (i->isAssumption()) return {static_cast<Assumption*>(i)->getAssumption(), nullptr, 0};
    Assignment* a = static_cast<Assignment*>(i);
    return {a->getLHS(), a->getRHS(), 0};
  }
  // What forgetting a drop set says, for the segments.
  static Content dropContent(uint32_t drop) { return {nullptr, nullptr, drop}; }

  struct TrieKey {
    uint32_t parent;
    Tnode* a;
    Tnode* b;
    uint32_t drop;
    bool operator==(const TrieKey& o) const {
      return parent == o.parent && a == o.a && b == o.b && drop == o.drop;
    }
  };
  struct TrieHash {
    size_t operator()(const TrieKey& k) const {
      size_t h = std::hash<uint32_t>()(k.parent);
      h = h * 1000003u ^ std::hash<const void*>()(k.a);
      h = h * 1000003u ^ std::hash<const void*>()(k.b);
      return h * 1000003u ^ std::hash<uint32_t>()(k.drop);
    }
  };

  // The segment that continues `segment` with a step that says `content`.
  uint32_t segmentOf(uint32_t segment, Content content) {
    auto it = segments.emplace(TrieKey{segment, content.a, content.b, content.drop},
                               static_cast<uint32_t>(segments.size() + 1));
    return it.first->second;
  }

  void clearMemo() {
    for (auto& e : memo) {
      release(e.first.anchor);
      release(e.second);
    }
    memo.clear();
    memo_values.clear();
    memo_bytes = 0;
    if (memo_start) release(memo_start);
    memo_start = nullptr;
    known_inside.clear();
  }

  // Values are counted by their holders (mu, the memo, a path being
  // followed), since
  // a domain may hand back one of its arguments; a value is released when
  // its last holder lets it go.
  void retain(D* v) { ++holders[v]; }
  void release(D* v) {
    auto it = holders.find(v);
    if (it == holders.end()) return;
    if (--it->second == 0) {
      holders.erase(it);
      delete v;
    }
  }
  void assign(unsigned l, D* v) {
    ++version[l];
    retain(v);
    auto it = mu.find(l);
    if (it == mu.end()) {
      mu[l] = v;
      return;
    }
    D* old = it->second;
    it->second = v;
    release(old);
  }

  unsigned widening_iterations;
  unsigned start = 0;
  bool stopped = false;
  std::map<unsigned, D*> mu;
  std::map<BasicPath*, unsigned, BasicPathLess> iterations;
  std::map<unsigned, BasicPathSet> paths;
  std::set<unsigned> S;
  BasicPathSet bps;
  std::map<unsigned, unsigned> widenings;
  size_t cut_formulas = 0;
  std::unordered_map<D*, unsigned> holders;
  // Each change of mu[l] counts in version[l]; a path remembers the
  // version of its start it was last followed from.
  std::map<unsigned, uint64_t> version;
  std::unordered_map<BasicPath*, uint64_t> evaluated_at;
  // Post-states from memo_start (see postState); entries past kMaxMemo
  // start the memo anew, so it stays small whatever the number of paths.
  // So are entries past kMaxMemoBytes of values (what would pass it is
  // not kept).
  static constexpr size_t kMaxMemo = 1 << 14;
  static constexpr size_t kMaxMemoBytes = size_t(64) << 20;
  D* memo_start = nullptr;
  std::unordered_map<MemoKey, D*, MemoHash> memo;
  std::unordered_set<D*> memo_values;
  size_t memo_bytes = 0;
  // Every segment met, by the segment it continues and what its last
  // instruction says; 0 is the empty one. As the plans, they grow with the
  // instructions of the paths, once.
  std::unordered_map<TrieKey, uint32_t, TrieHash> segments;
  std::unordered_map<BasicPath*, Plan> plans;
  std::vector<std::vector<Mark>> chains;
  // The tracked variables by number, the facts of each instruction met,
  // the variables live at each location, and the sets of variables
  // forgotten somewhere (0 is the empty one).
  std::unordered_map<Tnode*, uint32_t> var_numbers;
  std::vector<Tnode*> numbered;
  std::unordered_map<Instruction*, Facts> facts;
  std::map<unsigned, VarSet> live_at;
  std::map<VarSet, uint32_t> drop_ids;
  std::vector<std::vector<Tnode*>> drop_sets{{}};
  // Values of the memo known to lie inside mu[e] at a version of e; kept
  // only as long as the memo, which holds these values alive.
  std::unordered_map<D*, std::pair<unsigned, uint64_t>> known_inside;
};

#endif
