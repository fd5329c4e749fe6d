// One procedure of a kestrin_c program: its name, result sort and variable,
// parameters and body, and the control-flow graphs the passes build for it.
#ifndef KESTRIN_PROGRAM_PROCEDURE_H
#define KESTRIN_PROGRAM_PROCEDURE_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ast.h"
#include "options.h"
#include "snode.h"
#include "tnode.h"

class CFG;

class Procedure {
 public:
  // `return_type` and `return_var` are null for a procedure without result.
  Procedure(Snode* return_type, Tnode* return_var, const char* name);
  Procedure(const Procedure&) = delete;
  Procedure& operator=(const Procedure&) = delete;

  // Creation sequence number: procedures are ordered by it wherever they
  // are kept in sets and maps, so every run visits them in the same order.
  uint64_t getId() const { return id; }

  void addParameter(Tnode* p) { parameters.push_back(p); }
  void addParameters(const std::vector<Tnode*>& ps) {
    parameters.insert(parameters.end(), ps.begin(), ps.end());
  }
  std::vector<Tnode*>& getParameters() { return parameters; }
  void setPrecondition(Tnode* f) { precondition = f; }
  void setPostcondition(Tnode* f) { postcondition = f; }
  void setBody(Instruction* b) { body = b; }
  Instruction* getBody() { return body; }
  Snode* getReturnType() { return return_type; }
  Tnode* getReturnVar() { return return_var; }
  // Stable for the whole run: every call of this procedure points at it.
  const char* getName() const { return name.c_str(); }
  CFG* getCFG() { return cfg; }
  CFG* getInlinedCFG() { return i_cfg; }

  void print(std::ostream& os, unsigned spaces);

  // Passes and dumps over the graphs (defined with the graph code).
  void buildCFG();
  void buildInlinedCFG(std::vector<const char*>& call_names,
                       std::vector<Instruction*>& call_bodies,
                       std::vector<Tnode*>& call_return_vars,
                       std::vector<std::vector<Tnode*>*>& call_parameters);
  void ai_analysis(ai_domains domain);
  void ai_analysis_polyhedra();
  void ai_analysis_intervals();
  void printCFG(std::ostream& os);
  void printInlinedCFG(std::ostream& os);
  void printBasicPaths(std::ostream& os);
  void printLiveVariables(std::ostream& os);
  void printDotCFG();
  void printInlinedDotCFG();

  const std::string name;  // never changes, so getName() stays valid
  Tnode* precondition = nullptr;
  Tnode* postcondition = nullptr;
  Snode* return_type;
  Tnode* return_var;
  std::vector<Tnode*> parameters;
  Instruction* body = nullptr;
  CFG* cfg = nullptr;
  CFG* i_cfg = nullptr;

 private:
  uint64_t id;
};

struct ProcedureLess {
  bool operator()(const Procedure* a, const Procedure* b) const {
    return a->getId() < b->getId();
  }
};

#endif
