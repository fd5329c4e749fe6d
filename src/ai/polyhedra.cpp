#include "polyhedra.h"

#include <gmp.h>

#include <algorithm>
#include <iterator>
#include <iostream>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "global.h"
#include "options.h"
#include "tstore.h"

namespace PPL = Parma_Polyhedra_Library;
using namespace Parma_Polyhedra_Library::IO_Operators;

namespace {

bool verbose() { return config && config->verbosity > 3; }

using Space = Poly::Space;
using SpacePtr = Poly::SpacePtr;

const SpacePtr& emptySpace() {
  static const SpacePtr empty = std::make_shared<const Space>();
  return empty;
}

// The space of the first n store dimensions.
SpacePtr storeSpace(PPL::dimension_type n) {
  auto s = std::make_shared<Space>(n);
  for (PPL::dimension_type k = 0; k < n; ++k) (*s)[k] = k;
  return s;
}

// The position of store dimension d in `s`, when it is there.
bool positionIn(const Space& s, PPL::dimension_type d, PPL::dimension_type& k) {
  auto it = std::lower_bound(s.begin(), s.end(), d);
  if (it == s.end() || *it != d) return false;
  k = static_cast<PPL::dimension_type>(it - s.begin());
  return true;
}

// The union of two spaces; one of them when it holds the other.
SpacePtr unite(const SpacePtr& a, const SpacePtr& b) {
  if (a == b || std::includes(a->begin(), a->end(), b->begin(), b->end())) return a;
  if (std::includes(b->begin(), b->end(), a->begin(), a->end())) return b;
  auto u = std::make_shared<Space>();
  u->reserve(a->size() + b->size());
  std::set_union(a->begin(), a->end(), b->begin(), b->end(), std::back_inserter(*u));
  return u;
}

// `a` with the store dimensions `more` (in any order, repeats allowed).
SpacePtr uniteWith(const SpacePtr& a, std::vector<PPL::dimension_type>& more) {
  std::sort(more.begin(), more.end());
  more.erase(std::unique(more.begin(), more.end()), more.end());
  if (std::includes(a->begin(), a->end(), more.begin(), more.end())) return a;
  auto u = std::make_shared<Space>();
  u->reserve(a->size() + more.size());
  std::set_union(a->begin(), a->end(), more.begin(), more.end(), std::back_inserter(*u));
  return u;
}

// PPL weighs the work of its conversions only. Every operation also reads
// or writes rows as large as its operands and its result (copies, moves
// between spaces, inclusion tests, images of every generator, the size
// measured below), so these are charged their size too, one unit per
// kBytesPerUnit bytes: the work bound then holds time whatever the
// operations are made of. Past the bound, the charge throws as PPL does.
constexpr size_t kBytesPerUnit = 16;

// Far past any bound, and far from the end of PPL's counter.
constexpr uint64_t kMaxCharge = uint64_t(1) << 50;

uint64_t times(uint64_t a, uint64_t b) {
  return a != 0 && b > kMaxCharge / a ? kMaxCharge : a * b;
}

void charge(uint64_t units) {
  PPL::Weightwatch_Traits::weight += std::min(units, kMaxCharge);
  PPL::maybe_abandon();
}

size_t chargeFor(const PPL::C_Polyhedron& p) {
  size_t bytes = p.total_memory_in_bytes();
  charge(bytes / kBytesPerUnit);
  return bytes;
}

// PPL also checks the bound only between the steps of its conversions, and
// some of its steps compare or make rows pairwise without weighing them:
// after a conversion, the removal of redundant rows compares each row of
// the system it converted with every other; an inclusion test takes each
// generator of one value against each constraint of the other; a widening
// makes a ray out of each pair of points (and of rays) of its two values,
// sorts them and converts them. Once a value holds thousands of generators
// (a box over D variables has 2^D vertices) any of these runs seconds and
// gigabytes inside one call, past any bound. So before such a call the
// pass charges what those steps may cost, from the rows its operands hold,
// and a call that would pass the bound is never started. The units follow
// the time each step takes per unit of PPL's own weight.
constexpr uint64_t kUnitsPerRowPair = 1;
constexpr uint64_t kUnitsPerProduct = 8;
constexpr uint64_t kUnitsPerMadeCoefficient = 512;

// An upper bound on the rows of both systems of `p`, pending ones
// included: a row is at least its dense coefficients.
uint64_t rowsAtMost(const PPL::C_Polyhedron& p) {
  return p.external_memory_in_bytes() / ((p.space_dimension() + 1) * sizeof(PPL::Coefficient));
}

// Memory is bounded the same way. A conversion writes the system it makes
// into the polyhedron it converts, and a join adds the rows of one operand
// to the other, so what a call allocates shows in the size of its
// operands: while a call runs, the bound looks at them (between two steps
// of a conversion) and charges kUnitsPerGrownByte for each byte they grew
// by. A look walks every row, so the next comes after as many units as
// half the bytes seen (at least kLookEveryUnits): looks cost a small part
// of the work between them. PPL's own weight counts
// less than a unit for each byte its conversions make, which would let one
// call fill gigabytes before its weight reached the bound.
constexpr uint64_t kLookEveryUnits = uint64_t(1) << 20;
constexpr uint64_t kUnitsPerGrownByte = 16;

// The operands of the PPL calls under way, the innermost last, and their
// size when last looked at.
struct WatchedCall {
  const PPL::C_Polyhedron* operands[2];
  size_t bytes;
};
std::vector<WatchedCall*>& callsUnderWay() {
  static std::vector<WatchedCall*> calls;
  return calls;
}

size_t bytesOf(const WatchedCall& c) {
  size_t bytes = 0;
  for (const PPL::C_Polyhedron* p : c.operands)
    if (p) bytes += p->total_memory_in_bytes();
  return bytes;
}

// A PPL call that may convert or minimize its operands (or join them and
// minimize the result, whose system then holds the rows of both): charged
// its row pairs before it starts, and watched while it runs. Declared right
// before the call, in a scope that ends with it.
class HeavyCall {
 public:
  explicit HeavyCall(const PPL::C_Polyhedron& a, const PPL::C_Polyhedron* b = nullptr)
      : call{{&a, b}, 0} {
    uint64_t rows = rowsAtMost(a) + (b ? rowsAtMost(*b) : 0);
    charge(times(times(rows, rows), kUnitsPerRowPair));
    call.bytes = bytesOf(call);
    callsUnderWay().push_back(&call);
  }
  HeavyCall(const PPL::C_Polyhedron& a, const PPL::C_Polyhedron& b) : HeavyCall(a, &b) {}
  ~HeavyCall() { callsUnderWay().pop_back(); }
  HeavyCall(const HeavyCall&) = delete;
  HeavyCall& operator=(const HeavyCall&) = delete;

 private:
  WatchedCall call;
};

bool isEmpty(const PPL::C_Polyhedron& p) {
  HeavyCall call(p);
  return p.is_empty();
}

template <class System>
uint64_t rowsOf(const System& s) {
  return static_cast<uint64_t>(std::distance(s.begin(), s.end()));
}

// `outer.contains(inner)`. Brings the systems the test reads up to date (as
// the test itself would), then charges a scalar product of each generator
// of `inner` with each constraint of `outer` before it runs.
bool contains(const PPL::C_Polyhedron& outer, const PPL::C_Polyhedron& inner) {
  HeavyCall call(outer, inner);
  uint64_t constraints = rowsOf(outer.minimized_constraints());
  uint64_t generators = rowsOf(inner.minimized_generators());
  charge(times(times(constraints, generators), (outer.space_dimension() + 1) * kUnitsPerProduct));
  return outer.contains(inner);
}

// `x.bounded_BHRZ03_extrapolation_assign(y)`. Minimizes both (as the
// widening itself would), then charges the rays made of each pair of
// points, and of each pair of rays, whose every two coordinates are
// compared, before it runs.
void widen(PPL::C_Polyhedron& x, const PPL::C_Polyhedron& y) {
  HeavyCall call(x, y);
  uint64_t points[2] = {0, 0}, rays[2] = {0, 0};
  const PPL::C_Polyhedron* both[2] = {&x, &y};
  for (int k = 0; k < 2; ++k) {
    for (const PPL::Generator& g : both[k]->minimized_generators()) {
      if (g.is_point()) ++points[k];
      if (g.is_ray()) ++rays[k];
    }
  }
  uint64_t row = x.space_dimension() + 2;
  uint64_t made = times(points[0], points[1]) + times(times(rays[0], rays[1]), row);
  charge(times(made, row * kUnitsPerMadeCoefficient));
  x.bounded_BHRZ03_extrapolation_assign(y, PPL::Constraint_System());
}

// Where map_space_dimensions sends each dimension: k to to[k].
class Placement {
 public:
  explicit Placement(std::vector<PPL::dimension_type> to) : to(std::move(to)) {}
  bool has_empty_codomain() const { return to.empty(); }
  PPL::dimension_type max_in_codomain() const { return to.size() - 1; }
  bool maps(PPL::dimension_type i, PPL::dimension_type& j) const {
    if (i >= to.size()) return false;
    j = to[i];
    return true;
  }

 private:
  std::vector<PPL::dimension_type> to;
};

// Moves `p`, over `from`, into `to`, which holds `from`: the variables
// `from` lacks come in unconstrained.
void place(PPL::C_Polyhedron& p, const Space& from, const Space& to) {
  if (from.size() == to.size()) return;
  PPL::dimension_type old = from.size();
  p.add_space_dimensions_and_embed(to.size() - old);
  // The new dimensions came in last; each dimension goes where its
  // variable stands in `to`.
  std::vector<PPL::dimension_type> where(to.size());
  PPL::dimension_type i = 0, fresh = old;
  bool identity = true;
  for (PPL::dimension_type k = 0; k < to.size(); ++k) {
    PPL::dimension_type d = i < old && from[i] == to[k] ? i++ : fresh++;
    where[d] = k;
    identity = identity && d == k;
  }
  if (!identity) p.map_space_dimensions(Placement(std::move(where)));
  chargeFor(p);
}

// The polyhedron of a value over `to` (which holds its space): the value's
// own, or a copy placed there, held by `copy`.
const PPL::C_Polyhedron& within(Poly* v, const Space& to, std::unique_ptr<PPL::C_Polyhedron>& copy) {
  if (v->getSpace().size() == to.size()) return *v->getCPolyhedron();
  copy.reset(new PPL::C_Polyhedron(*v->getCPolyhedron()));
  place(*copy, v->getSpace(), to);
  return *copy;
}

// A copy of the polyhedron of a value, placed in `to`.
PPL::C_Polyhedron* copyWithin(Poly* v, const Space& to) {
  std::unique_ptr<PPL::C_Polyhedron> r(new PPL::C_Polyhedron(*v->getCPolyhedron()));
  place(*r, v->getSpace(), to);
  return r.release();
}

// PPL names a dimension after its number; while a value is printed, its
// dimensions are named after the store dimensions they stand for, so
// traces read the same whatever the space.
const Space* printing_space = nullptr;

void printInStore(std::ostream& os, const PPL::Variable v) {
  PPL::dimension_type k = v.id();
  if (printing_space && k < printing_space->size()) k = (*printing_space)[k];
  PPL::Variable::default_output_function(os, PPL::Variable(k));
}

class NamesIn {
 public:
  explicit NamesIn(const Space& space) : saved(PPL::Variable::get_output_function()) {
    printing_space = &space;
    PPL::Variable::set_output_function(printInStore);
  }
  ~NamesIn() {
    PPL::Variable::set_output_function(saved);
    printing_space = nullptr;
  }
  NamesIn(const NamesIn&) = delete;
  NamesIn& operator=(const NamesIn&) = delete;

 private:
  PPL::Variable::output_function_type* saved;
};

// A computed polyhedron may carry this much more than the value it came
// from had when it was last minimized (twice that, plus these bytes)
// before it is itself minimized.
constexpr size_t kSlackBytes = 4096;

// The value of a computed polyhedron. `base` is, on entry, the size its
// inputs had when they were last minimized and, on return, the same for
// the result. While the computed polyhedron stays within its slack it is
// kept as it is: a minimization costs a conversion of PPL, whose price
// grows fast with the dimensions (a chain of copies between a few hundred
// variables would pay it at every step). Past it, the result is a copy of
// it minimized, which has dropped every redundant row (n times forgetting a
// variable would otherwise leave n lines behind, and the n values along a
// path would hold n^2 of them).
PPL::C_Polyhedron* settle(PPL::C_Polyhedron& computed, size_t& base) {
  size_t bytes = chargeFor(computed);
  std::unique_ptr<PPL::C_Polyhedron> r;
  bool kept = bytes <= 2 * base + kSlackBytes;
  if (kept) {
    r.reset(new PPL::C_Polyhedron(computed.space_dimension(), PPL::EMPTY));
    r->m_swap(computed);
  } else if (isEmpty(computed)) {
    r.reset(new PPL::C_Polyhedron(computed.space_dimension(), PPL::EMPTY));
  } else {
    // Minimizes both of its systems; the copy keeps them and nothing else.
    HeavyCall call(computed);
    computed.minimized_constraints();
    r.reset(new PPL::C_Polyhedron(computed));
  }
  if (!kept) bytes = r->total_memory_in_bytes();
  if (bytes > 2 * base + kSlackBytes) base = bytes;
  return r.release();
}

// ---- Sizes of coefficients
//
// PPL's weight counts the row operations of its conversions, not the
// arithmetic inside them, whose cost grows with the length of the numbers.
// So the values the fixpoint keeps hold only constraints whose coefficients
// (the constant too) have at most kMaxCoefficientBits bits: a constraint past
// that is dropped, which only makes the value larger. Every other value is
// computed from those by the few steps of one path, so the numbers any
// operation meets stay bounded and so does the time of a unit of weight.
// 64 bits hold every constraint the formulas can carry (the term store's
// numbers have 32) with room for what a path computes on the way.
constexpr size_t kMaxCoefficientBits = 64;

size_t bitsOf(const PPL::Coefficient& c) {
  return c == 0 ? 0 : mpz_sizeinbase(c.get_mpz_t(), 2);
}

// The length of the largest number of a constraint, in bits.
size_t bitsOf(const PPL::Constraint& c) {
  size_t bits = bitsOf(c.inhomogeneous_term());
  const auto& e = c.expression();
  for (auto it = e.begin(); it != e.end(); ++it) bits = std::max(bits, bitsOf(*it));
  return bits;
}

// `p` without its constraints whose numbers are longer than `bits`; true
// when some were dropped. Reads the constraints of `p`, converting them
// from its generators when they are not up to date.
bool dropLongConstraints(PPL::C_Polyhedron& p, size_t bits) {
  HeavyCall call(p);
  const PPL::Constraint_System& cs = p.constraints();
  bool longer = false;
  for (const PPL::Constraint& c : cs) longer = longer || bitsOf(c) > bits;
  if (!longer) return false;
  PPL::Constraint_System short_ones;
  for (const PPL::Constraint& c : cs)
    if (bitsOf(c) <= bits) short_ones.insert(c);
  PPL::C_Polyhedron kept(p.space_dimension(), PPL::UNIVERSE);
  kept.add_recycled_constraints(short_ones);
  p.m_swap(kept);
  return true;
}

int64_t numberValue(Tnode* t) { return static_cast<Number*>(t)->getValue(); }

bool fitsInt(const PPL::Coefficient& c) { return mpz_fits_sint_p(c.get_mpz_t()) != 0; }

void rule() { std::cerr << "------------" << std::endl; }

}  // namespace

namespace {

// Poly::linearExpression with the expression of every sum node already
// read (`known`, null for a small tree): a sum that reuses its sub-sums is
// read once per node. Only linear sub-sums are kept, since one that is not
// makes the whole sum not linear.
bool linearExpressionOf(Tnode* t, const Space& space, PPL::Linear_Expression& e,
                        std::unordered_map<Tnode*, PPL::Linear_Expression>* known) {
  if (t->isNum()) {
    e = PPL::Linear_Expression(PPL::Coefficient(static_cast<long>(numberValue(t))));
    return true;
  }
  if (t->isVar()) {
    PPL::Variable* v = tstore->getPPLVariable(t);
    PPL::dimension_type k;
    if (!v || !positionIn(space, v->id(), k)) return false;
    e = PPL::Linear_Expression(PPL::Variable(k));
    return true;
  }
  if (!t->isKTerm() && !t->isPlus()) return false;
  if (known) {
    auto it = known->find(t);
    if (it != known->end()) {
      e = it->second;
      return true;
    }
  }
  if (t->isKTerm()) {
    PPL::Linear_Expression inner;
    if (!linearExpressionOf(t->getArg(2), space, inner, known)) return false;
    e = inner * PPL::Coefficient(static_cast<long>(numberValue(t->getArg(1))));
  } else {
    PPL::Linear_Expression a, b;
    if (!linearExpressionOf(t->getArg(1), space, a, known) ||
        !linearExpressionOf(t->getArg(2), space, b, known))
      return false;
    e = a + b;
  }
  if (known) known->emplace(t, e);
  return true;
}

}  // namespace

bool Poly::linearExpression(Tnode* t, const Space& space, PPL::Linear_Expression& e) {
  // Terms whose tree has at most this many nodes are walked without a table.
  constexpr uint32_t kSmallTree = 64;
  std::unordered_map<Tnode*, PPL::Linear_Expression> known;
  return linearExpressionOf(t, space, e, t->treeSize() > kSmallTree ? &known : nullptr);
}

// Each sum node is opened once: a variable below a shared sub-sum is added
// once for it (the callers sort and drop repeats).
bool Poly::linearVariables(Tnode* t, std::vector<PPL::dimension_type>& dims) {
  std::unordered_set<Tnode*> opened;
  std::vector<Tnode*> todo{t};
  while (!todo.empty()) {
    Tnode* g = todo.back();
    todo.pop_back();
    if (g->isNum()) continue;
    if (g->isVar()) {
      PPL::Variable* v = tstore->getPPLVariable(g);
      if (!v) return false;
      dims.push_back(v->id());
    } else if (g->isKTerm() || g->isPlus()) {
      if (!opened.insert(g).second) continue;
      if (g->isKTerm()) {
        todo.push_back(g->getArg(2));
      } else {
        todo.push_back(g->getArg(2));
        todo.push_back(g->getArg(1));
      }
    } else {
      return false;
    }
  }
  return true;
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
//
// A formula whose subformulas are shared (a let chain, a value that reuses
// the one before it twice) is small as a graph but may unfold to a tree of
// exponential size. Up to kMaxTreeNodes nodes of that tree, reading it as
// above costs little; past them the formula is read as a graph instead: a
// conjunction or disjunction takes each distinct operand once (both are
// idempotent), and each subformula past kMaxCubes is abstracted once, by
// itself, and met with its context rather than read again within each
// context. This contains the exact hull too, and costs as many steps as the
// graph has nodes.

namespace {

constexpr uint64_t kMaxCubes = 64;
constexpr uint64_t kMaxTreeNodes = uint64_t(1) << 16;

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
// The store dimensions of a comparison between two linear sides, added to
// `dims`; false (and nothing added) for any other atom.
bool linearAtom(Tnode* atom, std::vector<PPL::dimension_type>& dims) {
  if (!atom->isLt() && !atom->isEq()) return false;
  size_t before = dims.size();
  if (Poly::linearVariables(atom->getArg(1), dims) && Poly::linearVariables(atom->getArg(2), dims))
    return true;
  dims.resize(before);
  return false;
}

bool splitsInTwo(Tnode* atom, bool positive) {
  if (positive || !atom->isEq()) return false;
  std::vector<PPL::dimension_type> dims;
  return linearAtom(atom, dims);
}

uint64_t saturate(uint64_t n) { return std::min(n, kMaxCubes + 1); }

// True when the tree that the connectives of `f` unfold to (negations,
// conjunctions and disjunctions, down to their atoms) has more than
// kMaxTreeNodes nodes; counted per distinct node, and only when the whole
// tree of `f`, which the node knows, is that large.
bool unfoldsPastBound(Tnode* f) {
  if (f->treeSize() <= kMaxTreeNodes) return false;
  std::unordered_map<Tnode*, uint64_t> nodes;
  std::vector<Tnode*> todo{f};
  while (!todo.empty()) {
    Tnode* g = todo.back();
    if (nodes.count(g)) {
      todo.pop_back();
      continue;
    }
    if (!g->isNot() && !g->isAnd() && !g->isOr()) {
      nodes[g] = 1;
      todo.pop_back();
      continue;
    }
    unsigned arity = g->isNot() ? 1 : 2;
    uint64_t n = 1;
    bool ready = true;
    for (unsigned i = 1; i <= arity; ++i) {
      auto it = nodes.find(g->getArg(i));
      if (it == nodes.end()) {
        todo.push_back(g->getArg(i));
        ready = false;
      } else {
        n = std::min(n + it->second, kMaxTreeNodes + 1);
      }
    }
    if (!ready) continue;
    nodes[g] = n;
    todo.pop_back();
  }
  return nodes[f] > kMaxTreeNodes;
}

// The children of (f, positive) that combine as `shape` does, with their
// polarities, left to right; nested nodes of the same shape are opened
// (iteratively, so long chains cost no stack). With `once`, a node met
// again (with the same polarity) is skipped, whether opened or a child.
void collect(Tnode* f, bool positive, Shape shape, std::vector<std::pair<Tnode*, bool>>& out,
             bool once = false) {
  std::vector<std::pair<Tnode*, bool>> todo{{f, positive}};
  std::unordered_set<uint64_t> seen;
  while (!todo.empty()) {
    Tnode* g = todo.back().first;
    bool pos = todo.back().second;
    todo.pop_back();
    if (once && !seen.insert(g->getId() * 2 + (pos ? 1 : 0)).second) continue;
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
// kMaxCubes of them. With `once`, collect's.
void cubesOf(Tnode* f, bool positive, std::vector<Cube>& out, bool once = false) {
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
  collect(f, positive, shape, parts, once);
  if (shape == Shape::kDisjunction) {
    for (auto& p : parts) cubesOf(p.first, p.second, out, once);
    return;
  }
  // A conjunction: the plain literals go into every cube at once, the
  // other conjuncts multiply.
  std::vector<Cube> acc(1);
  for (auto& p : parts) {
    std::vector<Cube> mine;
    cubesOf(p.first, p.second, mine, once);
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

// Adds literal `l` to `p`, over `space`, which holds the variables of
// every linear atom of the formula.
void addLit(const Lit& l, PPL::C_Polyhedron& p, const Space& space) {
  if (isEmpty(p)) return;
  Tnode* atom = l.atom;
  bool positive = l.mode == LitMode::kPositive;
  if (l.mode == LitMode::kFirstBelow || l.mode == LitMode::kSecondBelow) {
    PPL::Linear_Expression a, b;
    if (!Poly::linearExpression(atom->getArg(1), space, a) ||
        !Poly::linearExpression(atom->getArg(2), space, b))
      return;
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
  if (!Poly::linearExpression(atom->getArg(1), space, e1) ||
      !Poly::linearExpression(atom->getArg(2), space, e2))
    return;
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

// The hull of the cubes, each within `context`, over `space`.
PPL::C_Polyhedron hullOfCubes(const std::vector<Cube>& cubes, const PPL::C_Polyhedron& context,
                              const Space& space) {
  PPL::C_Polyhedron acc(context.space_dimension(), PPL::EMPTY);
  for (const Cube& c : cubes) {
    PPL::C_Polyhedron p(context);
    for (const Lit& l : c) addLit(l, p, space);
    HeavyCall call(acc, p);
    acc.poly_hull_assign(p);
  }
  return acc;
}

class GraphApproximation;

// A polyhedron that contains every state of (f, positive) within
// `context`; exact (the hull of the cubes) while f has at most kMaxCubes
// cubes. With `graph` (which reads the formula as a graph, see above) the
// context is the universe and the subformulas past kMaxCubes are taken
// from it.
PPL::C_Polyhedron overApproximate(Tnode* f, bool positive, const PPL::C_Polyhedron& context,
                                  CubeCounter& counter, const Space& space,
                                  GraphApproximation* graph = nullptr);

// The abstraction of each (subformula, polarity) by itself, computed once.
class GraphApproximation {
 public:
  GraphApproximation(CubeCounter& counter, const Space& space)
      : counter(counter), space(space), universe(space.size(), PPL::UNIVERSE) {}
  const PPL::C_Polyhedron& of(Tnode* f, bool positive) {
    uint64_t key = f->getId() * 2 + (positive ? 1 : 0);
    auto it = done.find(key);
    if (it != done.end()) return it->second;
    PPL::C_Polyhedron p = overApproximate(f, positive, universe, counter, space, this);
    // References to the entries stay valid while the table grows.
    return done.emplace(key, std::move(p)).first->second;
  }

 private:
  CubeCounter& counter;
  const Space& space;
  PPL::C_Polyhedron universe;
  std::unordered_map<uint64_t, PPL::C_Polyhedron> done;
};

PPL::C_Polyhedron overApproximate(Tnode* f, bool positive, const PPL::C_Polyhedron& context,
                                  CubeCounter& counter, const Space& space,
                                  GraphApproximation* graph) {
  const bool once = graph != nullptr;
  if (counter.count(f, positive) <= kMaxCubes) {
    std::vector<Cube> cubes;
    cubesOf(f, positive, cubes, once);
    return hullOfCubes(cubes, context, space);
  }
  Shape shape = shapeOf(f, positive);
  std::vector<std::pair<Tnode*, bool>> parts;
  collect(f, positive, shape, parts, once);
  if (shape == Shape::kDisjunction) {
    PPL::C_Polyhedron acc(context.space_dimension(), PPL::EMPTY);
    for (auto& p : parts) {
      if (graph) {
        const PPL::C_Polyhedron& one = graph->of(p.first, p.second);
        HeavyCall call(acc, one);
        acc.poly_hull_assign(one);
        continue;
      }
      PPL::C_Polyhedron one = overApproximate(p.first, p.second, context, counter, space);
      HeavyCall call(acc, one);
      acc.poly_hull_assign(one);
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
      cubesOf(p.first, p.second, one, once);
      for (const Lit& l : one[0]) addLit(l, base, space);
    } else {
      others.push_back(p);
    }
  }
  PPL::C_Polyhedron acc(base);
  size_t k = 0;
  while (k < others.size() && !isEmpty(acc)) {
    uint64_t n = counter.count(others[k].first, others[k].second);
    if (n > kMaxCubes) {
      if (graph) {
        const PPL::C_Polyhedron& one = graph->of(others[k].first, others[k].second);
        HeavyCall call(acc, one);
        acc.intersection_assign(one);
      } else {
        PPL::C_Polyhedron one = overApproximate(others[k].first, others[k].second, base, counter, space);
        HeavyCall call(acc, one);
        acc.intersection_assign(one);
      }
      ++k;
      continue;
    }
    // A group of conjuncts whose cubes multiply to at most kMaxCubes.
    std::vector<Cube> group(1);
    for (; k < others.size(); ++k) {
      uint64_t m = counter.count(others[k].first, others[k].second);
      if (m > kMaxCubes || group.size() * m > kMaxCubes) break;
      std::vector<Cube> mine;
      cubesOf(others[k].first, others[k].second, mine, once);
      std::vector<Cube> next;
      for (Cube& c : group) {
        for (Cube& d : mine) {
          next.push_back(c);
          next.back().insert(next.back().end(), d.begin(), d.end());
        }
      }
      group.swap(next);
    }
    PPL::C_Polyhedron one = hullOfCubes(group, base, space);
    HeavyCall call(acc, one);
    acc.intersection_assign(one);
  }
  return acc;
}

// The variables of the linear atoms of `t`: the space of its abstraction.
// The formula is read as a graph, each shared subformula once.
SpacePtr spaceOf(Tnode* t) {
  std::vector<PPL::dimension_type> dims;
  std::unordered_set<uint64_t> seen;
  std::vector<Tnode*> todo{t};
  while (!todo.empty()) {
    Tnode* g = todo.back();
    todo.pop_back();
    if (!seen.insert(g->getId()).second) continue;
    if (g->isNot()) {
      todo.push_back(g->getArg(1));
    } else if (g->isAnd() || g->isOr()) {
      todo.push_back(g->getArg(1));
      todo.push_back(g->getArg(2));
    } else {
      linearAtom(g, dims);
    }
  }
  return uniteWith(emptySpace(), dims);
}

// The abstraction of the formulas met during a run, by term identity (term
// ids are never reused, not even by a later store): a path condition is
// abstracted once, not once per path and iteration. Each is over the
// variables of its own linear atoms. The table is emptied when it grows
// past its bound. An abstraction that PPL abandons half-way leaves no entry
// behind.
struct Abstraction {
  std::unique_ptr<PPL::C_Polyhedron> poly;
  SpacePtr space;
  bool universe = false;
};

struct AbstractionCache {
  static constexpr size_t kMaxEntries = 1 << 14;
  std::unordered_map<uint64_t, Abstraction> table;
};

AbstractionCache& cache() {
  static AbstractionCache c;
  return c;
}

Abstraction computeAbstraction(Tnode* t) {
  Abstraction a;
  a.space = emptySpace();
  if (t->isFalse()) {
    a.poly.reset(new PPL::C_Polyhedron(0, PPL::EMPTY));
    return a;
  }
  a.universe = true;
  a.poly.reset(new PPL::C_Polyhedron(0, PPL::UNIVERSE));
  if (t->isTrue()) return a;
  try {
    CubeCounter counter;
    counter.count(t, true);
    // Quantified formulas are not abstracted.
    if (counter.quantified) return a;
    SpacePtr space = spaceOf(t);
    PPL::C_Polyhedron r(space->size(), PPL::UNIVERSE);
    if (unfoldsPastBound(t)) {
      GraphApproximation graph(counter, *space);
      r = graph.of(t, true);
    } else {
      PPL::C_Polyhedron universe(space->size(), PPL::UNIVERSE);
      r = overApproximate(t, true, universe, counter, *space);
    }
    bool is_universe;
    {
      HeavyCall call(r);
      is_universe = r.is_universe();
    }
    size_t base = 0;
    a.poly.reset(settle(r, base));
    a.space = space;
    a.universe = is_universe;
  } catch (const std::exception&) {
    // The universe stays.
  }
  return a;
}

// The abstraction of `t`, owned by the cache.
const Abstraction& abstraction(Tnode* t) {
  AbstractionCache& c = cache();
  if (c.table.size() >= AbstractionCache::kMaxEntries) c.table.clear();
  auto it = c.table.find(t->getId());
  if (it == c.table.end()) it = c.table.emplace(t->getId(), computeAbstraction(t)).first;
  return it->second;
}

}  // namespace

Poly::Poly(PPL::C_Polyhedron* p)
    : poly(p), space(storeSpace(p->space_dimension())), settled_bytes(p->total_memory_in_bytes()) {}

Poly::Poly(PPL::C_Polyhedron* p, SpacePtr space)
    : poly(p), space(std::move(space)), settled_bytes(p->total_memory_in_bytes()) {}

namespace {

// The space of every Int variable of the store, `p` grown to it.
SpacePtr inStoreSpace(PPL::C_Polyhedron& p) {
  SpacePtr space = storeSpace(std::max<PPL::dimension_type>(tstore->PPLvars_size(), p.space_dimension()));
  if (p.space_dimension() < space->size())
    p.add_space_dimensions_and_embed(space->size() - p.space_dimension());
  return space;
}

}  // namespace

Poly* Poly::abstract(Tnode* t) {
  const Abstraction& a = abstraction(t);
  return new Poly(new PPL::C_Polyhedron(*a.poly), a.space);
}

void Poly::abstractCube(Tnode* t, PPL::C_Polyhedron* p) {
  SpacePtr space = inStoreSpace(*p);
  std::vector<std::pair<Tnode*, bool>> parts;
  collect(t, true, Shape::kConjunction, parts, unfoldsPastBound(t));
  for (auto& part : parts) {
    Tnode* atom = part.first;
    bool positive = part.second;
    if (shapeOf(atom, positive) == Shape::kLiteral)
      addLit({atom, positive ? LitMode::kPositive : LitMode::kNegative}, *p, *space);
  }
}

void Poly::abstractLit(Tnode* t, PPL::C_Polyhedron* p) {
  SpacePtr space = inStoreSpace(*p);
  bool negated = t->isNot();
  addLit({negated ? t->getArg(1) : t, negated ? LitMode::kNegative : LitMode::kPositive}, *p, *space);
}

// ---- Post-states

Poly* Poly::top() { return new Poly(new PPL::C_Polyhedron(0, PPL::UNIVERSE), emptySpace()); }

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
  std::unordered_set<Tnode*> seen;
  std::vector<Tnode*> todo{f};
  while (!todo.empty() && !quantified) {
    Tnode* g = todo.back();
    todo.pop_back();
    if (!seen.insert(g).second) continue;
    if (g->isNot()) {
      todo.push_back(g->getArg(1));
    } else if (g->isAnd() || g->isOr()) {
      todo.push_back(g->getArg(1));
      todo.push_back(g->getArg(2));
    } else if (isQuantifier(g)) {
      quantified = true;
    } else if (g->isTrue() || g->isFalse()) {
      constrains = true;
    } else {
      std::vector<PPL::dimension_type> dims;
      if (linearAtom(g, dims)) constrains = true;
    }
  }
  bool nothing = quantified || !constrains;
  if (known.size() < (size_t(1) << 16)) known.emplace(f->getId(), nothing);
  return nothing;
}

}  // namespace

bool Poly::tracks(Tnode* v) { return v->isVar() && tstore->getPPLVariable(v); }

bool Poly::leavesUnchanged(Instruction* i) {
  if (i->isAssumption()) return constrainsNothing(static_cast<Assumption*>(i)->getAssumption());
  return !tracks(static_cast<Assignment*>(i)->getLHS());
}

Poly* Poly::step(Instruction* i, bool in_place) {
  // Whatever the instruction, the universe contains its post-state.
  if (unreadable) return top();
  if (i->isAssumption()) return assume(static_cast<Assumption*>(i), in_place);
  return assign(static_cast<Assignment*>(i), in_place);
}

// The value that `computed` (a copy of this value's polyhedron, or the
// polyhedron itself when in place) has become: this value holding it, or a
// new one. `base` as for settle.
Poly* Poly::become(PPL::C_Polyhedron& computed, SpacePtr over, size_t base, bool in_place) {
  std::unique_ptr<PPL::C_Polyhedron> r(settle(computed, base));
  if (!in_place) return new Poly(r.release(), std::move(over), base);
  // settle has taken the rows out of the old polyhedron, or copied them.
  delete poly;
  poly = r.release();
  space = std::move(over);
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
    SpacePtr u = unite(space, c.space);
    std::unique_ptr<PPL::C_Polyhedron> copy;
    if (!in_place) {
      try {
        PPL::C_Polyhedron m(*poly);
        place(m, *space, *u);
        if (c.space->size() == u->size()) {
          HeavyCall call(m, *c.poly);
          m.intersection_assign(*c.poly);
        } else {
          PPL::C_Polyhedron other(*c.poly);
          place(other, *c.space, *u);
          HeavyCall call(m, other);
          m.intersection_assign(other);
        }
        r = become(m, u, base, false);
      } catch (const std::exception&) {
        // This value is above the meet.
        r = new Poly(new PPL::C_Polyhedron(*poly), space, settled_bytes);
      } catch (const AI_BudgetExceeded&) {
        // The abstraction was read in place: it is not kept.
        cache().table.clear();
        throw;
      }
    } else {
      try {
        place(*poly, *space, *u);
        if (c.space->size() == u->size()) {
          HeavyCall call(*poly, *c.poly);
          poly->intersection_assign(*c.poly);
        } else {
          PPL::C_Polyhedron other(*c.poly);
          place(other, *c.space, *u);
          HeavyCall call(*poly, other);
          poly->intersection_assign(other);
        }
        r = become(*poly, u, base, true);
      } catch (const std::exception&) {
        // What PPL left behind is unknown; the universe is above the meet.
        PPL::C_Polyhedron top(0, PPL::UNIVERSE);
        r = become(top, emptySpace(), top.total_memory_in_bytes(), true);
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
  PPL::Variable* pv = tracks(v) ? tstore->getPPLVariable(v) : nullptr;
  Poly* result = this;
  if (!pv) {
    if (verbose()) std::cerr << "OUTSIDE DOMAIN!" << std::endl;
  } else {
    std::vector<PPL::dimension_type> dims{pv->id()};
    if (!linearVariables(a->getRHS(), dims)) {
      if (verbose()) {
        std::cerr << "UPDATE OUTSIDE DOMAIN!" << std::endl;
        std::cerr << "Abstracting away the value of " << *pv << std::endl;
      }
      // A variable outside the space is unconstrained.
      result = project({v}, in_place);
    } else {
      SpacePtr u = uniteWith(space, dims);
      PPL::Linear_Expression e;
      linearExpression(a->getRHS(), *u, e);
      PPL::dimension_type k = 0;
      positionIn(*u, pv->id(), k);
      try {
        std::unique_ptr<PPL::C_Polyhedron> copy;
        if (!in_place) copy.reset(new PPL::C_Polyhedron(*poly));
        PPL::C_Polyhedron& work = in_place ? *poly : *copy;
        place(work, *space, *u);
        if (verbose()) {
          NamesIn names(*u);
          std::cerr << "This poly constrains this variable? "
                    << (work.constrains(PPL::Variable(k)) ? 1 : 0) << std::endl;
          std::cerr << "  PPL var: " << *pv << std::endl;
          std::cerr << "  LE: " << e << std::endl;
        }
        {
          HeavyCall call(work);
          work.affine_image(PPL::Variable(k), e, 1);
        }
        result = become(work, u, settled_bytes, in_place);
      } catch (const std::exception&) {
        PPL::C_Polyhedron top(0, PPL::UNIVERSE);
        result = become(top, emptySpace(), top.total_memory_in_bytes(), in_place);
      } catch (const AI_BudgetExceeded&) {
        if (in_place) readingInterrupted({this});
        throw;
      }
    }
    if (verbose()) {
      std::cerr << "returns ";
      result->print(std::cerr);
      std::cerr << std::endl;
    }
  }
  if (verbose()) rule();
  return result;
}

Poly* Poly::forget(const std::vector<Tnode*>& vars) { return project(vars, false); }
Poly* Poly::forgetInPlace(const std::vector<Tnode*>& vars) { return project(vars, true); }

Poly* Poly::project(const std::vector<Tnode*>& vars, bool in_place) {
  if (unreadable) return top();
  PPL::Variables_Set gone;
  for (Tnode* v : vars) {
    PPL::Variable* pv = tracks(v) ? tstore->getPPLVariable(v) : nullptr;
    PPL::dimension_type k;
    if (pv && positionIn(*space, pv->id(), k)) gone.insert(PPL::Variable(k));
  }
  if (gone.empty()) return this;
  auto rest = std::make_shared<Space>();
  rest->reserve(space->size() - gone.size());
  for (PPL::dimension_type k = 0; k < space->size(); ++k)
    if (!gone.count(k)) rest->push_back((*space)[k]);
  try {
    std::unique_ptr<PPL::C_Polyhedron> copy;
    if (!in_place) copy.reset(new PPL::C_Polyhedron(*poly));
    PPL::C_Polyhedron& work = in_place ? *poly : *copy;
    {
      HeavyCall call(work);
      work.remove_space_dimensions(gone);
    }
    return become(work, rest, settled_bytes, in_place);
  } catch (const std::exception&) {
    PPL::C_Polyhedron top(0, PPL::UNIVERSE);
    return become(top, emptySpace(), top.total_memory_in_bytes(), in_place);
  } catch (const AI_BudgetExceeded&) {
    if (in_place) readingInterrupted({this});
    throw;
  }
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
  if (p1->unreadable || p2->unreadable) return top();
  SpacePtr u = unite(p1->space, p2->space);
  std::unique_ptr<PPL::C_Polyhedron> r;
  size_t base = std::max(p1->settled_bytes, p2->settled_bytes);
  try {
    std::unique_ptr<PPL::C_Polyhedron> work(copyWithin(p1, *u)), copy;
    const PPL::C_Polyhedron& other = within(p2, *u, copy);
    {
      HeavyCall call(*work, other);
      work->poly_hull_assign(other);
    }
    dropLongConstraints(*work, kMaxCoefficientBits);
    r.reset(settle(*work, base));
  } catch (const std::exception&) {
    return top();
  } catch (const AI_BudgetExceeded&) {
    readingInterrupted({p2});
    throw;
  }
  return new Poly(r.release(), u, base);
}

Poly* Poly::cnj(Poly* p1, Poly* p2) {
  if (p1->unreadable || p2->unreadable) return top();
  SpacePtr u = unite(p1->space, p2->space);
  size_t base = std::max(p1->settled_bytes, p2->settled_bytes);
  std::unique_ptr<PPL::C_Polyhedron> r;
  try {
    std::unique_ptr<PPL::C_Polyhedron> work(copyWithin(p1, *u)), copy;
    const PPL::C_Polyhedron& other = within(p2, *u, copy);
    {
      HeavyCall call(*work, other);
      work->intersection_assign(other);
    }
    r.reset(settle(*work, base));
  } catch (const std::exception&) {
    // The first side is above the meet.
    return new Poly(new PPL::C_Polyhedron(*p1->poly), p1->space, p1->settled_bytes);
  } catch (const AI_BudgetExceeded&) {
    readingInterrupted({p2});
    throw;
  }
  return new Poly(r.release(), u, base);
}

bool Poly::implies(Poly* p) {
  // An unreadable value is the universe, inside no other value for sure.
  if (unreadable || p->unreadable) return false;
  try {
    SpacePtr u = unite(space, p->space);
    std::unique_ptr<PPL::C_Polyhedron> mine, theirs;
    const PPL::C_Polyhedron& outer = within(p, *u, theirs);
    const PPL::C_Polyhedron& inner = within(this, *u, mine);
    bool inside = contains(outer, inner);
    chargeFor(outer);
    chargeFor(inner);
    return inside;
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
  SpacePtr u = unite(p1->space, p2->space);
  Poly* result = nullptr;
  size_t base = std::max(p1->settled_bytes, p2->settled_bytes);
  if (p1->unreadable || p2->unreadable) {
    result = top();
  } else {
    try {
      std::unique_ptr<PPL::C_Polyhedron> work(copyWithin(p1, *u)), old(copyWithin(p2, *u));
      // The widening compares the rows of both values over and over
      // (certificates, combinations of constraints) besides the
      // conversions PPL weighs.
      chargeFor(*work);
      chargeFor(*old);
      // The widening needs the new value to contain the old one; the
      // framework always passes such a pair, and the hull makes sure of it.
      {
        HeavyCall call(*work, *old);
        work->poly_hull_assign(*old);
      }
      // The widening keeps the constraints of the old value's own system
      // that still hold (and some it makes out of them), so it loses a
      // bound the old value holds only by implication (x in [0, 1] where
      // c >= 0 and c <= k * x, c - i >= k * (x - 1) bound it) even when
      // the new value keeps it. Without its range, x adds an unbounded
      // amount to c at each turn, the loop head never settles, and each
      // widening makes constraints out of the last one's whose numbers
      // are twice as long. So the bounds of each variable that did not
      // move between the two values are added back (a moving one goes to
      // the next of -2..2, or away): a variable that a loop does not
      // change keeps its range.
      widen(*work, *old);
      dropLongConstraints(*work, kMaxCoefficientBits);
      result = new Poly(settle(*work, base), u, base);
    } catch (const std::exception&) {
      result = top();
    }
  }
  if (verbose()) {
    std::cerr << " P: ";
    result->print(std::cerr);
    std::cerr << std::endl;
    std::cerr << "==== WIDENING! ====" << std::endl;
  }
  return result;
}

// ---- Back to formulas

Tnode* Poly::toTnode() {
  if (unreadable) return tstore->mkTrue();
  try {
    if (isEmpty(*poly)) return tstore->mkFalse();
  } catch (const AI_BudgetExceeded&) {
    readingInterrupted({this});
    throw;
  }
  Tnode* r = tstore->mkTrue();
  try {
    HeavyCall call(*poly);
    const PPL::Constraint_System& cs = poly->minimized_constraints();
    for (PPL::Constraint_System::const_iterator it = cs.begin(); it != cs.end(); ++it) {
      const PPL::Constraint& c = *it;
      if (verbose()) {
        NamesIn names(*space);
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
        uint64_t dim = i < space->size() ? (*space)[i] : ~uint64_t(0);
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
    NamesIn names(*space);
    HeavyCall call(*poly);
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

// The weight at which the bound in force fires, and the next at which the
// calls under way are looked at. PPL calls checkBound between the steps of
// its conversions, and so does every charge of the pass.
uint64_t deadline = 0;
uint64_t next_look = 0;

void checkBound() {
  PPL::Weightwatch_Traits::Threshold& weight = PPL::Weightwatch_Traits::weight;
  std::vector<WatchedCall*>& calls = callsUnderWay();
  if (!calls.empty() && weight >= next_look) {
    WatchedCall& c = *calls.back();
    size_t bytes = bytesOf(c);
    if (bytes > c.bytes) {
      weight += std::min(times(bytes - c.bytes, kUnitsPerGrownByte), kMaxCharge);
      c.bytes = bytes;
    }
    next_look = weight + std::max<uint64_t>(kLookEveryUnits, bytes / 2);
  }
  if (weight >= deadline) {
    PPL::Weightwatch_Traits::check_function = nullptr;
    PPL::abandon_expensive_computations = &budget_flag;
  }
}

}  // namespace

struct PolyBudget::Watch {};

PolyBudget::PolyBudget() = default;

PolyBudget::~PolyBudget() { stop(); }

void PolyBudget::start(uint64_t weight) {
  stop();
  if (weight == 0) return;
  watch.reset(new Watch);
  deadline = PPL::Weightwatch_Traits::weight + weight;
  next_look = PPL::Weightwatch_Traits::weight + kLookEveryUnits;
  PPL::Weightwatch_Traits::check_function = checkBound;
}

void PolyBudget::stop() {
  if (watch) PPL::Weightwatch_Traits::check_function = nullptr;
  watch.reset();
  if (PPL::abandon_expensive_computations == &budget_flag)
    PPL::abandon_expensive_computations = nullptr;
}

uint64_t PolyBudget::weightSoFar() { return PPL::Weightwatch_Traits::weight; }
