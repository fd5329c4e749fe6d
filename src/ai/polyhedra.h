// The polyhedra domain: a value is one closed convex polyhedron over the
// integer variables of the term store (dimension n is the n-th Int variable
// declared). Values are immutable: every operation makes a new one, or
// hands back its own value when nothing changes (an assumption or an
// assignment outside the domain). A value owns its polyhedron; whoever
// makes a value releases it.
//
// Everything here over-approximates. A formula or assignment that is not
// linear constrains nothing (or forgets the assigned variable), and when
// PPL fails on an operation the result is the universe, never the empty
// polyhedron. A formula with too many cubes to join them exactly is
// over-approximated past a bound (see polyhedra.cpp). Coefficients are
// exact (GMP) inside the domain; constraints whose coefficients do not fit
// 32 bits are left out of the formulas the domain hands back to the term
// store.
#ifndef KESTRIN_AI_POLYHEDRA_H
#define KESTRIN_AI_POLYHEDRA_H

#include <ostream>
#include <ppl.hh>

#include "ast.h"
#include "tnode.h"

class Poly {
 public:
  // The value owns `p`.
  explicit Poly(Parma_Polyhedra_Library::C_Polyhedron* p) : poly(p) {}
  ~Poly() { delete poly; }
  Poly(const Poly&) = delete;
  Poly& operator=(const Poly&) = delete;

  Parma_Polyhedra_Library::C_Polyhedron* getCPolyhedron() { return poly; }
  // Replaces (and releases) the held polyhedron.
  void setCPolyhedron(Parma_Polyhedra_Library::C_Polyhedron* p) {
    if (p != poly) delete poly;
    poly = p;
  }

  static Poly* abstract(Tnode* t);
  // Add the constraints of a cube / a literal to `p`.
  static void abstractCube(Tnode* t, Parma_Polyhedra_Library::C_Polyhedron* p);
  static void abstractLit(Tnode* t, Parma_Polyhedra_Library::C_Polyhedron* p);

  Poly* sp(Instruction* i);
  Poly* sp(Assumption* a);
  Poly* sp(Assignment* a);

  static Poly* dsj(Poly* p1, Poly* p2);
  static Poly* cnj(Poly* p1, Poly* p2);
  bool implies(Poly* p);
  // p2 the old value, p1 the new one.
  static Poly* widening(Poly* p2, Poly* p1);
  Tnode* toTnode();
  void print(std::ostream& os);

  // `t` as an exact linear expression over the polyhedra dimensions, when it
  // is a sum of numbers and integer multiples of Int variables.
  static bool linearExpression(Tnode* t, Parma_Polyhedra_Library::Linear_Expression& e);

 private:
  Parma_Polyhedra_Library::C_Polyhedron* poly;
};

#endif
