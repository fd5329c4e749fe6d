// Inlining: every call met while the graph of "main" is built is replaced by
// a copy of the callee's graph, entered through a box that passes the scalar
// arguments and left through a box that takes the result.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "cfg.h"
#include "global.h"
#include "options.h"
#include "tstore.h"

namespace {

// Mirrors buildCFG_Instruction and buildCFG_InlineCall block for block.
void countInstruction(Instruction* i, const std::function<const InlinedCallee*(const char*)>& callee,
                      InlineCount& n) {
  if (!i) return;
  auto add = [&](uint64_t blocks, uint64_t statements) { n += InlineCount{blocks, statements}; };
  if (i->isAssignment()) {
    add(0, 1);
  } else if (i->isIfThenElse()) {
    auto* ite = static_cast<IfThenElse*>(i);
    add(3, 2);  // then, else and join boxes; a condition in each branch
    countInstruction(ite->getIfBranch(), callee, n);
    countInstruction(ite->getElseBranch(), callee, n);
  } else if (i->isWhile()) {
    auto* w = static_cast<While*>(i);
    add(3, 2);  // head, body and exit; the condition and its negation
    countInstruction(w->getBody(), callee, n);
  } else if (i->isAssertion()) {
    add(2, tstore->isQF(static_cast<Assertion*>(i)->getAssertion()) ? 2 : 1);
  } else if (i->isAssumption()) {
    add(1, 1);
  } else if (i->isCompound()) {
    for (Instruction* s : static_cast<CompoundInstr*>(i)->instructions) countInstruction(s, callee, n);
  } else if (i->isReturn()) {
    add(1, 0);  // the box after the return
  } else if (i->isCall()) {
    auto* c = static_cast<Call*>(i);
    const InlinedCallee* target = callee(c->getProcedureName());
    if (!target) return;
    // The callee's graph, then the entry box passing the scalar arguments
    // and the exit box taking the result.
    uint64_t passed = 0;
    for (Tnode* a : c->getArguments())
      if (!a->isArray()) passed++;
    n += target->graph;
    add(2, passed + (target->result && c->getReturnVar() ? 1 : 0));
  }
}

}  // namespace

InlineCount& InlineCount::operator+=(const InlineCount& o) {
  blocks = countPlus(blocks, o.blocks);
  statements = countPlus(statements, o.statements);
  return *this;
}

InlineCount countInlinedGraph(Instruction* body,
                              const std::function<const InlinedCallee*(const char*)>& callee) {
  InlineCount n{3, 0};  // error, start and end
  countInstruction(body, callee, n);
  return n;
}

void CFG::buildInlinedCFG(Instruction* body, std::vector<const char*>& names,
                          std::vector<Instruction*>& bodies, std::vector<Tnode*>& return_vars,
                          std::vector<std::vector<Tnode*>*>& parameters,
                          std::vector<TnodeMap<Tnode*>*>& maps) {
  inlining = true;
  call_names = names;
  call_bodies = bodies;
  call_return_vars = return_vars;
  call_parameters = parameters;
  // The maps of the enclosing calls are shared, not owned: only the maps
  // this graph pushes itself are destroyed here.
  substitution_map = maps;

  // Inside an inlined body the callee's formal arrays stand for the
  // caller's arrays: the top map renames them, in the whole body at once
  // (renaming each statement again at every level of its nesting would cost
  // time quadratic in the depth).
  if (body && !substitution_map.empty()) body = body->substitute(*substitution_map.back());
  makeFixedBlocks();
  Box* last = buildCFG_Instruction(body, cfg_start);
  linkBlocks(last, cfg_end);
  handleDanglingBlocks();

  inlining = false;
  // Every map this graph pushed has been popped again; the rest belong to
  // the enclosing graphs.
  substitution_map.clear();
}

Box* CFG::buildCFG_InlineCall(Call* c, Box* current) {
  const char* name = c->getProcedureName();
  if (config && config->verbosity > 3) {
    for (const char* n : call_names) std::cerr << "  " << n << std::endl;
    std::cerr << "searching for procedure '" << name << "'" << std::endl;
  }

  unsigned k = 0;
  while (k < call_names.size() && std::strcmp(call_names[k], name) != 0) k++;
  if (k == call_names.size()) {
    std::cerr << "ERROR! Procedure '" << name << "' cannot be inlined: it is not known" << std::endl;
    std::exit(1);
  }

  // A call must pass one argument per parameter, and arrays exactly where
  // the callee expects arrays: anything else would inline into a graph that
  // silently means something else.
  std::vector<Tnode*>& formals = *call_parameters[k];
  std::vector<Tnode*>& actuals = c->getArguments();
  if (formals.size() != actuals.size()) {
    std::cerr << "ERROR! Procedure '" << name << "' has " << formals.size()
              << " parameters but is called with " << actuals.size() << " arguments" << std::endl;
    std::exit(1);
  }
  for (size_t i = 0; i < formals.size(); i++) {
    if (formals[i]->isArray() != actuals[i]->isArray()) {
      std::cerr << "ERROR! Argument " << i + 1 << " of the call of procedure '" << name << "' "
                << (formals[i]->isArray() ? "must be an array" : "must not be an array")
                << std::endl;
      std::exit(1);
    }
  }

  bool remove_sub_map = inliningSetUpArguments(c, k);

  CFG* callee = new CFG();
  callee->buildInlinedCFG(call_bodies[k], call_names, call_bodies, call_return_vars,
                          call_parameters, substitution_map);
  insert(callee->cfg_blocks);
  linkBlocks(callee->cfg_error, cfg_error);

  if (remove_sub_map) inliningRemoveArguments();

  Box* call = inliningLinkCallStart(c, k, current, callee);
  Box* next = inliningLinkCallReturn(c, k, current, callee);
  linkBlocks(current, call);
  // The callee's blocks now belong to this graph; its own record of them
  // is no longer needed.
  delete callee;
  return next;
}

bool CFG::inliningSetUpArguments(Call* c, unsigned k) {
  printSubstitutionMapStatus();
  TnodeMap<Tnode*> last_sm;
  if (!substitution_map.empty()) last_sm = *substitution_map.back();
  TnodeMap<Tnode*>* sub_map = new TnodeMap<Tnode*>();

  std::vector<Tnode*>& formals = *call_parameters[k];
  std::vector<Tnode*>& actuals = c->getArguments();
  for (size_t i = 0; i < formals.size() && i < actuals.size(); i++) {
    Tnode* a = actuals[i];
    if (!a->isArray()) continue;
    auto it = last_sm.find(a);
    (*sub_map)[formals[i]] = it != last_sm.end() ? it->second : a;
  }

  bool pushed = !sub_map->empty();
  if (pushed) substitution_map.push_back(sub_map);
  else delete sub_map;
  printSubstitutionMapStatus();
  return pushed;
}

void CFG::inliningRemoveArguments() {
  delete substitution_map.back();
  substitution_map.pop_back();
  printSubstitutionMapStatus();
}

Box* CFG::inliningLinkCallStart(Call* c, unsigned k, Box*, CFG* inlined) {
  Box* box = new Box();
  insert(box);
  linkBlocks(box, inlined->cfg_start);
  std::vector<Tnode*>& formals = *call_parameters[k];
  std::vector<Tnode*>& actuals = c->getArguments();
  for (size_t i = 0; i < formals.size() && i < actuals.size(); i++)
    if (!formals[i]->isArray()) box->addInstruction(new Assignment(formals[i], actuals[i]));
  return box;
}

Box* CFG::inliningLinkCallReturn(Call* c, unsigned k, Box*, CFG* inlined) {
  Box* box = new Box();
  insert(box);
  linkBlocks(inlined->cfg_end, box);
  // A call that drops the result (a statement `f(x);` of an int f) has no
  // variable to receive it, so nothing is assigned.
  if (call_return_vars[k] && c->getReturnVar())
    box->addInstruction(new Assignment(c->getReturnVar(), call_return_vars[k]));
  return box;
}

void CFG::printSubstitutionMapStatus() {
  if (!config || config->verbosity <= 2) return;
  std::string indent = "  ";
  for (TnodeMap<Tnode*>* m : substitution_map) {
    for (auto& entry : *m) {
      std::cerr << indent << "[ ";
      entry.first->print(std::cerr);
      std::cerr << " ] --> ";
      entry.second->print(std::cerr);
      std::cerr << std::endl;
    }
    indent += "  ";
  }
}
