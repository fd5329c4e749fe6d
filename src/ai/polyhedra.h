// The polyhedra domain: a value is one closed convex polyhedron over some
// of the integer variables of the term store, those of its space (see
// Poly::Space); a variable outside the space is unconstrained. Values are
// immutable: every operation makes a new one, or hands back its own value
// when nothing changes (an assumption or an assignment outside the
// domain). A value owns its polyhedron; whoever makes a value releases it.
//
// A value's space holds only the variables that can still matter: those an
// operation brought in (the variables of an assumption, the target and
// right side of an assignment) and have not been forgotten since. So the
// cost of a value follows what the program relates there, not how many
// variables it declares: PPL keeps its rows dense, and a polyhedron over
// every variable of the store grows with their square. Operations on two
// values work in the union of their spaces.
//
// No PPL operation changes a value's polyhedron, but for the in-place
// steps, whose caller gives the value up: results are computed on copies.
// PPL does update, in place, the representations of what it only
// reads, so a value that PPL was reading when the work bound (PolyBudget)
// abandoned an operation may be left half-updated: such a value is marked
// unreadable, and every operation then takes it for the universe (sound,
// since the universe contains every value; `implies` answers false). A
// result is replaced by its minimized form once it has grown well past the
// size of the values it came from (see settle in polyhedra.cpp), so values
// do not pile up redundant rows.
//
// Everything here over-approximates. A formula or assignment that is not
// linear constrains nothing (or forgets the assigned variable), and when
// PPL fails on an operation the result is the universe, never the empty
// polyhedron. A formula with too many cubes to join them exactly is
// over-approximated past a bound (see polyhedra.cpp). Coefficients are
// exact (GMP) inside the domain, but a join or a widening hands back only
// the constraints whose numbers fit 64 bits (so the time of PPL's work
// stays bounded by its weight); constraints whose coefficients do not fit
// 32 bits are left out of the formulas the domain hands back to the term
// store.
#ifndef KESTRIN_AI_POLYHEDRA_H
#define KESTRIN_AI_POLYHEDRA_H

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <ppl.hh>
#include <vector>

#include "ai_budget.h"
#include "ast.h"
#include "tnode.h"

// A deterministic bound on the work of the polyhedra operations, counted in
// PPL's own weight units (the work of its conversions), so a run stops at
// the same point whatever the machine and its load. Past the bound, the
// polyhedra operation under way throws AI_BudgetExceeded (ai_framework.h)
// once; what comes after runs unbounded again until the next start(). One
// budget at a time; stop() (or the destructor) lifts it.
class PolyBudget {
 public:
  PolyBudget();
  ~PolyBudget();
  PolyBudget(const PolyBudget&) = delete;
  PolyBudget& operator=(const PolyBudget&) = delete;
  // A new bound, `weight` units from now (0: none).
  void start(uint64_t weight);
  void stop();
  // The units PPL has counted since the process began.
  static uint64_t weightSoFar();

 private:
  struct Watch;
  std::unique_ptr<Watch> watch;
};

class Poly {
 public:
  // The variables a value speaks of, by their store dimension (the n-th Int
  // variable declared has dimension n), sorted and without repeats:
  // dimension k of the value's polyhedron stands for the variable of store
  // dimension space[k]. Shared between the values that have the same.
  using Space = std::vector<Parma_Polyhedra_Library::dimension_type>;
  using SpacePtr = std::shared_ptr<const Space>;

  // The value owns `p`, whose dimension k stands for the Int variable of
  // store dimension k.
  explicit Poly(Parma_Polyhedra_Library::C_Polyhedron* p);
  // The value owns `p`, over `space` (as many dimensions as it has).
  Poly(Parma_Polyhedra_Library::C_Polyhedron* p, SpacePtr space);
  ~Poly() { delete poly; }
  Poly(const Poly&) = delete;
  Poly& operator=(const Poly&) = delete;

  Parma_Polyhedra_Library::C_Polyhedron* getCPolyhedron() { return poly; }
  const Space& getSpace() const { return *space; }
  // Replaces (and releases) the held polyhedron, over the same space.
  void setCPolyhedron(Parma_Polyhedra_Library::C_Polyhedron* p) {
    if (p != poly) delete poly;
    poly = p;
    unreadable = false;
    settled_bytes = p->total_memory_in_bytes();
  }

  static Poly* abstract(Tnode* t);
  // Add the constraints of a cube / a literal to `p`, whose dimension k
  // stands for the Int variable of store dimension k.
  static void abstractCube(Tnode* t, Parma_Polyhedra_Library::C_Polyhedron* p);
  static void abstractLit(Tnode* t, Parma_Polyhedra_Library::C_Polyhedron* p);

  Poly* sp(Instruction* i);
  Poly* sp(Assumption* a);
  Poly* sp(Assignment* a);
  // The post-state of `i` computed in this value's own polyhedron, for a
  // caller that holds the only reference to it and gives it up: returns
  // this value, changed, or a new one (this value is then still the
  // caller's to delete). Saves the copy of every step along a path.
  Poly* spInPlace(Instruction* i);
  // sp(i) hands back its own value whatever the value: an assumption that
  // constrains nothing in the domain, an assignment to a target outside it.
  static bool leavesUnchanged(Instruction* i);

  // The variables the domain speaks of: the Int variables.
  static bool tracks(Tnode* v);
  // This value with `vars` projected out, which is exact for every other
  // variable: a new value, or this one when none of them is in its space.
  Poly* forget(const std::vector<Tnode*>& vars);
  // The same, in place, for a caller that gives this value up (as
  // spInPlace).
  Poly* forgetInPlace(const std::vector<Tnode*>& vars);

  size_t memoryInBytes() const {
    return sizeof(Poly) + poly->total_memory_in_bytes() + space->size() * sizeof(space->front());
  }

  static Poly* dsj(Poly* p1, Poly* p2);
  static Poly* cnj(Poly* p1, Poly* p2);
  bool implies(Poly* p);
  // False once the work bound interrupted PPL reading this value.
  bool readable() const { return !unreadable; }
  // p2 the old value, p1 the new one.
  static Poly* widening(Poly* p2, Poly* p1);
  Tnode* toTnode();
  // PPL's output of the polyhedron, its dimensions named as the store's
  // dimensions of the variables they stand for.
  void print(std::ostream& os);

  // `t` as an exact linear expression over the dimensions of `space`, when
  // it is a sum of numbers and integer multiples of Int variables of the
  // space.
  static bool linearExpression(Tnode* t, const Space& space,
                               Parma_Polyhedra_Library::Linear_Expression& e);
  // True when `t` is a sum of numbers and integer multiples of Int
  // variables; adds the store dimensions of those variables to `dims`.
  static bool linearVariables(Tnode* t, std::vector<Parma_Polyhedra_Library::dimension_type>& dims);

 private:
  Poly(Parma_Polyhedra_Library::C_Polyhedron* p, SpacePtr space, size_t settled)
      : poly(p), space(std::move(space)), settled_bytes(settled) {}
  static Poly* top();
  Poly* step(Instruction* i, bool in_place);
  Poly* assume(Assumption* a, bool in_place);
  Poly* assign(Assignment* a, bool in_place);
  Poly* project(const std::vector<Tnode*>& vars, bool in_place);
  Poly* become(Parma_Polyhedra_Library::C_Polyhedron& computed, SpacePtr space, size_t base,
               bool in_place);
  static void readingInterrupted(std::initializer_list<Poly*> read);

  Parma_Polyhedra_Library::C_Polyhedron* poly;
  SpacePtr space;
  // The size of the polyhedron this value descends from when that one
  // was last minimized.
  size_t settled_bytes;
  bool unreadable = false;
};

#endif
