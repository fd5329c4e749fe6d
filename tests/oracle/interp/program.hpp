// The program model of the reference interpreter: a typed tree of
// expressions and statements, read by its own small parser. Nothing here is
// shared with the checker's front end, so that the two can disagree.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace interp {

enum class Ty { Int, Bool, IntArray, BoolArray, Void };

const char* tyName(Ty t);
inline bool isArray(Ty t) { return t == Ty::IntArray || t == Ty::BoolArray; }
inline Ty elementOf(Ty t) { return t == Ty::BoolArray ? Ty::Bool : Ty::Int; }

// A construct the interpreter does not give a meaning to (or a program its
// parser cannot read): the run reports UNSUPPORTED and never a verdict.
struct Unsupported : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Op {
  Num, True, False,
  Scalar,     // a scalar variable (`var` indexes Program::scalars)
  QVar,       // a quantified variable (`var` indexes the quantifier slots)
  Select,     // array `var` (an array symbol) at index `a`
  ArrayRef,   // array symbol `var` as a whole: only as a call argument
  CallResult, // the result of a call run before the statement, held in scalar `var`
  Neg, Not,
  Add, Sub, Mul, Div, Mod,
  Lt, Le, Gt, Ge, Eq, Ne,
  And, Or, Implies,
  Forall, Exists,
};

struct Call;

// One bound that a quantifier's guard puts on one of its variables:
// `var >= other + adjust` (lower) or `var <= other + adjust` (upper).
struct Bound {
  bool lower;
  const struct Expr* other;
  int64_t adjust;
  std::vector<int> depends;  // quantified variables of this quantifier that `other` mentions
  // When `other` is another variable w of the quantifier plus a numeral c:
  // w (its slot) and c, so that bounds can pass from one variable to another.
  int via = -1;
  int64_t via_offset = 0;
};

struct Expr {
  Op op;
  Ty ty = Ty::Int;
  int line = 0;
  int64_t num = 0;
  int var = -1;
  const Expr* a = nullptr;
  const Expr* b = nullptr;
  const Call* call = nullptr;   // CallResult
  bool calls = false;           // a call stands somewhere in this expression
  // &&, || and ==> whose right operand holds a call and whose left operand
  // names no quantified variable: the right operand's calls run only when
  // the left value lets the right operand be evaluated, and the operator
  // uses the left value taken just before them (in slot `left`), even when
  // those calls write an array the left operand reads.
  bool guarded = false;
  int left = -1;
  // Quantifiers: the variables (quantifier slots), the body, and for each
  // variable (same order as `qvars`) the bounds its guard gives.
  std::vector<int> qvars;
  std::vector<std::vector<Bound>> bounds;
  std::vector<int> arrays;      // array symbols read in the body (for sampling)
};

struct Call {
  int callee = -1;              // index into Program::procs
  std::vector<const Expr*> args;
  int result = -1;              // scalar slot receiving the result, -1 when unused
  int line = 0;
};

enum class St { Seq, Assign, ArrayWrite, If, While, Assert, Assume, Return, CallStmt, Empty };

struct Stmt {
  St kind = St::Empty;
  int line = 0;
  // The statement's expressions that hold calls, in the order it reads
  // them: their calls run before the statement (for a loop: before each
  // test), each where its guards let it.
  std::vector<const Expr*> pre;
  std::vector<const Stmt*> body;   // Seq
  int var = -1;                    // Assign: scalar; ArrayWrite: array symbol
  const Expr* index = nullptr;     // ArrayWrite
  const Expr* e = nullptr;         // value, condition, assertion, returned value
  const Expr* invariant = nullptr; // While (null when none)
  const Stmt* then_s = nullptr;    // If: then; While: body
  const Stmt* else_s = nullptr;    // If: else (may be null)
  const Stmt* step = nullptr;      // While from a for loop: the increment, after the body
  const Call* call = nullptr;      // CallStmt
  int proc = -1;                   // Return: the procedure returned from
};

struct ScalarInfo {
  std::string name;  // for reports: proc_name, a define's name, "result of f"
  Ty ty;
  bool is_define = false;
};

struct ArrayInfo {
  std::string name;
  Ty ty;             // IntArray or BoolArray
  bool is_param = false;
};

struct Proc {
  std::string name;
  Ty ret = Ty::Void;
  int ret_var = -1;               // scalar slot of the returned value
  std::vector<Ty> param_tys;
  std::vector<int> params;        // scalar slot or array symbol, by type
  const Stmt* body = nullptr;
};

struct Program {
  std::vector<ScalarInfo> scalars;
  std::vector<ArrayInfo> arrays;
  std::vector<Proc> procs;
  int main_proc = -1;
  int quant_slots = 0;
  int left_slots = 0;             // one per guarded operator
  // Every numeral written in the program (a define's too), once each, in
  // the order first written: the search tries them and their neighbours.
  std::vector<int64_t> numerals;
  std::vector<std::unique_ptr<Expr>> expr_pool;
  std::vector<std::unique_ptr<Stmt>> stmt_pool;
  std::vector<std::unique_ptr<Call>> call_pool;
};

// Reads a program; throws Unsupported with a message naming the line when
// the text is not a program this interpreter can run.
void parseProgram(const std::string& text, Program& prog);

}  // namespace interp
