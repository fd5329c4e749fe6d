// Step variables of the simple-0 proof obligations; the path-level
// operations are members of BasicPath, the automaton and the proof paths
// members of CFG.
#ifndef KESTRIN_PROGRAM_CFG_SIMPLE0_H
#define KESTRIN_PROGRAM_CFG_SIMPLE0_H

#include "basic_path.h"
#include "tnode.h"

// The copy of program variable `v` at step `g` of a proof path. Its name
// cannot be a program variable's or a fresh variable's.
Tnode* stepVariable(Tnode* v, unsigned g);

#endif
