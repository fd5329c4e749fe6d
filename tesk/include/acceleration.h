// Transition acceleration: a rule flagged for it is replaced by, or
// supplemented with, a rule that performs any positive number of its
// iterations in one step. The number of iterations is the rule's existentially
// quantified integer variable.
#ifndef TESK_ACCELERATION_H
#define TESK_ACCELERATION_H

#include "global.h"

namespace tesk_engine {

// Rewrites in place, exactly, every flagged rule whose updates add constants
// to cells and whose guard literals are simple bounds; `acceleration` holds
// one flag per rule number ('y': to be accelerated) and is set to 'n' for the
// rules rewritten. Runs customize_transition on every rule. Does nothing when
// resuming with re-checking (markE).
void accelerate(char* acceleration);

// Appends, for every flagged counter loop (a global counter stepped by +1 or
// -1, arrays written at the counter's position), an approximated accelerated
// rule marked 'a'; the loop itself stays. Does nothing with markE.
void new_accelerate(char* acceleration);

// Replaces the update of a global array by the identity in every case of rule
// k when the guard forces the first case's new value to equal the old one
// (one solver test per global array; nothing for rules with two index
// variables).
void customize_transition(int k);

// The constant that the update term `esp` adds to the cell of array w:
// 0 for the cell itself (w[x] or w[j]), k for (+ w[x] k), (+ k w[x]) and the
// same with w[j]. Any other text sets *interruttore to 'n' and gives 0.
int determine_increment(const char* esp, char* interruttore, int w);

}  // namespace tesk_engine

#endif  // TESK_ACCELERATION_H
