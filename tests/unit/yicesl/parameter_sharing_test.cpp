// Predicates share one placeholder per parameter name and type: a predicate
// applied inside another with the same parameter names, with the arguments
// swapped or built from those parameters, must still mean what it says.
#include "script.h"

namespace {

using namespace yt;

TEST(YiceslPredicates, ParameterNamesSharedAcrossPredicates) {
  {
  Ctx c;
  c.run({
      {"(define x::int)", OK},
      {"(define y::int)", OK},
      {"(define (lt z1::int z2::int )::bool (< z1 z2))", OK},
      // Swapped and computed arguments over the same parameter names.
      {"(define (gt z1::int z2::int )::bool (lt z2 z1))", OK},
      {"(define (next z1::int z2::int )::bool (and (lt z1 z2) (lt z2 (+ z1 2))))", OK},
      {"(push)", OK}, {"(assert (gt x y))", OK}, {"(assert (< x y))", OK}, {"(check)", UNSAT},
      {"(pop)", OK},
      {"(push)", OK}, {"(assert (gt x y))", OK}, {"(assert (= x (+ y 3)))", OK}, {"(check)", SAT},
      {"(pop)", OK},
      {"(push)", OK}, {"(assert (next x y))", OK}, {"(assert (not (= y (+ x 1))))", OK},
      {"(check)", UNSAT}, {"(pop)", OK},
      // The same name with another type is another placeholder.
      {"(define (half z1::real )::bool (= (* 2 z1) 1))", OK},
      {"(push)", OK}, {"(assert (half 0.5))", OK}, {"(check)", SAT}, {"(pop)", OK},
      {"(push)", OK}, {"(assert (lt 1 1))", OK}, {"(check)", UNSAT}, {"(pop)", OK},
  });
  }
  // A fresh context after the first one was deleted uses the same
  // placeholders and answers alike.
  Ctx d;
  d.run({
      {"(define x::int)", OK},
      {"(define (lt z1::int z2::int )::bool (< z1 z2))", OK},
      {"(define (gt z1::int z2::int )::bool (lt z2 z1))", OK},
      {"(push)", OK}, {"(assert (gt x 0))", OK}, {"(assert (lt x 1))", OK}, {"(check)", UNSAT},
      {"(pop)", OK},
  });
}

}  // namespace
