// What a domain throws when the work bound of an analysis runs out in the
// middle of one of its operations. It is deliberately not a
// std::exception: the domains' own fallbacks for failed operations catch
// those and go on, while this one must reach the fixpoint, which stops.
#ifndef KESTRIN_AI_AI_BUDGET_H
#define KESTRIN_AI_AI_BUDGET_H

struct AI_BudgetExceeded {};

#endif
