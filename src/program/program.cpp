/*
 * Registers procedures, prints the program and does the call-graph work that inlining rests on.
 * The ordered set drives every walk over the procedures, while the map serves lookups by name, so
 * both must hold the same procedures. The graph has to be built and found free of cycles before
 * inlining data is gathered, because that recursion has no stop of its own.
 */
#include "program.h"

#include <cstdlib>
#include <iostream>

void Program::addProcedure(Procedure* p) {
  if (procedures_map.count(p->name)) {
    std::cerr << "ERROR! Procedure '" << p->name << "' has already been defined!" << std::endl;
    std::exit(1);
  }
  procedures.insert(p);
  procedures_map[p->name] = p;
}

Procedure* Program::getProcedure(const char* name) {
  // The key is built as a std::string, so equal text matches whatever its address, and `name` must
  // not be null.
  auto it = procedures_map.find(name);
  return it == procedures_map.end() ? nullptr : it->second;
}

bool Program::setUpMainProcedure() {
  main_procedure = getProcedure("main");
  return main_procedure != nullptr;
}

void Program::print(std::ostream& os) {
  const char* frame = "#============== [ PROGRAM ] ==============";
  os << frame << std::endl;
  if (!define_symbols.empty()) {
    for (auto& entry : define_symbols) {
      os << "# Symbol defined: ";
      entry.first->print(os);
      if (entry.second) {
        os << " (";
        entry.second->print(os);
        os << ")" << std::endl;
      }
      os << std::endl;
    }
    os << std::endl;
  }
  if (!array_sizes.empty()) {
    os << "# Array sizes:" << std::endl;
    for (auto& entry : array_sizes) {
      os << " - ";
      entry.first->print(os);
      os << " --> ";
      if (entry.second) entry.second->print(os);
      else os << "NULL";
      os << std::endl;
    }
    os << std::endl;
  }
  for (Procedure* p : procedures) {
    p->print(os, 0);
    os << std::endl;
  }
  os << frame << std::endl;
}

void Program::printCallGraph(std::ostream& os) {
  const char* frame = "#============== [ CALL GRAPH ] ==============";
  os << frame << std::endl;
  for (auto& entry : call_graph) {
    os << "'" << entry.first->name;
    if (entry.second.empty()) os << "' does not call any procedure." << std::endl;
    else os << "' calls the procedures" << std::endl;
    for (Procedure* callee : entry.second) os << "  " << callee->name << std::endl;
  }
  os << frame << std::endl;
  os << std::endl;
}

void Program::buildCallGraph() {
  for (Procedure* p : procedures) {
    std::set<const char*> names;
    if (p->body) p->body->getProcedureCalls(names);
    for (const char* name : names) {
      Procedure* callee = getProcedure(name);
      // A name with no registered procedure leaves no edge. Names are collected by pointer, so the
      // same text at two addresses may come twice; the callee set merges them.
      if (callee) call_graph[p].insert(callee);
    }
  }
}

bool Program::callGraphHasLoops() {
  ProcedureSet processed;
  for (Procedure* p : procedures) {
    if (processed.count(p)) continue;
    ProcedureSet history;
    if (callGraphHasLoopStartingFromHere(p, history, processed)) return true;
  }
  return false;
}

// Depth-first search: `history` holds the chain being followed, `processed` the procedures already
// shown to reach no cycle. With a -> b -> a, a is still in `history` when b looks at it, so the
// result is true.
bool Program::callGraphHasLoopStartingFromHere(Procedure* p, ProcedureSet& history,
                                               ProcedureSet& processed) {
  if (processed.count(p)) return false;
  history.insert(p);
  // operator[] gives a visited procedure without calls its empty entry.
  const ProcedureSet callees = call_graph[p];
  for (Procedure* c : callees) {
    if (history.count(c) || callGraphHasLoopStartingFromHere(c, history, processed)) return true;
  }
  // Off the chain again, or a callee shared by two callers would pass for a cycle.
  history.erase(p);
  processed.insert(p);
  return false;
}

void Program::getDataForInlining(const char* name, std::vector<const char*>& call_names,
                                 std::vector<Instruction*>& call_bodies,
                                 std::vector<Tnode*>& call_return_vars,
                                 std::vector<std::vector<Tnode*>*>& call_parameters) {
  Procedure* p = getProcedure(name);
  if (!p) return;
  const ProcedureSet callees = call_graph[p];
  // Callees go first: if main calls a and b, and both call c, the names come out as c, a, c, b,
  // main (with a ordered before b).
  for (Procedure* c : callees)
    getDataForInlining(c->getName(), call_names, call_bodies, call_return_vars, call_parameters);
  call_names.push_back(p->getName());
  call_bodies.push_back(p->body);
  call_return_vars.push_back(p->return_var);
  // Each entry gets its own heap copy, so the two entries of a shared callee never share a vector.
  call_parameters.push_back(new std::vector<Tnode*>(p->parameters));
}
