// What the two front ends share: the semantic value carried between grammar
// symbols, and the small heap containers those values point to. A container
// is created by the production that starts it and freed by the one that
// consumes it; freeing never touches the elements (terms, sorts and
// instructions live for the whole run).
#ifndef KESTRIN_PARSERS_AUXILIARY_H
#define KESTRIN_PARSERS_AUXILIARY_H

#include <string>
#include <vector>

#include "ast.h"
#include "snode.h"
#include "tnode.h"

using TnodeVect = std::vector<Tnode*>;
using InstrVect = std::vector<Instruction*>;
using SnodeList = std::vector<Snode*>;
using StringList = std::vector<std::string>;

// The semantic value of both grammars. Names and other input text travel as
// heap strings owned by the production that receives them.
union SemanticValue {
  std::string* str;
  int num;
  StringList* str_list;
  Tnode* tnode;
  TnodeSet* tnode_list;
  TnodeVect* vect_tnode_list;
  Snode* snode;
  SnodeList* snode_list;
  TnodeMap<Tnode*>* map_list;
  Instruction* instr;
  InstrVect* instr_list;
  CompoundInstr* cinstr;
};

TnodeVect* createTnodeVect(Tnode* t);
InstrVect* createInstrVect(Instruction* i);
SnodeList* createSnodeList(Snode* s);
TnodeSet* createTnodeSet(Tnode* t);
TnodeVect* pushTnodeVect(TnodeVect* v, Tnode* t);
InstrVect* pushInstrVect(InstrVect* v, Instruction* i);
SnodeList* pushSnodeList(SnodeList* v, Snode* s);
TnodeSet* pushTnodeSet(TnodeSet* s, Tnode* t);
TnodeMap<Tnode*>* createMapList(Tnode* k, Tnode* v);
// Null (and `m` unchanged) when `k` is already a key.
TnodeMap<Tnode*>* pushMapList(TnodeMap<Tnode*>* m, Tnode* k, Tnode* v);
void destroyTnodeVect(TnodeVect* v);
void destroyInstrVect(InstrVect* v);
void destroySnodeList(SnodeList* v);
void destroyTnodeSet(TnodeSet* s);
void destroyMapList(TnodeMap<Tnode*>* m);

#endif
