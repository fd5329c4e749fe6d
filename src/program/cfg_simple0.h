// The path-level pieces of the simple-0 test and of its proof obligations.
// A basic path is a step of a control-flow automaton; each step is written
// over step-indexed copies of the program variables, and a self-loop that
// is a simple k-assignment stands for any positive number of its turns.
#ifndef KESTRIN_PROGRAM_CFG_SIMPLE0_H
#define KESTRIN_PROGRAM_CFG_SIMPLE0_H

#include "basic_path.h"
#include "tnode.h"

// The iterators of an update map: every variable whose update adds a
// positive numeral to itself, mapped to that numeral.
void findIterators(TnodeMap<Tnode*>& updates, TnodeMap<Tnode*>& iterators);

// True when the self-loop `bp` (live variables `live` at its location) is a
// simple k-assignment whose accelerated form is exact: one iterator i
// advanced by k > 0; every other live scalar unchanged; every live array
// unchanged or written exactly once, at i; no write nested in a write; and
// array reads only at i, or at numerals for arrays the loop does not write.
bool isSimpleKAssignment(BasicPath* bp, TnodeSet& live);

// The copy of program variable `v` at step `g` of a proof path. Its name
// cannot be a program variable's or a fresh variable's.
Tnode* stepVariable(Tnode* v, unsigned g);

// One step of a proof path at position `id`: the path's guard over the
// step-id copies and, for every program variable, its step-(id+1) copy
// equal to its new value.
Tnode* getBMCStepFormula(BasicPath* bp, TnodeSet& program_vars, unsigned id);
// The same, but a self-loop stands for n > 0 turns at once.
Tnode* getAcceleratedStepFormula(BasicPath* bp, TnodeSet& program_vars, unsigned id);

#endif
