// Scanner and recursive-descent parser of kestrin_c for the reference
// interpreter. It accepts the language as the checker's users write it and
// refuses (as Unsupported) anything whose meaning it would have to guess.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "program.hpp"

namespace interp {

// Spells a type for error messages. The "?" is reached only by a value outside the enumerators
// listed.
const char* tyName(Ty t) {
  switch (t) {
    case Ty::Int: return "int";
    case Ty::Bool: return "bool";
    case Ty::IntArray: return "int[]";
    case Ty::BoolArray: return "bool[]";
    case Ty::Void: return "void";
  }
  return "?";
}

namespace {

// The parser decides by `kind` alone; `text` keeps the spelling of the source for names and
// messages. The word `and` thus has kind "&&" and text "and".
struct Token {
  std::string kind;  // "SYM", "NUM", "EOF", or the keyword / operator text
  std::string text;
  int64_t num = 0;
  int line = 0;
};

// Every refusal in this file ends here. Being noreturn, it can stand as the last statement of a
// function that must return a value, as in type().
[[noreturn]] void fail(int line, const std::string& what) {
  throw Unsupported("line " + std::to_string(line) + ": " + what);
}

// Turns the text into tokens in one pass, counting lines as it goes. The list always ends with an
// EOF token, which peek() and next() rely on.
std::vector<Token> scan(const std::string& s) {
  // A word in this set can't be a name, unless it is written with a leading '?'.
  static const std::set<std::string> keywords = {
      "if", "else", "int", "bool", "void", "for", "while", "assume", "assert", "invariant",
      "define", "DEFINE", "true", "false", "skip", "forall", "exists", "return",
      "div", "mod", "and", "or", "not", "iff", "ite"};
  static const std::map<std::string, std::string> synonyms = {
      {"and", "&&"}, {"or", "||"}, {"not", "!"}, {"div", "/"}, {"mod", "%"}, {"DEFINE", "define"}};
  // Longest operators first, so that the first match is the longest one.
  static const char* ops[] = {"==>", "!=", "++", "--", "<=", ">=", "&&", "||", "(", ")", "[", "]",
                              "{",   "}",  "#",  "!",  "+",  "~",  "-",  "*",  "/", ",", ";", ":",
                              "=",   "<",  ">",  "%"};
  std::vector<Token> out;
  int line = 1;
  size_t i = 0, n = s.size();
  while (i < n) {
    char c = s[i];
    if (c == '\n') { ++line; ++i; continue; }
    if (c == ' ' || c == '\t' || c == '\r') { ++i; continue; }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      size_t j = i + 2;
      while (j < n && !(s[j] == '*' && j + 1 < n && s[j + 1] == '/')) {
        if (s[j] == '\n') ++line;
        ++j;
      }
      i = j < n ? j + 2 : n;  // an unclosed comment ends the text
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '/') {
      size_t j = i + 2;
      while (j < n && s[j] != '\n' && s[j] != '\r') ++j;
      if (j < n) {  // a line comment needs its line end; at end of file it is two slashes
        // In "\r\n" the comment ends at the '\r' and the main loop then counts the '\n', so the
        // line is counted once.
        if (s[j] == '\n') ++line;
        i = j + 1;
        continue;
      }
    }
    Token t;
    t.line = line;
    if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t j = i + 1;
      // A leading zero is a numeral of its own: "10" is one token, while "007" becomes 0, 0 and 7.
      if (c != '0')
        while (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      std::string digits = s.substr(i, j - i);
      // The length is tested first, so stoll never sees more than ten digits and can't overflow.
      // 2147483647 passes and 2147483648 is refused.
      if (digits.size() > 10 || std::stoll(digits) > 2147483647) fail(line, "numeral too large");
      t.kind = "NUM";
      t.num = std::stoll(digits);
      t.text = digits;
      out.push_back(t);
      i = j;
      continue;
    }
    size_t start = i;
    bool question = false;
    // A '?' before a letter or underscore belongs to the name: "?if" becomes a SYM with text
    // "?if", not the keyword. Any other '?' is an unexpected character.
    if (c == '?' && i + 1 < n && (std::isalpha(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '_')) {
      question = true;
      ++i;
    }
    if (std::isalpha(static_cast<unsigned char>(s[i])) || s[i] == '_') {
      size_t j = i;
      while (j < n && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
      std::string word = s.substr(start, j - start);
      if (!question && keywords.count(word)) {
        auto syn = synonyms.find(word);
        // Synonyms are folded here, so the grammar below needs only one spelling of each operator.
        t.kind = syn == synonyms.end() ? word : syn->second;
      } else {
        t.kind = "SYM";
      }
      t.text = word;
      out.push_back(t);
      i = j;
      continue;
    }
    bool matched = false;
    for (const char* op : ops) {
      std::string o(op);
      if (s.compare(i, o.size(), o) == 0) {
        t.kind = t.text = o;
        out.push_back(t);
        i += o.size();
        matched = true;
        break;
      }
    }
    if (!matched) fail(line, std::string("unexpected character '") + c + "'");
  }
  // The end token carries the last line number, so that errors at the end of the text still name a
  // line.
  Token end;
  end.kind = "EOF";
  end.line = line;
  out.push_back(end);
  return out;
}

// What a name stands for. `id` counts in a separate numbering for each kind: an index into
// prog_.scalars, an index into prog_.arrays, or a quantifier slot. An id means nothing without its
// kind.
struct Sym {
  enum Kind { Scalar, Array, QVar } kind;
  int id;
  Ty ty;
};

// Parses, resolves names and checks types in a single pass, building nodes directly in prog_.
// Because nothing is revisited, a define, variable or procedure must stand in the text before its
// use.
class Parser {
 public:
  // Collects each distinct numeral of the text once, in order of appearance. It works on the
  // tokens, so a numeral that define() drops is still in the list.
  Parser(const std::string& text, Program& prog) : toks_(scan(text)), prog_(prog) {
    for (const Token& t : toks_)
      if (t.kind == "NUM" &&
          std::find(prog_.numerals.begin(), prog_.numerals.end(), t.num) == prog_.numerals.end())
        prog_.numerals.push_back(t.num);
  }

  void program() {
    scopes_.emplace_back();  // the defines
    while (peek().kind != "EOF") {
      if (peek().kind == "#") define();
      else procedure();
    }
    if (prog_.procs.empty()) fail(peek().line, "no procedure");
    // main is looked for only after everything is read, so it may stand anywhere among the
    // procedures.
    for (size_t k = 0; k < prog_.procs.size(); ++k)
      if (prog_.procs[k].name == "main") prog_.main_proc = static_cast<int>(k);
    if (prog_.main_proc < 0) fail(peek().line, "no procedure 'main'");
  }

 private:
  std::vector<Token> toks_;
  size_t pos_ = 0;
  Program& prog_;
  // Open scopes, outermost first. Entry 0 holds the defines and stays for the whole parse.
  std::vector<std::map<std::string, Sym>> scopes_;
  // Slots of the quantifiers whose body is being parsed, innermost last. call() and logic()
  // consult it, because these variables have no value when calls run ahead of a statement.
  std::vector<int> bound_qvars_;
  // Index in prog_.procs of the procedure being parsed.
  int proc_ = -1;
  std::set<std::string> proc_names_;  // names declared in the current procedure
  int depth_ = 0;

  // The parser and the evaluator recurse along the nesting of the text (two
  // levels per parenthesis); past this depth the program is refused rather
  // than the stack overrun. main() gives them a stack large enough for it.
  static constexpr int kMaxDepth = 20000;
  // Counts one nesting level for as long as the object lives, so each return path of a parse
  // method gives its level back.
  struct Nest {
    int& d;
    Nest(int& depth, int line) : d(depth) {
      if (++d > kMaxDepth) fail(line, "nesting deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    ~Nest() { --d; }
  };

  // Looking past the end yields the EOF token, so callers may look ahead without a range check.
  const Token& peek(size_t k = 0) const { return toks_[std::min(pos_ + k, toks_.size() - 1)]; }
  bool at(const char* kind) const { return peek().kind == kind; }
  // Stops at the EOF token instead of moving past it; repeated calls there keep returning it.
  Token next() { return toks_[pos_ < toks_.size() - 1 ? pos_++ : pos_]; }
  Token expect(const char* kind) {
    if (!at(kind)) fail(peek().line, std::string("syntax error: expected '") + kind + "', found '" +
                                         (peek().kind == "EOF" ? "end of input" : peek().text) + "'");
    return next();
  }

  // The pool owns the node and the tree links nodes by raw pointer. The pool holds smart pointers,
  // so its growth does not move the nodes, but the tree is valid only as long as the Program
  // lives.
  Expr* newExpr(Op op, Ty ty, int line) {
    prog_.expr_pool.push_back(std::make_unique<Expr>());
    Expr* e = prog_.expr_pool.back().get();
    e->op = op;
    e->ty = ty;
    e->line = line;
    return e;
  }
  Stmt* newStmt(St kind, int line) {
    prog_.stmt_pool.push_back(std::make_unique<Stmt>());
    Stmt* s = prog_.stmt_pool.back().get();
    s->kind = kind;
    s->line = line;
    return s;
  }
  // Adds the expressions whose calls run before `s`, in the order given.
  static void runBefore(Stmt* s, std::initializer_list<const Expr*> exprs) {
    // Null entries are skipped, so callers can pass optional parts such as a missing invariant or
    // index. An expression without calls needs no entry.
    for (const Expr* e : exprs)
      if (e && e->calls) s->pre.push_back(e);
  }

  // The search order does not matter: declare() refuses a name that is already visible, so no name
  // is shadowed and at most one scope matches.
  const Sym* lookup(const std::string& name) const {
    for (const auto& scope : scopes_) {
      auto it = scope.find(name);
      if (it != scope.end()) return &it->second;
    }
    return nullptr;
  }
  void declare(const std::string& name, Sym sym, int line) {
    if (lookup(name)) fail(line, "name '" + name + "' declared twice");
    // Block scopes close, but proc_names_ lasts for the procedure: after one loop body declares k,
    // a second loop body may not. Otherwise two scalars would both be called f_k. Quantified
    // variables are exempt, so several quantifiers can each use i.
    if (sym.kind != Sym::QVar) {
      if (proc_names_.count(name)) fail(line, "name '" + name + "' declared twice in one procedure");
      proc_names_.insert(name);
    }
    scopes_.back()[name] = sym;
  }
  // The result is the index by which expressions and statements refer to the scalar. Entries are
  // only appended, so earlier indexes stay valid.
  int newScalar(const std::string& name, Ty ty, bool is_define = false) {
    prog_.scalars.push_back({name, ty, is_define});
    return static_cast<int>(prog_.scalars.size()) - 1;
  }
  int newArray(const std::string& name, Ty ty, bool is_param) {
    prog_.arrays.push_back({name, ty, is_param});
    return static_cast<int>(prog_.arrays.size()) - 1;
  }
  // A local x of procedure f is recorded as f_x.
  std::string localName(const std::string& n) const { return prog_.procs[proc_].name + "_" + n; }

  Ty type() {
    Token t = next();
    if (t.kind == "int") return Ty::Int;
    if (t.kind == "bool") return Ty::Bool;
    fail(t.line, "syntax error: a type expected, found '" + t.text + "'");
  }

  void define() {
    expect("#");
    expect("define");
    Token name = expect("SYM");
    if (at("NUM")) next();  // the numeral is dropped: the symbol stays free
    if (lookup(name.text)) fail(name.line, "define '" + name.text + "' twice");
    // A define becomes an ordinary int scalar, marked by the flag, in the outermost scope.
    scopes_[0][name.text] = {Sym::Scalar, newScalar(name.text, Ty::Int, true), Ty::Int};
  }

  void procedure() {
    Ty ret = Ty::Void;
    int line = peek().line;
    if (at("void")) next();
    else ret = type();
    Token name = expect("SYM");
    for (const Proc& p : prog_.procs)
      if (p.name == name.text) fail(name.line, "procedure '" + name.text + "' defined twice");
    // The entry is added before the parameters and body are read, since localName(), `return` and
    // the recursion test in call() all look it up through proc_.
    prog_.procs.push_back(Proc());
    proc_ = static_cast<int>(prog_.procs.size()) - 1;
    prog_.procs[proc_].name = name.text;
    prog_.procs[proc_].ret = ret;
    // The name contains spaces, so it can't coincide with a name from the program.
    if (ret != Ty::Void) prog_.procs[proc_].ret_var = newScalar("result of " + name.text, ret);
    proc_names_.clear();
    // Parameters and the outermost locals share this scope, because seqInstructions() opens none
    // of its own.
    scopes_.emplace_back();
    expect("(");
    // `f(void)` means no parameters. The second token must be checked too, so that void is taken
    // only when it stands alone.
    if (at("void") && peek(1).kind == ")") {
      next();
    } else if (!at(")")) {
      for (;;) {
        Ty t = type();
        Token pn = expect("SYM");
        Sym sym;
        if (at("[")) {
          next();
          if (at("SYM")) next();  // a size names a symbol and means nothing here
          expect("]");
          Ty at_ = t == Ty::Int ? Ty::IntArray : Ty::BoolArray;
          sym = {Sym::Array, newArray(name.text + "_" + pn.text, at_, true), at_};
        } else {
          sym = {Sym::Scalar, newScalar(name.text + "_" + pn.text, t), t};
        }
        declare(pn.text, sym, pn.line);
        // param_tys and params run in parallel: the type at position k tells whether the id at k
        // is for a scalar or an array. call() checks arguments against the types.
        prog_.procs[proc_].param_tys.push_back(sym.ty);
        prog_.procs[proc_].params.push_back(sym.id);
        if (!at(",")) break;
        next();
      }
    }
    expect(")");
    std::vector<const Stmt*> body = seqInstructions();
    Stmt* s = newStmt(St::Seq, line);
    s->body = body;
    prog_.procs[proc_].body = s;
    scopes_.pop_back();
  }

  // Reads a braced list or one instruction without opening a scope. It serves procedure bodies and
  // the branches of `if`, so a variable declared in a branch stays visible after it; body()
  // behaves differently.
  std::vector<const Stmt*> seqInstructions() {
    std::vector<const Stmt*> list;
    if (at("{")) {
      next();
      // The do loop asks for at least one instruction, so "{}" is a syntax error.
      do list.push_back(instruction());
      while (!at("}"));
      next();
    } else {
      list.push_back(instruction());
    }
    return list;
  }

  // Reads a loop body. Unlike seqInstructions(), braces open a scope here, and names declared
  // inside are gone after the loop.
  const Stmt* body() {
    if (!at("{")) return instruction();
    int line = next().line;
    scopes_.emplace_back();
    Stmt* s = newStmt(St::Seq, line);
    do s->body.push_back(instruction());
    while (!at("}"));
    next();
    scopes_.pop_back();
    return s;
  }

  const Stmt* seqStmt(const std::vector<const Stmt*>& list, int line) {
    Stmt* s = newStmt(St::Seq, line);
    s->body = list;
    return s;
  }

  // The error is reported at the expression's own line, which may differ from that of the
  // statement around it.
  void requireTy(const Expr* e, Ty ty, const std::string& what) {
    if (e->ty != ty)
      fail(e->line, what + " must be " + tyName(ty) + ", not " + tyName(e->ty));
  }

  const Stmt* instruction() {
    // The reference stays valid while the parser moves on, because toks_ does not change after
    // construction; the assert branch still reads t.kind after its expression.
    const Token& t = peek();
    int line = t.line;
    Nest nest(depth_, line);
    if (t.kind == ";") {
      next();
      return newStmt(St::Empty, line);
    }
    if (t.kind == "if") {
      next();
      expect("(");
      const Expr* c = expression();
      expect(")");
      requireTy(c, Ty::Bool, "condition of 'if'");
      Stmt* s = newStmt(St::If, line);
      runBefore(s, {c});
      s->e = c;
      s->then_s = seqStmt(seqInstructions(), line);
      // With nested ifs and no braces, the inner one meets `else` first and takes it.
      if (at("else")) {
        next();
        s->else_s = seqStmt(seqInstructions(), line);
      }
      return s;
    }
    if (t.kind == "while") {
      next();
      expect("(");
      const Expr* c = expression();
      expect(")");
      requireTy(c, Ty::Bool, "condition of 'while'");
      Stmt* s = newStmt(St::While, line);
      if (at("invariant")) {
        next();
        expect(":");
        s->invariant = expression();
        requireTy(s->invariant, Ty::Bool, "invariant");
        expect(";");
      }
      // The calls of the condition are listed ahead of those of the invariant.
      runBefore(s, {c, s->invariant});
      s->e = c;
      s->then_s = body();
      return s;
    }
    if (t.kind == "for") {
      next();
      expect("(");
      // The initializer must be a plain assignment: neither `i++` nor a declaration is accepted in
      // this place. The step may be an increment.
      const Stmt* init = assignment();
      expect(";");
      const Expr* c = expression();
      requireTy(c, Ty::Bool, "condition of 'for'");
      expect(";");
      const Stmt* step = assignment(true);
      expect(")");
      Stmt* loop = newStmt(St::While, line);
      runBefore(loop, {c});
      loop->e = c;
      loop->step = step;
      loop->then_s = body();
      // `for (i = 0; i < n; i++) S` becomes a sequence of `i = 0` and a While with condition `i <
      // n`, step `i = i + 1` and body S. Calls in the initializer and step are recorded on those
      // statements, not on the loop.
      return seqStmt({init, loop}, line);
    }
    if (t.kind == "assert" || t.kind == "assume") {
      next();
      const Expr* e = expression();
      expect(";");
      requireTy(e, Ty::Bool, "argument of '" + t.kind + "'");
      Stmt* s = newStmt(t.kind == "assert" ? St::Assert : St::Assume, line);
      runBefore(s, {e});
      s->e = e;
      return s;
    }
    if (t.kind == "return") {
      next();
      // A value is required, so a bare `return;` is a syntax error.
      const Expr* e = expression();
      expect(";");
      Ty ret = prog_.procs[proc_].ret;
      if (ret == Ty::Void) fail(line, "return of a value in a void procedure");
      requireTy(e, ret, "returned value");
      Stmt* s = newStmt(St::Return, line);
      runBefore(s, {e});
      s->e = e;
      s->proc = proc_;
      return s;
    }
    if (t.kind == "int" || t.kind == "bool") return declaration();
    // Both calls and assignments begin with a name; only the parenthesis after it tells them
    // apart.
    if (t.kind == "SYM" && peek(1).kind == "(") {
      Stmt* s = newStmt(St::CallStmt, line);
      const Call* c = call(false);
      // Each argument gets its own entry, left to right, so calls nested in the arguments are
      // listed in source order. The outer call itself has no result slot, and a void procedure is
      // allowed.
      for (const Expr* a : c->args) runBefore(s, {a});
      s->call = c;
      return s;
    }
    if (t.kind == "SYM") {
      const Stmt* s = assignment(true);
      expect(";");
      return s;
    }
    fail(line, "syntax error: unexpected '" + (t.kind == "EOF" ? std::string("end of input") : t.text) + "'");
  }

  const Stmt* declaration() {
    int line = peek().line;
    Ty ty = type();
    Token name = expect("SYM");
    if (at(";")) {
      next();
      // No assignment is made: the statement is Empty and the variable starts without a value.
      declare(name.text, {Sym::Scalar, newScalar(localName(name.text), ty), ty}, name.line);
      return newStmt(St::Empty, line);
    }
    if (at("[")) {
      next();
      Stmt* s = newStmt(St::Empty, line);
      if (!at("]")) {
        const Expr* size = expression();
        requireTy(size, Ty::Int, "array size");
        runBefore(s, {size});  // the size means nothing, but calls in it still run
      }
      expect("]");
      expect(";");
      Ty aty = ty == Ty::Int ? Ty::IntArray : Ty::BoolArray;
      // The name is declared after the size has been read, so the size can't refer to the array
      // itself.
      declare(name.text, {Sym::Array, newArray(localName(name.text), aty, false), aty}, name.line);
      return s;
    }
    expect("=");
    const Expr* e = expression();  // read before the name is bound
    requireTy(e, ty, "initial value of '" + name.text + "'");
    int v = newScalar(localName(name.text), ty);
    // The new name is bound only now, so in `int x = x;` the right-hand x is reported as not
    // declared.
    declare(name.text, {Sym::Scalar, v, ty}, name.line);
    Stmt* s = newStmt(St::Assign, line);
    runBefore(s, {e});
    s->var = v;
    s->e = e;
    return s;
  }

  // variable "=" expression, or (when `increments`) variable "++" / "--".
  const Stmt* assignment(bool increments = false) {
    Token name = expect("SYM");
    const Sym* sym = lookup(name.text);
    if (!sym) fail(name.line, "variable not declared: '" + name.text + "'");
    if (sym->kind == Sym::QVar) fail(name.line, "assignment to a quantified variable");
    const Expr* index = nullptr;
    Ty target = sym->ty;
    if (at("[")) {
      if (sym->kind != Sym::Array) fail(name.line, "variable '" + name.text + "' is not an array");
      next();
      index = expression();
      requireTy(index, Ty::Int, "array index");
      expect("]");
      // From here on, types are checked against the element, so `a[i] = e` on an int[] needs an
      // int.
      target = elementOf(sym->ty);
    } else if (sym->kind == Sym::Array) {
      fail(name.line, "assignment of a whole array");
    }
    const Expr* value;
    bool incremented = false;
    if (increments && (at("++") || at("--"))) {
      Token op = next();
      incremented = true;
      if (target != Ty::Int) fail(op.line, "operand of '" + op.kind + "' must be int");
      // `x++` is built as `x = x + 1`, and `x--` as `x = x - 1`, from synthetic nodes.
      Expr* cur;
      if (index) {
        cur = newExpr(Op::Select, Ty::Int, op.line);
        cur->var = sym->id;
        // The read shares the index node with the write below, so a call in the index has one
        // result slot and both use the same cell.
        cur->a = index;
        cur->calls = index->calls;
      } else {
        cur = newExpr(Op::Scalar, Ty::Int, op.line);
        cur->var = sym->id;
      }
      Expr* one = newExpr(Op::Num, Ty::Int, op.line);
      one->num = 1;
      Expr* sum = newExpr(op.kind == "++" ? Op::Add : Op::Sub, Ty::Int, op.line);
      sum->a = cur;
      sum->b = one;
      sum->calls = cur->calls;
      value = sum;
    } else {
      expect("=");
      value = expression();
      requireTy(value, target, "assigned value");
    }
    Stmt* s = newStmt(index ? St::ArrayWrite : St::Assign, name.line);
    // `a[i]++` reads its index once: the index's calls run once.
    runBefore(s, {index, incremented ? nullptr : value});
    s->var = sym->id;
    s->index = index;
    s->e = value;
    return s;
  }

  // A call: name "(" arguments ")". In an expression (`in_expression`) the
  // call's result gets a slot; the call runs before the statement.
  const Call* call(bool in_expression) {
    Token name = expect("SYM");
    int callee = -1;
    for (size_t k = 0; k < prog_.procs.size(); ++k)
      if (prog_.procs[k].name == name.text) callee = static_cast<int>(k);
    if (callee < 0) fail(name.line, "procedure '" + name.text + "' not declared");
    // The current procedure is already in the list and later ones are not. With this test, every
    // call goes to an earlier procedure, so there is no recursion, direct or mutual.
    if (callee == proc_) fail(name.line, "recursive call of '" + name.text + "'");
    prog_.call_pool.push_back(std::make_unique<Call>());
    Call* c = prog_.call_pool.back().get();
    c->callee = callee;
    c->line = name.line;
    expect("(");
    const Proc& p = prog_.procs[callee];
    if (!at(")")) {
      for (;;) {
        size_t k = c->args.size();
        // The parameter's type decides how the argument is read: an array parameter takes a bare
        // array name, which primary() would refuse. Surplus arguments fall to the other branch,
        // and the count is checked after the list.
        if (k < p.param_tys.size() && isArray(p.param_tys[k])) {
          Token an = expect("SYM");
          const Sym* sym = lookup(an.text);
          if (!sym || sym->kind != Sym::Array || sym->ty != p.param_tys[k])
            fail(an.line, "argument " + std::to_string(k + 1) + " of '" + p.name + "' must be an array of the parameter's type");
          Expr* e = newExpr(Op::ArrayRef, sym->ty, an.line);
          e->var = sym->id;
          c->args.push_back(e);
        } else {
          const Expr* e = expression();
          if (k < p.param_tys.size()) requireTy(e, p.param_tys[k], "argument " + std::to_string(k + 1) + " of '" + p.name + "'");
          // Arguments are evaluated before the statement, where an open quantifier's variable has
          // no value yet.
          for (int q : bound_qvars_)
            if (mentions(e, q)) fail(e->line, "call argument mentions a quantified variable");
          c->args.push_back(e);
        }
        if (!at(",")) break;
        next();
      }
    }
    expect(")");
    if (c->args.size() != p.param_tys.size()) fail(name.line, "wrong number of arguments of '" + p.name + "'");
    if (in_expression) {
      if (p.ret == Ty::Void) fail(name.line, "call of void procedure '" + p.name + "' in an expression");
      // Each call in the text gets its own scalar, so the two results in `f(1) + f(2)` don't
      // overwrite each other, though both carry the same descriptive name.
      c->result = newScalar("result of the call of " + p.name + " at line " + std::to_string(name.line), p.ret);
    }
    return c;
  }

  // Tells whether the variable occurs anywhere below `e`, call arguments included. Slots are
  // unique in the program, so a variable of another quantifier with the same name does not match.
  static bool mentions(const Expr* e, int qvar) {
    if (!e) return false;
    if (e->op == Op::QVar && e->var == qvar) return true;
    if (e->call)
      for (const Expr* a : e->call->args)
        if (mentions(a, qvar)) return true;
    return mentions(e->a, qvar) || mentions(e->b, qvar);
  }
  // Lists an array once for each read, so duplicates are possible. Indexes are searched too:
  // `a[b[i]]` gives a, then b. Call arguments are not entered.
  static void arraysRead(const Expr* e, std::vector<int>& out) {
    if (!e) return;
    if (e->op == Op::Select) out.push_back(e->var);
    arraysRead(e->a, out);
    arraysRead(e->b, out);
  }

  // Precedence climbing over the levels, loosest first:
  // ==> (right), && || (left, one level), comparisons (left), + -, * / %.
  const Expr* expression() { return implication(); }

  const Expr* implication() {
    Nest nest(depth_, peek().line);
    const Expr* l = logical();
    if (!at("==>")) return l;
    int line = next().line;
    // The recursion makes the operator group to the right: `a ==> b ==> c` is `a ==> (b ==> c)`,
    // the chain that computeBounds() walks.
    const Expr* r = implication();
    return logic(Op::Implies, l, r, line);
  }
  // Both operators share one level, unlike in C: `a || b && c` is read as `(a || b) && c`.
  const Expr* logical() {
    const Expr* l = comparison();
    while (at("&&") || at("||")) {
      Token op = next();
      const Expr* r = comparison();
      l = logic(op.kind == "&&" ? Op::And : Op::Or, l, r, op.line);
    }
    return l;
  }
  // Comparisons group to the left, so `a < b < c` compares a bool with c and is refused by
  // binary(), while `a == b == c` passes when c is bool.
  const Expr* comparison() {
    const Expr* l = additive();
    for (;;) {
      Op op;
      if (at("<")) op = Op::Lt;
      else if (at("<=")) op = Op::Le;
      else if (at(">")) op = Op::Gt;
      else if (at(">=")) op = Op::Ge;
      else if (at("!=")) op = Op::Ne;
      else if (at("=") && peek(1).kind == "=") op = Op::Eq;
      else return l;
      int line = next().line;
      // The scanner has no "==" token: equality arrives as two "=" tokens, and the second one is
      // dropped here. A single "=" ends the expression instead.
      if (op == Op::Eq) next();
      const Expr* r = additive();
      l = binary(op, l, r, line);
    }
  }
  // The loop builds the tree to the left, so `a - b - c` is `(a - b) - c`.
  const Expr* additive() {
    const Expr* l = multiplicative();
    while (at("+") || at("-")) {
      Token op = next();
      l = binary(op.kind == "+" ? Op::Add : Op::Sub, l, multiplicative(), op.line);
    }
    return l;
  }
  const Expr* multiplicative() {
    const Expr* l = unary();
    while (at("*") || at("/") || at("%")) {
      Token op = next();
      Op o = op.kind == "*" ? Op::Mul : op.kind == "/" ? Op::Div : Op::Mod;
      l = binary(o, l, unary(), op.line);
    }
    return l;
  }
  // Binds tighter than all binary operators: `!a == b` is `(!a) == b`. A negative number is a Neg
  // over a numeral, as the scanner yields no signed numerals.
  const Expr* unary() {
    Nest nest(depth_, peek().line);
    if (at("-") || at("+") || at("!")) {
      Token op = next();
      const Expr* e = unary();
      if (op.kind == "+") {
        requireTy(e, Ty::Int, "operand of unary '+'");
        // Unary plus leaves no node behind; only its type check remains.
        return e;
      }
      Expr* r = newExpr(op.kind == "-" ? Op::Neg : Op::Not, op.kind == "-" ? Ty::Int : Ty::Bool, op.line);
      requireTy(e, r->ty, "operand of '" + op.kind + "'");
      r->a = e;
      r->calls = e->calls;
      return r;
    }
    return primary();
  }

  // &&, || and ==>. Calls in the right operand run only where the left
  // operand lets it be evaluated, unless the left operand names a variable
  // of an open quantifier: it has no value before the statement, and the
  // calls then run as if the operator were not there.
  const Expr* logic(Op op, const Expr* l, const Expr* r, int line) {
    Expr* e = binary(op, l, r, line);
    // Without a call on the right there is nothing to hold back, and no slot is used up. In `x > 0
    // && f(x) == 1` the right side has one, so the operator is marked as guarded.
    if (!r->calls) return e;
    for (int q : bound_qvars_)
      if (mentions(l, q)) return e;
    e->guarded = true;
    // Each guarded operator gets a number of its own, so nested ones don't share a slot.
    e->left = prog_.left_slots++;
    return e;
  }

  Expr* binary(Op op, const Expr* l, const Expr* r, int line) {
    Ty result = Ty::Bool;
    switch (op) {
      case Op::Add: case Op::Sub: case Op::Mul: case Op::Div: case Op::Mod:
        requireTy(l, Ty::Int, "operand");
        requireTy(r, Ty::Int, "operand");
        result = Ty::Int;
        break;
      case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge:
        requireTy(l, Ty::Int, "operand");
        requireTy(r, Ty::Int, "operand");
        break;
      case Op::Eq: case Op::Ne:
        // Equality works on two ints or two bools, but does not mix them.
        if (l->ty != r->ty || isArray(l->ty)) fail(line, "operands of a comparison must have one scalar type");
        break;
      // Leaves And, Or and Implies, which take and give bool.
      default:
        requireTy(l, Ty::Bool, "operand");
        requireTy(r, Ty::Bool, "operand");
    }
    Expr* e = newExpr(op, result, line);
    e->a = l;
    e->b = r;
    // The flag travels up from each call to the root, where runBefore() reads it. A new node kind
    // that fails to pass it on would leave its calls out of the statement's list.
    e->calls = l->calls || r->calls;
    return e;
  }

  const Expr* primary() {
    Token t = peek();
    if (t.kind == "NUM") {
      next();
      Expr* e = newExpr(Op::Num, Ty::Int, t.line);
      e->num = t.num;
      return e;
    }
    if (t.kind == "true" || t.kind == "false") {
      next();
      return newExpr(t.kind == "true" ? Op::True : Op::False, Ty::Bool, t.line);
    }
    if (t.kind == "(") {
      next();
      const Expr* e = expression();
      expect(")");
      // Parentheses leave no node, so `(i) < n` still gives a bound in computeBounds().
      return e;
    }
    if (t.kind == "forall" || t.kind == "exists") return quantifier();
    if (t.kind == "SYM" && peek(1).kind == "(") {
      const Call* c = call(true);
      Expr* e = newExpr(Op::CallResult, prog_.procs[c->callee].ret, t.line);
      e->var = c->result;
      e->call = c;
      // This is where the flag originates; every other node copies it from its operands.
      e->calls = true;
      return e;
    }
    if (t.kind == "SYM") {
      next();
      const Sym* sym = lookup(t.text);
      if (!sym) fail(t.line, "variable not declared: '" + t.text + "'");
      if (at("[")) {
        if (sym->kind != Sym::Array) fail(t.line, "variable '" + t.text + "' is not an array");
        next();
        const Expr* index = expression();
        requireTy(index, Ty::Int, "array index");
        expect("]");
        Expr* e = newExpr(Op::Select, elementOf(sym->ty), t.line);
        e->var = sym->id;
        e->a = index;
        e->calls = index->calls;
        return e;
      }
      // A bare array name is accepted only as a call argument, which call() reads without coming
      // here.
      if (sym->kind == Sym::Array) fail(t.line, "array '" + t.text + "' used as a value");
      // The operator must match the kind of symbol, because the id counts quantifier slots in one
      // case and scalars in the other.
      Expr* e = newExpr(sym->kind == Sym::QVar ? Op::QVar : Op::Scalar, sym->ty, t.line);
      e->var = sym->id;
      return e;
    }
    fail(t.line, "syntax error: unexpected '" + (t.kind == "EOF" ? std::string("end of input") : t.text) + "'");
  }

  const Expr* quantifier() {
    Token q = next();
    Expr* e = newExpr(q.kind == "forall" ? Op::Forall : Op::Exists, Ty::Bool, q.line);
    scopes_.emplace_back();
    expect("(");
    for (;;) {
      if (type() != Ty::Int) fail(q.line, "quantified variable must be int");
      Token n = expect("SYM");
      // Slots are not reused after the quantifier ends, which is what lets mentions() compare
      // numbers alone.
      int slot = prog_.quant_slots++;
      declare(n.text, {Sym::QVar, slot, Ty::Int}, n.line);
      e->qvars.push_back(slot);
      bound_qvars_.push_back(slot);
      if (!at(",")) break;
      next();
    }
    expect(")");
    expect(":");
    // The scanner has no "::" token, so the separator is two single colons.
    expect(":");
    const Expr* b = expression();  // the body reaches as far right as it can
    requireTy(b, Ty::Bool, "body of a quantifier");
    e->a = b;
    e->calls = b->calls;
    // Removes exactly the slots this quantifier added, leaving those of the quantifiers around it.
    for (size_t k = 0; k < e->qvars.size(); ++k) bound_qvars_.pop_back();
    scopes_.pop_back();
    // Needs the finished body and the full list of variables, so it can't run earlier.
    computeBounds(e);
    arraysRead(b, e->arrays);
    return e;
  }

  // Splits nested && into its parts, left to right. Anything else, an || included, stays whole.
  static void conjuncts(const Expr* e, std::vector<const Expr*>& out) {
    if (e->op == Op::And) {
      conjuncts(e->a, out);
      conjuncts(e->b, out);
    } else {
      out.push_back(e);
    }
  }

  // The guard of a quantifier: for forall, the antecedents of its chain of
  // implications; for exists, the conjuncts of its body. Outside the bounds
  // they give, the body's value does not depend on the variable.
  void computeBounds(Expr* q) {
    // For `forall (int i) :: 0 <= i && i < n ==> a[i] > 0` the guard is `0 <= i` and `i < n`. A
    // forall without an implication has an empty guard and so gets no bounds.
    std::vector<const Expr*> guard;
    if (q->op == Op::Forall) {
      const Expr* b = q->a;
      while (b->op == Op::Implies) {
        conjuncts(b->a, guard);
        b = b->b;
      }
    } else {
      conjuncts(q->a, guard);
    }
    // One list for each variable, in the order of qvars; a variable without a usable guard keeps
    // an empty one.
    q->bounds.assign(q->qvars.size(), {});
    for (size_t k = 0; k < q->qvars.size(); ++k) {
      int v = q->qvars[k];
      for (const Expr* c : guard) {
        if (c->op != Op::Lt && c->op != Op::Le && c->op != Op::Gt && c->op != Op::Ge && c->op != Op::Eq) continue;
        if (c->a->ty != Ty::Int) continue;
        // The variable must stand alone on one side and be absent from the other: `i + 1 < n` and
        // `i < a[i]` give no bound for i.
        bool left = c->a->op == Op::QVar && c->a->var == v && !mentions(c->b, v);
        bool right = c->b->op == Op::QVar && c->b->var == v && !mentions(c->a, v);
        if (!left && !right) continue;
        const Expr* other = left ? c->b : c->a;
        Op op = c->op;
        if (right) {  // e op v  is  v op' e
          // `0 <= i` has the variable on the right and is turned into `i >= 0`. Equality reads the
          // same both ways.
          op = op == Op::Lt ? Op::Gt : op == Op::Le ? Op::Ge : op == Op::Gt ? Op::Lt : op == Op::Ge ? Op::Le : op;
        }
        // Other variables of the same quantifier that the bound reads. From `i < j`, i gets an
        // upper bound that depends on j, and j a lower bound that depends on i, so neither can be
        // computed before the other has a value.
        std::vector<int> deps;
        for (int w : q->qvars)
          if (w != v && mentions(other, w)) deps.push_back(w);
        int via = -1;
        int64_t via_offset = 0;
        // Singles out bounds of the form variable plus or minus a numeral: `j - 2` gives the slot
        // of j and the offset -2. Other forms, `2 + j` among them, leave via at -1.
        if (other->op == Op::QVar) {
          via = other->var;
        } else if ((other->op == Op::Add || other->op == Op::Sub) && other->a->op == Op::QVar &&
                   other->b->op == Op::Num) {
          via = other->a->var;
          via_offset = other->op == Op::Add ? other->b->num : -other->b->num;
        }
        // Bounds are inclusive, with `adjust` added to the expression: `i < n` is stored as upper
        // bound n with -1, so n = 5 allows i up to 4, and `i > 3` as lower bound 3 with +1, which
        // is 4.
        auto add = [&](bool lower, int64_t adjust) {
          q->bounds[k].push_back({lower, other, adjust, deps, via, via_offset});
        };
        switch (op) {
          case Op::Lt: add(false, -1); break;
          case Op::Le: add(false, 0); break;
          case Op::Gt: add(true, 1); break;
          case Op::Ge: add(true, 0); break;
          // Only equality is left here: `i == 3` bounds i by 3 from both sides.
          default: add(true, 0); add(false, 0); break;
        }
      }
    }
  }
};

}  // namespace

// Expects an empty Program, since parsing appends to what is there. After an Unsupported it is
// left partly filled and should be dropped. The result doesn't depend on the Parser, whose nodes
// all belong to `prog`.
void parseProgram(const std::string& text, Program& prog) {
  Parser p(text, prog);
  p.program();
}

}  // namespace interp
