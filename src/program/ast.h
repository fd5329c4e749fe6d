// Statements of kestrin_c. The parser builds these trees; the control-flow
// graph construction, inlining, basic paths and the abstract domains read
// them. An instruction points to terms and to sub-instructions and owns
// neither: terms belong to the term store, and a sub-instruction may be
// shared by two parents (a loop's hoisted calls stand both before the loop
// and at the end of its body). Instructions live until the run ends.
#ifndef KESTRIN_PROGRAM_AST_H
#define KESTRIN_PROGRAM_AST_H

#include <ostream>
#include <set>
#include <vector>

#include "tnode.h"

// The source statement an assumption stands for, kept so that a refusal can
// point the user at a line: an `assume`, a loop's `invariant:`, or an
// `assert` (assumed negated on its error branch). Line 0: none, as for the
// branch conditions and the invariants the analyses add.
struct SourceOrigin {
  enum class Kind : unsigned char { None, Assume, Invariant, Assertion };
  Kind kind = Kind::None;
  int line = 0;
};

class Instruction {
 public:
  Instruction() = default;
  virtual ~Instruction() = default;
  Instruction(const Instruction&) = delete;
  Instruction& operator=(const Instruction&) = delete;

  virtual bool isAssignment() { return false; }
  virtual bool isIfThenElse() { return false; }
  virtual bool isWhile() { return false; }
  virtual bool isEmpty() { return false; }
  virtual bool isAssertion() { return false; }
  virtual bool isAssumption() { return false; }
  virtual bool isCompound() { return false; }
  virtual bool isReturn() { return false; }
  virtual bool isCall() { return false; }
  virtual bool isError() { return false; }

  // Backward liveness transfer; only assumptions and assignments occur in
  // basic paths, so any other statement here is a broken invariant and
  // ends the run with status 1.
  virtual void liveVariables(TnodeSet& live);
  // Adds the variables the statement mentions; same restriction as above.
  virtual void getVariables(TnodeSet& vars);
  // True for statements already in three-address form.
  virtual bool isFlat() { return false; }
  // Adds the name (the callee's own name pointer) of every call inside.
  virtual void getProcedureCalls(std::set<const char*>& calls);
  // A copy with every key of `sm` replaced by its value. Statements without
  // terms to replace (return, empty, error) return themselves.
  virtual Instruction* substitute(TnodeMap<Tnode*>& sm) = 0;
  // Writes `spaces` blanks, then the statement; simple statements end
  // without a line break.
  virtual void print(std::ostream& os, unsigned spaces);
};

class Assignment : public Instruction {
 public:
  Assignment(Tnode* l, Tnode* r) : lhs(l), rhs(r) {}
  bool isAssignment() override { return true; }
  void liveVariables(TnodeSet& live) override;
  void getVariables(TnodeSet& vars) override;
  bool isFlat() override;
  Instruction* substitute(TnodeMap<Tnode*>& sm) override;
  void print(std::ostream& os, unsigned spaces) override;

  Tnode* getLHS() { return lhs; }
  Tnode* getRHS() { return rhs; }

  Tnode* lhs;
  Tnode* rhs;  // for an array write: a store term over `lhs`
};

class IfThenElse : public Instruction {
 public:
  IfThenElse(Tnode* c, Instruction* i) : condition(c), then_branch(i), else_branch(nullptr) {}
  IfThenElse(Tnode* c, Instruction* i, Instruction* e)
      : condition(c), then_branch(i), else_branch(e) {}
  bool isIfThenElse() override { return true; }
  void getProcedureCalls(std::set<const char*>& calls) override;
  Instruction* substitute(TnodeMap<Tnode*>& sm) override;
  void print(std::ostream& os, unsigned spaces) override;

  Tnode* getCondition() { return condition; }
  Instruction* getIfBranch() { return then_branch; }
  Instruction* getElseBranch() { return else_branch; }
  void setElseBranch(Instruction* e) { else_branch = e; }

  Tnode* condition;
  Instruction* then_branch;
  Instruction* else_branch;  // null without an else part
};

class While : public Instruction {
 public:
  // Without an invariant the loop carries the formula true.
  While(Tnode* c, Instruction* b);
  While(Tnode* c, Tnode* i, Instruction* b, int inv_line = 0)
      : invariant(i), condition(c), body(b), invariant_line(inv_line) {}
  bool isWhile() override { return true; }
  void getProcedureCalls(std::set<const char*>& calls) override;
  Instruction* substitute(TnodeMap<Tnode*>& sm) override;
  void print(std::ostream& os, unsigned spaces) override;

  Tnode* getInvariant() { return invariant; }
  Tnode* getCondition() { return condition; }
  Instruction* getBody() { return body; }

  Tnode* invariant;
  Tnode* condition;
  Instruction* body;
  int invariant_line = 0;  // of the `invariant:` clause; 0 without one
};

class Empty : public Instruction {
 public:
  bool isEmpty() override { return true; }
  bool isFlat() override { return true; }
  Instruction* substitute(TnodeMap<Tnode*>& sm) override;
  void print(std::ostream& os, unsigned spaces) override;
};

class Assertion : public Instruction {
 public:
  explicit Assertion(Tnode* a, int l = 0) : assertion(a), line(l) {}
  bool isAssertion() override { return true; }
  bool isFlat() override;
  Instruction* substitute(TnodeMap<Tnode*>& sm) override;
  void print(std::ostream& os, unsigned spaces) override;

  Tnode* getAssertion() { return assertion; }
  int getLine() { return line; }

  Tnode* assertion;
  int line;  // in the source; 0 when unknown
};

class Assumption : public Instruction {
 public:
  explicit Assumption(Tnode* a, SourceOrigin o = {}) : assumption(a), origin(o) {}
  bool isAssumption() override { return true; }
  void liveVariables(TnodeSet& live) override;
  void getVariables(TnodeSet& vars) override;
  bool isFlat() override;
  Instruction* substitute(TnodeMap<Tnode*>& sm) override;
  void print(std::ostream& os, unsigned spaces) override;

  Tnode* getAssumption() { return assumption; }
  const SourceOrigin& getOrigin() const { return origin; }

  Tnode* assumption;
  SourceOrigin origin;  // every rewrite of the assumption keeps it
};

class CompoundInstr : public Instruction {
 public:
  CompoundInstr() = default;
  explicit CompoundInstr(const std::vector<Instruction*>& is) : instructions(is) {}
  bool isCompound() override { return true; }
  void getProcedureCalls(std::set<const char*>& calls) override;
  Instruction* substitute(TnodeMap<Tnode*>& sm) override;
  void print(std::ostream& os, unsigned spaces) override;

  void addInstruction(Instruction* i) { instructions.push_back(i); }
  void addInstructions(const std::vector<Instruction*>& is) {
    instructions.insert(instructions.end(), is.begin(), is.end());
  }
  unsigned getInstrSize() { return static_cast<unsigned>(instructions.size()); }
  Instruction* getInstruction(unsigned i) { return instructions[i]; }

  std::vector<Instruction*> instructions;
};

class Return : public Instruction {
 public:
  explicit Return(Tnode* v) : variable(v) {}
  bool isReturn() override { return true; }
  Instruction* substitute(TnodeMap<Tnode*>& sm) override;
  void print(std::ostream& os, unsigned spaces) override;

  Tnode* getVariable() { return variable; }

  Tnode* variable;
};

class Call : public Instruction {
 public:
  explicit Call(const char* p) : procedure_name(p), return_variable(nullptr) {}
  Call(const char* p, const std::vector<Tnode*>& args)
      : procedure_name(p), arguments(args), return_variable(nullptr) {}
  bool isCall() override { return true; }
  void getProcedureCalls(std::set<const char*>& calls) override;
  Instruction* substitute(TnodeMap<Tnode*>& sm) override;
  void print(std::ostream& os, unsigned spaces) override;

  const char* getProcedureName() { return procedure_name; }
  std::vector<Tnode*>& getArguments() { return arguments; }
  void addArguments(const std::vector<Tnode*>& args) {
    arguments.insert(arguments.end(), args.begin(), args.end());
  }
  Tnode* getReturnVar() { return return_variable; }
  void setReturnVar(Tnode* v) { return_variable = v; }

  // Points at the callee's own name, so calls of one procedure share it.
  const char* procedure_name;
  std::vector<Tnode*> arguments;
  Tnode* return_variable;  // null when the result is not used
};

class Error : public Instruction {
 public:
  bool isError() override { return true; }
  Instruction* substitute(TnodeMap<Tnode*>& sm) override;
  void print(std::ostream& os, unsigned spaces) override;
};

#endif
