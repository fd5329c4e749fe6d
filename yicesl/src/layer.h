// Internals of the solver layer: the shared Z3 context, interned names, the
// command parser and the per-context state. Not part of the public interface.
#pragma once

#include <z3.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace yicesl {

enum class Ty : uint8_t { Bool, Int, Real };

// The one Z3 context of the process (reference-counted ASTs) with the three
// sorts. Created on first use and never destroyed, so ASTs held by static
// objects can still be released at exit.
struct Z3Env {
  Z3_context ctx;
  Z3_sort sorts[3];  // indexed by Ty
  bool failed = false;  // set by the error handler
  std::string failure;  // its message

  // Predicate parameters: one placeholder constant per name and type, shared
  // by every predicate (an application substitutes all of a predicate's
  // parameters at once, so no body ever keeps another's). Each new fresh
  // constant costs Z3 more than the one before, and the engine defines
  // thousands of predicates. Held for the life of the process.
  std::unordered_map<uint64_t, Z3_ast> parameters;

  static Z3Env& get();
  Z3_sort sort(Ty t) const { return sorts[static_cast<int>(t)]; }
};

// Interned names: every identifier becomes a small integer. The first ids
// are the reserved words, in the order of enum Kw.
enum Kw : uint32_t {
  KW_AND, KW_OR, KW_NOT, KW_IMPLIES, KW_EQ, KW_NEQ, KW_DISTINCT, KW_LT, KW_LE,
  KW_GT, KW_GE, KW_PLUS, KW_MINUS, KW_TIMES, KW_SLASH, KW_DIV, KW_MOD, KW_ITE,
  KW_IF, KW_TRUE, KW_FALSE, KW_FORALL, KW_EXISTS,
  KW_RESERVED_END,  // names before this one cannot be defined
  KW_DEFINE = KW_RESERVED_END, KW_ASSERT, KW_PUSH, KW_POP, KW_CHECK, KW_INT,
  KW_NAT, KW_REAL, KW_BOOL, KW_ARROW,
  KW_COUNT
};

class Interner {
 public:
  Interner();
  uint32_t intern(std::string_view s);
  const std::string& name(uint32_t id) const { return names_[id]; }
  uint32_t size() const { return static_cast<uint32_t>(names_.size()); }
 private:
  std::deque<std::string> names_;  // stable storage for the map's keys
  std::unordered_map<std::string_view, uint32_t> map_;
};

Interner& interner();

// A predicate as parsed: placeholder constants for its parameters and the
// body over them; an application substitutes the arguments.
struct PredBody {
  std::vector<Z3_ast> params;
  std::vector<Ty> paramTy;
  Z3_ast body = nullptr;
  PredBody() = default;
  PredBody(const PredBody&) = delete;
  PredBody& operator=(const PredBody&) = delete;
  ~PredBody();
};

// A function type (-> T1 ... Tn T); nat is kept apart from int because a
// nat range adds an axiom.
struct FuncSig {
  std::vector<Ty> dom;
  Ty range = Ty::Int;
  bool natRange = false;
};

// What a command does, once parsed. Kept in the parse cache, so it holds
// only what does not depend on the context it is run in; `deps` lists every
// global name the parse resolved, with the identity of the definition it
// found, and a cached plan is reused only while all of them still hold.
struct Plan {
  enum Op : uint8_t { Nop, Push, Pop, Check, Assert, DefConst, DefValue, DefFunc, DefPred };
  Op op = Nop;
  uint32_t sym = 0;     // defined name
  Ty ty = Ty::Int;      // DefConst / DefValue
  bool nat = false;     // DefConst / DefValue of type nat
  Z3_ast term = nullptr;  // Assert: the formula; DefValue: the value
  std::shared_ptr<const PredBody> pred;  // DefPred
  FuncSig sig;          // DefFunc
  uint64_t id = 0;      // identity given to a DefValue / DefPred definition
  std::vector<std::pair<uint32_t, uint64_t>> deps;
  Plan() = default;
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;
  Plan(Plan&& o) noexcept;
  ~Plan();
};

struct Def {
  enum Kind : uint8_t { Const, Func, Pred };
  Kind kind = Const;
  Ty ty = Ty::Bool;        // Const: its type; Func: range; Pred: Bool
  uint32_t sym = 0;
  uint32_t scope = 0;      // push depth at which it was made
  int32_t prev = -1;       // the definition it hides, if any
  uint64_t id = 0;
  Z3_ast value = nullptr;  // Const (owned reference)
  Z3_func_decl fn = nullptr;  // Func (owned reference)
  std::vector<Ty> dom;     // Func
  std::shared_ptr<const PredBody> pred;  // Pred
};

struct Term {
  Z3_ast ast;
  Ty ty;
};

class Context {
 public:
  Context();
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Runs one command; false with `error` set when it is refused.
  bool read(const char* cmd, size_t len);

  const std::string& error() const { return error_; }
  int lastAnswer() const { return answer_; }  // 0 none, 1 sat, 2 unsat, 3 unknown
  const std::string& unknownReason() const { return unknownReason_; }
  // The last (check) answered unknown because a call ran out of its time limit.
  bool checkTimedOut() const { return answer_ == 3 && timedOut_; }
  bool justChecked() const { return justChecked_; }  // the last command was a (check)

  // Used by the parser.
  const Def* lookup(uint32_t sym) const {
    if (sym >= top_.size() || top_[sym] < 0) return nullptr;
    return &defs_[top_[sym]];
  }

 private:
  bool execute(const Plan& plan);
  void define(Def&& d);
  void popScope();
  uint64_t stableId(uint32_t sym, const std::string& sigKey);

  Z3_context z3_;
  Z3_solver solver_;
  std::vector<Def> defs_;
  std::vector<int32_t> top_;         // per symbol: index in defs_ or -1
  std::vector<size_t> scopeMarks_;   // defs_.size() at each (push)
  int answer_ = 0;
  bool justChecked_ = false;
  bool timedOut_ = false;
  std::string unknownReason_;
  std::string outOfTime_;            // set once a push or assert ran out of time
  std::string error_;
  std::string key_;                  // reused cache key buffer
};

}  // namespace yicesl
