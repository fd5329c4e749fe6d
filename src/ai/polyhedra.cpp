#include "polyhedra.h"

#include <gmp.h>

#include <algorithm>
#include <iostream>

#include "global.h"
#include "options.h"
#include "tstore.h"

namespace PPL = Parma_Polyhedra_Library;
using namespace Parma_Polyhedra_Library::IO_Operators;

namespace {

bool verbose() { return config && config->verbosity > 3; }

PPL::dimension_type storeDimensions() { return tstore->PPLvars_size(); }

PPL::C_Polyhedron* universe() {
  return new PPL::C_Polyhedron(storeDimensions(), PPL::UNIVERSE);
}

PPL::C_Polyhedron* empty() { return new PPL::C_Polyhedron(storeDimensions(), PPL::EMPTY); }

// A copy of `p` in at least `dims` dimensions. Values made before a later
// declaration of an Int variable have fewer dimensions; the new ones are
// unconstrained in them.
PPL::C_Polyhedron* copyIn(const PPL::C_Polyhedron& p, PPL::dimension_type dims) {
  PPL::C_Polyhedron* r = new PPL::C_Polyhedron(p);
  if (r->space_dimension() < dims) r->add_space_dimensions_and_embed(dims - r->space_dimension());
  return r;
}

PPL::dimension_type commonDimensions(const PPL::C_Polyhedron& a, const PPL::C_Polyhedron& b) {
  return std::max({a.space_dimension(), b.space_dimension(), storeDimensions()});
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

Poly* Poly::abstract(Tnode* t) {
  if (t->isFalse()) return new Poly(empty());
  if (t->isTrue() || !tstore->isQF(t)) return new Poly(universe());
  try {
    TnodeSet disjuncts;
    tstore->getDisjuncts(tstore->DNF(t), disjuncts);
    // A negated integer equality becomes two strict comparisons, so that
    // it reaches the cubes as a disjunction instead of being dropped.
    Tnode* t1 = tstore->mkFalse();
    for (Tnode* d : disjuncts) t1 = tstore->mkOr(t1, tstore->splitNegEq(d));
    TnodeSet cubes;
    tstore->getDisjuncts(tstore->DNF(t1), cubes);
    PPL::C_Polyhedron* acc = empty();
    for (Tnode* c : cubes) {
      PPL::C_Polyhedron p(storeDimensions(), PPL::UNIVERSE);
      abstractCube(c, &p);
      acc->poly_hull_assign(p);
    }
    return new Poly(acc);
  } catch (const std::exception&) {
    return new Poly(universe());
  }
}

void Poly::abstractCube(Tnode* t, PPL::C_Polyhedron* p) {
  if (t->isAnd()) {
    abstractCube(t->getArg(1), p);
    abstractCube(t->getArg(2), p);
  } else if (t->isLit()) {
    abstractLit(t, p);
  }
}

void Poly::abstractLit(Tnode* t, PPL::C_Polyhedron* p) {
  if (t->isFalse()) {
    *p = PPL::C_Polyhedron(p->space_dimension(), PPL::EMPTY);
    return;
  }
  bool negated = t->isNot();
  Tnode* atom = negated ? t->getArg(1) : t;
  if (!atom->isLt() && !(atom->isEq() && !negated)) return;
  PPL::Linear_Expression e1, e2;
  if (!linearExpression(atom->getArg(1), e1) || !linearExpression(atom->getArg(2), e2)) return;
  PPL::dimension_type dims = std::max({p->space_dimension(), e1.space_dimension(),
                                       e2.space_dimension()});
  if (p->space_dimension() < dims) p->add_space_dimensions_and_embed(dims - p->space_dimension());
  if (atom->isEq()) {
    p->add_constraint(e1 - e2 >= 0);
    p->add_constraint(e2 - e1 >= 0);
  } else if (negated) {
    p->add_constraint(e1 >= e2);
  } else {
    // Strictness over the integers.
    p->add_constraint(e1 + 1 <= e2);
  }
}

// ---- Post-states

Poly* Poly::sp(Instruction* i) {
  if (i->isAssumption()) return sp(static_cast<Assumption*>(i));
  return sp(static_cast<Assignment*>(i));
}

Poly* Poly::sp(Assumption* a) {
  if (verbose()) {
    rule();
    std::cerr << "HULL from " << *poly << std::endl;
    std::cerr << "With assumption ";
    a->getAssumption()->print(std::cerr);
    std::cerr << std::endl;
  }
  Poly* r = cnj(this, abstract(a->getAssumption()));
  if (verbose()) {
    std::cerr << "returns " << *r->poly << std::endl;
    rule();
  }
  return r;
}

Poly* Poly::sp(Assignment* a) {
  Tnode* v = a->getLHS();
  if (verbose()) {
    rule();
    std::cerr << "SP from " << *poly << std::endl;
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
    PPL::C_Polyhedron* p = copyIn(*poly, dims);
    try {
      if (linear) {
        if (verbose()) {
          std::cerr << "This poly constrains this variable? " << (p->constrains(*pv) ? 1 : 0)
                    << std::endl;
          std::cerr << "  PPL var: " << *pv << std::endl;
          std::cerr << "  LE: " << e << std::endl;
        }
        p->affine_image(*pv, e, 1);
      } else {
        if (verbose()) {
          std::cerr << "UPDATE OUTSIDE DOMAIN!" << std::endl;
          std::cerr << "Abstracting away the value of " << *pv << std::endl;
        }
        p->unconstrain(*pv);
      }
    } catch (const std::exception&) {
      delete p;
      p = universe();
    }
    result = new Poly(p);
    if (verbose()) std::cerr << "returns " << *p << std::endl;
  }
  if (verbose()) rule();
  return result;
}

// ---- Lattice operations

Poly* Poly::dsj(Poly* p1, Poly* p2) {
  PPL::dimension_type dims = commonDimensions(*p1->poly, *p2->poly);
  PPL::C_Polyhedron* r = copyIn(*p1->poly, dims);
  try {
    PPL::C_Polyhedron other(*p2->poly);
    if (other.space_dimension() < dims)
      other.add_space_dimensions_and_embed(dims - other.space_dimension());
    r->poly_hull_assign(other);
  } catch (const std::exception&) {
    delete r;
    r = new PPL::C_Polyhedron(dims, PPL::UNIVERSE);
  }
  return new Poly(r);
}

Poly* Poly::cnj(Poly* p1, Poly* p2) {
  PPL::dimension_type dims = commonDimensions(*p1->poly, *p2->poly);
  PPL::C_Polyhedron* r = copyIn(*p1->poly, dims);
  try {
    PPL::C_Polyhedron other(*p2->poly);
    if (other.space_dimension() < dims)
      other.add_space_dimensions_and_embed(dims - other.space_dimension());
    r->intersection_assign(other);
  } catch (const std::exception&) {
    // The meet is below both sides; falling back to one side (here p1)
    // stays above it.
    delete r;
    r = copyIn(*p1->poly, dims);
  }
  return new Poly(r);
}

bool Poly::implies(Poly* p) {
  try {
    if (poly->space_dimension() == p->poly->space_dimension()) return p->poly->contains(*poly);
    PPL::dimension_type dims = commonDimensions(*poly, *p->poly);
    PPL::C_Polyhedron a(*poly), b(*p->poly);
    a.add_space_dimensions_and_embed(dims - a.space_dimension());
    b.add_space_dimensions_and_embed(dims - b.space_dimension());
    return b.contains(a);
  } catch (const std::exception&) {
    return false;
  }
}

Poly* Poly::widening(Poly* p2, Poly* p1) {
  if (verbose()) {
    std::cerr << "==== WIDENING! ====" << std::endl;
    std::cerr << " P1: " << *p1->poly << std::endl;
    std::cerr << " P2: " << *p2->poly << std::endl;
  }
  PPL::dimension_type dims = commonDimensions(*p1->poly, *p2->poly);
  PPL::C_Polyhedron* r = copyIn(*p1->poly, dims);
  try {
    PPL::C_Polyhedron old(*p2->poly);
    if (old.space_dimension() < dims)
      old.add_space_dimensions_and_embed(dims - old.space_dimension());
    // The widening needs the new value to contain the old one; the
    // framework always passes such a pair, and the hull makes sure of it.
    r->poly_hull_assign(old);
    r->BHRZ03_widening_assign(old);
  } catch (const std::exception&) {
    delete r;
    r = new PPL::C_Polyhedron(dims, PPL::UNIVERSE);
  }
  if (verbose()) {
    std::cerr << " P: " << *r << std::endl;
    std::cerr << "==== WIDENING! ====" << std::endl;
  }
  return new Poly(r);
}

// ---- Back to formulas

Tnode* Poly::toTnode() {
  if (poly->is_empty()) return tstore->mkFalse();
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
  }
  if (verbose()) {
    std::cerr << "  Polygon: " << *poly << std::endl;
    std::cerr << "  Tnode: ";
    r->print(std::cerr);
    std::cerr << std::endl;
  }
  return r;
}

void Poly::print(std::ostream& os) { os << *poly; }
