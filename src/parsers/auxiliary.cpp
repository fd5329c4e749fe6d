/*
 * Creates, extends and frees the parsers' heap containers; each push returns the container it was
 * given, so a grammar action can pass it straight on as its own value.
 */
#include "auxiliary.h"

TnodeVect* createTnodeVect(Tnode* t) { return new TnodeVect{t}; }

InstrVect* createInstrVect(Instruction* i) { return new InstrVect{i}; }

SnodeList* createSnodeList(Snode* s) { return new SnodeList{s}; }

TnodeSet* createTnodeSet(Tnode* t) { return new TnodeSet{t}; }

TnodeVect* pushTnodeVect(TnodeVect* v, Tnode* t) {
  v->push_back(t);
  return v;
}

InstrVect* pushInstrVect(InstrVect* v, Instruction* i) {
  v->push_back(i);
  return v;
}

SnodeList* pushSnodeList(SnodeList* v, Snode* s) {
  v->push_back(s);
  return v;
}

TnodeSet* pushTnodeSet(TnodeSet* s, Tnode* t) {
  s->insert(t);
  return s;
}

TnodeMap<Tnode*>* createMapList(Tnode* k, Tnode* v) {
  auto* m = new TnodeMap<Tnode*>();
  (*m)[k] = v;
  return m;
}

TnodeMap<Tnode*>* pushMapList(TnodeMap<Tnode*>* m, Tnode* k, Tnode* v) {
  // Testing before the write keeps the first value of a repeated key. On null the caller still
  // owns `m` and has to free it.
  if (m->count(k)) return nullptr;
  (*m)[k] = v;
  return m;
}

void destroyTnodeVect(TnodeVect* v) { delete v; }

void destroyInstrVect(InstrVect* v) { delete v; }

void destroySnodeList(SnodeList* v) { delete v; }

void destroyTnodeSet(TnodeSet* s) { delete s; }

void destroyMapList(TnodeMap<Tnode*>* m) { delete m; }
