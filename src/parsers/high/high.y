/* Grammar and builder of kestrin_c programs. The actions declare every
   variable in the term store, resolve names through a stack of scopes, build
   terms and statements, and fill the Program handed to highparse. Calls that
   stand inside expressions are hoisted into call statements placed before
   the statement that uses their result. The first error ends the run. */
%define api.prefix {high}
%define api.value.type {union SemanticValue}
%define parse.error custom
%parse-param {Program* program}
%locations

%code requires {
#include <cstdio>
#include "auxiliary.h"
class Program;
/* The value union holds only pointers and an int, so the parser may move
   its stacks when they grow. */
#define HIGHSTYPE_IS_TRIVIAL 1
#define YYSTYPE_IS_TRIVIAL 1
/* The "location" of a symbol is not a place in the text: it tells what an
   expression made of && and || means for the calls around it. Every
   reduction clears it, parentheses pass it on, and only those operators
   set it.
   - `logic`: the expression is an && or || written without parentheses,
     so that the two meeting unparenthesised can be warned about.
   - The rest, for a chain of one operator (a && b && c, or of ||) whose
     right operands put calls under guards: the next right operand's calls
     go inside the innermost guard `guard` of the chain (the outermost being
     `top`, `depth` guards deep), so that a chain of k guarded calls makes
     k + 1 ways through it and not 2^k. There, the chain's value is
     `settled` op `rest`: `settled` cannot change under later calls, `rest`
     is read where the next calls are placed. */
class IfThenElse;
class Tnode;
enum class BareLogic : unsigned char { None, And, Or };
struct HighLocation {
  int first_line, first_column, last_line, last_column;  // unused; the parser's own
  BareLogic logic = BareLogic::None;
  BareLogic chain = BareLogic::None;
  unsigned depth = 0;
  IfThenElse* guard = nullptr;
  IfThenElse* top = nullptr;
  Tnode* settled = nullptr;
  Tnode* rest = nullptr;
};
#define HIGHLTYPE HighLocation
#define HIGHLTYPE_IS_DECLARED 1
#define HIGHLTYPE_IS_TRIVIAL 1
#define YYLLOC_DEFAULT(Current, Rhs, N) ((Current) = HighLocation())
#define YYLOCATION_PRINT(File, Loc) ((void)0)
}

%code provides {
extern FILE* highin;
extern int highlineno;
int highlex();
// Prints "At line %d: %s" on standard output and ends the run (status 1).
[[noreturn]] void higherror(Program* program, const char* s);
[[noreturn]] void higherror(HighLocation* where, Program* program, const char* s);
// Starts the scanner afresh on `in` (for processes that read more than one
// program).
void highScannerReset(FILE* in);
// The variable a name denotes in the open scopes (outermost first), or null.
Tnode* getVar(const char* name);
// The deepest statement nesting a program may have, counted in levels: each
// if (each else-if of a chain too), while and for is one, and a call is one
// more above the levels of the procedure it calls; a call in the right
// operand of &&, || or ==> stands one level deeper for each such operand it
// is guarded by. Loops (while and for) have a bound of their own, counted
// the same way. A deeper program is refused as an input error.
inline constexpr unsigned kMaxStatementDepth = 1000;
inline constexpr unsigned kMaxLoopDepth = 100;
}

%code {
#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "global.h"
#include "out_of_memory.h"
#include "program.h"
#include "sstore.h"
#include "tstore.h"

#define YYMAXDEPTH 1048576
// The parser stack grows by malloc; when memory runs out the run ends
// undecided instead of reporting "memory exhausted" as an error of the input.
#define YYMALLOC allocateOrEnd
#define YYINITDEPTH 200

// Parser state for the one program being read.
using Scope = std::map<std::string, Tnode*>;
std::vector<Scope*> high_string2vars;        // index 0 is the outermost scope
std::vector<Instruction*> tmp_instructions;  // hoisted calls not yet placed
static Procedure* this_procedure = nullptr;  // the procedure being read
static bool flat = false;                    // three-address arithmetic; never set
// Variables bound by the quantifiers being read.
static TnodeSet quantified_now;

// Statement nesting (kMaxStatementDepth). Every pass that walks statements
// or the graph built from them (the graph construction and inlining, their
// counts, the cutting into basic paths) recurses once per level, and a
// called procedure is walked where it is called, so the levels of its
// statements add to the level of the call. At the bound every pass takes
// under 512 KB of stack, a sixteenth of the default 8 MB; and the paths a
// nest makes (for nested branches, each holding the conditions of all the
// levels above it) stay few enough to be decided in seconds: 1000 nested
// branches take 2 s, twice as many 6.5 s, four times 30 s and 700 MB.
//
// Loop nesting (kMaxLoopDepth) costs far more than that of branches: the
// polyhedra pass spends its work bound on a nest of about 120 loops and
// leaves the loop heads without invariants, and the engine then takes half
// a minute and more (26 s at 120 loops, 84 s at 300) where 100 loops are
// decided in 5 s at most; with a counter of its own per loop the pass takes
// more than 400 MB from 150 loops on.
struct Nesting {
  unsigned levels = 0;
  unsigned loops = 0;
};
static Nesting open_now;          // around the statement being read
// The guards open around the expression being read (see openRightOperand).
static unsigned guards_now = 0;
static Nesting procedure_deepest;  // deepest point in the procedure being read
// The deepest point of each procedure read, its calls included.
static std::map<const Procedure*, Nesting> depth_of;

namespace {

[[noreturn]] void fail(const std::string& message) { higherror(nullptr, message.c_str()); }

// The term store refuses terms nested deeper than it can walk; while the
// program is read, that is an error of the line being read.
void expressionTooDeep(unsigned limit) {
  fail("expression nested too deeply (more than " + std::to_string(limit) + " levels)");
}

void reached(const Nesting& n) {
  procedure_deepest.levels = std::max(procedure_deepest.levels, n.levels);
  procedure_deepest.loops = std::max(procedure_deepest.loops, n.loops);
}

std::string tooMany(const Nesting& n) {
  if (n.levels > kMaxStatementDepth)
    return "statements too deeply (more than " + std::to_string(kMaxStatementDepth) + " levels)";
  if (n.loops > kMaxLoopDepth)
    return "loops too deeply (more than " + std::to_string(kMaxLoopDepth) + " loops)";
  return "";
}

// Opens one level: an if, while or for whose condition has been read.
void enterStatement(bool loop) {
  open_now.levels++;
  if (loop) open_now.loops++;
  if (open_now.levels > kMaxStatementDepth)
    fail("statement nested too deeply (more than " + std::to_string(kMaxStatementDepth) +
         " levels)");
  if (open_now.loops > kMaxLoopDepth)
    fail("loop nested too deeply (more than " + std::to_string(kMaxLoopDepth) + " loops)");
  reached(open_now);
}

void leaveStatement(bool loop) {
  open_now.levels--;
  if (loop) open_now.loops--;
}

// A call puts the callee's statements one level below it, inside the loops
// open where the call stands: a call inside an expression is hoisted in
// front of its statement, at the same depth, inside the `guards` branches
// that guard it there.
void enterCall(Procedure* callee, unsigned guards) {
  auto it = depth_of.find(callee);
  // Not found: the procedure calls itself, which is refused as recursion.
  const Nesting below = it == depth_of.end() ? Nesting() : it->second;
  const Nesting at{open_now.levels + guards + 1 + below.levels, open_now.loops + below.loops};
  const std::string what = tooMany(at);
  if (!what.empty()) fail(std::string("the call of '") + callee->getName() + "' nests " + what);
  reached(at);
}

// The calls hoisted from a loop's condition, invariant or increment run
// again at the end of its body: counted once more, with the loop open, each
// inside the guards it was placed under.
void enterLoopCalls(Program* program, Instruction* i, unsigned guards = 0) {
  if (!i) return;
  if (i->isCall()) {
    enterCall(program->getProcedure(static_cast<Call*>(i)->getProcedureName()), guards);
  } else if (i->isCompound()) {
    for (Instruction* s : static_cast<CompoundInstr*>(i)->instructions)
      enterLoopCalls(program, s, guards);
  } else if (i->isIfThenElse()) {
    auto* guard = static_cast<IfThenElse*>(i);
    enterLoopCalls(program, guard->getIfBranch(), guards + 1);
    enterLoopCalls(program, guard->getElseBranch(), guards + 1);
  }
}

void openScope() { high_string2vars.push_back(new Scope()); }

void closeScope() {
  delete high_string2vars.back();
  high_string2vars.pop_back();
}

void bindName(const std::string& name, Tnode* v) { (*high_string2vars.back())[name] = v; }

Snode* intSort() { return tstore->getIntSort(); }
Snode* boolSort() { return tstore->getBoolSort(); }

std::string sortName(Tnode* t) { return t->getSort()->getName(); }

// Operand sorts are checked here, with the program's words, so that nothing
// ill-sorted reaches the term store.
void requireSort(Tnode* t, Snode* sort, const std::string& what) {
  if (t->getSort() != sort)
    fail(what + " must be of sort " + sort->getName() + ", not " + sortName(t));
}
void requireInt(Tnode* t, const std::string& what) { requireSort(t, intSort(), what); }
void requireBool(Tnode* t, const std::string& what) { requireSort(t, boolSort(), what); }
void requireInts(Tnode* a, Tnode* b, const char* op) {
  requireInt(a, std::string("operand of '") + op + "'");
  requireInt(b, std::string("operand of '") + op + "'");
}
void requireBools(Tnode* a, Tnode* b, const char* op) {
  requireBool(a, std::string("operand of '") + op + "'");
  requireBool(b, std::string("operand of '") + op + "'");
}
void requireSameSort(Tnode* a, Tnode* b, const char* op) {
  if (a->getSort() != b->getSort())
    fail(std::string("operands of '") + op + "' must have the same sort, not " + sortName(a) +
         " and " + sortName(b));
}

// Takes ownership of the scanner's name string.
std::string takeName(std::string* s) {
  std::string name = std::move(*s);
  delete s;
  return name;
}

// Locals and parameters live in the store as <procedure>_<name>.
std::string localName(const std::string& name) {
  return std::string(this_procedure->getName()) + "_" + name;
}

[[noreturn]] void alreadyDeclared(const std::string& name, int k) {
  fail("Already declared variable '" + name + "' (" + std::to_string(k) + ")");
}

// Pending calls in front of `s`, or `s` alone when none are pending.
Instruction* wrap(Instruction* s) {
  if (tmp_instructions.empty()) return s;
  CompoundInstr* c = new CompoundInstr(tmp_instructions);
  c->addInstruction(s);
  tmp_instructions.clear();
  return c;
}

// The pending calls as one compound (possibly empty).
CompoundInstr* take() {
  CompoundInstr* c = new CompoundInstr(tmp_instructions);
  tmp_instructions.clear();
  return c;
}

// A list from the grammar as a compound; the list is freed.
CompoundInstr* compoundOf(InstrVect* list) {
  CompoundInstr* c = list ? new CompoundInstr(*list) : new CompoundInstr();
  destroyInstrVect(list);
  return c;
}

// In three-address form an operation's result goes to a fresh variable
// through a pending assignment.
Tnode* flatten(Tnode* result, Tnode* first_operand) {
  if (!flat) return result;
  Tnode* v = tstore->getNewVar(first_operand->getSort());
  tmp_instructions.push_back(new Assignment(v, result));
  return v;
}

// The assignment of `value` to `target`; a target that is an array read
// becomes a write of the whole array.
Instruction* assignTo(Tnode* target, Tnode* value) {
  if (target->getSort() != value->getSort())
    fail("Type not matching in the assignment (" + sortName(target) + " expected, found " +
         sortName(value) + ")");
  if (target->isSelect()) {
    Tnode* array = target->getArg(1);
    return new Assignment(array, tstore->mkStore(array, target->getArg(2), value));
  }
  return new Assignment(target, value);
}

Instruction* increment(Tnode* target, bool up) {
  requireInt(target, up ? "operand of '++'" : "operand of '--'");
  Tnode* one = tstore->mkNum(1);
  return assignTo(target, up ? tstore->mkPlus(target, one) : tstore->mkMinus(target, one));
}

// Checks the arguments of a call against the callee's parameters.
void checkArguments(Procedure* callee, const TnodeVect& args) {
  const std::vector<Tnode*>& params = callee->getParameters();
  if (params.size() != args.size())
    fail(std::string("procedure '") + callee->getName() + "' takes " +
         std::to_string(params.size()) + " argument(s), not " + std::to_string(args.size()));
  for (size_t k = 0; k < args.size(); ++k)
    requireSort(args[k], params[k]->getSort(),
                "argument " + std::to_string(k + 1) + " of procedure '" + callee->getName() + "'");
}

// Calls in the right operand of &&, || and ==> run only where C evaluates
// that operand: when the left operand leaves the value open. The calls
// hoisted while the right operand is read are put in a branch on the left
// operand's value. A left operand that names a quantified variable cannot
// be tested before the statement: the calls then run under the guards
// outside the quantifier.
enum class Logic { And, Or, Implies };

BareLogic bare(Logic op) {
  return op == Logic::And ? BareLogic::And : op == Logic::Or ? BareLogic::Or : BareLogic::None;
}

Tnode* apply(Logic op, Tnode* left, Tnode* right) {
  if (op == Logic::And) return tstore->mkAnd(left, right);
  if (op == Logic::Or) return tstore->mkOr(left, right);
  return tstore->mkImplies(left, right);
}

// Whether a left operand can guard is only asked once its right operand
// holds a call: a long chain of conditions without calls must not walk its
// left operand at every operator.
enum class Guarding { Unknown, Yes, No };

struct RightOperand {
  size_t first_call;  // where its calls start in tmp_instructions
  Guarding guards;
  bool chained;        // its calls go inside the left operand's chain
  unsigned adds;       // guards around its calls, counted from the statement
  Tnode* left_term;
  HighLocation left;   // the left operand's
  int line;            // of the operator
};
std::vector<RightOperand> right_operands;  // open ones, innermost last

bool namesQuantified(Tnode* t) {
  TnodeSet names;
  t->freeVars(names);
  for (Tnode* v : names)
    if (quantified_now.count(v)) return true;
  return false;
}

bool readsArray(Tnode* t) {
  TnodeSet names;
  t->freeVars(names);
  for (Tnode* v : names)
    if (v->getSort()->isArray()) return true;
  return false;
}

// Right after the operator, before its right operand is read.
void openRightOperand(Logic op, Tnode* left, const HighLocation& where) {
  // Outside quantifiers every left operand guards.
  RightOperand r{tmp_instructions.size(),
                 quantified_now.empty() ? Guarding::Yes : Guarding::Unknown,
                 false, 1, left, where, highlineno};
  // The chain's guards are the last calls placed: nothing has run since.
  r.chained = where.guard && where.chain == bare(op) && !tmp_instructions.empty() &&
              tmp_instructions.back() == where.top;
  if (r.chained) r.adds = where.depth + 1;
  if (r.guards == Guarding::Yes) guards_now += r.adds;
  right_operands.push_back(r);
}

// A call is being read: every right operand around it must know whether
// its left operand guards it, so that the call's depth counts its guards.
void settleGuards() {
  for (auto r = right_operands.rbegin(); r != right_operands.rend(); ++r) {
    if (r->guards != Guarding::Unknown) continue;
    r->guards = namesQuantified(r->left_term) ? Guarding::No : Guarding::Yes;
    if (r->guards == Guarding::Yes) guards_now += r->adds;
  }
}

// The branch of `guard` in which the right operand of `op` is evaluated.
CompoundInstr* evaluatedIn(IfThenElse* guard, Logic op) {
  return static_cast<CompoundInstr*>(op == Logic::Or ? guard->getElseBranch() : guard->getIfBranch());
}

// The right operand is read: its calls go into a branch on the left
// operand's value, the one in which C evaluates it, and `where` tells the
// next operator of a chain where to put its own. Returns the operator's
// term, in which a left operand that the calls could change (it reads an
// array) is replaced by a Boolean that keeps its value from before them.
Tnode* closeRightOperand(Logic op, Tnode* left, Tnode* right, HighLocation& where) {
  const RightOperand open = right_operands.back();
  right_operands.pop_back();
  where = HighLocation();
  where.logic = bare(op);
  // No: the left operand names a quantified variable, and the right
  // operand's calls stay under the guards outside. Unknown: no call was read
  // in the right operand, so nothing needs a guard; the chain is not carried
  // on, which may cost a branch later, never a meaning.
  if (open.guards != Guarding::Yes) return apply(op, left, right);
  guards_now -= open.adds;
  if (tmp_instructions.size() == open.first_call) {
    if (open.chained) {
      // No calls here: the chain goes on, this operand read with the rest.
      where.chain = bare(op);
      where.depth = open.left.depth;
      where.guard = open.left.guard;
      where.top = open.left.top;
      where.settled = open.left.settled;
      where.rest = apply(op, open.left.rest, right);
    }
    return apply(op, left, right);
  }
  const auto first = tmp_instructions.begin() + static_cast<std::ptrdiff_t>(open.first_call);
  CompoundInstr* calls = new CompoundInstr(std::vector<Instruction*>(first, tmp_instructions.end()));
  tmp_instructions.erase(first, tmp_instructions.end());
  // Inside the chain's innermost guard, the left operand is its rest.
  Tnode* condition = open.chained ? open.left.rest : left;
  const bool runs_when = op != Logic::Or;
  Tnode* value = condition;
  CompoundInstr* skipped = nullptr;
  if (readsArray(condition)) {
    value = tstore->getNewVar(boolSort());
    Tnode* t = tstore->mkTrue();
    Tnode* f = tstore->mkFalse();
    calls->instructions.insert(calls->instructions.begin(), new Assignment(value, runs_when ? t : f));
    skipped = new CompoundInstr();
    skipped->addInstruction(new Assignment(value, runs_when ? f : t));
  }
  IfThenElse* guard = runs_when ? new IfThenElse(condition, calls, skipped)
                                : new IfThenElse(condition, skipped ? skipped : new CompoundInstr(), calls);
  Tnode* left_value = value;
  if (open.chained) {
    evaluatedIn(open.left.guard, op)->addInstruction(guard);
    left_value = apply(op, open.left.settled, value);
    where.depth = open.left.depth + 1;
    where.top = open.left.top;
  } else {
    tmp_instructions.push_back(guard);
    where.depth = 1;
    where.top = guard;
  }
  if (op != Logic::Implies) {
    where.chain = bare(op);
    where.guard = guard;
    where.settled = left_value;
    where.rest = right;
  }
  return apply(op, left_value, right);
}

// && and || share one precedence level and group from the left, where C
// binds && tighter: say so wherever the two meet without parentheses.
void warnMixed(BareLogic left, Logic op) {
  if (left == BareLogic::None) return;
  const int line = right_operands.empty() ? highlineno : right_operands.back().line;
  if (left == BareLogic::Or && op == Logic::And)
    std::cerr << "WARNING: at line " << line
              << ", '&&' follows '||' without parentheses: read as (a || b) && c, not as C's "
                 "a || (b && c)"
              << std::endl;
  else if (left == BareLogic::And && op == Logic::Or)
    std::cerr << "WARNING: at line " << line
              << ", '||' follows '&&' without parentheses: read as (a && b) || c, as in C"
              << std::endl;
}

}  // namespace

Tnode* getVar(const char* name) {
  for (Scope* scope : high_string2vars) {
    auto it = scope->find(name);
    if (it != scope->end()) return it->second;
  }
  return nullptr;
}
}

%token TK_IF 258 TK_ELSE 259 TK_VAR 260 TK_WHILE 261 TK_FOR 262 TK_UNS_ASSERT 263
%token TK_ASSERT 264 TK_AND 265 TK_OR 266 TK_LEQ 267 TK_GEQ 268 TK_EQ 269 TK_NEQ 270
%token TK_GT 271 TK_LT 272 TK_NOT 273 TK_NE 274 TK_PLUS 275 TK_PLUS_PLUS 276
%token TK_MINUS 277 TK_MINUS_MINUS 278 TK_TIMES 279 TK_DIV 280 TK_MOD 281 TK_TILDE 282
%token TK_COMMA 283 TK_SEMICOLON 284 TK_COLON 285
%token <num> TK_NUM 286
%token TK_REAL 287
%token <str> TK_SYM 288
%token TK_TRUE 289 TK_FALSE 290 TK_SKIP 291 TK_TYPE 292 TK_ASSUME 293 TK_DEFINE 294
%token TK_RETURN 295 TK_INVARIANT 296 TK_BOOL 297 TK_INT 298 TK_VOID 299 TK_FORALL 300
%token TK_EXISTS 301 TK_IFF 302 TK_ITE 303 TK_IMPLIES 304 TK_STORE 305 TK_SELECT 306
%token <str> TK_STR 307
%token TK_HASH 308 TK_SBO 309 TK_SBC 310 TK_CBO 311 TK_CBC 312 TK_RBO 313 TK_RBC 314
%token UNARY 315

%right TK_IMPLIES
%left TK_AND TK_OR
%left TK_GT TK_GEQ TK_LT TK_LEQ TK_NEQ TK_EQ
%left TK_PLUS TK_MINUS
%left TK_TIMES TK_DIV TK_MOD
%precedence UNARY

%type <snode> type
%type <tnode> param variable expression exprFunctionCall quantVar
%type <vect_tnode_list> paramList exprList
%type <instr_list> seqInstructions seqCBInstructions next
%type <instr> instruction return functionCall assignment ifThenElse increment forLoop
%type <instr> whileLoop body empty assumption assertion declaration
%type <tnode_list> quantVars
%type <cinstr> ifHead forCondition forHead whileHead invariantWhileHead
%type <num> keywordLine

%start program

/* The body of a quantifier extends as far right as it can: the conflicts
   between ending it and reading a following operator are meant to shift,
   as is the dangling else. */
%expect 29

%%

programStart
  : %empty {
      flat = false;
      open_now = Nesting();
      guards_now = 0;
      right_operands.clear();
      procedure_deepest = Nesting();
      depth_of.clear();
      openScope();
      tstore->setTooDeepHandler(expressionTooDeep);
    }
  ;

program
  : programStart seqProcedureAndDef {
      closeScope();
      tstore->setTooDeepHandler(nullptr);
    }
  ;

seqProcedureAndDef
  : define seqProcedureAndDef
  | procedure seqProcedureAndDef
  | procedure
  ;

define
  : TK_HASH TK_DEFINE TK_SYM {
      std::string name = takeName($3);
      Tnode* v = tstore->declareVar(name.c_str(), intSort());
      if (!v) alreadyDeclared(name, 1);
      program->addDefine(v);
      (*high_string2vars.front())[name] = v;
    }
  | TK_HASH TK_DEFINE TK_SYM TK_NUM {
      std::string name = takeName($3);
      Tnode* v = tstore->declareVar(name.c_str(), intSort());
      if (!v) alreadyDeclared(name, 2);
      program->addDefine(v);
      (*high_string2vars.front())[name] = v;
      std::cerr << "WARNING: kestrin will abstract away the value of the define and try to "
                   "prove the parametric program. In case of unsafe results the "
                   "counterexample might be spurious."
                << std::endl;
    }
  ;

procedureHead
  : %empty {
      Snode* sort = $<snode>-1;
      Procedure* p = new Procedure(sort, tstore->getNewVar(sort), $<str>0->c_str());
      program->addProcedure(p);
      this_procedure = p;
      procedure_deepest = Nesting();
    }
  ;

parametersOpen : %empty { openScope(); } ;

parametersClose
  : %empty {
      TnodeVect* params = $<vect_tnode_list>-1;
      if (params) this_procedure->addParameters(*params);
      destroyTnodeVect(params);
    }
  ;

procedure
  : type TK_SYM procedureHead TK_RBO parametersOpen paramList TK_RBC parametersClose seqInstructions {
      delete $2;
      this_procedure->setBody(compoundOf($9));
      depth_of[this_procedure] = procedure_deepest;
      closeScope();
    }
  | TK_VOID TK_SYM voidProcedureHead TK_RBO voidParametersOpen paramList TK_RBC voidParametersClose seqInstructions {
      delete $2;
      this_procedure->setBody(compoundOf($9));
      depth_of[this_procedure] = procedure_deepest;
      closeScope();
    }
  ;

voidProcedureHead
  : %empty {
      Procedure* p = new Procedure(nullptr, nullptr, $<str>0->c_str());
      program->addProcedure(p);
      this_procedure = p;
      procedure_deepest = Nesting();
    }
  ;

voidParametersOpen : %empty { openScope(); } ;

voidParametersClose
  : %empty {
      TnodeVect* params = $<vect_tnode_list>-1;
      if (params) this_procedure->addParameters(*params);
      destroyTnodeVect(params);
    }
  ;

paramList
  : TK_VOID { $$ = nullptr; }
  | %empty { $$ = nullptr; }
  | paramList TK_COMMA param {
      // Also covers "void, int x" and a list that starts with a comma.
      if (!$1) fail("parameter expected before ','");
      $$ = pushTnodeVect($1, $3);
    }
  | param { $$ = createTnodeVect($1); }
  ;

param
  : type TK_SYM {
      std::string name = takeName($2);
      if (tstore->mkVar(name.c_str())) alreadyDeclared(name, 3);
      Tnode* v = tstore->declareVar(localName(name).c_str(), $1);
      if (!v) alreadyDeclared(name, 3);
      bindName(name, v);
      $$ = v;
    }
  | type TK_SYM TK_SBO TK_SYM TK_SBC {
      std::string name = takeName($2);
      std::string size = takeName($4);
      if (tstore->mkVar(name.c_str())) alreadyDeclared(name, 3);
      Tnode* v = tstore->declareVar(localName(name).c_str(),
                                    tstore->getSstore()->mkArraySort(intSort(), $1));
      if (!v) alreadyDeclared(name, 4);
      bindName(name, v);
      // Only a defined symbol names a size; anything else leaves it unknown.
      if (Tnode* s = tstore->mkVar(size.c_str())) program->setArraySize(v, s);
      $$ = v;
    }
  | type TK_SYM TK_SBO TK_SBC {
      std::string name = takeName($2);
      if (tstore->mkVar(name.c_str())) alreadyDeclared(name, 3);
      Tnode* v = tstore->declareVar(localName(name).c_str(),
                                    tstore->getSstore()->mkArraySort(intSort(), $1));
      if (!v) alreadyDeclared(name, 4);
      bindName(name, v);
      $$ = v;
    }
  ;

declaration
  : type TK_SYM TK_SEMICOLON {
      std::string name = takeName($2);
      if (tstore->mkVar(name.c_str())) alreadyDeclared(name, 3);
      Tnode* v = tstore->declareVar(localName(name).c_str(), $1);
      if (!v) alreadyDeclared(name, 5);
      bindName(name, v);
      $$ = new Empty();
    }
  | type TK_SYM TK_SBO TK_SBC TK_SEMICOLON {
      std::string name = takeName($2);
      if (tstore->mkVar(name.c_str())) alreadyDeclared(name, 3);
      Tnode* v = tstore->declareVar(localName(name).c_str(),
                                    tstore->getSstore()->mkArraySort(intSort(), $1));
      if (!v) alreadyDeclared(name, 6);
      bindName(name, v);
      $$ = tmp_instructions.empty() ? static_cast<Instruction*>(new Empty()) : take();
    }
  | type TK_SYM TK_SBO expression arraySizeCheck TK_SBC TK_SEMICOLON {
      std::string name = takeName($2);
      if (tstore->mkVar(name.c_str())) alreadyDeclared(name, 3);
      Tnode* v = tstore->declareVar(localName(name).c_str(),
                                    tstore->getSstore()->mkArraySort(intSort(), $1));
      if (!v) alreadyDeclared(name, 6);
      bindName(name, v);
      program->setArraySize(v, $4);
      $$ = tmp_instructions.empty() ? static_cast<Instruction*>(new Empty()) : take();
    }
  | type TK_SYM TK_EQ expression {
      std::string name = takeName($2);
      if (tstore->mkVar(name.c_str())) alreadyDeclared(name, 3);
      if ($4->getSort() != $1) fail("Type not matching in the assignment");
      Tnode* v = tstore->declareVar(localName(name).c_str(), $1);
      if (!v) alreadyDeclared(name, 8);
      bindName(name, v);
      $$ = wrap(new Assignment(v, $4));
    }
  ;

arraySizeCheck
  : %empty {
      if ($<tnode>0->getSort() != intSort()) fail("Integer expected!");
    }
  ;

type
  : TK_INT { $$ = intSort(); }
  | TK_BOOL { $$ = boolSort(); }
  ;

seqInstructions
  : TK_CBO seqCBInstructions TK_CBC { $$ = $2; }
  | instruction { $$ = createInstrVect($1); }
  ;

seqCBInstructions
  : seqCBInstructions instruction { $$ = pushInstrVect($1, $2); }
  | instruction { $$ = createInstrVect($1); }
  ;

instruction
  : assignment TK_SEMICOLON {
      flat = false;
      $$ = $1;
    }
  | increment TK_SEMICOLON { $$ = wrap($1); }
  | ifThenElse
  | forLoop
  | whileLoop
  | empty
  | assertion
  | assumption
  | declaration
  | return
  | functionCall {
      enterCall(program->getProcedure(static_cast<Call*>($1)->getProcedureName()), guards_now);
      $$ = wrap($1);
    }
  ;

return
  : TK_RETURN expression TK_SEMICOLON {
      Snode* sort = this_procedure->getReturnType();
      if (!sort)
        fail(std::string("procedure '") + this_procedure->getName() +
             "' has no return type and cannot return a value");
      if ($2->getSort() != sort)
        fail(std::string("procedure '") + this_procedure->getName() + "' has return type " +
             sort->getName());
      Tnode* rv = this_procedure->getReturnVar();
      CompoundInstr* c = new CompoundInstr();
      c->addInstruction(new Assignment(rv, $2));
      c->addInstruction(new Return(rv));
      $$ = wrap(c);
    }
  ;

variable
  : TK_SYM {
      std::string name = takeName($1);
      Tnode* v = getVar(name.c_str());
      if (!v) fail("variable not declared: '" + name + "' (4)");
      $$ = v;
    }
  | TK_SYM TK_SBO expression TK_SBC {
      std::string name = takeName($1);
      Tnode* v = getVar(name.c_str());
      if (!v) fail("variable not declared: '" + name + "' (5)");
      if (!v->getSort()->isArray()) fail("variable '" + name + "' is not an array");
      requireInt($3, "index of array '" + name + "'");
      $$ = tstore->mkSelect(v, $3);
    }
  ;

functionCall
  : TK_SYM TK_RBO exprList TK_RBC {
      std::string name = takeName($1);
      Procedure* p = program->getProcedure(name.c_str());
      if (!p) fail("Procedure '" + name + "' not declared");
      checkArguments(p, *$3);
      $$ = new Call(p->getName(), *$3);
      destroyTnodeVect($3);
    }
  | TK_SYM TK_RBO TK_RBC {
      std::string name = takeName($1);
      Procedure* p = program->getProcedure(name.c_str());
      if (!p) fail("Procedure '" + name + "' not declared");
      checkArguments(p, TnodeVect());
      $$ = new Call(p->getName());
    }
  ;

exprList
  : exprList TK_COMMA expression { $$ = pushTnodeVect($1, $3); }
  | expression { $$ = createTnodeVect($1); }
  ;

assignment
  : variable TK_EQ expression { $$ = wrap(assignTo($1, $3)); }
  ;

ifHead
  : %empty {
      requireBool($<tnode>-1, "condition of 'if'");
      enterStatement(false);
      $$ = take();
    }
  ;

ifThenElse
  : TK_IF TK_RBO expression TK_RBC ifHead seqInstructions next {
      leaveStatement(false);
      CompoundInstr* then_part = compoundOf($6);
      CompoundInstr* else_part = $7 ? compoundOf($7) : nullptr;
      $5->addInstruction(new IfThenElse($3, then_part, else_part));
      $$ = $5;
    }
  ;

next
  : %empty { $$ = nullptr; }
  | TK_ELSE seqInstructions { $$ = $2; }
  ;

increment
  : variable TK_PLUS_PLUS { $$ = increment($1, true); }
  | variable TK_MINUS_MINUS { $$ = increment($1, false); }
  ;

/* Calls hoisted from the condition are taken apart from those of the
   increment, so that each runs where its expression is evaluated: the
   condition's before every test, the increment's with the increment. */
forCondition
  : %empty {
      requireBool($<tnode>-1, "condition of 'for'");
      $$ = take();
    }
  ;

forHead
  : %empty {
      enterStatement(true);
      enterLoopCalls(program, $<cinstr>-2);
      $$ = take();
      enterLoopCalls(program, $$);
    }
  ;

forLoop
  : TK_FOR TK_RBO assignment TK_SEMICOLON expression TK_SEMICOLON forCondition increment TK_RBC forHead body {
      leaveStatement(true);
      CompoundInstr* cond_calls = $7;
      CompoundInstr* incr_calls = $10;
      CompoundInstr* body = new CompoundInstr();
      body->addInstruction($11);
      if (incr_calls->getInstrSize()) body->addInstruction(incr_calls);
      body->addInstruction($8);
      if (cond_calls->getInstrSize()) body->addInstruction(cond_calls);
      CompoundInstr* h = new CompoundInstr();
      h->addInstruction($3);
      if (cond_calls->getInstrSize()) h->addInstruction(cond_calls);
      h->addInstruction(new While($5, body));
      $$ = h;
    }
  ;

/* The level opens right after the condition, before the parser looks at
   the next token (an invariant or the body): a loop nested too deep is
   reported at the line of its condition. */
whileLevel : %empty { enterStatement(true); } ;

whileHead
  : %empty {
      requireBool($<tnode>-2, "condition of 'while'");
      $$ = take();
      enterLoopCalls(program, $$);
    }
  ;

invariantWhileHead
  : %empty {
      requireBool($<tnode>-7, "condition of 'while'");
      if ($<tnode>-1->getSort() != boolSort()) fail("Invalid invariant");
      $$ = take();
      enterLoopCalls(program, $$);
    }
  ;

whileLoop
  : TK_WHILE TK_RBO expression TK_RBC whileLevel whileHead body {
      leaveStatement(true);
      CompoundInstr* body = new CompoundInstr();
      body->addInstruction($7);
      body->addInstruction($6);
      CompoundInstr* c = new CompoundInstr();
      c->addInstruction($6);
      c->addInstruction(new While($3, body));
      $$ = c;
    }
  | TK_WHILE TK_RBO expression TK_RBC whileLevel TK_INVARIANT keywordLine TK_COLON expression TK_SEMICOLON invariantWhileHead body {
      leaveStatement(true);
      CompoundInstr* h = $11;
      if (h->getInstrSize() == 0) {
        h->addInstruction(new While($3, $9, $12, $7));
        $$ = h;
      } else {
        // The hoisted calls feed the condition: recompute them after every
        // iteration, as for a loop without invariant.
        CompoundInstr* body = new CompoundInstr();
        body->addInstruction($12);
        body->addInstruction(h);
        CompoundInstr* c = new CompoundInstr();
        c->addInstruction(h);
        c->addInstruction(new While($3, $9, body, $7));
        $$ = c;
      }
    }
  ;

blockOpen : %empty { openScope(); } ;

body
  : instruction
  | TK_CBO blockOpen seqCBInstructions TK_CBC {
      $$ = compoundOf($3);
      closeScope();
    }
  ;

empty
  : TK_SEMICOLON { $$ = new Empty(); }
  ;

/* The line of the keyword just shifted: the parser reduces this without
   reading the next token, so the scanner has not moved past the keyword. */
keywordLine : %empty { $$ = highlineno; } ;

assumption
  : TK_ASSUME keywordLine expression TK_SEMICOLON {
      requireBool($3, "argument of 'assume'");
      $$ = wrap(new Assumption($3, {SourceOrigin::Kind::Assume, $2}));
    }
  ;

assertion
  : TK_ASSERT keywordLine expression TK_SEMICOLON {
      requireBool($3, "argument of 'assert'");
      $$ = wrap(new Assertion($3, $2));
    }
  ;

exprFunctionCall
  : functionCall {
      Call* call = static_cast<Call*>($1);
      // A hoisted call runs before the statement, outside any quantifier,
      // so its arguments cannot mention a quantified variable.
      TnodeSet used;
      for (Tnode* a : call->getArguments()) a->freeVars(used);
      for (Tnode* v : used)
        if (quantified_now.count(v))
          fail(std::string("the call of '") + call->getProcedureName() +
               "' cannot take a quantified variable as argument");
      Procedure* p = program->getProcedure(call->getProcedureName());
      if (!p->getReturnType())
        fail("Unexpected call of void-returning function inside an expression.");
      settleGuards();
      enterCall(p, guards_now);
      Tnode* v = tstore->getNewVar(p->getReturnType());
      tmp_instructions.push_back(call);
      call->setReturnVar(v);
      $$ = v;
    }
  ;

expression
  : TK_NUM { $$ = tstore->mkNum($1); }
  | variable
  | exprFunctionCall
  | expression TK_PLUS expression {
      requireInts($1, $3, "+");
      $$ = flatten(tstore->mkPlus($1, $3), $1);
    }
  | expression TK_MINUS expression {
      requireInts($1, $3, "-");
      $$ = flatten(tstore->mkMinus($1, $3), $1);
    }
  | expression TK_TIMES expression {
      requireInts($1, $3, "*");
      $$ = flatten(tstore->mkTimes($1, $3), $1);
    }
  | expression TK_DIV expression {
      requireInts($1, $3, "/");
      $$ = flatten(tstore->mkDiv($1, $3), $1);
    }
  | expression TK_MOD expression {
      requireInts($1, $3, "%");
      $$ = flatten(tstore->mkMod($1, $3), $1);
    }
  | TK_MINUS expression %prec UNARY {
      requireInt($2, "operand of unary '-'");
      $$ = flatten(tstore->mkUMinus($2), $2);
    }
  | TK_PLUS expression %prec UNARY {
      requireInt($2, "operand of unary '+'");
      $$ = $2;
    }
  | TK_TRUE { $$ = tstore->mkTrue(); }
  | TK_FALSE { $$ = tstore->mkFalse(); }
  | expression TK_GT expression {
      requireInts($1, $3, ">");
      $$ = tstore->mkGt($1, $3);
    }
  | expression TK_GEQ expression {
      requireInts($1, $3, ">=");
      $$ = tstore->mkGeq($1, $3);
    }
  | expression TK_LT expression {
      requireInts($1, $3, "<");
      $$ = tstore->mkLt($1, $3);
    }
  | expression TK_LEQ expression {
      requireInts($1, $3, "<=");
      $$ = tstore->mkLeq($1, $3);
    }
  | expression TK_NEQ expression {
      requireSameSort($1, $3, "!=");
      $$ = tstore->mkNeq($1, $3);
    }
  | expression TK_EQ TK_EQ expression {
      requireSameSort($1, $4, "==");
      $$ = tstore->mkEq($1, $4);
    }
  | TK_NOT expression %prec UNARY {
      requireBool($2, "operand of '!'");
      $$ = tstore->mkNot($2);
    }
  | expression TK_AND andOperand expression {
      requireBools($1, $4, "&&");
      warnMixed(@1.logic, Logic::And);
      $$ = closeRightOperand(Logic::And, $1, $4, @$);
    }
  | expression TK_OR orOperand expression {
      requireBools($1, $4, "||");
      warnMixed(@1.logic, Logic::Or);
      $$ = closeRightOperand(Logic::Or, $1, $4, @$);
    }
  | expression TK_IMPLIES impliesOperand expression {
      requireBools($1, $4, "==>");
      $$ = closeRightOperand(Logic::Implies, $1, $4, @$);
    }
  | TK_FORALL forallOpen TK_RBO quantVars TK_RBC TK_COLON TK_COLON expression {
      requireBool($8, "body of 'forall'");
      closeScope();
      for (Tnode* v : *$4) quantified_now.erase(v);
      $$ = tstore->mkForall(*$4, $8);
      destroyTnodeSet($4);
    }
  | TK_EXISTS existsOpen TK_RBO quantVars TK_RBC TK_COLON TK_COLON expression {
      requireBool($8, "body of 'exists'");
      closeScope();
      for (Tnode* v : *$4) quantified_now.erase(v);
      $$ = tstore->mkExists(*$4, $8);
      destroyTnodeSet($4);
    }
  | TK_RBO expression TK_RBC {
      $$ = $2;
      @$ = @2;
      @$.logic = BareLogic::None;
    }
  ;

andOperand : %empty { openRightOperand(Logic::And, $<tnode>-1, @-1); } ;
orOperand : %empty { openRightOperand(Logic::Or, $<tnode>-1, @-1); } ;
impliesOperand : %empty { openRightOperand(Logic::Implies, $<tnode>-1, @-1); } ;

forallOpen : %empty { openScope(); } ;

existsOpen : %empty { openScope(); } ;

quantVars
  : quantVars TK_COMMA quantVar { $$ = pushTnodeSet($1, $3); }
  | quantVar { $$ = createTnodeSet($1); }
  ;

quantVar
  : type TK_SYM {
      std::string name = takeName($2);
      if (getVar(name.c_str())) alreadyDeclared(name, 1);
      if ($1 != intSort()) fail("You can only quantify over integer variables");
      Tnode* v = tstore->getNewVar(intSort());
      bindName(name, v);
      quantified_now.insert(v);
      $$ = v;
    }
  ;

%%

void higherror(HighLocation*, Program* program, const char* s) { higherror(program, s); }

void higherror(Program*, const char* s) {
  std::printf("At line %d: %s\n", highlineno, s);
  std::cout.flush();
  std::fflush(nullptr);
  // No static destructors: after a large program they would only release
  // the Z3 context, slowly.
  std::_Exit(1);
}

// "syntax error, unexpected X[, expecting A[ or B...]]", with the token
// table's names; the expected tokens are listed only when at most four.
static int yyreport_syntax_error(const yypcontext_t* ctx, Program* program) {
  auto name = [](yysymbol_kind_t kind) -> std::string {
    if (kind == YYSYMBOL_YYEOF) return "$end";
    if (kind == YYSYMBOL_YYUNDEF) return "$undefined";
    return yysymbol_name(kind);
  };
  std::string message = "syntax error, unexpected " + name(yypcontext_token(ctx));
  yysymbol_kind_t expected[4];
  int n = yypcontext_expected_tokens(ctx, expected, 4);
  for (int k = 0; k < n; ++k) message += (k == 0 ? ", expecting " : " or ") + name(expected[k]);
  higherror(program, message.c_str());
}
