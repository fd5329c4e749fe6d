/* Grammar and builder of SMT-LIB 2 scripts of constrained Horn clauses.
   The logic HORN, declarations of functions and constants, and assertions
   over integers, reals, Booleans and arrays are accepted; every other
   construct is a syntax error or refused as not supported. Each assertion
   becomes one Clause of the HornProblem; check-sat asks the problem to solve
   itself. The first error ends the run. */
%define api.prefix {smt2}
%define api.value.type {union SemanticValue}
%define parse.error custom
%parse-param {HornProblem* hp}

%code requires {
#include <cstdio>
#include "auxiliary.h"
class HornProblem;
/* The value union holds only pointers and an int, so the parser may move
   its stacks when they grow. */
#define SMT2STYPE_IS_TRIVIAL 1
}

%code provides {
extern FILE* smt2in;
extern int smt2lineno;
int smt2lex();
// Prints "At line %d: %s" on standard output and ends the run (status 1).
[[noreturn]] void smt2error(HornProblem* hp, const char* s);
// Starts the scanner afresh on `in` (for processes that read more than one
// script).
void smt2ScannerReset(FILE* in);
// True when some open scope binds `name`.
bool tmpVarExists(const char* name);
// Writes every binding of the open scopes on standard error.
void printContent();
}

%code {
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "clause.h"
#include "global.h"
#include "out_of_memory.h"
#include "horn.h"
#include "sstore.h"
#include "tstore.h"

#define YYMAXDEPTH 1048576
// The parser stack grows by malloc; when memory runs out the run ends
// undecided instead of reporting "memory exhausted" as an error of the input.
#define YYMALLOC allocateOrEnd
#define YYINITDEPTH 200

// Names bound by let, forall and exists (index 0 is the outermost scope),
// and the fresh variables each open quantifier binds.
using Smt2Scope = std::map<std::string, Tnode*>;
std::vector<Smt2Scope*> smt2_string2vars;
std::vector<TnodeSet*> smt2_vars_in_scope;

namespace {

[[noreturn]] void fail(const std::string& message) { smt2error(nullptr, message.c_str()); }

[[noreturn]] void unsupported(const char* what) { fail(std::string("not yet supported ") + what); }

std::string takeName(std::string* s) {
  std::string name = std::move(*s);
  delete s;
  return name;
}

void openScope() {
  smt2_string2vars.push_back(new Smt2Scope());
  smt2_vars_in_scope.push_back(new TnodeSet());
}

void closeScope() {
  delete smt2_string2vars.back();
  smt2_string2vars.pop_back();
  delete smt2_vars_in_scope.back();
  smt2_vars_in_scope.pop_back();
}

Tnode* boundTerm(const std::string& name) {
  for (Smt2Scope* scope : smt2_string2vars) {
    auto it = scope->find(name);
    if (it != scope->end()) return it->second;
  }
  return nullptr;
}

// A store symbol first, then the open scopes from the outermost; `k` numbers
// the message of a name met outside every scope.
Tnode* resolve(const std::string& name, int k) {
  if (Tnode* t = tstore->mkVar(name.c_str())) return t;
  if (smt2_string2vars.empty())
    fail("variable not declared: '" + name + "' (" + std::to_string(k) + ")");
  if (Tnode* t = boundTerm(name)) return t;
  fail("Variable not declared: '" + name + "' (3)");
}

// The sort of the value a term denotes (an application's node carries its
// symbol's function sort).
Snode* valueSort(Tnode* t) { return t->isFunction() ? t->getSort()->getReturnSort() : t->getSort(); }

std::string sortName(Snode* s) { return s->getName(); }

std::string text(Tnode* t) { return toBoundedString(t); }

bool isFunctionSymbol(Tnode* t) { return t->isVar() && t->getSort()->isFunction(); }

// Operand sorts are checked here, with the script's words and line, so that
// nothing ill-sorted reaches the term store.
void requireBool(Tnode* t, const char* op) {
  if (!valueSort(t)->isBool())
    fail(std::string("argument of '") + op + "' must be of sort Bool, not " + sortName(valueSort(t)) +
         ": '" + text(t) + "'");
}
void requireArith(Tnode* t, const char* op) {
  Snode* s = valueSort(t);
  if (!s->isInt() && !s->isReal())
    fail(std::string("argument of '") + op + "' must be of sort Int or Real, not " + sortName(s) + ": '" +
         text(t) + "'");
}
void requireInt(Tnode* t, const char* op) {
  if (!valueSort(t)->isInt())
    fail(std::string("argument of '") + op + "' must be of sort Int, not " + sortName(valueSort(t)) + ": '" +
         text(t) + "'");
}
// Equal sorts, or two numeric sorts (Int and Real may meet).
void requireSameSort(Tnode* a, Tnode* b, const char* op) {
  Snode* x = valueSort(a);
  Snode* y = valueSort(b);
  bool numeric = (x->isInt() || x->isReal()) && (y->isInt() || y->isReal());
  if (x != y && !numeric)
    fail(std::string("arguments of '") + op + "' must have the same sort, not " + sortName(x) + " and " +
         sortName(y));
}
void requireSort(Tnode* t, Snode* sort, const std::string& what) {
  if (valueSort(t) != sort)
    fail(what + " must be of sort " + sortName(sort) + ", not " + sortName(valueSort(t)) + ": '" + text(t) +
         "'");
}
void requireArray(Tnode* t, const char* op) {
  if (!valueSort(t)->isArray())
    fail(std::string("first argument of '") + op + "' must be an array, not " + sortName(valueSort(t)) +
         ": '" + text(t) + "'");
}

Tnode* apply(Tnode* f, TnodeVect* args) {
  if (!isFunctionSymbol(f)) fail("'" + text(f) + "' is not a function symbol");
  Snode* sort = f->getSort();
  if (sort->getArity() != args->size())
    fail("'" + text(f) + "' takes " + std::to_string(sort->getArity()) + " argument(s), not " +
         std::to_string(args->size()));
  for (unsigned i = 0; i < args->size(); ++i)
    requireSort((*args)[i], sort->getArg(i), "argument " + std::to_string(i + 1) + " of '" + text(f) + "'");
  Tnode* t = tstore->mkFunction(f, *args);
  destroyTnodeVect(args);
  return t;
}

Tnode* sum(TnodeVect* args) {
  for (Tnode* a : *args) requireArith(a, "+");
  Tnode* t = args->front();
  if (args->size() > 1) {
    t = tstore->mkNum(0);
    for (Tnode* a : *args) t = tstore->mkPlus(t, a);
  }
  destroyTnodeVect(args);
  return t;
}

Tnode* product(TnodeVect* args) {
  for (Tnode* a : *args) requireArith(a, "*");
  Tnode* t = args->front();
  if (args->size() > 1) {
    t = tstore->mkNum(1);
    for (Tnode* a : *args) t = tstore->mkTimes(t, a);
  }
  destroyTnodeVect(args);
  return t;
}

// And/or take their arguments as a set: a repeated argument counts once.
Tnode* connective(TnodeVect* args, bool conjunction) {
  TnodeSet set;
  for (Tnode* a : *args) {
    requireBool(a, conjunction ? "and" : "or");
    set.insert(a);
  }
  destroyTnodeVect(args);
  return conjunction ? tstore->mkAnd(set) : tstore->mkOr(set);
}

// One let binding: the name stands for a fresh variable in the let's scope,
// which the let replaces by the bound term. The terms of earlier bindings
// are put into later ones, since a later binding may use an earlier name.
TnodeMap<Tnode*>* bindLet(TnodeMap<Tnode*>* bindings, std::string* s, Tnode* t) {
  std::string name = takeName(s);
  // A store symbol would hide the binding from every use of the name.
  if (boundTerm(name) || tstore->mkVar(name.c_str())) fail("Variable '" + name + "' already declared");
  Tnode* v = tstore->getNewVar(valueSort(t));
  (*smt2_string2vars.back())[name] = v;
  (*bindings)[v] = tstore->mkLet(*bindings, t);
  return bindings;
}

void assertClause(HornProblem* hp, Tnode* t) {
  requireBool(t, "assert");
  // Like a program past its size bound: not an error of the input, so the
  // run ends at once with the undecided verdict.
  if (Clause::tooLarge(t)) {
    std::cerr << "The problem is too large to check: the clause asserted at line " << smt2lineno
              << " has more than " << Clause::kMaxDisjuncts << " disjuncts (capacity "
              << Clause::kMaxDisjuncts << ")" << std::endl;
    printVerdictLine(kUndecidedVerdict);
    std::exit(0);
  }
  if (!Clause::canSplit(t))
    fail("assertion is not a clause (a quantifier or if-then-else below a connective): '" + text(t) + "'");
  Clause* c = new Clause();
  c->initialize(t);
  if (c->positive.size() < 2) {
    hp->addClause(c);
    return;
  }
  std::cerr << "ERROR: clause\n    '" << text(t) << " is not a horn clause'\n" << std::endl;
  std::exit(1);
}

}  // namespace

bool tmpVarExists(const char* name) { return boundTerm(name) != nullptr; }

void printContent() {
  std::cerr << "Content:" << std::endl;
  for (Smt2Scope* scope : smt2_string2vars) {
    for (auto& [name, t] : *scope) {
      std::cerr << name << " --> ";
      t->print(std::cerr);
      std::cerr << std::endl;
    }
  }
}
}

%token <num> TK_NUM 258
%token <str> TK_DEC 259 TK_HEX 260 TK_STR 261 TK_SYM 262 TK_KEY 263 TK_BIN 264
%token TK_BOOL 265 TK_BITVEC 266 TK_UND 267 TK_SETLOGIC 268 TK_SETINFO 269
%token TK_SETOPTION 270 TK_DECLARESORT 271 TK_DEFINESORT 272 TK_DECLAREFUN 273
%token TK_PUSH 274 TK_POP 275 TK_CHECKSAT 276 TK_GETASSERTIONS 277 TK_GETPROOF 278
%token TK_GETUNSATCORE 279 TK_GETINTERPOLANTS 280 TK_GETINTERPOLANT 281
%token TK_GETVALUE 282 TK_GETASSIGNMENT 283 TK_GETOPTION 284 TK_GETINFO 285
%token TK_EXIT 286 TK_AS 287 TK_LET 288 TK_FORALL 289 TK_EXISTS 290 TK_ANNOT 291
%token TK_DISTINCT 292 TK_DEFINEFUN 293 TK_ASSERT 294 TK_REAL 295 TK_INT 296
%token TK_ARRAY 297 TK_PLUS 298 TK_MINUS 299 TK_TILDE 300 TK_TIMES 301 TK_DIV 302
%token TK_MOD 303 TK_NE 304 TK_EQ 305 TK_LEQ 306 TK_GEQ 307 TK_LT 308 TK_GT 309
%token TK_AND 310 TK_OR 311 TK_NOT 312 TK_IFF 313 TK_XOR 314 TK_ITE 315
%token TK_IFTHENELSE 316 TK_IMPLIES 317 TK_TRUE 318 TK_FALSE 319 TK_INTERPOLATE 320
%token TK_BVSLT 321 TK_BVSGT 322 TK_BVSLE 323 TK_BVSGE 324 TK_BVULT 325 TK_BVUGT 326
%token TK_BVULE 327 TK_BVUGE 328 TK_EXTRACT 329 TK_CONCAT 330 TK_BVAND 331 TK_BVOR 332
%token TK_BVXOR 333 TK_BVNOT 334 TK_BVADD 335 TK_BVNEG 336 TK_BVMUL 337 TK_BVASHR 338
%token TK_REPEAT 339 TK_SIGN_EXTEND 340 TK_ZERO_EXTEND 341 TK_ROTATE_LEFT 342
%token TK_ROTATE_RIGHT 343 TK_BVLSHR 344 TK_BVSHL 345 TK_BVSREM 346 TK_BVSDIV 347
%token TK_BVSUB 348 TK_BVUDIV 349 TK_BVUREM 350 TK_BV 351
%token TK_PRINT_SUCCESS 352 TK_EXPAND_DEFINITIONS 353 TK_INTERACTIVE_MODE 354
%token TK_PRODUCE_PROOFS 355 TK_PRODUCE_UNSAT_CORES 356 TK_PRODUCE_INTERPOLANTS 357
%token TK_PRODUCE_MODELS 358 TK_PRODUCE_ASSIGNMENTS 359 TK_REGULAR_OUTPUT_CHANNEL 360
%token TK_DIAGNOSTIC_OUTPUT_CHANNEL 361 TK_RANDOM_SEED 362 TK_VERBOSITY 363
%token TK_DECLARESUB 364 TK_STORE 365 TK_SELECT 366 TK_DIFF 367 TK_SPLITEQUALITIES 368
%token TK_GETMODEL 369
%token '(' ')' '_'

%type <tnode> s_expr spec_const identifier term sorted_var b_value
%type <snode> sort
%type <snode_list> sort_list
%type <tnode_list> sorted_var_list
%type <vect_tnode_list> set_term_list vector_term_list
%type <map_list> var_binding_list

%start script

%%

script
  : command_list
  ;

command_list
  : command_list command
  | command
  ;

command
  : '(' TK_SETLOGIC TK_SYM ')' {
      if (takeName($3) != "HORN") fail("logic not supported");
    }
  | '(' TK_SETOPTION option ')' { unsupported("TK_SETOPTION"); }
  | '(' TK_SETINFO TK_KEY ')' { delete $3; }
  | '(' TK_SETINFO TK_KEY TK_SYM ')' { delete $3; delete $4; }
  | '(' TK_SETINFO TK_KEY TK_DEC ')' { delete $3; delete $4; }
  | '(' TK_SETINFO TK_KEY TK_STR ')' { delete $3; delete $4; }
  | '(' TK_DECLARESORT TK_SYM TK_NUM ')' { unsupported("TK_DECLARESORT"); }
  | '(' TK_DECLARESUB TK_SYM TK_NUM TK_NUM ')' { unsupported("TK_DECLARESUB"); }
  | '(' TK_DECLAREFUN TK_SYM '(' sort_list ')' sort ')' {
      std::string name = takeName($3);
      Snode* sort = tstore->getSstore()->mkFunSort($7, *$5);
      destroySnodeList($5);
      if (!tstore->declareVar(name.c_str(), sort)) fail("Variable already declared");
    }
  | '(' TK_DECLAREFUN TK_SYM '(' ')' sort ')' {
      std::string name = takeName($3);
      if (!tstore->declareVar(name.c_str(), $6)) fail("Variable already declared");
    }
  | '(' TK_DEFINEFUN TK_SYM '(' sorted_var_list ')' sort term ')' { unsupported("TK_DEFINEFUN (1)"); }
  | '(' TK_DEFINEFUN TK_SYM '(' ')' sort term ')' { unsupported("TK_DEFINEFUN (2)"); }
  | '(' TK_PUSH TK_NUM ')' { }
  | '(' TK_POP TK_NUM ')' { }
  | '(' TK_ASSERT term ')' { assertClause(hp, $3); }
  | '(' TK_CHECKSAT ')' { hp->solve(); }
  | '(' TK_GETASSERTIONS ')' { unsupported("TK_GETASSERTIONS"); }
  | '(' TK_GETMODEL ')' { unsupported("TK_GETMODEL"); }
  | '(' TK_GETPROOF ')' { unsupported("TK_GETPROOF"); }
  | '(' TK_GETVALUE '(' set_term_list ')' ')' { unsupported("TK_GETVALUE"); }
  | '(' TK_GETASSIGNMENT ')' { unsupported("TK_GETASSIGNMENT"); }
  | '(' TK_GETOPTION keyword ')' { unsupported("TK_GETOPTION"); }
  | '(' TK_EXIT ')' { }
  ;

s_expr
  : spec_const { $$ = $1; }
  | TK_SYM { $$ = resolve(takeName($1), 1); }
  | TK_KEY { unsupported("TK_KEY"); }
  | '(' s_expr ')' { unsupported("( s_expr )"); }
  ;

spec_const
  : TK_NUM { $$ = tstore->mkNum($1); }
  | TK_DEC { unsupported("( s_expr )"); }
  | TK_HEX { unsupported("( s_expr )"); }
  | TK_BIN { unsupported("( s_expr )"); }
  ;

identifier
  : TK_SYM { $$ = resolve(takeName($1), 4); }
  | '(' '_' TK_SYM numeral_list ')' { unsupported("( _ identifier )"); }
  ;

keyword
  : TK_KEY { delete $1; }
  ;

sort
  : TK_BOOL { $$ = tstore->getBoolSort(); }
  | TK_INT { $$ = tstore->getIntSort(); }
  | TK_REAL { $$ = tstore->getRealSort(); }
  | '(' TK_ARRAY sort sort ')' { $$ = tstore->getSstore()->mkArraySort($3, $4); }
  | identifier { fail("User-defined sorts are not supported"); }
  | '(' identifier sort_list ')' { fail("User-defined sorts are not supported"); }
  | '(' TK_UND TK_BITVEC TK_NUM ')' { unsupported("TK_BITVEC"); }
  ;

sorted_var
  : '(' TK_SYM sort ')' {
      std::string name = takeName($2);
      Tnode* symbol = tstore->mkVar(name.c_str());
      Tnode* bound = smt2_string2vars.empty() ? nullptr : boundTerm(name);
      if (symbol) {
        $$ = symbol;
      } else if (smt2_string2vars.empty()) {
        fail("variable not declared: '" + name + "' (2)");
      } else if (bound) {
        $$ = bound;
      } else {
        Tnode* v = tstore->getNewVar($3);
        (*smt2_string2vars.back())[name] = v;
        smt2_vars_in_scope.back()->insert(v);
        $$ = v;
      }
    }
  ;

term
  : spec_const { $$ = $1; }
  | '(' TK_UND TK_BV TK_NUM ')' { unsupported("TK_BV"); }
  | TK_TRUE { $$ = tstore->T; }
  | TK_FALSE { $$ = tstore->F; }
  | '(' TK_AND set_term_list ')' { $$ = connective($3, true); }
  | '(' TK_OR set_term_list ')' { $$ = connective($3, false); }
  | '(' TK_XOR set_term_list ')' { unsupported("TK_XOR"); }
  | '(' TK_NOT term ')' {
      requireBool($3, "not");
      $$ = tstore->mkNot($3);
    }
  | '(' TK_IMPLIES term term ')' {
      requireBool($3, "=>");
      requireBool($4, "=>");
      $$ = tstore->mkOr(tstore->mkNot($3), $4);
    }
  | '(' TK_EQ vector_term_list ')' {
      if ($3->size() != 2) fail("Something bad happened");
      requireSameSort((*$3)[0], (*$3)[1], "=");
      $$ = tstore->mkEq((*$3)[0], (*$3)[1]);
      destroyTnodeVect($3);
    }
  | '(' TK_ITE term term term ')' {
      requireBool($3, "ite");
      requireSameSort($4, $5, "ite");
      $$ = tstore->mkIte($3, $4, $5);
    }
  | '(' TK_PLUS set_term_list ')' { $$ = sum($3); }
  | '(' TK_MINUS term term ')' {
      requireArith($3, "-");
      requireArith($4, "-");
      $$ = tstore->mkMinus($3, $4);
    }
  | '(' TK_TILDE term ')' {
      requireArith($3, "~");
      $$ = tstore->mkUMinus($3);
    }
  | '(' TK_MINUS term ')' {
      requireArith($3, "-");
      $$ = tstore->mkUMinus($3);
    }
  | '(' TK_TIMES set_term_list ')' { $$ = product($3); }
  | '(' TK_DIV term term ')' { unsupported("TK_DIV"); }
  | '(' TK_MOD term term ')' {
      requireInt($3, "mod");
      requireInt($4, "mod");
      $$ = tstore->mkMod($3, $4);
    }
  | '(' TK_LEQ term term ')' {
      requireArith($3, "<=");
      requireArith($4, "<=");
      $$ = tstore->mkLeq($3, $4);
    }
  | '(' TK_GEQ term term ')' {
      requireArith($3, ">=");
      requireArith($4, ">=");
      $$ = tstore->mkGeq($3, $4);
    }
  | '(' TK_LT term term ')' {
      requireArith($3, "<");
      requireArith($4, "<");
      $$ = tstore->mkLt($3, $4);
    }
  | '(' TK_GT term term ')' {
      requireArith($3, ">");
      requireArith($4, ">");
      $$ = tstore->mkGt($3, $4);
    }
  | '(' TK_BVSLT term term ')' { unsupported("TK_BVSLT"); }
  | '(' TK_BVSLE term term ')' { unsupported("TK_BVSLE"); }
  | '(' TK_BVSGT term term ')' { unsupported("TK_BVSGT"); }
  | '(' TK_BVSGE term term ')' { unsupported("TK_BVSGE"); }
  | '(' TK_BVULT term term ')' { unsupported("TK_BVULT"); }
  | '(' TK_BVULE term term ')' { unsupported("TK_BVULE"); }
  | '(' TK_BVUGT term term ')' { unsupported("TK_BVUGT"); }
  | '(' TK_BVUGE term term ')' { unsupported("TK_BVUGE"); }
  | '(' TK_CONCAT term term ')' { unsupported("TK_CONCAT"); }
  | '(' TK_BVADD term term ')' { unsupported("TK_BVADD"); }
  | '(' TK_BVSUB term term ')' { unsupported("TK_BVSUB"); }
  | '(' TK_BVNEG term ')' { unsupported("TK_BVNEG"); }
  | '(' TK_BVNOT term ')' { unsupported("TK_BVNOT"); }
  | '(' TK_BVOR term term ')' { unsupported("TK_BVOR"); }
  | '(' TK_BVXOR term term ')' { unsupported("TK_BVXOR"); }
  | '(' TK_BVAND term term ')' { unsupported("TK_BVAND"); }
  | '(' TK_BVMUL term term ')' { unsupported("TK_BVMUL"); }
  | '(' TK_BVUREM term term ')' { unsupported("TK_BVUREM"); }
  | '(' TK_BVUDIV term term ')' { unsupported("TK_BVUDIV"); }
  | '(' TK_BVSREM term term ')' { unsupported("TK_BVSREM"); }
  | '(' TK_BVSDIV term term ')' { unsupported("TK_BVSDIV"); }
  | '(' TK_BVSHL term term ')' { unsupported("TK_BVSHL"); }
  | '(' TK_BVASHR term term ')' { unsupported("TK_BVASHR"); }
  | '(' TK_BVLSHR term term ')' { unsupported("TK_BVLSHR"); }
  | '(' '(' TK_UND TK_ZERO_EXTEND TK_NUM ')' term ')' { unsupported("TK_ZERO_EXTEND"); }
  | '(' '(' TK_UND TK_SIGN_EXTEND TK_NUM ')' term ')' { unsupported("TK_SIGN_EXTEND"); }
  | '(' '(' TK_UND TK_ROTATE_LEFT TK_NUM ')' term ')' { unsupported("TK_ROTATE_LEFT"); }
  | '(' '(' TK_UND TK_EXTRACT TK_NUM TK_NUM ')' term ')' { unsupported("TK_EXTRACT"); }
  | '(' TK_DISTINCT set_term_list ')' { unsupported("TK_DISTINCT"); }
  | '(' TK_STORE term term term ')' {
      requireArray($3, "store");
      requireSort($4, valueSort($3)->getArg(2), "index of 'store'");
      requireSort($5, valueSort($3)->getArg(3), "element of 'store'");
      $$ = tstore->mkStore($3, $4, $5);
    }
  | '(' TK_SELECT term term ')' {
      requireArray($3, "select");
      requireSort($4, valueSort($3)->getArg(2), "index of 'select'");
      $$ = tstore->mkSelect($3, $4);
    }
  | '(' TK_DIFF term term ')' { unsupported("TK_DIFF"); }
  ;

/* The scope of a let or quantifier opens before its names are read; the
   groups keep the productions in their order around the mid-rule symbols. */
letScopeOpen : %empty { openScope(); } ;

term
  : '(' TK_LET '(' letScopeOpen var_binding_list ')' term ')' {
      $$ = tstore->mkLet(*$5, $7);
      destroyMapList($5);
      closeScope();
    }
  ;

forallScopeOpen : %empty { openScope(); } ;

term
  : '(' TK_FORALL '(' forallScopeOpen sorted_var_list ')' term ')' {
      requireBool($7, "forall");
      destroyTnodeSet($5);
      $$ = tstore->mkForall(*smt2_vars_in_scope.back(), $7);
      closeScope();
    }
  ;

existsScopeOpen : %empty { openScope(); } ;

term
  : '(' TK_EXISTS '(' existsScopeOpen sorted_var_list ')' term ')' {
      requireBool($7, "exists");
      destroyTnodeSet($5);
      $$ = tstore->mkExists(*smt2_vars_in_scope.back(), $7);
      closeScope();
    }
  | identifier {
      // A function symbol stands only at the head of an application.
      if (isFunctionSymbol($1))
        fail("'" + text($1) + "' takes " + std::to_string($1->getSort()->getArity()) +
             " argument(s), not 0");
      $$ = $1;
    }
  | '(' identifier vector_term_list ')' { $$ = apply($2, $3); }
  | '(' TK_AS identifier sort ')' { unsupported("TK_AS"); }
  ;

sort_list
  : sort_list sort { $$ = pushSnodeList($1, $2); }
  | sort { $$ = createSnodeList($1); }
  ;

sorted_var_list
  : sorted_var_list sorted_var { $$ = pushTnodeSet($1, $2); }
  | sorted_var { $$ = createTnodeSet($1); }
  ;

var_binding_list
  : var_binding_list '(' TK_SYM term ')' { $$ = bindLet($1, $3, $4); }
  | '(' TK_SYM term ')' { $$ = bindLet(new TnodeMap<Tnode*>(), $2, $3); }
  ;

set_term_list
  : set_term_list term { $$ = pushTnodeVect($1, $2); }
  | term { $$ = createTnodeVect($1); }
  ;

vector_term_list
  : vector_term_list term { $$ = pushTnodeVect($1, $2); }
  | term { $$ = createTnodeVect($1); }
  ;

numeral_list
  : numeral_list TK_NUM
  | TK_NUM
  ;

option
  : TK_PRINT_SUCCESS b_value
  | TK_EXPAND_DEFINITIONS b_value
  | TK_INTERACTIVE_MODE b_value
  | TK_PRODUCE_PROOFS b_value
  | TK_PRODUCE_UNSAT_CORES b_value
  | TK_PRODUCE_INTERPOLANTS b_value
  | TK_PRODUCE_MODELS b_value
  | TK_PRODUCE_ASSIGNMENTS b_value
  | TK_REGULAR_OUTPUT_CHANNEL TK_STR { delete $2; }
  | TK_DIAGNOSTIC_OUTPUT_CHANNEL TK_STR { delete $2; }
  | TK_RANDOM_SEED TK_NUM
  | TK_VERBOSITY TK_NUM
  | TK_SPLITEQUALITIES b_value
  | TK_KEY { delete $1; }
  | TK_KEY s_expr { delete $1; }
  ;

b_value
  : TK_TRUE { $$ = tstore->T; }
  | TK_FALSE { $$ = tstore->F; }
  ;

%%

void smt2error(HornProblem*, const char* s) {
  std::printf("At line %d: %s\n", smt2lineno, s);
  std::fflush(stdout);
  std::exit(1);
}

// "syntax error, unexpected X[, expecting A[ or B...]]", with the token
// table's names; the expected tokens are listed only when at most four.
static int yyreport_syntax_error(const yypcontext_t* ctx, HornProblem* hp) {
  auto name = [](yysymbol_kind_t kind) -> std::string {
    if (kind == YYSYMBOL_YYEOF) return "$end";
    if (kind == YYSYMBOL_YYUNDEF) return "$undefined";
    return yysymbol_name(kind);
  };
  std::string message = "syntax error, unexpected " + name(yypcontext_token(ctx));
  yysymbol_kind_t expected[4];
  int n = yypcontext_expected_tokens(ctx, expected, 4);
  for (int k = 0; k < n; ++k) message += (k == 0 ? ", expecting " : " or ") + name(expected[k]);
  smt2error(hp, message.c_str());
}
