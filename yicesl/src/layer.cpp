/*
 * Runs a text command language on top of a Z3 solver. Context::read takes one command, looks its
 * text up in a cache shared by the whole process, and on a miss has Parser turn it into a Plan;
 * Context::execute then applies the plan to the solver and to the context's scoped definitions. A
 * plan records the id of each definition it was built from, and a cached one is replayed only
 * while those names still resolve to the same ids. Z3 references are counted by hand: terms made
 * during a parse are released when it ends, and plans, predicate bodies and definitions hold their
 * own.
 */
#include "layer.h"

#include "time_limit.h"

#include <cstring>
#include <map>
#include <utility>

namespace yicesl {

// ---------------------------------------------------------------------------
// Shared Z3 context

namespace {

// Z3 reports errors here and the failing call then returns to its caller. The flag stays set until
// somebody clears it, so code that calls Z3 has to test env.failed afterwards and reset it once
// the error is handled.
void onZ3Error(Z3_context c, Z3_error_code e) {
  Z3Env& env = Z3Env::get();
  env.failed = true;
  env.failure = Z3_get_error_msg(c, e);
}

// Every AST made while a command is parsed is held here (one reference each)
// until the command is done; whatever outlives the command takes its own
// reference. This keeps the parser free of reference bookkeeping.
std::vector<Z3_ast>& scratchRefs() {
  static std::vector<Z3_ast> v;
  return v;
}

// Must run after a parse whether it succeeded or threw. Terms stored in the plan survive because
// Parser::own gave them a second reference.
void releaseScratch(Z3_context c) {
  auto& v = scratchRefs();
  for (Z3_ast a : v) Z3_dec_ref(c, a);
  v.clear();
}

// Ids start at 1 and are never reused, so an equal id means the same definition.
uint64_t nextId() {
  static uint64_t n = 0;
  return ++n;
}

}  // namespace

// The environment is built on first use and never deleted, so destructors that run late can still
// drop their references through ctx.
Z3Env& Z3Env::get() {
  static Z3Env* env = [] {
    auto* e = new Z3Env();
    Z3_config cfg = Z3_mk_config();
    Z3_set_param_value(cfg, "model", "false");
    // With an _rc context Z3 may reclaim a term that nobody references as soon as another call is
    // made. This is why each new term gets a reference before the next one is built.
    e->ctx = Z3_mk_context_rc(cfg);
    Z3_del_config(cfg);
    Z3_set_error_handler(e->ctx, onZ3Error);
    e->sorts[0] = Z3_mk_bool_sort(e->ctx);
    e->sorts[1] = Z3_mk_int_sort(e->ctx);
    e->sorts[2] = Z3_mk_real_sort(e->ctx);
    for (Z3_sort s : e->sorts) Z3_inc_ref(e->ctx, Z3_sort_to_ast(e->ctx, s));
    return e;
  }();
  return *env;
}

// ---------------------------------------------------------------------------
// Interned names

namespace {
// The order must match the KW_ constants, because a word's position here becomes its symbol id. A
// repeated word would shift the ids of all words after it.
const char* const kKeywords[KW_COUNT] = {
    "and", "or", "not", "=>", "=", "/=", "distinct", "<", "<=", ">", ">=",
    "+", "-", "*", "/", "div", "mod", "ite", "if", "true", "false", "forall",
    "exists", "define", "assert", "push", "pop", "check", "int", "nat", "real",
    "bool", "->"};
}

// The keywords go into an empty table, so they get ids 0 to KW_COUNT-1. The parser relies on that
// when it switches on KW_ values and tests sym < KW_RESERVED_END.
Interner::Interner() {
  map_.reserve(4096);
  for (const char* k : kKeywords) intern(k);
}

uint32_t Interner::intern(std::string_view s) {
  auto it = map_.find(s);
  if (it != map_.end()) return it->second;
  names_.emplace_back(s);
  uint32_t id = static_cast<uint32_t>(names_.size() - 1);
  // The key views the string stored in names_, not the caller's text, which may be gone after the
  // command. names_ must therefore keep its strings at fixed addresses as it grows.
  map_.emplace(std::string_view(names_.back()), id);
  return id;
}

Interner& interner() {
  static Interner* in = new Interner();
  return *in;
}

// Gives back the references taken in parsePredicate. body is still null when the parse failed
// before the body was complete.
PredBody::~PredBody() {
  Z3_context c = Z3Env::get().ctx;
  for (Z3_ast p : params) Z3_dec_ref(c, p);
  if (body) Z3_dec_ref(c, body);
}

Plan::Plan(Plan&& o) noexcept
    : op(o.op), sym(o.sym), ty(o.ty), nat(o.nat), term(o.term), pred(std::move(o.pred)),
      sig(std::move(o.sig)), id(o.id), deps(std::move(o.deps)) {
  // The reference to term now belongs to the new plan; without this the destructor of the old one
  // would release it a second time.
  o.term = nullptr;
}

Plan::~Plan() {
  if (term) Z3_dec_ref(Z3Env::get().ctx, term);
}

// ---------------------------------------------------------------------------
// Parser

namespace {

// Thrown by Parser::fail and caught in Context::read, which adds an excerpt of the command to the
// message.
struct ParseError {
  std::string msg;
};

const char* tyName(Ty t) {
  switch (t) {
    case Ty::Bool: return "bool";
    case Ty::Int: return "int";
    case Ty::Real: return "real";
  }
  return "?";
}

inline bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
// A word runs up to one of these, so "x::int" is a single atom, and a ';' starts a comment even
// directly after a word.
inline bool isDelim(char c) { return isBlank(c) || c == '(' || c == ')' || c == ';'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// -?D+ (int), -?D+.D+ and -?D+/D+ (real).
bool isNumeral(std::string_view s, bool& real, bool& zeroDen) {
  size_t i = 0, n = s.size();
  real = false;
  zeroDen = false;
  if (i < n && s[i] == '-') ++i;
  size_t d = i;
  while (i < n && isDigit(s[i])) ++i;
  // No digits after the optional sign: "-" is the minus operator and "x1" a name.
  if (i == d) return false;
  if (i == n) return true;
  if (s[i] != '.' && s[i] != '/') return false;
  char sep = s[i++];
  d = i;
  bool allZero = true;
  while (i < n && isDigit(s[i])) {
    if (s[i] != '0') allZero = false;
    ++i;
  }
  // "1." and "1.5x" end here as non-numerals and are then treated as names.
  if (i == d || i != n) return false;
  real = true;
  // "3/0" and "3/00" set the flag, "0.0" does not. The caller turns it into an error message.
  zeroDen = sep == '/' && allZero;
  return true;
}

// Parser state that outlives one command only as reusable buffers.
struct ParserBuffers {
  std::vector<Term> stack;           // arguments being collected
  std::vector<Z3_ast> asts;          // argument arrays handed to Z3
  struct Local {
    uint32_t sym;
    Term term;
    // Index of the binding of the same symbol that this one hides, or -1.
    int32_t prev;
  };
  std::vector<Local> locals;         // parameters and bound variables
  std::vector<int32_t> localTop;     // per symbol: index in locals or -1
  std::vector<uint32_t> depStamp;    // per symbol: serial of the last parse that recorded it
  uint32_t serial = 0;
};

ParserBuffers& buffers() {
  static ParserBuffers b;
  return b;
}

// Each nested term costs a level of recursion, so the limit turns very deep input into an error
// before the call stack runs out.
constexpr int kMaxDepth = 2000;

// Integers from -1024 to 1024 are cached, which takes 2049 slots; value v lives at index v + 1024,
// so -1024 is at 0 and 0 at 1024.
constexpr int64_t kSmallInts = 1024;

std::vector<Z3_ast>& smallInts() {
  static auto* v = new std::vector<Z3_ast>(2 * kSmallInts + 1, nullptr);
  return *v;
}

// Recursive descent with one current token in tok_ and text_. parseTerm starts on the first token
// of a term and leaves the current token just after it. Errors are thrown, so cleanup lies in the
// destructor, the next constructor and the scratch list.
class Parser {
 public:
  Parser(const Context& ctx, const char* s, size_t n, Plan& plan)
      : ctx_(ctx), p_(s), end_(s + n), plan_(plan), env_(Z3Env::get()), c_(env_.ctx),
        buf_(buffers()) {
    // A new serial makes the stamps of earlier parses stale at once, without clearing a vector
    // that has an entry per symbol.
    if (++buf_.serial == 0) {  // wrapped: forget every stamp
      std::fill(buf_.depStamp.begin(), buf_.depStamp.end(), 0);
      buf_.serial = 1;
    }
    // A parse that threw skipped the resize in parseTerm and may have left arguments here.
    buf_.stack.clear();
  }

  // The bindings live in shared buffers, so one left over would be seen as a local by the next
  // command.
  ~Parser() {
    // Leave no parameter binding behind after an error.
    while (!buf_.locals.empty()) popLocal();
  }

  void parseCommand() {
    advance();
    // Text that holds only blanks and comments is accepted and does nothing.
    if (tok_ == T_END) {
      plan_.op = Plan::Nop;
      return;
    }
    expect(T_LP, "a command must start with '('");
    advance();
    // The end of input is handled apart so that the message speaks of an unexpected end instead of
    // quoting an empty token.
    if (tok_ == T_END) expect(T_ATOM, "expected a command name after '('");
    if (tok_ != T_ATOM) fail("expected a command name after '('");
    uint32_t head = symbolOf(text_);
    switch (head) {
      case KW_PUSH: plan_.op = Plan::Push; advance(); break;
      case KW_POP: plan_.op = Plan::Pop; advance(); break;
      case KW_CHECK: plan_.op = Plan::Check; advance(); break;
      case KW_ASSERT: {
        advance();
        Term f = parseTerm(0);
        if (f.ty != Ty::Bool) fail("assert expects a formula, got a term of type " + std::string(tyName(f.ty)));
        plan_.op = Plan::Assert;
        // The plan outlives the scratch list, so it needs a reference of its own, which ~Plan
        // drops.
        plan_.term = own(f.ast);
        break;
      }
      case KW_DEFINE: advance(); parseDefine(); break;
      default: fail("unknown command '" + std::string(text_) + "'");
    }
    expect(T_RP, "expected ')' to close the command");
    advance();
    if (tok_ != T_END) fail("unexpected text after the command");
  }

 private:
  enum Tok { T_END, T_LP, T_RP, T_ATOM };

  [[noreturn]] void fail(const std::string& msg) { throw ParseError{msg}; }

  // Skips blanks and ';' comments in a loop, since more of either can follow a comment, then reads
  // one token. text_ views the command text itself and is valid only as long as the caller's
  // buffer.
  void advance() {
    for (;;) {
      while (p_ < end_ && isBlank(*p_)) ++p_;
      if (p_ < end_ && *p_ == ';') {
        while (p_ < end_ && *p_ != '\n') ++p_;
        continue;
      }
      break;
    }
    if (p_ == end_) {
      tok_ = T_END;
      text_ = {};
      return;
    }
    if (*p_ == '(') {
      tok_ = T_LP;
      text_ = std::string_view(p_++, 1);
      return;
    }
    if (*p_ == ')') {
      tok_ = T_RP;
      text_ = std::string_view(p_++, 1);
      return;
    }
    const char* s = p_;
    while (p_ < end_ && !isDelim(*p_)) ++p_;
    tok_ = T_ATOM;
    text_ = std::string_view(s, static_cast<size_t>(p_ - s));
  }

  // Checks the current token without moving past it.
  void expect(Tok t, const char* msg) {
    if (tok_ == t) return;
    if (tok_ == T_END) fail(std::string("unexpected end of the command (unbalanced parentheses?): ") + msg);
    fail(std::string(msg) + ", found '" + std::string(text_) + "'");
  }

  uint32_t symbolOf(std::string_view s) { return interner().intern(s); }

  // Wrap every newly built term in this before the next Z3 call. It turns a Z3 failure into a
  // ParseError, clearing the flag so that the next command starts fresh, and otherwise takes a
  // reference that releaseScratch gives back.
  Z3_ast keep(Z3_ast a) {
    if (!a || env_.failed) {
      std::string m = env_.failed ? env_.failure : std::string("Z3 refused a term");
      env_.failed = false;
      fail("solver error: " + m);
    }
    Z3_inc_ref(c_, a);
    scratchRefs().push_back(a);
    return a;
  }

  // Takes a reference that releaseScratch does not know about. Whoever stores the result has to
  // release it.
  Z3_ast own(Z3_ast a) {
    Z3_inc_ref(c_, a);
    return a;
  }

  // Notes that the plan was built from this definition. The stamp keeps a name used many times in
  // one command to a single entry, so checking a cached plan costs one lookup per distinct name.
  void recordDep(uint32_t sym, uint64_t id) {
    if (sym >= buf_.depStamp.size()) buf_.depStamp.resize(interner().size() + 256, 0);
    if (buf_.depStamp[sym] == buf_.serial) return;
    buf_.depStamp[sym] = buf_.serial;
    plan_.deps.emplace_back(sym, id);
  }

  // --- local bindings (predicate parameters, quantified variables) ---
  const Term* local(uint32_t sym) const {
    // A symbol interned after the vector last grew has no slot yet, which means it is unbound. The
    // returned pointer goes into locals and must not be kept across pushLocal.
    if (sym >= buf_.localTop.size()) return nullptr;
    int32_t i = buf_.localTop[sym];
    return i < 0 ? nullptr : &buf_.locals[i].term;
  }
  // Bindings of one symbol form a chain through prev. If x is bound at index 0 and again at index
  // 3, localTop[x] becomes 3 with prev 0, and popping restores 0. This works only if bindings are
  // popped in reverse order.
  void pushLocal(uint32_t sym, Term t) {
    if (sym >= buf_.localTop.size()) buf_.localTop.resize(interner().size() + 256, -1);
    buf_.locals.push_back({sym, t, buf_.localTop[sym]});
    buf_.localTop[sym] = static_cast<int32_t>(buf_.locals.size() - 1);
  }
  void popLocal() {
    // The reference is dead after pop_back, so the older binding has to be restored first.
    const auto& l = buf_.locals.back();
    buf_.localTop[l.sym] = l.prev;
    buf_.locals.pop_back();
  }

  // --- names and types ---

  // A definable name: not a numeral, not a reserved word.
  uint32_t definableName(std::string_view name) {
    if (name.empty()) fail("missing name before '::'");
    bool r, z;
    if (isNumeral(name, r, z)) fail("a numeral cannot be defined: '" + std::string(name) + "'");
    uint32_t sym = symbolOf(name);
    if (sym < KW_RESERVED_END) fail("'" + std::string(name) + "' is a reserved word and cannot be defined");
    return sym;
  }

  // Base type from a word; nat reported apart.
  Ty baseType(std::string_view w, bool& nat) {
    // nat has the same sort as int; the flag lets the caller add the condition that the value is
    // not negative.
    nat = false;
    uint32_t s = symbolOf(w);
    switch (s) {
      case KW_INT: return Ty::Int;
      case KW_NAT: nat = true; return Ty::Int;
      case KW_REAL: return Ty::Real;
      case KW_BOOL: return Ty::Bool;
      default: fail("unknown type '" + std::string(w) + "'");
    }
  }

  // The current token is the binder atom "NAME::TYPE", "NAME::" or "NAME" (the
  // type then follows as "::TYPE", ":: TYPE" or "::" "(" ...). Leaves the
  // current token on the type: either `typeWord` is set, or the token is '('.
  std::string_view splitBinder(std::string_view& typeWord) {
    std::string_view a = text_;
    size_t k = a.find("::");
    std::string_view name;
    // The name and "::" were written apart, so the next atom must start with "::". Setting k to 0
    // lets the code below treat "::int" like the tail of "x::int".
    if (k == std::string_view::npos) {
      name = a;
      advance();
      if (tok_ != T_ATOM || text_.substr(0, 2) != "::") fail("expected '::' and a type after '" + std::string(name) + "'");
      a = text_;
      k = 0;
    } else {
      name = a.substr(0, k);
    }
    // For "x::int" k is 1, so the type word is "int". For "x::" it is empty and the type is the
    // next token.
    typeWord = a.substr(k + 2);
    if (typeWord.empty()) {
      // When that token is '(' typeWord stays empty, and this is how callers recognise a function
      // type.
      advance();
      if (tok_ == T_ATOM) typeWord = text_;
      else if (tok_ != T_LP) fail("expected a type after '" + std::string(name) + "::'");
    }
    return name;
  }

  // Handles four forms: a predicate when a '(' comes first, a function when the type is
  // parenthesised, and otherwise a constant with or without a value.
  void parseDefine() {
    if (tok_ == T_LP) {
      parsePredicate();
      return;
    }
    if (tok_ != T_ATOM) fail("expected a name to define");
    std::string_view typeWord;
    std::string_view name = splitBinder(typeWord);
    plan_.sym = definableName(name);
    if (typeWord.empty()) {  // function type
      parseFuncType(plan_.sig);
      plan_.op = Plan::DefFunc;
      advance();
      if (tok_ != T_RP) fail("a function declaration takes no value");
      return;
    }
    plan_.ty = baseType(typeWord, plan_.nat);
    advance();
    // No id is assigned here: execute picks it, because it depends on whether the name hides
    // another definition in that context.
    if (tok_ == T_RP) {
      plan_.op = Plan::DefConst;
      return;
    }
    Term v = parseTerm(0);
    v = convertTo(v, plan_.ty, "the value of '" + std::string(name) + "'");
    plan_.op = Plan::DefValue;
    plan_.term = own(v.ast);
    // The id belongs to the plan, so replaying the cached text in another context yields the same
    // id and plans that use this name stay valid there.
    plan_.id = nextId();
  }

  // Current token is '(' of (-> T1 ... Tn T); leaves it on the closing ')'.
  void parseFuncType(FuncSig& sig) {
    advance();
    if (tok_ != T_ATOM || symbolOf(text_) != KW_ARROW) fail("unknown type: expected int, nat, real, bool or (-> ...)");
    std::vector<std::pair<Ty, bool>> tys;
    for (advance(); tok_ == T_ATOM; advance()) {
      bool nat;
      Ty t = baseType(text_, nat);
      tys.emplace_back(t, nat);
    }
    expect(T_RP, "expected ')' to close the function type");
    if (tys.size() < 2) fail("a function type needs at least one argument type and a result type");
    // The last type is the result: (-> int real nat) gives dom {Int, Real}, range Int and natRange
    // true.
    for (size_t i = 0; i + 1 < tys.size(); ++i) sig.dom.push_back(tys[i].first);
    sig.range = tys.back().first;
    sig.natRange = tys.back().second;
  }

  // Reads (NAME PARAM...)::bool BODY, starting on the inner '('. The body is parsed once with the
  // parameters bound to placeholder constants, which apply later replaces with the actual
  // arguments.
  void parsePredicate() {
    advance();
    if (tok_ != T_ATOM) fail("expected the predicate name after '(define ('");
    if (text_.find("::") != std::string_view::npos) fail("expected a predicate name, found '" + std::string(text_) + "'");
    plan_.sym = definableName(text_);
    // Shared ownership lets a cached plan and the definitions made from it in several contexts use
    // one body. If parsing throws, the destructor drops the references collected so far.
    auto body = std::make_shared<PredBody>();
    size_t firstLocal = buf_.locals.size();
    for (advance(); tok_ == T_ATOM; advance()) {
      std::string_view typeWord;
      std::string_view pname = splitBinder(typeWord);
      if (typeWord.empty()) fail("parameter '" + std::string(pname) + "' cannot have a function type");
      uint32_t psym = definableName(pname);
      // Compares only with this predicate's own parameters. A repeated name would otherwise
      // silently hide the earlier parameter.
      for (size_t i = firstLocal; i < buf_.locals.size(); ++i)
        if (buf_.locals[i].sym == psym) fail("parameter '" + std::string(pname) + "' appears twice");
      bool nat;
      Ty t = baseType(typeWord, nat);
      // A fresh constant, so that a parameter never meets a global of the
      // same name (z1 and a[z1] are both); made once per name and type.
      const uint64_t key = (static_cast<uint64_t>(psym) << 2) | static_cast<uint64_t>(t);
      // The key is the symbol id times four plus the type, so x::int and x::real get separate
      // constants.
      Z3_ast pc;
      auto known = env_.parameters.find(key);
      if (known != env_.parameters.end()) {
        // The table's reference is permanent; keep adds a scratch one so that both branches leave
        // pc in the same state.
        pc = keep(known->second);
      } else {
        pc = keep(Z3_mk_fresh_const(c_, interner().name(psym).c_str(), env_.sort(t)));
        env_.parameters.emplace(key, own(pc));
      }
      body->params.push_back(own(pc));
      body->paramTy.push_back(t);
      pushLocal(psym, Term{pc, t});
    }
    expect(T_RP, "expected ')' after the parameters");
    advance();
    if (tok_ != T_ATOM || text_.substr(0, 2) != "::") fail("expected '::bool' after the parameter list");
    std::string_view rt = text_.substr(2);
    if (rt.empty()) {
      advance();
      if (tok_ != T_ATOM) fail("expected a type after '::'");
      rt = text_;
    }
    if (symbolOf(rt) != KW_BOOL) fail("a defined predicate must be of type bool, found '" + std::string(rt) + "'");
    advance();
    Term b = parseTerm(0);
    if (b.ty != Ty::Bool) fail("the body of a predicate must be a formula");
    while (buf_.locals.size() > firstLocal) popLocal();
    // Stored after the parameters are unbound, and owned, since the scratch reference goes when
    // the command ends.
    body->body = own(b.ast);
    plan_.op = Plan::DefPred;
    plan_.pred = std::move(body);
    // As with a defined value, the id is fixed at parse time and travels with the cached plan.
    plan_.id = nextId();
  }

  // --- terms ---

  Term convertTo(Term t, Ty want, const std::string& what) {
    // The one implicit conversion is int to real. Real to int, and anything between formulas and
    // numbers, is an error.
    if (t.ty == want) return t;
    if (t.ty == Ty::Int && want == Ty::Real) return Term{keep(Z3_mk_int2real(c_, t.ast)), Ty::Real};
    fail(what + " has type " + tyName(t.ty) + " where " + tyName(want) + " is expected");
  }

  Term numeral(std::string_view s, bool real) {
    // 18 characters hold at most 999999999999999999, below the 64-bit limit of about 9.2e18, so
    // the loop cannot overflow. Longer integers and all reals go to Z3 as text.
    if (!real && s.size() <= 18) {  // fits in 64 bits: no text round trip
      int64_t v = 0;
      size_t i = s[0] == '-' ? 1 : 0;
      for (; i < s.size(); ++i) v = v * 10 + (s[i] - '0');
      if (s[0] == '-') v = -v;
      if (v >= -kSmallInts && v <= kSmallInts) {
        // Small numerals are made once per process and kept.
        Z3_ast& slot = smallInts()[static_cast<size_t>(v + kSmallInts)];
        // The scratch reference from keep is dropped after the command and the one from own stays,
        // so later commands can return the slot without taking a reference.
        if (!slot) slot = own(keep(Z3_mk_int64(c_, v, env_.sort(Ty::Int))));
        return Term{slot, Ty::Int};
      }
      return Term{keep(Z3_mk_int64(c_, v, env_.sort(Ty::Int))), Ty::Int};
    }
    // The view is not null-terminated, and Z3 needs a C string.
    std::string tmp(s);
    return Term{keep(Z3_mk_numeral(c_, tmp.c_str(), env_.sort(real ? Ty::Real : Ty::Int))), real ? Ty::Real : Ty::Int};
  }

  Term parseTerm(int depth) {
    // depth grows by one for each enclosing application or quantifier.
    if (depth > kMaxDepth) fail("the command nests too deeply");
    if (tok_ == T_ATOM) {
      Term t = atom();
      advance();
      return t;
    }
    if (tok_ == T_RP) fail("unexpected ')' where a term is expected");
    expect(T_LP, "expected a term");
    advance();
    if (tok_ != T_ATOM) {
      if (tok_ == T_END) expect(T_ATOM, "");
      fail("expected an operator or a name after '('");
    }
    // Still valid after the advances below, because it views the command text and not the token
    // state.
    std::string_view headText = text_;
    uint32_t head = symbolOf(headText);
    // Quantifiers start with a binder list instead of terms, and that method consumes the closing
    // ')' itself.
    if (head == KW_FORALL || head == KW_EXISTS) return quantifier(head == KW_FORALL, depth);
    advance();
    // Nested applications share one stack, each using the part above its base. In (+ a (* b c))
    // the inner call has base 1, puts b and c at 1 and 2, shrinks back to 1, and its product then
    // takes slot 1 beside a.
    size_t base = buf_.stack.size();
    while (tok_ != T_RP) {
      if (tok_ == T_END) expect(T_RP, "expected ')'");
      Term a = parseTerm(depth + 1);
      buf_.stack.push_back(a);
    }
    Term r = apply(head, headText, base);
    buf_.stack.resize(base);
    advance();  // past ')'
    return r;
  }

  // A word is tried as a numeral, a truth value, a local and then a definition. It leaves the
  // current token in place; parseTerm advances.
  Term atom() {
    bool real, zeroDen;
    if (isNumeral(text_, real, zeroDen)) {
      if (zeroDen) fail("division by zero in numeral '" + std::string(text_) + "'");
      return numeral(text_, real);
    }
    uint32_t sym = symbolOf(text_);
    if (sym == KW_TRUE) return Term{keep(Z3_mk_true(c_)), Ty::Bool};
    if (sym == KW_FALSE) return Term{keep(Z3_mk_false(c_)), Ty::Bool};
    if (sym < KW_RESERVED_END) fail("'" + std::string(text_) + "' needs arguments");
    // Locals come before definitions, so a parameter or bound variable hides a global of the same
    // name and adds no dependency.
    if (const Term* l = local(sym)) return *l;
    const Def* d = ctx_.lookup(sym);
    if (!d) fail("undefined name '" + std::string(text_) + "'");
    recordDep(sym, d->id);
    switch (d->kind) {
      // No keep is needed: the definition holds a reference, and definitions do not change during
      // a parse.
      case Def::Const: return Term{d->value, d->ty};
      case Def::Pred:
        // A predicate without parameters is used by its bare name and simply stands for its body.
        if (d->pred->params.empty()) return Term{d->pred->body, Ty::Bool};
        fail("predicate '" + std::string(text_) + "' needs " + std::to_string(d->pred->params.size()) + " arguments");
      case Def::Func: fail("function '" + std::string(text_) + "' needs arguments");
    }
    fail("bad definition");
  }

  // Entered on the forall or exists word. The variables are first made as constants so that the
  // body parses like any other term, and Z3 then binds those constants.
  Term quantifier(bool all, int depth) {
    const char* q = all ? "forall" : "exists";
    advance();
    expect(T_LP, "expected '(' and the bound variables");
    size_t firstLocal = buf_.locals.size();
    std::vector<Z3_app> bound;
    std::vector<Z3_ast> natGuards;
    for (advance(); tok_ == T_ATOM; advance()) {
      std::string_view typeWord;
      std::string_view vname = splitBinder(typeWord);
      if (typeWord.empty()) fail("bound variable '" + std::string(vname) + "' cannot have a function type");
      uint32_t vsym = definableName(vname);
      bool nat;
      Ty t = baseType(typeWord, nat);
      // A fresh constant cannot coincide with a global of the same name, which Z3 would otherwise
      // bind along with the variable.
      Z3_ast v = keep(Z3_mk_fresh_const(c_, interner().name(vsym).c_str(), env_.sort(t)));
      bound.push_back(Z3_to_app(c_, v));
      if (nat) natGuards.push_back(keep(Z3_mk_ge(c_, v, keep(Z3_mk_int(c_, 0, env_.sort(Ty::Int))))));
      // A name repeated in the list is accepted, and the body sees the last one.
      pushLocal(vsym, Term{v, t});
    }
    expect(T_RP, "expected ')' after the bound variables");
    if (bound.empty()) fail(std::string(q) + " needs at least one bound variable");
    advance();
    Term body = parseTerm(depth + 1);
    if (body.ty != Ty::Bool) fail(std::string("the body of ") + q + " must be a formula");
    expect(T_RP, "expected ')' to close the quantifier");
    while (buf_.locals.size() > firstLocal) popLocal();
    Z3_ast b = body.ast;
    // (forall (n::nat) p) becomes n >= 0 implies p, while (exists (n::nat) p) becomes n >= 0 and
    // p. An implication under exists would be satisfied by any negative n.
    if (!natGuards.empty()) {
      Z3_ast g = natGuards.size() == 1 ? natGuards[0] : keep(Z3_mk_and(c_, static_cast<unsigned>(natGuards.size()), natGuards.data()));
      Z3_ast parts[2] = {g, b};
      b = all ? keep(Z3_mk_implies(c_, g, b)) : keep(Z3_mk_and(c_, 2, parts));
    }
    unsigned n = static_cast<unsigned>(bound.size());
    // Weight 0 and no patterns: Z3 picks the triggers for instantiation itself.
    Z3_ast r = all ? Z3_mk_forall_const(c_, 0, n, bound.data(), 0, nullptr, b)
                   : Z3_mk_exists_const(c_, 0, n, bound.data(), 0, nullptr, b);
    advance();
    return Term{keep(r), Ty::Bool};
  }

  // --- operator applications; arguments are buf_.stack[base..] ---

  size_t argc(size_t base) const { return buf_.stack.size() - base; }
  // Returns a reference so that converted arguments can be written back to the stack.
  Term& arg(size_t base, size_t i) { return buf_.stack[base + i]; }

  // Accepts lo to hi arguments inclusive; SIZE_MAX as hi means no upper limit.
  void arity(std::string_view op, size_t got, size_t lo, size_t hi) {
    if (got >= lo && got <= hi) return;
    std::string want = lo == hi ? std::to_string(lo) : hi == SIZE_MAX ? "at least " + std::to_string(lo)
                                                                     : std::to_string(lo) + " to " + std::to_string(hi);
    fail("wrong number of arguments for '" + std::string(op) + "': expected " + want + ", got " + std::to_string(got));
  }

  void allBool(std::string_view op, size_t base) {
    for (size_t i = base; i < buf_.stack.size(); ++i)
      if (buf_.stack[i].ty != Ty::Bool) fail("'" + std::string(op) + "' expects formulas, argument " + std::to_string(i - base + 1) + " is a number");
  }

  // All arguments numeric; converts ints to reals when any is real.
  Ty numeric(std::string_view op, size_t base) {
    // Conversions replace the arguments on the stack, so callers must read arg() or asts() after
    // this call. In (+ 1 2.5) the 1 becomes int2real(1) and the result is Real.
    Ty t = Ty::Int;
    for (size_t i = base; i < buf_.stack.size(); ++i) {
      if (buf_.stack[i].ty == Ty::Bool) fail("'" + std::string(op) + "' expects numbers, argument " + std::to_string(i - base + 1) + " is a formula");
      if (buf_.stack[i].ty == Ty::Real) t = Ty::Real;
    }
    if (t == Ty::Real)
      for (size_t i = base; i < buf_.stack.size(); ++i)
        if (buf_.stack[i].ty == Ty::Int) buf_.stack[i] = Term{keep(Z3_mk_int2real(c_, buf_.stack[i].ast)), Ty::Real};
    return t;
  }

  // Same kind (both formulas or both numbers), numbers unified.
  Ty sameKind(std::string_view op, size_t base) {
    // A mix of formulas and numbers is rejected here, so numeric is reached with numbers alone.
    bool anyBool = false, anyNum = false;
    for (size_t i = base; i < buf_.stack.size(); ++i) (buf_.stack[i].ty == Ty::Bool ? anyBool : anyNum) = true;
    if (anyBool && anyNum) fail("'" + std::string(op) + "' compares a formula with a number");
    return anyBool ? Ty::Bool : numeric(op, base);
  }

  // The array is a shared buffer, overwritten by the next call, so pass it on to Z3 before
  // building another one.
  const Z3_ast* asts(size_t base) {
    buf_.asts.clear();
    for (size_t i = base; i < buf_.stack.size(); ++i) buf_.asts.push_back(buf_.stack[i].ast);
    return buf_.asts.data();
  }

  // The arguments are parsed already and lie on the stack from base up. Built-in operators check
  // arity and types before they build, because the Z3 calls expect matching sorts; other names
  // fall through to the definitions.
  Term apply(uint32_t head, std::string_view op, size_t base) {
    size_t n = argc(base);
    unsigned un = static_cast<unsigned>(n);
    switch (head) {
      case KW_AND:
      case KW_OR: {
        allBool(op, base);
        // The neutral elements: an empty conjunction holds and an empty disjunction does not.
        if (n == 0) return Term{keep(head == KW_AND ? Z3_mk_true(c_) : Z3_mk_false(c_)), Ty::Bool};
        if (n == 1) return arg(base, 0);
        const Z3_ast* a = asts(base);
        return Term{keep(head == KW_AND ? Z3_mk_and(c_, un, a) : Z3_mk_or(c_, un, a)), Ty::Bool};
      }
      case KW_NOT:
        arity(op, n, 1, 1);
        allBool(op, base);
        return Term{keep(Z3_mk_not(c_, arg(base, 0).ast)), Ty::Bool};
      case KW_IMPLIES:
        arity(op, n, 2, 2);
        allBool(op, base);
        return Term{keep(Z3_mk_implies(c_, arg(base, 0).ast, arg(base, 1).ast)), Ty::Bool};
      case KW_EQ:
      case KW_NEQ: {
        arity(op, n, 2, 2);
        sameKind(op, base);
        Z3_ast e = keep(Z3_mk_eq(c_, arg(base, 0).ast, arg(base, 1).ast));
        // Z3 has no "not equal" of its own for two terms here, so /= is the negated equation.
        return Term{head == KW_EQ ? e : keep(Z3_mk_not(c_, e)), Ty::Bool};
      }
      case KW_DISTINCT:
        arity(op, n, 2, SIZE_MAX);
        sameKind(op, base);
        return Term{keep(Z3_mk_distinct(c_, un, asts(base))), Ty::Bool};
      case KW_LT:
      case KW_LE:
      case KW_GT:
      case KW_GE: {
        arity(op, n, 2, 2);
        numeric(op, base);
        Z3_ast a = arg(base, 0).ast, b = arg(base, 1).ast;
        Z3_ast r = head == KW_LT ? Z3_mk_lt(c_, a, b) : head == KW_LE ? Z3_mk_le(c_, a, b)
                 : head == KW_GT ? Z3_mk_gt(c_, a, b) : Z3_mk_ge(c_, a, b);
        return Term{keep(r), Ty::Bool};
      }
      case KW_PLUS:
      case KW_TIMES: {
        arity(op, n, 1, SIZE_MAX);
        Ty t = numeric(op, base);
        if (n == 1) return arg(base, 0);
        const Z3_ast* a = asts(base);
        return Term{keep(head == KW_PLUS ? Z3_mk_add(c_, un, a) : Z3_mk_mul(c_, un, a)), t};
      }
      case KW_MINUS: {
        arity(op, n, 1, SIZE_MAX);
        Ty t = numeric(op, base);
        // With one argument this is negation; with more it subtracts from left to right, so (- 10
        // 3 2) is 5.
        if (n == 1) return Term{keep(Z3_mk_unary_minus(c_, arg(base, 0).ast)), t};
        return Term{keep(Z3_mk_sub(c_, un, asts(base))), t};
      }
      case KW_SLASH: {
        // Integer division when both sides are integers, else real division.
        arity(op, n, 2, SIZE_MAX);
        for (size_t i = 0; i < n; ++i)
          if (arg(base, i).ty == Ty::Bool) fail("'/' expects numbers, argument " + std::to_string(i + 1) + " is a formula");
        // Folds from the left and converts only at the step where the types differ. (/ 7 2 2.0)
        // first divides integers, giving 3, and then reals, giving 1.5.
        Term acc = arg(base, 0);
        for (size_t i = 1; i < n; ++i) {
          Term b = arg(base, i);
          if (acc.ty != b.ty) {
            acc = convertTo(acc, Ty::Real, "'/'");
            b = convertTo(b, Ty::Real, "'/'");
          }
          acc = Term{keep(Z3_mk_div(c_, acc.ast, b.ast)), acc.ty};
        }
        return acc;
      }
      case KW_DIV:
      case KW_MOD: {
        arity(op, n, 2, 2);
        for (size_t i = 0; i < 2; ++i)
          if (arg(base, i).ty != Ty::Int) fail("'" + std::string(op) + "' expects integers, argument " + std::to_string(i + 1) + " has type " + tyName(arg(base, i).ty));
        Z3_ast a = arg(base, 0).ast, b = arg(base, 1).ast;
        return Term{keep(head == KW_DIV ? Z3_mk_div(c_, a, b) : Z3_mk_mod(c_, a, b)), Ty::Int};
      }
      case KW_ITE:
      case KW_IF: {
        arity(op, n, 3, 3);
        if (arg(base, 0).ty != Ty::Bool) fail("the condition of '" + std::string(op) + "' must be a formula");
        Term c = arg(base, 0);
        // The condition is taken out for a moment so that sameKind looks at the two branches alone
        // and can convert them in place. It goes back in so that the branches are at 1 and 2
        // again.
        buf_.stack.erase(buf_.stack.begin() + static_cast<std::ptrdiff_t>(base));
        Ty t = sameKind(op, base);
        buf_.stack.insert(buf_.stack.begin() + static_cast<std::ptrdiff_t>(base), c);
        return Term{keep(Z3_mk_ite(c_, c.ast, arg(base, 1).ast, arg(base, 2).ast)), t};
      }
      case KW_TRUE:
      case KW_FALSE:
        fail("'" + std::string(op) + "' is not a function");
      default:
        break;
    }
    // Catches the reserved words that are not term operators, such as a command name inside a
    // formula.
    if (head < KW_RESERVED_END) fail("'" + std::string(op) + "' is not a function");
    if (local(head)) fail("'" + std::string(op) + "' is not a function");
    const Def* d = ctx_.lookup(head);
    if (!d) fail("undefined name '" + std::string(op) + "'");
    // Must come before the definition is used, or a cached plan would not notice that the name has
    // changed its meaning.
    recordDep(head, d->id);
    if (d->kind == Def::Const) fail("'" + std::string(op) + "' is not a function");
    const std::vector<Ty>& dom = d->kind == Def::Pred ? d->pred->paramTy : d->dom;
    if (n != dom.size())
      fail("wrong number of arguments for '" + std::string(op) + "': expected " + std::to_string(dom.size()) + ", got " + std::to_string(n));
    // Int arguments are widened where the signature says real; other mismatches fail with the
    // argument's position.
    for (size_t i = 0; i < n; ++i)
      arg(base, i) = convertTo(arg(base, i), dom[i], "argument " + std::to_string(i + 1) + " of '" + std::string(op) + "'");
    if (d->kind == Def::Func) return Term{keep(Z3_mk_app(c_, d->fn, un, asts(base))), d->ty};
    // (p) means the same as p for a predicate without parameters.
    if (n == 0) return Term{d->pred->body, Ty::Bool};
    // Predicates are expanded in place and no Z3 function stands for them. The substitution is
    // simultaneous, so arguments may contain the very constants used as parameters, as happens
    // when one predicate's body applies another.
    return Term{keep(Z3_substitute(c_, d->pred->body, un, d->pred->params.data(), asts(base))), Ty::Bool};
  }

  const Context& ctx_;
  const char* p_;
  const char* end_;
  Plan& plan_;
  Z3Env& env_;
  Z3_context c_;
  ParserBuffers& buf_;
  Tok tok_ = T_END;
  std::string_view text_;
};

// ---------------------------------------------------------------------------
// Parse cache: command text -> plan. Shared by all contexts so that a rebuilt
// context does not parse its vocabulary and predicates again.

// Bounds on the cache: entries and bytes of command text. When either is
// reached the cache starts afresh; the texts still in use come back at once.
constexpr size_t kCacheEntries = 200000;
// 64 MiB, or 67108864 bytes.
constexpr size_t kCacheBytes = size_t{64} << 20;

struct Cache {
  // Has to stay a power of two, since read masks the hash with kSeenSlots - 1.
  static constexpr size_t kSeenSlots = size_t{1} << 16;
  std::unordered_map<std::string, Plan> map;
  // Sum of the key lengths in map; adjust it with each insertion, removal and clear.
  size_t bytes = 0;
  std::vector<uint64_t> seen = std::vector<uint64_t>(kSeenSlots, 0);  // hashes of texts parsed once
};

Cache& cache() {
  static auto* c = new Cache();
  return *c;
}

// Plain declarations of the same name and type denote the same Z3 constant or
// function in every context, so they share one identity; cached plans that
// use them stay valid across contexts.
std::map<std::pair<uint32_t, std::string>, uint64_t>& stableIds() {
  static auto* m = new std::map<std::pair<uint32_t, std::string>, uint64_t>();
  return *m;
}

// Makes a one-line extract for messages: leading blanks go, other blanks become spaces, and text
// beyond 120 characters is replaced by "...".
std::string excerpt(const char* s, size_t n) {
  std::string r;
  size_t i = 0;
  while (i < n && isBlank(s[i])) ++i;
  for (; i < n && r.size() < 120; ++i) r.push_back(isBlank(s[i]) ? ' ' : s[i]);
  if (i < n) r += "...";
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// Context

namespace {
std::string timeLimitReason() { return "a solver check ran out of its time limit (" + timeLimitText() + ")"; }
}  // namespace

Context::Context() : z3_(Z3Env::get().ctx) {
  solver_ = Z3_mk_simple_solver(z3_);
  Z3_solver_inc_ref(z3_, solver_);
}

// Definitions own one reference per value or function; predicate bodies are freed through their
// shared pointer.
Context::~Context() {
  for (Def& d : defs_) {
    if (d.value) Z3_dec_ref(z3_, d.value);
    if (d.fn) Z3_dec_ref(z3_, Z3_func_decl_to_ast(z3_, d.fn));
  }
  Z3_solver_dec_ref(z3_, solver_);
}

// The first caller for a name and signature creates the id and later ones get it back, whichever
// context they belong to.
uint64_t Context::stableId(uint32_t sym, const std::string& sigKey) {
  auto& m = stableIds();
  auto it = m.find({sym, sigKey});
  if (it != m.end()) return it->second;
  uint64_t id = nextId();
  m.emplace(std::make_pair(sym, sigKey), id);
  return id;
}

// Runs one command and returns false with error_ set when it cannot be parsed or carried out. A
// check that ends undecided still returns true.
bool Context::read(const char* cmd, size_t len) {
  justChecked_ = false;
  // The common no-argument commands skip the cache.
  const char* b = cmd;
  const char* e = cmd + len;
  while (b < e && isBlank(*b)) ++b;
  while (e > b && isBlank(e[-1])) --e;
  std::string_view t(b, static_cast<size_t>(e - b));
  Plan simple;
  const Plan* plan = nullptr;
  if (t == "(push)") simple.op = Plan::Push, plan = &simple;
  else if (t == "(pop)") simple.op = Plan::Pop, plan = &simple;
  else if (t == "(check)") simple.op = Plan::Check, plan = &simple;

  auto& c = cache().map;
  if (!plan) {
    // The key is the exact text, blanks included, so differently spaced spellings are separate
    // entries.
    key_.assign(cmd, len);
    auto it = c.find(key_);
    if (it != c.end()) {
      bool valid = true;
      // The cached term was built from particular definitions. If (assert (> x 0)) was parsed with
      // x as id 5 and x now resolves to id 9, replaying it would talk about the wrong x, so the
      // entry is dropped and the text parsed again.
      for (const auto& dep : it->second.deps) {
        const Def* d = lookup(dep.first);
        if (!d || d->id != dep.second) {
          valid = false;
          break;
        }
      }
      if (valid) {
        plan = &it->second;
      } else {
        // Has to happen before the erase, which destroys the key.
        cache().bytes -= it->first.size();
        c.erase(it);
      }
    }
  }
  if (!plan) {
    Plan fresh;
    try {
      // The parser is a temporary, so its destructor has unbound the locals before the scratch
      // terms are released.
      Parser(*this, cmd, len, fresh).parseCommand();
    } catch (const ParseError& pe) {
      releaseScratch(z3_);
      error_ = pe.msg + ", in: " + excerpt(cmd, len);
      return false;
    }
    releaseScratch(z3_);
    // Definitions come back with every rebuilt context, so they are kept at
    // once; other texts (most of them candidates seen only once) are kept
    // when they come a second time, so single-use formulas do not fill the
    // cache and keep their terms alive.
    bool keep = fresh.op >= Plan::DefConst;
    // keep is already true for definitions, which relies on DefConst and the other definition
    // kinds coming last in the enum.
    if (!keep) {
      // Each hash maps to one of 65536 slots. The first sight stores the hash, and the second
      // finds it and caches the text. Another text in the same slot overwrites it, which only
      // delays caching.
      uint64_t h = std::hash<std::string>{}(key_);
      uint64_t& slot = cache().seen[h & (Cache::kSeenSlots - 1)];
      keep = slot == h;
      slot = h;
    }
    // The uncached plan dies on return and drops its reference to the term; the solver holds its
    // own for what was asserted.
    if (!keep) return execute(fresh);
    // Clear before inserting, because it destroys every stored plan.
    if (c.size() >= kCacheEntries || cache().bytes + len > kCacheBytes) {
      c.clear();
      cache().bytes = 0;
    }
    // len equals the key's size, so the subtraction on removal balances this.
    cache().bytes += len;
    plan = &c.emplace(key_, std::move(fresh)).first->second;
  }
  return execute(*plan);
}

// Makes d the visible definition of its symbol and takes over its references. prev remembers the
// one it hides, as an index into defs_, or -1.
void Context::define(Def&& d) {
  if (d.sym >= top_.size()) top_.resize(interner().size() + 256, -1);
  d.scope = static_cast<uint32_t>(scopeMarks_.size());
  d.prev = top_[d.sym];
  top_[d.sym] = static_cast<int32_t>(defs_.size());
  defs_.push_back(std::move(d));
}

// Removes definitions newest first, so that top_ ends at the definition that was visible before
// the scope opened, even if a name was hidden inside it.
void Context::popScope() {
  size_t mark = scopeMarks_.back();
  scopeMarks_.pop_back();
  while (defs_.size() > mark) {
    Def& d = defs_.back();
    top_[d.sym] = d.prev;
    if (d.value) Z3_dec_ref(z3_, d.value);
    if (d.fn) Z3_dec_ref(z3_, Z3_func_decl_to_ast(z3_, d.fn));
    defs_.pop_back();
  }
}

// Solver calls follow one pattern: make the call under a TimedCall, finish it, then test
// env.failed. Our own tables change only after Z3 succeeded, which keeps its scopes and ours in
// step.
bool Context::execute(const Plan& plan) {
  Z3Env& env = Z3Env::get();
  auto solverFailed = [&](const char* what) {
    env.failed = false;
    error_ = std::string("solver error on ") + what + ": " + env.failure;
    return false;
  };
  // A push or an assert cut short by the limit may leave Z3's scopes out of
  // step with ours: from then on no answer of this context can be trusted.
  auto ranOut = [&](const char* what) {
    env.failed = false;
    outOfTime_ = std::string("a solver command ran out of its time limit (") + timeLimitText() +
                 ") on " + what + "; the context answers nothing more";
    error_ = outOfTime_;
    answer_ = 0;
    return false;
  };
  // Once the context has run out of time, a check reports unknown and other commands fail; an
  // empty command still passes.
  if (!outOfTime_.empty() && plan.op != Plan::Nop) {
    if (plan.op == Plan::Check) {
      justChecked_ = true;
      answer_ = 3;
      timedOut_ = true;
      unknownReason_ = outOfTime_;
      return true;
    }
    error_ = outOfTime_;
    return false;
  }
  switch (plan.op) {
    case Plan::Nop: return true;
    case Plan::Push: {
      TimedCall timed(z3_);
      Z3_solver_push(z3_, solver_);
      // A call that finished in spite of passing the limit counts as a success. finish() comes
      // first in the condition so that it runs in either case.
      if (timed.finish() && env.failed) return ranOut("(push)");
      if (env.failed) return solverFailed("(push)");
      // The number of definitions at this moment is where popScope will stop. answer_ is kept,
      // since a push changes no assertion.
      scopeMarks_.push_back(defs_.size());
      return true;
    }
    case Plan::Pop: {
      if (scopeMarks_.empty()) {
        error_ = "(pop) without a matching (push)";
        return false;
      }
      TimedCall timed(z3_);
      Z3_solver_pop(z3_, solver_, 1);
      if (timed.finish() && env.failed) return ranOut("(pop)");
      if (env.failed) return solverFailed("(pop)");
      popScope();
      // The assertions have changed, so the last answer no longer applies.
      answer_ = 0;
      return true;
    }
    case Plan::Check: {
      justChecked_ = true;
      // Answers are coded 0 for none, 1 for sat, 2 for unsat and 3 for unknown. Starting at
      // unknown means each early return below reports undecided.
      answer_ = 3;
      timedOut_ = false;
      TimedCall timed(z3_);
      if (!timed.watched()) {
        // Nothing could stop this check, and unknown is always sound.
        unknownReason_ = "no time limit could be put on the check (no watchdog thread), so it was not made";
        return true;
      }
      Z3_lbool r = Z3_solver_check(z3_, solver_);
      const bool late = timed.finish();
      if (env.failed) {
        // Treat a failed check as undecided: never as sat or unsat.
        timedOut_ = late;
        unknownReason_ = late ? timeLimitReason() : env.failure;
        env.failed = false;
        return true;
      }
      // An answer found just as the limit passed is still an answer.
      if (r == Z3_L_TRUE) {
        answer_ = 1;
      } else if (r == Z3_L_FALSE) {
        answer_ = 2;
      } else {
        // Z3's own reason is not reliable after an interrupt.
        timedOut_ = late;
        unknownReason_ = late ? timeLimitReason() : Z3_solver_get_reason_unknown(z3_, solver_);
      }
      return true;
    }
    case Plan::Assert: {
      TimedCall timed(z3_);
      Z3_solver_assert(z3_, solver_, plan.term);
      if (timed.finish() && env.failed) return ranOut("(assert)");
      if (env.failed) return solverFailed("(assert)");
      answer_ = 0;
      return true;
    }
    default: break;
  }

  // Definitions.
  const Def* old = lookup(plan.sym);
  // Only a definition from the current scope blocks a new one. A name defined at scope 0 may be
  // defined again after one (push), where it hides the outer one until the (pop).
  if (old && old->scope == scopeMarks_.size()) {
    error_ = "'" + interner().name(plan.sym) + "' is already defined in this scope";
    return false;
  }
  answer_ = 0;
  Def d;
  d.sym = plan.sym;
  const std::string& name = interner().name(plan.sym);
  switch (plan.op) {
    case Plan::DefConst: {
      d.kind = Def::Const;
      d.ty = plan.ty;
      Z3_sort s = env.sort(plan.ty);
      // Z3 returns the same constant for the same name and sort, so a plain constant here would be
      // equal to the one it hides.
      if (old) {
        // Hides a visible definition: a constant of its own.
        d.value = Z3_mk_fresh_const(z3_, name.c_str(), s);
        d.id = nextId();
      } else {
        d.value = Z3_mk_const(z3_, Z3_mk_string_symbol(z3_, name.c_str()), s);
        d.id = stableId(plan.sym, std::string(1, static_cast<char>('0' + static_cast<int>(plan.ty))));
      }
      Z3_inc_ref(z3_, d.value);
      break;
    }
    case Plan::DefValue:
      d.kind = Def::Const;
      d.ty = plan.ty;
      // No constant is created: the name stands for the term itself, which is inserted wherever
      // the name is used.
      d.value = plan.term;
      Z3_inc_ref(z3_, d.value);
      d.id = plan.id;
      break;
    case Plan::DefPred:
      d.kind = Def::Pred;
      d.ty = Ty::Bool;
      d.pred = plan.pred;
      d.id = plan.id;
      break;
    case Plan::DefFunc: {
      d.kind = Def::Func;
      d.ty = plan.sig.range;
      d.dom = plan.sig.dom;
      std::vector<Z3_sort> dom;
      // The leading "f" keeps function keys apart from constant keys, which are a single digit, so
      // a constant and a function of one name never share an id.
      std::string key("f");
      for (Ty t : plan.sig.dom) {
        dom.push_back(env.sort(t));
        key.push_back(static_cast<char>('0' + static_cast<int>(t)));
      }
      key.push_back(static_cast<char>('0' + static_cast<int>(plan.sig.range)));
      Z3_sort rs = env.sort(plan.sig.range);
      if (old) {
        d.fn = Z3_mk_fresh_func_decl(z3_, name.c_str(), static_cast<unsigned>(dom.size()), dom.data(), rs);
        d.id = nextId();
      } else {
        d.fn = Z3_mk_func_decl(z3_, Z3_mk_string_symbol(z3_, name.c_str()), static_cast<unsigned>(dom.size()), dom.data(), rs);
        d.id = stableId(plan.sym, key);
      }
      Z3_inc_ref(z3_, Z3_func_decl_to_ast(z3_, d.fn));
      break;
    }
    default: break;
  }
  // d is not in defs_ yet, so neither popScope nor the destructor would release its references.
  if (env.failed) {
    if (d.value) Z3_dec_ref(z3_, d.value);
    if (d.fn) Z3_dec_ref(z3_, Z3_func_decl_to_ast(z3_, d.fn));
    return solverFailed("(define)");
  }

  // A nat constant, value or function result is never negative.
  Z3_ast natFact = nullptr;
  // Referenced at once, because more terms are built before it is used.
  Z3_ast zero = Z3_mk_int(z3_, 0, env.sort(Ty::Int));
  Z3_inc_ref(z3_, zero);
  if ((plan.op == Plan::DefConst || plan.op == Plan::DefValue) && plan.nat) {
    natFact = Z3_mk_ge(z3_, d.value, zero);
    Z3_inc_ref(z3_, natFact);
  } else if (plan.op == Plan::DefFunc && plan.sig.natRange) {
    // States that f(x1, ..., xn) >= 0 for all arguments, since the result type alone only says
    // int.
    size_t n = d.dom.size();
    std::vector<Z3_ast> xs(n);
    std::vector<Z3_app> apps(n);
    for (size_t i = 0; i < n; ++i) {
      xs[i] = Z3_mk_fresh_const(z3_, "x", env.sort(d.dom[i]));
      Z3_inc_ref(z3_, xs[i]);
      apps[i] = Z3_to_app(z3_, xs[i]);
    }
    Z3_ast app = Z3_mk_app(z3_, d.fn, static_cast<unsigned>(n), xs.data());
    Z3_inc_ref(z3_, app);
    Z3_ast ge = Z3_mk_ge(z3_, app, zero);
    Z3_inc_ref(z3_, ge);
    // The application is the trigger, so Z3 instantiates the fact for applications of f that occur
    // in the problem.
    Z3_pattern pat = Z3_mk_pattern(z3_, 1, &app);
    Z3_inc_ref(z3_, Z3_pattern_to_ast(z3_, pat));
    natFact = Z3_mk_forall_const(z3_, 0, static_cast<unsigned>(n), apps.data(), 1, &pat, ge);
    Z3_inc_ref(z3_, natFact);
    // natFact keeps its parts alive by itself, so the references used while building it can go.
    Z3_dec_ref(z3_, Z3_pattern_to_ast(z3_, pat));
    Z3_dec_ref(z3_, ge);
    Z3_dec_ref(z3_, app);
    for (Z3_ast x : xs) Z3_dec_ref(z3_, x);
  }
  bool late = false;
  if (natFact) {
    TimedCall timed(z3_);
    // Asserted in the current solver scope, so a (pop) removes the fact together with the
    // definition.
    Z3_solver_assert(z3_, solver_, natFact);
    late = timed.finish();
    Z3_dec_ref(z3_, natFact);
  }
  Z3_dec_ref(z3_, zero);
  // Also covers errors raised while the fact was being built, not just the assert.
  if (env.failed) {
    if (d.value) Z3_dec_ref(z3_, d.value);
    if (d.fn) Z3_dec_ref(z3_, Z3_func_decl_to_ast(z3_, d.fn));
    if (late) return ranOut("(define)");
    return solverFailed("(define)");
  }
  // Comes last, so a definition that failed anywhere above never becomes visible.
  define(std::move(d));
  return true;
}

}  // namespace yicesl
