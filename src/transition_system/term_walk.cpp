#include "term_walk.h"

std::vector<Tnode*> termChildren(Tnode* t) {
  if (t->isFunction()) return static_cast<Function*>(t)->arguments;
  if (t->isNum() || t->isVar() || t->isTrue() || t->isFalse()) return {};
  if (t->isKTerm()) return {t->getArg(2)};
  if (t->isIte() || t->isStore()) return {t->getArg(1), t->getArg(2), t->getArg(3)};
  if (t->isNot() || t->isExists() || t->isForall()) return {t->getArg(1)};
  return {t->getArg(1), t->getArg(2)};
}

void visitTerm(Tnode* t, const std::function<bool(Tnode*)>& visit) {
  if (!visit(t)) return;
  for (Tnode* c : termChildren(t)) visitTerm(c, visit);
}

bool anyNode(Tnode* t, const std::function<bool(Tnode*)>& pred) {
  if (pred(t)) return true;
  for (Tnode* c : termChildren(t))
    if (anyNode(c, pred)) return true;
  return false;
}

Tnode* findReadOverWrite(Tnode* t) {
  for (Tnode* c : termChildren(t))
    if (Tnode* r = findReadOverWrite(c)) return r;
  if (t->isSelect() && t->getArg(1)->isStore()) return t;
  return nullptr;
}

Tnode* storeBase(Tnode* t) {
  while (t->isStore()) t = t->getArg(1);
  return t;
}
