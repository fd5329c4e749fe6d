// Formula transformations of the term store (work in progress).
#include "tstore.h"

bool TStore::isQF(Tnode*) { return true; }
bool TStore::isNNF(Tnode*) { return true; }
bool TStore::isDNF(Tnode*) { return true; }
bool TStore::isCube(Tnode*) { return true; }
bool TStore::isPNF(Tnode*) { return true; }
bool TStore::contains(Tnode*, Tnode*) { return false; }
void TStore::getDisjuncts(Tnode* f, TnodeSet& d) { d.insert(f); }
void TStore::getLiterals(Tnode* f, TnodeSet& l) { l.insert(f); }
void TStore::getArrayReads(Tnode*, TnodeSet&) {}
void TStore::getSelects(Tnode*, TnodeSet&) {}
Tnode* TStore::NNF(Tnode* f) { return f; }
Tnode* TStore::DNF(Tnode* f) { return f; }
Tnode* TStore::splitNegEq(Tnode* f) { return f; }
Tnode* TStore::substitute(Tnode* f, Tnode*, Tnode*) { return f; }
Tnode* TStore::substitute(Tnode* f, const TnodeMap<Tnode*>&) { return f; }
Tnode* TStore::mkLet(const TnodeMap<Tnode*>& b, Tnode* f) { return substitute(f, b); }
Tnode* TStore::PNF(Tnode* f) { return f; }
Tnode* TStore::privateDNF(Tnode* f) { return f; }
Tnode* TStore::mergeAndPNF(Tnode* a, Tnode*) { return a; }
Tnode* TStore::mergeOrPNF(Tnode* a, Tnode*) { return a; }
Tnode* TStore::mergePNF(bool, Tnode* a, Tnode*) { return a; }
Tnode* TStore::checkVarsOverlapping(Tnode* f, const TnodeSet&, TnodeSet&) { return f; }
Tnode* TStore::rebuild(Tnode* f, Tnode*, Tnode*, Tnode*, const std::vector<Tnode*>*) { return f; }
