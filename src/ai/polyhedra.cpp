#include "polyhedra.h"

#include <gmp.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "global.h"
#include "options.h"
#include "tstore.h"

namespace PPL = Parma_Polyhedra_Library;
using namespace Parma_Polyhedra_Library::IO_Operators;

namespace {

bool verbose() { return config && config->verbosity > 3; }

PPL::dimension_type storeDimensions() { return tstore->PPLvars_size(); }

// Grows `p` to at least `dims` dimensions. Values made before a later
// declaration of an Int variable have fewer dimensions; the new ones are
// unconstrained in them.
void embed(PPL::C_Polyhedron& p, PPL::dimension_type dims) {
  if (p.space_dimension() < dims) p.add_space_dimensions_and_embed(dims - p.space_dimension());
}

// A copy of `p` in at least `dims` dimensions. Copying a value is cheap:
// it holds only its minimized constraints.
PPL::C_Polyhedron* copyIn(const PPL::C_Polyhedron& p, PPL::dimension_type dims) {
  std::unique_ptr<PPL::C_Polyhedron> r(new PPL::C_Polyhedron(p));
  embed(*r, dims);
  return r.release();
}

// PPL weighs the work of its conversions only. Every operation also reads
// or writes rows as large as its result (copies, images of every
// generator, the size measured below), so each result is charged its size
// too, one unit per kBytesPerUnit bytes: the work bound then holds time
// whatever the operations are made of. Past the bound, the charge throws
// as PPL does, once its result is complete.
constexpr size_t kBytesPerUnit = 16;

size_t chargeFor(const PPL::C_Polyhedron& p) {
  size_t bytes = p.total_memory_in_bytes();
  PPL::Weightwatch_Traits::weight += bytes / kBytesPerUnit;
  PPL::maybe_abandon();
  return bytes;
}

// A computed polyhedron may carry this much more than the value it came
// from had when it was last minimized (twice that, plus these bytes)
// before it is itself minimized.
constexpr size_t kSlackBytes = 4096;

// The value of a computed polyhedron, in at least `dims` dimensions.
// `base` is, on entry, the size its inputs had when they were last
// minimized and, on return, the same for the result. While the computed
// polyhedron stays within its slack it is kept as it is: a minimization
// costs a conversion of PPL, whose price grows fast with the dimensions (a
// chain of copies between a few hundred variables would pay it at every
// step). Past it, the result is a copy of it minimized, which has dropped
// every redundant row (n times forgetting a variable would otherwise leave
// n lines behind, and the n values along a path would hold n^2 of them).
PPL::C_Polyhedron* settle(PPL::C_Polyhedron& computed, PPL::dimension_type dims, size_t& base) {
  dims = std::max(dims, computed.space_dimension());
  size_t bytes = chargeFor(computed);
  std::unique_ptr<PPL::C_Polyhedron> r;
  bool kept = bytes <= 2 * base + kSlackBytes;
  if (kept) {
    r.reset(new PPL::C_Polyhedron(computed.space_dimension(), PPL::EMPTY));
    r->m_swap(computed);
  } else if (computed.is_empty()) {
    r.reset(new PPL::C_Polyhedron(dims, PPL::EMPTY));
  } else {
    // Minimizes both of its systems; the copy keeps them and nothing else.
    computed.minimized_constraints();
    r.reset(new PPL::C_Polyhedron(computed));
  }
  if (!kept || r->space_dimension() < dims) {
    embed(*r, dims);
    bytes = r->total_memory_in_bytes();
  }
  if (bytes > 2 * base + kSlackBytes) base = bytes;
  return r.release();
}

PPL::dimension_type commonDimensions(const PPL::C_Polyhedron& a, const PPL::C_Polyhedron& b) {
  return std::max({a.space_dimension(), b.space_dimension(), storeDimensions()});
}

// The meet of two values. Should PPL fail, the first side is kept: it is
// above the meet.
PPL::C_Polyhedron* meet(const PPL::C_Polyhedron& a, const PPL::C_Polyhedron& b, size_t& base) {
  PPL::dimension_type dims = commonDimensions(a, b);
  size_t from = base;
  try {
    PPL::C_Polyhedron r(a);
    embed(r, dims);
    if (b.space_dimension() == dims) {
      r.intersection_assign(b);
    } else {
      PPL::C_Polyhedron other(b);
      embed(other, dims);
      r.intersection_assign(other);
    }
    return settle(r, dims, base);
  } catch (const std::exception&) {
    base = from;
    return copyIn(a, dims);
  }
}

int64_t numberValue(Tnode* t) { return static_cast<Number*>(t)->getValue(); }

bool fitsInt(const PPL::Coefficient& c) { return mpz_fits_sint_p(c.get_mpz_t()) != 0; }

void rule() { std::cerr << "------------" << std::endl; }

}  // namespace

bool Poly::linearExpression(Tnode* t, PPL::Linear_Expression& e) {
  if (t->isNum()) {
    e = PPL::Linear_Expression(PPL::Coefficient(static_cast<long>(numberValue(t))));
    return true;
  }
  if (t->isVar()) {
    PPL::Variable* v = tstore->getPPLVariable(t);
    if (!v) return false;
    e = PPL::Linear_Expression(*v);
    return true;
  }
  if (t->isKTerm()) {
    PPL::Linear_Expression inner;
    if (!linearExpression(t->getArg(2), inner)) return false;
    e = inner * PPL::Coefficient(static_cast<long>(numberValue(t->getArg(1))));
    return true;
  }
  if (t->isPlus()) {
    PPL::Linear_Expression a, b;
    if (!linearExpression(t->getArg(1), a) || !linearExpression(t->getArg(2), b)) return false;
    e = a + b;
    return true;
  }
  return false;
}

// ---- Abstraction of formulas
//
// The exact abstraction of a quantifier-free formula is the convex hull of
// its cubes. Their number multiplies with every disjunctive conjunct: n
// disequalities over one variable already make 2^n cubes. So the formula
// is read without rewriting it (negations are carried as a polarity down to
// the atoms, and a negated integer equality between linear sides counts as
// the two strict comparisons it splits into), its cubes are counted first,
// and the hull of the cubes is taken only while there are at most
// kMaxCubes of them. Past that bound a conjunction is cut into groups of
// conjuncts that have at most kMaxCubes cubes together, each group is
// abstracted with the plain literals of the conjunction as its context, and
// the results are intersected; a disjunction is the hull of its disjuncts'
// abstractions. Each of these steps contains the exact hull, so the value
// is only weaker than the exact one, never stronger, and the work grows
// with the size of the formula instead of the number of its cubes. 64
// cubes keep the exact hull for every condition a program writes by hand
// (up to six independent disjunctions in one assumption), at a cost of a
// few milliseconds over the few dimensions of a program.

namespace {

constexpr uint64_t kMaxCubes = 64;

// A literal as the abstraction reads it: an atom with its polarity, or one
// of the two strict comparisons a negated integer equality splits into.
enum class LitMode : unsigned char { kPositive, kNegative, kFirstBelow, kSecondBelow };

struct Lit {
  Tnode* atom;
  LitMode mode;
};

using Cube = std::vector<Lit>;

enum class Shape { kConjunction, kDisjunction, kLiteral };

// Strips negations into the polarity and says how (f, positive) combines
// its children.
Shape shapeOf(Tnode*& f, bool& positive) {
  while (f->isNot()) {
    f = f->getArg(1);
    positive = !positive;
  }
  if (f->isAnd()) return positive ? Shape::kConjunction : Shape::kDisjunction;
  if (f->isOr()) return positive ? Shape::kDisjunction : Shape::kConjunction;
  return Shape::kLiteral;
}

bool isQuantifier(Tnode* f) { return f->isExists() || f->isForall(); }

// A negated equality between two linear integer sides: two cubes (a < b,
// b < a). Any other negated equality constrains nothing and stays one.
bool splitsInTwo(Tnode* atom, bool positive) {
  if (positive || !atom->isEq()) return false;
  PPL::Linear_Expression a, b;
  return Poly::linearExpression(atom->getArg(1), a) && Poly::linearExpression(atom->getArg(2), b);
}

uint64_t saturate(uint64_t n) { return std::min(n, kMaxCubes + 1); }

// The children of (f, positive) that combine as `shape` does, with their
// polarities, left to right; nested nodes of the same shape are opened
// (iteratively, so long chains cost no stack).
void collect(Tnode* f, bool positive, Shape shape, std::vector<std::pair<Tnode*, bool>>& out) {
  std::vector<std::pair<Tnode*, bool>> todo{{f, positive}};
  while (!todo.empty()) {
    Tnode* g = todo.back().first;
    bool pos = todo.back().second;
    todo.pop_back();
    if (shapeOf(g, pos) == shape) {
      todo.push_back({g->getArg(2), pos});
      todo.push_back({g->getArg(1), pos});
    } else {
      out.push_back({g, pos});
    }
  }
}

// Counts of cubes (saturated past kMaxCubes) of every subformula, by an
// explicit post-order walk; `quantified` tells whether a quantifier occurs.
class CubeCounter {
 public:
  uint64_t count(Tnode* f, bool positive) {
    std::vector<std::pair<Tnode*, bool>> todo{{f, positive}};
    while (!todo.empty()) {
      Tnode* g = todo.back().first;
      bool pos = todo.back().second;
      if (counts.count(key(g, pos))) {
        todo.pop_back();
        continue;
      }
      Tnode* h = g;
      bool hpos = pos;
      Shape shape = shapeOf(h, hpos);
      if (shape == Shape::kLiteral) {
        if (isQuantifier(h)) quantified = true;
        counts[key(g, pos)] = splitsInTwo(h, hpos) ? 2 : 1;
        todo.pop_back();
        continue;
      }
      Tnode* a = h->getArg(1);
      Tnode* b = h->getArg(2);
      auto ia = counts.find(key(a, hpos));
      auto ib = counts.find(key(b, hpos));
      if (ia == counts.end() || ib == counts.end()) {
        if (ia == counts.end()) todo.push_back({a, hpos});
        if (ib == counts.end()) todo.push_back({b, hpos});
        continue;
      }
      counts[key(g, pos)] = shape == Shape::kConjunction ? saturate(ia->second * ib->second)
                                                          : saturate(ia->second + ib->second);
      todo.pop_back();
    }
    return counts[key(f, positive)];
  }
  bool quantified = false;

 private:
  static uint64_t key(Tnode* f, bool positive) { return f->getId() * 2 + (positive ? 1 : 0); }
  std::unordered_map<uint64_t, uint64_t> counts;
};

// Every cube of (f, positive); only called when there are at most
// kMaxCubes of them.
void cubesOf(Tnode* f, bool positive, std::vector<Cube>& out) {
  Shape shape = shapeOf(f, positive);
  if (shape == Shape::kLiteral) {
    if (splitsInTwo(f, positive)) {
      out.push_back({{f, LitMode::kFirstBelow}});
      out.push_back({{f, LitMode::kSecondBelow}});
    } else {
      out.push_back({{f, positive ? LitMode::kPositive : LitMode::kNegative}});
    }
    return;
  }
  std::vector<std::pair<Tnode*, bool>> parts;
  collect(f, positive, shape, parts);
  if (shape == Shape::kDisjunction) {
    for (auto& p : parts) cubesOf(p.first, p.second, out);
    return;
  }
  // A conjunction: the plain literals go into every cube at once, the
  // other conjuncts multiply.
  std::vector<Cube> acc(1);
  for (auto& p : parts) {
    std::vector<Cube> mine;
    cubesOf(p.first, p.second, mine);
    if (mine.size() == 1) {
      for (Cube& c : acc) c.insert(c.end(), mine[0].begin(), mine[0].end());
      continue;
    }
    std::vector<Cube> next;
    for (Cube& c : acc) {
      for (Cube& m : mine) {
        next.push_back(c);
        next.back().insert(next.back().end(), m.begin(), m.end());
      }
    }
    acc.swap(next);
  }
  out.insert(out.end(), acc.begin(), acc.end());
}

void addLit(const Lit& l, PPL::C_Polyhedron& p) {
  if (p.is_empty()) return;
  Tnode* atom = l.atom;
  bool positive = l.mode == LitMode::kPositive;
  if (l.mode == LitMode::kFirstBelow || l.mode == LitMode::kSecondBelow) {
    PPL::Linear_Expression a, b;
    if (!Poly::linearExpression(atom->getArg(1), a) || !Poly::linearExpression(atom->getArg(2), b))
      return;
    PPL::dimension_type dims = std::max({p.space_dimension(), a.space_dimension(), b.space_dimension()});
    if (p.space_dimension() < dims) p.add_space_dimensions_and_embed(dims - p.space_dimension());
    if (l.mode == LitMode::kFirstBelow) {
      p.add_constraint(a + 1 <= b);
    } else {
      p.add_constraint(b + 1 <= a);
    }
    return;
  }
  if ((atom->isFalse() && positive) || (atom->isTrue() && !positive)) {
    p = PPL::C_Polyhedron(p.space_dimension(), PPL::EMPTY);
    return;
  }
  if (!atom->isLt() && !(atom->isEq() && positive)) return;
  PPL::Linear_Expression e1, e2;
  if (!Poly::linearExpression(atom->getArg(1), e1) || !Poly::linearExpression(atom->getArg(2), e2))
    return;
  PPL::dimension_type dims = std::max({p.space_dimension(), e1.space_dimension(), e2.space_dimension()});
  if (p.space_dimension() < dims) p.add_space_dimensions_and_embed(dims - p.space_dimension());
  if (atom->isEq()) {
    p.add_constraint(e1 - e2 >= 0);
    p.add_constraint(e2 - e1 >= 0);
  } else if (!positive) {
    p.add_constraint(e1 >= e2);
  } else {
    // Strictness over the integers.
    p.add_constraint(e1 + 1 <= e2);
  }
}

// Hull, in place, of `acc` with `p`, whatever their dimensions.
void hullInto(PPL::C_Polyhedron& acc, PPL::C_Polyhedron& p) {
  PPL::dimension_type dims = std::max(acc.space_dimension(), p.space_dimension());
  if (acc.space_dimension() < dims) acc.add_space_dimensions_and_embed(dims - acc.space_dimension());
  if (p.space_dimension() < dims) p.add_space_dimensions_and_embed(dims - p.space_dimension());
  acc.poly_hull_assign(p);
}

void meetInto(PPL::C_Polyhedron& acc, PPL::C_Polyhedron& p) {
  PPL::dimension_type dims = std::max(acc.space_dimension(), p.space_dimension());
  if (acc.space_dimension() < dims) acc.add_space_dimensions_and_embed(dims - acc.space_dimension());
  if (p.space_dimension() < dims) p.add_space_dimensions_and_embed(dims - p.space_dimension());
  acc.intersection_assign(p);
}

// The hull of the cubes, each within `context`.
PPL::C_Polyhedron hullOfCubes(const std::vector<Cube>& cubes, const PPL::C_Polyhedron& context) {
  PPL::C_Polyhedron acc(context.space_dimension(), PPL::EMPTY);
  for (const Cube& c : cubes) {
    PPL::C_Polyhedron p(context);
    for (const Lit& l : c) addLit(l, p);
    hullInto(acc, p);
  }
  return acc;
}

// A polyhedron that contains every state of (f, positive) within
// `context`; exact (the hull of the cubes) while f has at most kMaxCubes
// cubes.
PPL::C_Polyhedron overApproximate(Tnode* f, bool positive, const PPL::C_Polyhedron& context,
                                  CubeCounter& counter) {
  if (counter.count(f, positive) <= kMaxCubes) {
    std::vector<Cube> cubes;
    cubesOf(f, positive, cubes);
    return hullOfCubes(cubes, context);
  }
  Shape shape = shapeOf(f, positive);
  std::vector<std::pair<Tnode*, bool>> parts;
  collect(f, positive, shape, parts);
  if (shape == Shape::kDisjunction) {
    PPL::C_Polyhedron acc(context.space_dimension(), PPL::EMPTY);
    for (auto& p : parts) {
      PPL::C_Polyhedron one = overApproximate(p.first, p.second, context, counter);
      hullInto(acc, one);
    }
    return acc;
  }
  // A conjunction: its plain literals (one cube each) narrow the context
  // that every other conjunct is read in.
  PPL::C_Polyhedron base(context);
  std::vector<std::pair<Tnode*, bool>> others;
  for (auto& p : parts) {
    if (counter.count(p.first, p.second) == 1) {
      std::vector<Cube> one;
      cubesOf(p.first, p.second, one);
      for (const Lit& l : one[0]) addLit(l, base);
    } else {
      others.push_back(p);
    }
  }
  PPL::C_Polyhedron acc(base);
  size_t k = 0;
  while (k < others.size() && !acc.is_empty()) {
    uint64_t n = counter.count(others[k].first, others[k].second);
    if (n > kMaxCubes) {
      PPL::C_Polyhedron one = overApproximate(others[k].first, others[k].second, base, counter);
      meetInto(acc, one);
      ++k;
      continue;
    }
    // A group of conjuncts whose cubes multiply to at most kMaxCubes.
    std::vector<Cube> group(1);
    for (; k < others.size(); ++k) {
      uint64_t m = counter.count(others[k].first, others[k].second);
      if (m > kMaxCubes || group.size() * m > kMaxCubes) break;
      std::vector<Cube> mine;
      cubesOf(others[k].first, others[k].second, mine);
      std::vector<Cube> next;
      for (Cube& c : group) {
        for (Cube& d : mine) {
          next.push_back(c);
          next.back().insert(next.back().end(), d.begin(), d.end());
        }
      }
      group.swap(next);
    }
    PPL::C_Polyhedron one = hullOfCubes(group, base);
    meetInto(acc, one);
  }
  return acc;
}

// The abstraction of the formulas met during a run, by term identity (term
// ids are never reused, not even by a later store): a path condition is
// abstracted once, not once per path and iteration. The table is dropped
// when the dimensions change, and emptied when it grows past its bound. An
// abstraction that PPL abandons half-way leaves no entry behind.
struct Abstraction {
  std::unique_ptr<PPL::C_Polyhedron> poly;
  bool universe = false;
};

struct AbstractionCache {
  static constexpr size_t kMaxEntries = 1 << 14;
  PPL::dimension_type dims = 0;
  std::unordered_map<uint64_t, Abstraction> table;
};

AbstractionCache& cache() {
  static AbstractionCache c;
  return c;
}

Abstraction computeAbstraction(Tnode* t) {
  PPL::dimension_type n = storeDimensions();
  Abstraction a;
  if (t->isFalse()) {
    a.poly.reset(new PPL::C_Polyhedron(n, PPL::EMPTY));
    return a;
  }
  a.universe = true;
  a.poly.reset(new PPL::C_Polyhedron(n, PPL::UNIVERSE));
  if (t->isTrue()) return a;
  try {
    CubeCounter counter;
    counter.count(t, true);
    // Quantified formulas are not abstracted.
    if (counter.quantified) return a;
    PPL::C_Polyhedron universe(n, PPL::UNIVERSE);
    PPL::C_Polyhedron r = overApproximate(t, true, universe, counter);
    bool is_universe = r.is_universe();
    size_t base = 0;
    a.poly.reset(settle(r, n, base));
    a.universe = is_universe;
  } catch (const std::exception&) {
    // The universe stays.
  }
  return a;
}

// The abstraction of `t`, owned by the cache.
const Abstraction& abstraction(Tnode* t) {
  AbstractionCache& c = cache();
  PPL::dimension_type n = storeDimensions();
  if (c.dims != n || c.table.size() >= AbstractionCache::kMaxEntries) {
    c.table.clear();
    c.dims = n;
  }
  auto it = c.table.find(t->getId());
  if (it == c.table.end()) it = c.table.emplace(t->getId(), computeAbstraction(t)).first;
  return it->second;
}

}  // namespace

Poly* Poly::abstract(Tnode* t) { return new Poly(new PPL::C_Polyhedron(*abstraction(t).poly)); }

void Poly::abstractCube(Tnode* t, PPL::C_Polyhedron* p) {
  std::vector<std::pair<Tnode*, bool>> parts;
  collect(t, true, Shape::kConjunction, parts);
  for (auto& part : parts) {
    Tnode* atom = part.first;
    bool positive = part.second;
    if (shapeOf(atom, positive) == Shape::kLiteral)
      addLit({atom, positive ? LitMode::kPositive : LitMode::kNegative}, *p);
  }
}

void Poly::abstractLit(Tnode* t, PPL::C_Polyhedron* p) {
  bool negated = t->isNot();
  addLit({negated ? t->getArg(1) : t, negated ? LitMode::kNegative : LitMode::kPositive}, *p);
}

// ---- Post-states

Poly* Poly::topIn(PPL::dimension_type dims) {
  return new Poly(new PPL::C_Polyhedron(std::max(dims, storeDimensions()), PPL::UNIVERSE));
}

Poly* Poly::sp(Instruction* i) { return step(i, false); }
Poly* Poly::sp(Assumption* a) { return step(a, false); }
Poly* Poly::sp(Assignment* a) { return step(a, false); }
Poly* Poly::spInPlace(Instruction* i) { return step(i, true); }

namespace {

// Read off the formula, without abstracting it (which may cost
// conversions in many dimensions): a quantified formula abstracts to the
// universe, and so does one none of whose atoms adds a constraint (a
// linear comparison, or a constant that may empty the value). A formula
// that only might abstract to the universe (x != 0 joins x < 0 and x > 0)
// counts as a change, which only costs the sharing of its steps.
bool constrainsNothing(Tnode* f) {
  static std::unordered_map<uint64_t, bool> known;
  auto it = known.find(f->getId());
  if (it != known.end()) return it->second;
  bool quantified = false, constrains = false;
  std::vector<Tnode*> todo{f};
  while (!todo.empty() && !quantified) {
    Tnode* g = todo.back();
    todo.pop_back();
    if (g->isNot()) {
      todo.push_back(g->getArg(1));
    } else if (g->isAnd() || g->isOr()) {
      todo.push_back(g->getArg(1));
      todo.push_back(g->getArg(2));
    } else if (isQuantifier(g)) {
      quantified = true;
    } else if (g->isTrue() || g->isFalse()) {
      constrains = true;
    } else if (g->isLt() || g->isEq()) {
      PPL::Linear_Expression a, b;
      if (Poly::linearExpression(g->getArg(1), a) && Poly::linearExpression(g->getArg(2), b))
        constrains = true;
    }
  }
  bool nothing = quantified || !constrains;
  if (known.size() < (size_t(1) << 16)) known.emplace(f->getId(), nothing);
  return nothing;
}

}  // namespace

bool Poly::leavesUnchanged(Instruction* i) {
  if (i->isAssumption()) return constrainsNothing(static_cast<Assumption*>(i)->getAssumption());
  Tnode* v = static_cast<Assignment*>(i)->getLHS();
  return !v->isVar() || !tstore->getPPLVariable(v);
}

Poly* Poly::step(Instruction* i, bool in_place) {
  // Whatever the instruction, the universe contains its post-state.
  if (unreadable) return topIn(0);
  if (i->isAssumption()) return assume(static_cast<Assumption*>(i), in_place);
  return assign(static_cast<Assignment*>(i), in_place);
}

// The value that `computed` (a copy of this value's polyhedron, or the
// polyhedron itself when in place) has become: this value holding it, or a
// new one. `base` as for settle.
Poly* Poly::become(PPL::C_Polyhedron& computed, PPL::dimension_type dims, size_t base,
                   bool in_place) {
  std::unique_ptr<PPL::C_Polyhedron> r(settle(computed, dims, base));
  if (!in_place) return new Poly(r.release(), base);
  // settle has taken the rows out of the old polyhedron, or copied them.
  delete poly;
  poly = r.release();
  settled_bytes = base;
  return this;
}

Poly* Poly::assume(Assumption* a, bool in_place) {
  if (verbose()) {
    rule();
    std::cerr << "HULL from ";
    print(std::cerr);
    std::cerr << std::endl;
    std::cerr << "With assumption ";
    a->getAssumption()->print(std::cerr);
    std::cerr << std::endl;
  }
  // Most path conditions outside the domain (array reads, Booleans)
  // abstract to the universe: the value itself is the meet.
  const Abstraction& c = abstraction(a->getAssumption());
  Poly* r = this;
  if (!c.universe) {
    size_t base = std::max(settled_bytes, c.poly->total_memory_in_bytes());
    if (!in_place) {
      PPL::C_Polyhedron* m = nullptr;
      try {
        m = meet(*poly, *c.poly, base);
      } catch (const AI_BudgetExceeded&) {
        // The abstraction was read in place: it is not kept.
        cache().table.clear();
        throw;
      }
      r = new Poly(m, base);
    } else {
      PPL::dimension_type dims = commonDimensions(*poly, *c.poly);
      try {
        embed(*poly, dims);
        if (c.poly->space_dimension() == dims) {
          poly->intersection_assign(*c.poly);
        } else {
          PPL::C_Polyhedron other(*c.poly);
          embed(other, dims);
          poly->intersection_assign(other);
        }
        r = become(*poly, dims, base, true);
      } catch (const std::exception&) {
        // What PPL left behind is unknown; the universe is above the meet.
        PPL::C_Polyhedron top(dims, PPL::UNIVERSE);
        r = become(top, dims, top.total_memory_in_bytes(), true);
      } catch (const AI_BudgetExceeded&) {
        cache().table.clear();
        readingInterrupted({this});
        throw;
      }
    }
  }
  if (verbose()) {
    std::cerr << "returns ";
    r->print(std::cerr);
    std::cerr << std::endl;
    rule();
  }
  return r;
}

Poly* Poly::assign(Assignment* a, bool in_place) {
  Tnode* v = a->getLHS();
  if (verbose()) {
    rule();
    std::cerr << "SP from ";
    print(std::cerr);
    std::cerr << std::endl;
    std::cerr << "With assignment ";
    a->print(std::cerr, 0);
    std::cerr << std::endl;
  }
  PPL::Variable* pv = v->isVar() ? tstore->getPPLVariable(v) : nullptr;
  Poly* result = this;
  if (!pv) {
    if (verbose()) std::cerr << "OUTSIDE DOMAIN!" << std::endl;
  } else {
    PPL::Linear_Expression e;
    bool linear = linearExpression(a->getRHS(), e);
    PPL::dimension_type dims =
        std::max({poly->space_dimension(), storeDimensions(), pv->id() + 1, e.space_dimension()});
    try {
      std::unique_ptr<PPL::C_Polyhedron> copy;
      if (!in_place) copy.reset(new PPL::C_Polyhedron(*poly));
      PPL::C_Polyhedron& work = in_place ? *poly : *copy;
      embed(work, dims);
      if (linear) {
        if (verbose()) {
          std::cerr << "This poly constrains this variable? " << (work.constrains(*pv) ? 1 : 0)
                    << std::endl;
          std::cerr << "  PPL var: " << *pv << std::endl;
          std::cerr << "  LE: " << e << std::endl;
        }
        work.affine_image(*pv, e, 1);
      } else {
        if (verbose()) {
          std::cerr << "UPDATE OUTSIDE DOMAIN!" << std::endl;
          std::cerr << "Abstracting away the value of " << *pv << std::endl;
        }
        work.unconstrain(*pv);
      }
      result = become(work, dims, settled_bytes, in_place);
    } catch (const std::exception&) {
      PPL::C_Polyhedron top(dims, PPL::UNIVERSE);
      result = become(top, dims, top.total_memory_in_bytes(), in_place);
    } catch (const AI_BudgetExceeded&) {
      if (in_place) readingInterrupted({this});
      throw;
    }
    if (verbose()) std::cerr << "returns " << *result->poly << std::endl;
  }
  if (verbose()) rule();
  return result;
}

// ---- Lattice operations
//
// The first argument is copied, the second read in place; so is every
// argument of `implies` and `toTnode`. PPL brings the representations of
// what it reads up to date in place, so a value that the work bound
// interrupted PPL reading may be left half-updated: it is marked
// unreadable, and from then on stands for the universe (see polyhedra.h).

void Poly::readingInterrupted(std::initializer_list<Poly*> read) {
  for (Poly* p : read) p->unreadable = true;
}

Poly* Poly::dsj(Poly* p1, Poly* p2) {
  PPL::dimension_type dims = commonDimensions(*p1->poly, *p2->poly);
  if (p1->unreadable || p2->unreadable) return topIn(dims);
  std::unique_ptr<PPL::C_Polyhedron> r;
  size_t base = std::max(p1->settled_bytes, p2->settled_bytes);
  try {
    PPL::C_Polyhedron work(*p1->poly);
    embed(work, dims);
    if (p2->poly->space_dimension() == dims) {
      work.poly_hull_assign(*p2->poly);
    } else {
      PPL::C_Polyhedron other(*p2->poly);
      embed(other, dims);
      work.poly_hull_assign(other);
    }
    r.reset(settle(work, dims, base));
  } catch (const std::exception&) {
    r.reset(new PPL::C_Polyhedron(dims, PPL::UNIVERSE));
    base = r->total_memory_in_bytes();
  } catch (const AI_BudgetExceeded&) {
    readingInterrupted({p2});
    throw;
  }
  return new Poly(r.release(), base);
}

Poly* Poly::cnj(Poly* p1, Poly* p2) {
  if (p1->unreadable || p2->unreadable) return topIn(commonDimensions(*p1->poly, *p2->poly));
  size_t base = std::max(p1->settled_bytes, p2->settled_bytes);
  PPL::C_Polyhedron* m = nullptr;
  try {
    m = meet(*p1->poly, *p2->poly, base);
  } catch (const AI_BudgetExceeded&) {
    readingInterrupted({p2});
    throw;
  }
  return new Poly(m, base);
}

bool Poly::implies(Poly* p) {
  // An unreadable value is the universe, inside no other value for sure.
  if (unreadable || p->unreadable) return false;
  try {
    PPL::dimension_type dims = commonDimensions(*poly, *p->poly);
    if (poly->space_dimension() == dims && p->poly->space_dimension() == dims)
      return p->poly->contains(*poly);
    PPL::C_Polyhedron a(*poly), b(*p->poly);
    embed(a, dims);
    embed(b, dims);
    return b.contains(a);
  } catch (const std::exception&) {
    return false;
  } catch (const AI_BudgetExceeded&) {
    readingInterrupted({this, p});
    throw;
  }
}

Poly* Poly::widening(Poly* p2, Poly* p1) {
  if (verbose()) {
    std::cerr << "==== WIDENING! ====" << std::endl;
    std::cerr << " P1: ";
    p1->print(std::cerr);
    std::cerr << std::endl << " P2: ";
    p2->print(std::cerr);
    std::cerr << std::endl;
  }
  PPL::dimension_type dims = commonDimensions(*p1->poly, *p2->poly);
  std::unique_ptr<PPL::C_Polyhedron> r;
  size_t base = std::max(p1->settled_bytes, p2->settled_bytes);
  if (p1->unreadable || p2->unreadable) {
    r.reset(new PPL::C_Polyhedron(dims, PPL::UNIVERSE));
  } else {
    try {
      PPL::C_Polyhedron work(*p1->poly), old(*p2->poly);
      embed(work, dims);
      embed(old, dims);
      // The widening needs the new value to contain the old one; the
      // framework always passes such a pair, and the hull makes sure of it.
      work.poly_hull_assign(old);
      work.BHRZ03_widening_assign(old);
      r.reset(settle(work, dims, base));
    } catch (const std::exception&) {
      r.reset(new PPL::C_Polyhedron(dims, PPL::UNIVERSE));
      base = r->total_memory_in_bytes();
    }
  }
  if (verbose()) {
    std::cerr << " P: " << *r << std::endl;
    std::cerr << "==== WIDENING! ====" << std::endl;
  }
  return new Poly(r.release(), base);
}

// ---- Back to formulas

Tnode* Poly::toTnode() {
  if (unreadable) return tstore->mkTrue();
  try {
    if (poly->is_empty()) return tstore->mkFalse();
  } catch (const AI_BudgetExceeded&) {
    readingInterrupted({this});
    throw;
  }
  Tnode* r = tstore->mkTrue();
  try {
    const PPL::Constraint_System& cs = poly->minimized_constraints();
    for (PPL::Constraint_System::const_iterator it = cs.begin(); it != cs.end(); ++it) {
      const PPL::Constraint& c = *it;
      if (verbose()) {
        std::cerr << "Constraint: " << c << std::endl;
        std::cerr << (c.is_equality()             ? "  Equality"
                      : c.is_strict_inequality() ? "  Strict inequality"
                                                 : "  Non-strict inequality")
                  << std::endl;
        std::cerr << "  inhomogeneous term: " << c.inhomogeneous_term() << std::endl;
      }
      // A constraint whose numbers do not fit the term store's 32-bit
      // arithmetic is left out: the conjunction only gets weaker.
      bool representable = fitsInt(c.inhomogeneous_term());
      TnodeSet terms;
      if (representable) terms.insert(tstore->mkNum(c.inhomogeneous_term().get_si()));
      for (PPL::dimension_type i = 0; representable && i < c.space_dimension(); ++i) {
        const PPL::Coefficient& k = c.coefficient(PPL::Variable(i));
        uint64_t dim = i;
        Tnode* var = tstore->getTnode(dim);
        if (verbose()) {
          std::cerr << "  coefficient of variable ";
          if (var) var->print(std::cerr);
          std::cerr << ": " << k << std::endl;
        }
        if (k == 0) continue;
        if (!fitsInt(k) || !var) {
          representable = false;
          break;
        }
        terms.insert(tstore->mkKTerm(tstore->mkNum(k.get_si()), var));
      }
      if (!representable) continue;
      Tnode* s = tstore->mkPlus(terms);
      Tnode* zero = tstore->mkNum(0);
      Tnode* atom = c.is_equality()               ? tstore->mkEq(s, zero)
                    : c.is_nonstrict_inequality() ? tstore->mkGeq(s, zero)
                                                  : tstore->mkGt(s, zero);
      if (verbose()) {
        std::cerr << "Tnode: ";
        atom->print(std::cerr);
        std::cerr << std::endl << std::endl;
      }
      r = tstore->mkAnd(r, atom);
    }
  } catch (const std::exception&) {
    return tstore->mkTrue();
  } catch (const AI_BudgetExceeded&) {
    readingInterrupted({this});
    throw;
  }
  if (verbose()) {
    std::cerr << "  Polygon: ";
    print(std::cerr);
    std::cerr << std::endl;
    std::cerr << "  Tnode: ";
    r->print(std::cerr);
    std::cerr << std::endl;
  }
  return r;
}

void Poly::print(std::ostream& os) {
  if (unreadable) {
    os << "(unreadable: the universe)";
    return;
  }
  try {
    os << *poly;
  } catch (const AI_BudgetExceeded&) {
    readingInterrupted({this});
    throw;
  }
}

// ---- The work bound

namespace {

// Raised by PPL once the bound is reached. It lifts itself before it
// throws, so the bound fires once: the fixpoint's clean-up after it runs.
struct BudgetFlag : public PPL::Throwable {
  void throw_me() const override {
    PPL::abandon_expensive_computations = nullptr;
    throw AI_BudgetExceeded();
  }
  int priority() const { return 0; }
};

BudgetFlag budget_flag;

}  // namespace

struct PolyBudget::Watch {
  explicit Watch(uint64_t weight)
      : watcher(weight, PPL::abandon_expensive_computations, budget_flag) {}
  PPL::Threshold_Watcher<PPL::Weightwatch_Traits> watcher;
};

PolyBudget::PolyBudget() = default;

PolyBudget::~PolyBudget() { stop(); }

void PolyBudget::start(uint64_t weight) {
  stop();
  if (weight > 0) watch.reset(new Watch(weight));
}

void PolyBudget::stop() {
  watch.reset();
  if (PPL::abandon_expensive_computations == &budget_flag)
    PPL::abandon_expensive_computations = nullptr;
}

uint64_t PolyBudget::weightSoFar() { return PPL::Weightwatch_Traits::weight; }
