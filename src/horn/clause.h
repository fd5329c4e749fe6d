// One constrained Horn clause read from an assertion: the formula is split
// into its disjuncts, the ones that apply an uninterpreted predicate (the
// heads) and every other literal (the body, negated predicate applications
// and constraints alike).
#ifndef KESTRIN_HORN_CLAUSE_H
#define KESTRIN_HORN_CLAUSE_H

#include <cstdint>
#include <ostream>
#include <set>

#include "tnode.h"

class Clause {
 public:
  Clause();
  explicit Clause(Tnode* t);
  Clause(const Clause&) = delete;
  Clause& operator=(const Clause&) = delete;

  // Creation sequence number: the identity order of clauses.
  uint64_t getSeq() const { return seq; }

  // True when `initialize` can split `t`: once quantifiers are dropped from
  // its disjunctive form, every disjunct is a predicate application, a
  // literal or a conjunction of literals. Anything else (a quantifier below
  // a connective, a Boolean if-then-else used as a formula) cannot be read
  // as a clause, and the term layer would end the run on it.
  static bool canSplit(Tnode* t);

  // Disjuncts the disjunctive form of one clause may have: a body of k
  // disjunctions of two literals expands to 2^k of them.
  static constexpr uint64_t kMaxDisjuncts = 16384;
  // True when the disjunctive form of `t` would have more than
  // kMaxDisjuncts disjuncts; the expansion stops there. Such a formula is
  // neither split nor tested with canSplit.
  static bool tooLarge(Tnode* t);

  // Fills `positive` and `negative` from the clause formula `t`.
  void initialize(Tnode* t);
  // At most one predicate application in the body.
  bool isLinear();
  void print(std::ostream& os);

  TnodeSet positive;
  TnodeSet negative;

 private:
  uint64_t seq;
};

struct ClauseLess {
  bool operator()(const Clause* a, const Clause* b) const { return a->getSeq() < b->getSeq(); }
};
using ClauseSet = std::set<Clause*, ClauseLess>;

#endif
