// Runs of a program and the search over them.
//
// A run executes the program from the start of "main". Every value the
// program reads before it was written (a scalar, an array cell, a define, the
// result of a procedure that returned nothing) is a choice point: the value
// is chosen where it is read and then kept for the rest of the run. The
// search enumerates the choices depth-first, replaying each run from the
// start with a prefix of the previous run's choices, first over tiny domains
// and then over larger ones; past its share of the budget a phase stops and
// the remaining runs draw their choices at random.
#include "search.hpp"

#include <algorithm>
#include <map>
#include <random>
#include <sstream>

namespace interp {

namespace {

constexpr int64_t kUnknown = 2;  // a formula whose value the run cannot decide

struct RunEnd {
  enum Kind { Fail, Drop, Lead } kind;
  std::string why;
};

struct Choice {
  // A scalar, an array cell, or the quotient or remainder of a division by
  // zero, which the solver leaves free for each dividend.
  enum Kind { Scalar, Cell, Quotient, Remainder } kind;
  int id;         // scalar slot, or concrete array
  int64_t index;  // the cell's index, or the dividend
  int64_t value;
};

class Chooser {
 public:
  const std::vector<int64_t>* domain = nullptr;
  bool random = false;
  std::mt19937_64 rng;

  void startRun() {
    taken_.clear();
    arity_.clear();
  }
  void reset() {
    prefix_.clear();
    startRun();
  }
  bool picked_int = false;  // some run chose an integer

  // The program's own numerals and their neighbours (null when they add
  // nothing to the small domains).
  const std::vector<int64_t>* constants = nullptr;

  int64_t pickInt() {
    picked_int = true;
    if (random) {
      // Mostly the small domain; now and then a wider value or one of the
      // program's constants.
      uint64_t r = rng() % 8;
      if (r == 0) return static_cast<int64_t>(rng() % 31) - 10;
      if (r <= 2 && constants) return (*constants)[rng() % constants->size()];
      return (*domain)[rng() % domain->size()];
    }
    return (*domain)[pick(static_cast<int>(domain->size()))];
  }
  int64_t pickBool() { return random ? static_cast<int64_t>(rng() % 2) : pick(2); }
  // Moves to the next run of the depth-first enumeration; false when all
  // runs have been made.
  bool advance() {
    for (size_t p = taken_.size(); p-- > 0;) {
      if (taken_[p] + 1 < arity_[p]) {
        prefix_.assign(taken_.begin(), taken_.begin() + static_cast<long>(p));
        prefix_.push_back(taken_[p] + 1);
        return true;
      }
    }
    return false;
  }

 private:
  std::vector<int> prefix_, taken_, arity_;
  int pick(int n) {
    size_t p = taken_.size();
    int c = p < prefix_.size() && prefix_[p] < n ? prefix_[p] : 0;
    taken_.push_back(c);
    arity_.push_back(n);
    return c;
  }
};

class Runner {
 public:
  Runner(const Program& prog, long max_steps, Chooser& chooser)
      : prog_(prog), max_steps_(max_steps), ch_(chooser) {
    val_.resize(prog.scalars.size());
    set_.resize(prog.scalars.size());
    cells_.resize(prog.arrays.size());
    binding_.resize(prog.arrays.size());
    qenv_.resize(static_cast<size_t>(prog.quant_slots));
    left_.resize(static_cast<size_t>(prog.left_slots));
  }

  std::vector<Choice> choices;
  std::string lead;        // why the run is a lead (an undecided assertion)
  std::string taint;       // an assumption the run could not decide

  void run() {
    std::fill(set_.begin(), set_.end(), 0);
    for (auto& c : cells_) c.clear();
    for (auto& z : by_zero_) z.clear();
    for (size_t k = 0; k < binding_.size(); ++k) binding_[k] = static_cast<int>(k);
    choices.clear();
    lead.clear();
    taint.clear();
    steps_ = 0;
    ch_.startRun();
    exec(prog_.procs[static_cast<size_t>(prog_.main_proc)].body);
  }

  std::string describe(const Choice& c) const {
    std::ostringstream os;
    bool is_bool = false;
    switch (c.kind) {
      case Choice::Cell:
        os << prog_.arrays[static_cast<size_t>(c.id)].name << "[" << c.index << "]";
        is_bool = prog_.arrays[static_cast<size_t>(c.id)].ty == Ty::BoolArray;
        break;
      case Choice::Scalar: {
        const ScalarInfo& s = prog_.scalars[static_cast<size_t>(c.id)];
        os << (s.is_define ? "define " : "") << s.name;
        is_bool = s.ty == Ty::Bool;
        break;
      }
      case Choice::Quotient: os << c.index << " / 0"; break;
      case Choice::Remainder: os << c.index << " % 0"; break;
    }
    os << " = ";
    if (is_bool) os << (c.value ? "true" : "false");
    else os << c.value;
    return os.str();
  }

 private:
  const Program& prog_;
  long max_steps_;
  Chooser& ch_;
  long steps_ = 0;
  std::vector<int64_t> val_;
  std::vector<char> set_;
  std::vector<std::map<int64_t, int64_t>> cells_;
  std::map<int64_t, int64_t> by_zero_[2];  // quotients, remainders: dividend -> value
  std::vector<int> binding_;  // array symbol -> concrete array
  std::vector<int64_t> qenv_;
  std::vector<int64_t> left_;  // the left value of each guarded operator, taken before its right operand's calls

  [[noreturn]] static void drop(const std::string& why) { throw RunEnd{RunEnd::Drop, why}; }

  void tick() {
    if (++steps_ > max_steps_) drop("step budget");
  }

  static int64_t add(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) drop("overflow");
    return r;
  }
  static int64_t sub(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) drop("overflow");
    return r;
  }
  static int64_t mul(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) drop("overflow");
    return r;
  }
  // Integer division and remainder as the solver means them: the remainder
  // is never negative, and a == b * (a div b) + (a mod b). By zero, both
  // are free, each a value of its own for each dividend: chosen where it is
  // first needed, then kept for the run (x / 0 is not tied to x % 0, nor
  // to the quotient of another dividend).
  int64_t mod(int64_t a, int64_t b) {
    if (b == 0) return byZero(Choice::Remainder, a);
    return euclidMod(a, b);
  }
  int64_t div(int64_t a, int64_t b) {
    if (b == 0) return byZero(Choice::Quotient, a);
    return (a - euclidMod(a, b)) / b;
  }
  static int64_t euclidMod(int64_t a, int64_t b) {
    if (b == INT64_MIN || a == INT64_MIN) drop("overflow");
    int64_t r = a % b;
    if (r < 0) r += b < 0 ? -b : b;
    return r;
  }
  int64_t byZero(Choice::Kind kind, int64_t dividend) {
    auto& values = by_zero_[kind == Choice::Remainder ? 1 : 0];
    auto it = values.find(dividend);
    if (it != values.end()) return it->second;
    int64_t x = ch_.pickInt();
    values.emplace(dividend, x);
    choices.push_back({kind, 0, dividend, x});
    return x;
  }

  int64_t readScalar(int v) {
    size_t k = static_cast<size_t>(v);
    if (!set_[k]) {
      val_[k] = prog_.scalars[k].ty == Ty::Bool ? ch_.pickBool() : ch_.pickInt();
      set_[k] = 1;
      choices.push_back({Choice::Scalar, v, 0, val_[k]});
    }
    return val_[k];
  }
  void writeScalar(int v, int64_t x) {
    val_[static_cast<size_t>(v)] = x;
    set_[static_cast<size_t>(v)] = 1;
  }
  int resolve(int sym) const { return binding_[static_cast<size_t>(sym)]; }
  int64_t readCell(int arr, int64_t idx) {
    auto& m = cells_[static_cast<size_t>(arr)];
    auto it = m.find(idx);
    if (it != m.end()) return it->second;
    int64_t x = prog_.arrays[static_cast<size_t>(arr)].ty == Ty::BoolArray ? ch_.pickBool() : ch_.pickInt();
    m.emplace(idx, x);
    choices.push_back({Choice::Cell, arr, idx, x});
    return x;
  }

  int64_t eval(const Expr* e) {
    switch (e->op) {
      case Op::Num: return e->num;
      case Op::True: return 1;
      case Op::False: return 0;
      case Op::Scalar:
      case Op::CallResult: return readScalar(e->var);
      case Op::QVar: return qenv_[static_cast<size_t>(e->var)];
      case Op::Select: {
        int64_t idx = eval(e->a);
        return readCell(resolve(e->var), idx);
      }
      case Op::ArrayRef: throw Unsupported("an array as a value");
      case Op::Neg: return sub(0, eval(e->a));
      case Op::Not: {
        int64_t x = eval(e->a);
        return x == kUnknown ? kUnknown : !x;
      }
      case Op::Add: { int64_t a = eval(e->a); return add(a, eval(e->b)); }
      case Op::Sub: { int64_t a = eval(e->a); return sub(a, eval(e->b)); }
      case Op::Mul: { int64_t a = eval(e->a); return mul(a, eval(e->b)); }
      case Op::Div: { int64_t a = eval(e->a); return div(a, eval(e->b)); }
      case Op::Mod: { int64_t a = eval(e->a); return mod(a, eval(e->b)); }
      case Op::Lt: { int64_t a = eval(e->a); return a < eval(e->b); }
      case Op::Le: { int64_t a = eval(e->a); return a <= eval(e->b); }
      case Op::Gt: { int64_t a = eval(e->a); return a > eval(e->b); }
      case Op::Ge: { int64_t a = eval(e->a); return a >= eval(e->b); }
      case Op::Eq:
      case Op::Ne: {
        int64_t a = eval(e->a);
        int64_t b = eval(e->b);
        if (e->a->ty == Ty::Bool && (a == kUnknown || b == kUnknown)) return kUnknown;
        return (a == b) == (e->op == Op::Eq);
      }
      case Op::And: {
        int64_t a = leftValue(e);
        if (a == 0) return 0;
        int64_t b = eval(e->b);
        if (b == 0) return 0;
        return a == kUnknown || b == kUnknown ? kUnknown : 1;
      }
      case Op::Or: {
        int64_t a = leftValue(e);
        if (a == 1) return 1;
        int64_t b = eval(e->b);
        if (b == 1) return 1;
        return a == kUnknown || b == kUnknown ? kUnknown : 0;
      }
      case Op::Implies: {
        int64_t a = leftValue(e);
        if (a == 0) return 1;
        int64_t b = eval(e->b);
        if (b == 1) return 1;
        return a == kUnknown || b == kUnknown ? kUnknown : 0;
      }
      case Op::Forall:
      case Op::Exists: return quantifier(e);
    }
    return kUnknown;
  }

  int64_t leftValue(const Expr* e) {
    return e->guarded ? left_[static_cast<size_t>(e->left)] : eval(e->a);
  }

  // Quantifiers. Variables whose guard bounds them range exactly over their
  // bounds; the others only over a sample (small numbers and the cells the
  // run has touched), which can refute a forall or confirm an exists but
  // never decide the other way.
  struct QuantWalk {
    const Expr* q;
    std::vector<char> fixed;
    long evaluations = 0;
    bool sampled = false;
    bool unknown = false;
  };
  static constexpr int64_t kMaxRange = 4096;
  static constexpr long kMaxEvaluations = 200000;

  int64_t quantifier(const Expr* q) {
    QuantWalk w{q, std::vector<char>(q->qvars.size(), 0)};
    bool forall = q->op == Op::Forall;
    bool decided = walk(w, q->qvars.size());  // true when the result is certain early
    if (decided) return forall ? 0 : 1;
    if (w.sampled || w.unknown) return kUnknown;
    return forall ? 1 : 0;
  }

  // Enumerates the values of the `left` unfixed variables; returns true as
  // soon as a value decides the quantifier (a counterexample of a forall, a
  // witness of an exists).
  bool walk(QuantWalk& w, size_t left) {
    const Expr* q = w.q;
    bool forall = q->op == Op::Forall;
    if (left == 0) {
      if (++w.evaluations > kMaxEvaluations) {
        w.unknown = true;
        return false;
      }
      int64_t b = eval(q->a);
      if (b == kUnknown) w.unknown = true;
      return forall ? b == 0 : b == 1;
    }
    // The first variable bounded on both sides by fixed ones.
    size_t pick = q->qvars.size();
    int64_t lo = 0, hi = 0;
    for (size_t k = 0; k < q->qvars.size() && pick == q->qvars.size(); ++k) {
      if (w.fixed[k]) continue;
      bool has_lo = false, has_hi = false;
      for (const Bound& b : q->bounds[k]) {
        bool ready = true;
        for (int d : b.depends)
          for (size_t j = 0; j < q->qvars.size(); ++j)
            if (q->qvars[j] == d && !w.fixed[j]) ready = false;
        if (!ready) continue;
        int64_t x = add(eval(b.other), b.adjust);
        if (b.lower) {
          lo = has_lo ? std::max(lo, x) : x;
          has_lo = true;
        } else {
          hi = has_hi ? std::min(hi, x) : x;
          has_hi = true;
        }
      }
      if (has_lo && has_hi && (hi < lo || sub(hi, lo) < kMaxRange)) pick = k;
    }
    if (pick == q->qvars.size()) pick = boxed(w, lo, hi);
    std::vector<int64_t> values;
    if (pick == q->qvars.size()) {
      // No bounded variable left: sample the first unfixed one.
      for (size_t k = 0; k < q->qvars.size(); ++k)
        if (!w.fixed[k]) {
          pick = k;
          break;
        }
      w.sampled = true;
      values = {-1, 0, 1, 2, 3, 4};
      for (int sym : q->arrays)
        for (const auto& cell : cells_[static_cast<size_t>(resolve(sym))]) values.push_back(cell.first);
      std::sort(values.begin(), values.end());
      values.erase(std::unique(values.begin(), values.end()), values.end());
    } else {
      for (int64_t x = lo; x <= hi; ++x) values.push_back(x);
    }
    w.fixed[pick] = 1;
    size_t slot = static_cast<size_t>(q->qvars[pick]);
    for (int64_t x : values) {
      qenv_[slot] = x;
      if (walk(w, left - 1)) return true;
      if (w.evaluations > kMaxEvaluations) break;
    }
    w.fixed[pick] = 0;
    return false;
  }

  // When no variable is bounded by fixed ones alone, bounds that pass
  // through other variables (p < q, q < n) can still box one in: intervals
  // are narrowed a few rounds, and the first unfixed variable with a finite
  // interval is returned with it (the number of variables when none).
  size_t boxed(QuantWalk& w, int64_t& lo_out, int64_t& hi_out) {
    const Expr* q = w.q;
    size_t m = q->qvars.size();
    std::vector<int64_t> lo(m, INT64_MIN), hi(m, INT64_MAX);
    auto indexOf = [&](int slot) {
      for (size_t j = 0; j < m; ++j)
        if (q->qvars[j] == slot) return j;
      return m;
    };
    for (size_t round = 0; round <= m; ++round) {
      for (size_t k = 0; k < m; ++k) {
        if (w.fixed[k]) continue;
        for (const Bound& b : q->bounds[k]) {
          bool ready = true;
          for (int d : b.depends)
            if (!w.fixed[indexOf(d)]) ready = false;
          int64_t x;
          if (ready) {
            x = add(eval(b.other), b.adjust);
          } else if (b.via >= 0 && b.depends.size() == 1) {
            size_t j = indexOf(b.via);
            int64_t from = b.lower ? lo[j] : hi[j];
            if (from == INT64_MIN || from == INT64_MAX) continue;
            x = add(add(from, b.via_offset), b.adjust);
          } else {
            continue;
          }
          if (b.lower) lo[k] = std::max(lo[k], x);
          else hi[k] = std::min(hi[k], x);
        }
      }
    }
    for (size_t k = 0; k < m; ++k) {
      if (w.fixed[k] || lo[k] == INT64_MIN || hi[k] == INT64_MAX) continue;
      if (hi[k] < lo[k] || sub(hi[k], lo[k]) < kMaxRange) {
        lo_out = lo[k];
        hi_out = hi[k];
        return k;
      }
    }
    return m;
  }

  // Runs the calls of a statement's expressions, as the statement reads
  // them: each call once its arguments' calls have run (post-order, left to
  // right). At a guarded operator the left operand is evaluated where its
  // right operand's calls would run, that value is kept for the operator,
  // and the right operand's calls run only when it leaves the result open.
  void runCalls(const std::vector<const Expr*>& pre) {
    for (const Expr* e : pre) walk(e);
  }

  void walk(const Expr* e) {
    if (!e || !e->calls) return;
    switch (e->op) {
      case Op::CallResult:
        for (const Expr* a : e->call->args) walk(a);
        callProc(e->call);
        return;
      case Op::And:
      case Op::Or:
      case Op::Implies: {
        walk(e->a);
        if (!e->guarded) {
          walk(e->b);
          return;
        }
        int64_t l = eval(e->a);
        if (l == kUnknown)
          throw RunEnd{RunEnd::Lead, "an undecided left operand guarding a call at line " + std::to_string(e->line)};
        left_[static_cast<size_t>(e->left)] = l;
        if (l == (e->op == Op::Or ? 0 : 1)) walk(e->b);
        return;
      }
      default: break;
    }
    walk(e->a);
    walk(e->b);
  }

  void callProc(const Call* c) {
    const Proc& p = prog_.procs[static_cast<size_t>(c->callee)];
    std::vector<int64_t> args(c->args.size());
    for (size_t k = 0; k < c->args.size(); ++k) {
      if (isArray(p.param_tys[k])) continue;
      args[k] = eval(c->args[k]);
      if (p.param_tys[k] == Ty::Bool && args[k] == kUnknown) throw RunEnd{RunEnd::Lead, "undecided argument at line " + std::to_string(c->line)};
    }
    for (size_t k = 0; k < c->args.size(); ++k) {
      if (isArray(p.param_tys[k])) binding_[static_cast<size_t>(p.params[k])] = resolve(c->args[k]->var);
      else writeScalar(p.params[k], args[k]);
    }
    exec(p.body);
    if (c->result >= 0) writeScalar(c->result, readScalar(p.ret_var));
  }

  int64_t value(const Expr* e, int line) {
    int64_t x = eval(e);
    if (e->ty == Ty::Bool && x == kUnknown)
      throw RunEnd{RunEnd::Lead, "an undecided quantified formula at line " + std::to_string(line)};
    return x;
  }

  // Returns true when a return statement ends the procedure.
  bool exec(const Stmt* s) {
    tick();
    if (s->kind != St::While) runCalls(s->pre);
    switch (s->kind) {
      case St::Seq:
        for (const Stmt* t : s->body)
          if (exec(t)) return true;
        return false;
      case St::Empty: return false;
      case St::Assign: writeScalar(s->var, value(s->e, s->line)); return false;
      case St::ArrayWrite: {
        int64_t idx = eval(s->index);
        int64_t x = value(s->e, s->line);
        cells_[static_cast<size_t>(resolve(s->var))][idx] = x;
        return false;
      }
      case St::If: {
        int64_t c = value(s->e, s->line);
        if (c) return exec(s->then_s);
        return s->else_s ? exec(s->else_s) : false;
      }
      case St::While:
        for (;;) {
          tick();
          runCalls(s->pre);
          if (s->invariant) {
            int64_t i = eval(s->invariant);
            if (i == 0) drop("invariant");
            if (i == kUnknown && taint.empty()) taint = "invariant at line " + std::to_string(s->line);
          }
          if (!value(s->e, s->line)) return false;
          if (exec(s->then_s)) return true;
          if (s->step && exec(s->step)) return true;
        }
      case St::Assert: {
        int64_t c = eval(s->e);
        if (c == 0) {
          std::string where = "the assertion at line " + std::to_string(s->line) + " is false";
          if (!taint.empty()) throw RunEnd{RunEnd::Lead, where + ", after an undecided " + taint};
          throw RunEnd{RunEnd::Fail, where};
        }
        if (c == kUnknown && lead.empty())
          lead = "the quantified assertion at line " + std::to_string(s->line) + " could not be decided";
        return false;
      }
      case St::Assume: {
        int64_t c = eval(s->e);
        if (c == 0) drop("assume");
        if (c == kUnknown && taint.empty()) taint = "assumption at line " + std::to_string(s->line);
        return false;
      }
      case St::Return: {
        const Proc& p = prog_.procs[static_cast<size_t>(s->proc)];
        writeScalar(p.ret_var, value(s->e, s->line));
        return true;
      }
      case St::CallStmt: callProc(s->call); return false;  // its arguments' calls ran above
    }
    return false;
  }
};

std::string domainText(const std::vector<int64_t>& d) {
  std::vector<int64_t> s(d);
  std::sort(s.begin(), s.end());
  return std::to_string(s.front()) + ".." + std::to_string(s.back());
}

}  // namespace

SearchResult search(const Program& prog, const SearchOptions& opts) {
  static const std::vector<int64_t> d1 = {0, 1};
  static const std::vector<int64_t> d2 = {0, 1, -1, 2};
  static const std::vector<int64_t> d3 = {0, 1, 2, -1, 3, 4, -2};
  // A fault often hides at a value the program names (`x != 37`, a bound
  // `n < 100`): the numerals written in it and their neighbours, after the
  // tiniest values, are tried early.
  std::vector<int64_t> dc = d2;
  for (int64_t c : prog.numerals)
    for (int64_t x : {c - 1, c, c + 1})
      if (std::find(dc.begin(), dc.end(), x) == dc.end()) dc.push_back(x);
  bool new_constants = false;
  for (int64_t x : dc)
    if (std::find(d3.begin(), d3.end(), x) == d3.end()) new_constants = true;
  struct Phase {
    const std::vector<int64_t>* domain;
    long share;  // part of the budget, in tenths
    std::string name;
  };
  std::vector<Phase> phases = {{&d1, 1, ""}};
  if (new_constants) {
    phases.push_back({&dc, 2, "the program's numerals and neighbours"});
    phases.push_back({&d2, 2, ""});
    phases.push_back({&d3, 3, ""});
  } else {
    phases.push_back({&d2, 2, ""});
    phases.push_back({&d3, 5, ""});
  }

  Chooser ch;
  ch.rng.seed(opts.seed);
  if (new_constants) ch.constants = &dc;
  Runner r(prog, opts.steps, ch);
  long runs = 0, completed = 0, leads = 0;
  std::map<std::string, long> dropped;
  std::string first_lead, lead_run;
  std::vector<std::string> exhausted;
  auto runDescription = [&](const std::string& mode) {
    std::ostringstream os;
    os << "run " << runs << " (" << mode << ")\n";
    if (r.choices.empty()) os << "no values read before written\n";
    else os << "values read before they were written, in order:\n";
    for (const Choice& c : r.choices) os << "  " << r.describe(c) << "\n";
    return os.str();
  };
  // One run; returns true when it fails.
  auto oneRun = [&](const std::string& mode, SearchResult& out) {
    ++runs;
    try {
      r.run();
      ++completed;
      if (!r.lead.empty() || !r.taint.empty()) {
        ++leads;
        if (first_lead.empty()) {
          first_lead = !r.lead.empty() ? r.lead : "an undecided " + r.taint;
          lead_run = runDescription(mode);
        }
      }
    } catch (const RunEnd& end) {
      if (end.kind == RunEnd::Drop) {
        ++dropped[end.why];
      } else if (end.kind == RunEnd::Lead) {
        ++leads;
        if (first_lead.empty()) {
          first_lead = end.why;
          lead_run = runDescription(mode);
        }
      } else {
        out.verdict = Verdict::Fail;
        out.details = end.why + "\n" + runDescription(mode);
        return true;
      }
    }
    return false;
  };

  SearchResult out;
  bool complete = false;
  for (const Phase& ph : phases) {
    ch.domain = ph.domain;
    ch.random = false;
    ch.reset();
    long cap = opts.budget * ph.share / 10;
    long used = 0;
    std::string what = ph.name.empty() ? domainText(*ph.domain) : ph.name;
    std::string mode = "exhaustive over " + what;
    for (;;) {
      if (oneRun(mode, out)) return out;
      ++used;
      if (!ch.advance()) {
        exhausted.push_back(what);
        complete = true;
        break;
      }
      if (used >= cap || runs >= opts.budget) {
        complete = false;
        break;
      }
    }
  }
  ch.domain = &d3;
  ch.random = true;
  // Random runs only add the wider values; without integer choices they
  // would repeat the runs made already.
  while (runs < opts.budget && ch.picked_int)
    if (oneRun("random", out)) return out;

  std::ostringstream os;
  long total_dropped = 0;
  for (const auto& d : dropped) total_dropped += d.second;
  os << "runs " << runs << ", completed " << completed << ", dropped " << total_dropped;
  for (const auto& d : dropped) os << " (" << d.first << ": " << d.second << ")";
  os << ", leads " << leads << "\n";
  os << "exhaustive over: " << (exhausted.empty() ? std::string("none") : "");
  for (size_t k = 0; k < exhausted.size(); ++k) os << (k ? ", " : "") << exhausted[k];
  os << (complete ? "" : " (the last domain only in part)") << "\n";
  if (!first_lead.empty()) {
    out.verdict = Verdict::Lead;
    out.details = first_lead + "\n" + lead_run + os.str();
  } else {
    out.verdict = Verdict::NoFail;
    out.details = os.str();
  }
  return out;
}

}  // namespace interp
