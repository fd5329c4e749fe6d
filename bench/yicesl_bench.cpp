// The solver layer against Z3's own API on the same covering-test workload.
//
// A workload is the engine's dialogue for one small backward search: the
// vocabulary (nine index variables, four arrays, the first one a global
// location), the initial predicate, root nodes, then candidates one by one:
// a covering test (push, the candidate, negated instances of every stored
// node under every injective renaming, a check after more than three
// instances, pop), and for every candidate that is not covered its predicate
// and a safety test against the initial states. The context is rebuilt
// every 100 candidates, as the engine does periodically.
//
// The layer side builds the command texts and sends them; the direct side
// builds the same formulas as Z3 terms. Both must give the same answers.
// The run ends with the ratio of the two times.
#include <benchmark/benchmark.h>

#include <z3++.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "yicesl.h"

namespace {

constexpr int kArrays = 4;  // pc (global), a, b, c
const char* const kArr[kArrays] = {"pc", "a", "b", "c"};
constexpr int kMaxVar = 3;
constexpr int kResetEvery = 100;
constexpr int kCandidates = 300;
constexpr int kWorkloads = 5;

struct Cell {
  int arr;
  int var;  // 1..n
};

// form 0: (op c1 k); 1: (op c1 c2); 2: (op (+ c1 c2) k). op: = < <= > >= /=
struct Lit {
  int form;
  int op;
  Cell c1, c2;
  long k;
};

struct Node {
  std::vector<Lit> lits;
  int nvar;
};

struct Workload {
  std::vector<Node> roots;
  std::vector<Node> candidates;
};

Node randomNode(std::mt19937& g, bool root) {
  Node n;
  int r = static_cast<int>(g() % 10);
  n.nvar = r < 3 ? 1 : r < 8 ? 2 : 3;
  auto cell = [&](bool local) {
    return Cell{local ? 1 + static_cast<int>(g() % (kArrays - 1)) : static_cast<int>(g() % kArrays),
                1 + static_cast<int>(g() % n.nvar)};
  };
  n.lits.push_back(Lit{0, 0, Cell{0, 1}, Cell{0, 1}, root ? 6 : 2 + static_cast<long>(g() % 5)});
  int extra = 1 + static_cast<int>(g() % 4);
  for (int i = 0; i < extra; ++i) {
    Lit l{static_cast<int>(g() % 3), static_cast<int>(g() % 6), cell(true), cell(true), static_cast<long>(g() % 7) - 3};
    n.lits.push_back(l);
  }
  return n;
}

Workload makeWorkload(unsigned seed) {
  std::mt19937 g(seed);
  Workload w;
  w.roots.push_back(randomNode(g, true));
  w.roots.push_back(randomNode(g, true));
  for (int i = 0; i < kCandidates; ++i) w.candidates.push_back(randomNode(g, false));
  return w;
}

// The search skeleton shared by both sides; B supplies the solver dialogue.
struct Stats {
  size_t stored = 0;
  size_t instances = 0;
};

template <class B>
Stats runWorkload(B& b, const Workload& w, std::vector<char>& answers) {
  Stats st;
  b.vocabulary();
  std::vector<const Node*> stored;
  for (const Node& r : w.roots) {
    b.defineNode(static_cast<int>(stored.size()), r);
    stored.push_back(&r);
  }
  int map[kMaxVar + 1];
  bool used[kMaxVar + 1];
  for (size_t ci = 0; ci < w.candidates.size(); ++ci) {
    const Node& cand = w.candidates[ci];
    if (ci > 0 && ci % kResetEvery == 0) {
      b.reset();
      b.vocabulary();
      for (size_t i = 0; i < stored.size(); ++i) b.defineNode(static_cast<int>(i), *stored[i]);
    }
    bool covered = false;
    int count = 0;
    b.push();
    b.assertCandidate(cand);
    for (size_t n = 0; n < stored.size() && !covered; ++n) {
      const Node& old = *stored[n];
      if (old.nvar > cand.nvar) continue;
      for (int i = 0; i <= kMaxVar; ++i) used[i] = false;
      // Every injective map of old's variables into the candidate's.
      auto rec = [&](auto&& self, int k) -> void {
        if (k > old.nvar || k > kMaxVar) {
          b.assertNegInstance(static_cast<int>(n), old, map);
          ++count;
          ++st.instances;
          return;
        }
        for (int h = 1; h <= cand.nvar; ++h) {
          if (used[h]) continue;
          used[h] = true;
          map[k] = h;
          self(self, k + 1);
          used[h] = false;
        }
      };
      rec(rec, 1);
      if (count > 3) {
        bool u = b.check();
        answers.push_back(u);
        count = 0;
        covered = u;
      }
    }
    if (!covered && count > 0) {
      covered = b.check();
      answers.push_back(covered);
    }
    b.pop();
    if (covered) continue;
    int id = static_cast<int>(stored.size());
    b.defineNode(id, cand);
    stored.push_back(&cand);
    b.push();
    for (int k = 1; k <= cand.nvar; ++k) b.assertInitial(k);
    b.assertNode(id, cand);
    answers.push_back(b.check());
    b.pop();
  }
  st.stored = stored.size();
  return st;
}

// ---------------------------------------------------------------------------
// Through the layer: command texts, as the engine writes them.

const char* const kOp[6] = {"=", "<", "<=", ">", ">=", "="};

class LayerSide {
 public:
  LayerSide() : ctx_(yicesl_mk_context()) {}
  ~LayerSide() { yicesl_del_context(ctx_); }

  void vocabulary() {
    send("(define j::int)");
    for (int i = 1; i <= 9; ++i) {
      cmd_ = "(define z" + std::to_string(i) + "::int)";
      send(cmd_);
      for (int a = 0; a < kArrays; ++a) {
        cmd_ = std::string("(define ") + kArr[a] + "[z" + std::to_string(i) + "]::int)";
        send(cmd_);
        if (i == 1) {
          if (a == 0) send("(define pc[*]::int)");
          cmd_ = std::string("(define ") + kArr[a] + "[j]::int)";
          send(cmd_);
        }
      }
    }
    for (int i = 2; i <= kMaxVar; ++i)
      for (int k = 1; k < i; ++k) {
        cmd_ = "(assert (not (= z" + std::to_string(i) + " z" + std::to_string(k) + ")))";
        send(cmd_);
      }
    for (int k = 1; k <= kMaxVar; ++k) {
      cmd_ = "(assert (= pc[z" + std::to_string(k) + "] pc[*]))";
      send(cmd_);
    }
    send("(assert (= pc[j] pc[*]))");
    check();
    send("(define (initial x::int pc[x]::int a[x]::int b[x]::int c[x]::int )::bool "
         "(and (= pc[x] 1) (= a[x] 0) (= b[x] 0) (= c[x] 0) ))");
    check();
  }

  void reset() {
    yicesl_del_context(ctx_);
    ctx_ = yicesl_mk_context();
  }

  void defineNode(int id, const Node& n) {
    cmd_ = "(define (r[" + std::to_string(id) + "] ";
    for (int k = 1; k <= n.nvar; ++k) {
      cmd_ += "z" + std::to_string(k) + "::int ";
      for (int a = 0; a < kArrays; ++a) cmd_ += std::string(kArr[a]) + "[z" + std::to_string(k) + "]::int ";
    }
    cmd_ += ")::bool (and ";
    formula(n, nullptr);
    cmd_ += "))";
    send(cmd_);
  }

  void assertCandidate(const Node& n) {
    cmd_ = "(assert (and ";
    formula(n, nullptr);
    cmd_ += "))";
    send(cmd_);
  }

  void assertNegInstance(int id, const Node& n, const int* map) {
    cmd_ = "(assert (not (r[" + std::to_string(id) + "] ";
    for (int k = 1; k <= n.nvar; ++k) cells(map[k]);
    cmd_ += ")))";
    send(cmd_);
  }

  void assertInitial(int k) {
    cmd_ = "(assert (initial ";
    cells(k);
    cmd_ += "))";
    send(cmd_);
  }

  void assertNode(int id, const Node& n) {
    cmd_ = "(assert (r[" + std::to_string(id) + "]   ";
    for (int k = 1; k <= n.nvar; ++k) cells(k);
    cmd_ += "))";
    send(cmd_);
  }

  void push() { send("(push)"); }
  void pop() { send("(pop)"); }
  bool check() {
    send("(check)");
    if (yicesl_last_check_unknown(ctx_)) failed = true;
    return yicesl_inconsistent(ctx_) != 0;
  }

  bool failed = false;

 private:
  void send(const char* s) {
    if (!yicesl_read(ctx_, s)) {
      std::fprintf(stderr, "refused: %s\n  %s\n", yicesl_get_last_error_message(), s);
      failed = true;
    }
  }
  void send(const std::string& s) { send(s.c_str()); }

  void cells(int k) {
    std::string z = "z" + std::to_string(k);
    cmd_ += z + " ";
    for (int a = 0; a < kArrays; ++a) cmd_ += std::string(kArr[a]) + "[" + z + "] ";
  }

  void cellText(Cell c) { cmd_ += std::string(kArr[c.arr]) + "[z" + std::to_string(c.var) + "]"; }

  void formula(const Node& n, const int*) {
    for (const Lit& l : n.lits) {
      if (l.op == 5) cmd_ += "(not ";
      cmd_ += "(";
      cmd_ += kOp[l.op];
      cmd_ += " ";
      if (l.form == 2) {
        cmd_ += "(+ ";
        cellText(l.c1);
        cmd_ += " ";
        cellText(l.c2);
        cmd_ += ")";
      } else {
        cellText(l.c1);
      }
      cmd_ += " ";
      if (l.form == 1) cellText(l.c2);
      else cmd_ += std::to_string(l.k);
      cmd_ += ")";
      if (l.op == 5) cmd_ += ")";
      cmd_ += " ";
    }
  }

  yicesl_context ctx_;
  std::string cmd_;
};

// ---------------------------------------------------------------------------
// Directly through Z3's API: the same formulas as terms.

class DirectSide {
 public:
  explicit DirectSide(z3::context& c) : c_(c), s_(c, z3::solver::simple()), zero_(c.int_val(0)) {
    for (int k = 0; k <= 9; ++k) {
      std::string z = k == 0 ? "j" : "z" + std::to_string(k);
      z_.push_back(c.int_const(z.c_str()));
      std::vector<z3::expr> row;
      for (int a = 0; a < kArrays; ++a) row.push_back(c.int_const((std::string(kArr[a]) + "[" + z + "]").c_str()));
      cell_.push_back(row);
    }
  }

  void vocabulary() {
    for (int i = 2; i <= kMaxVar; ++i)
      for (int k = 1; k < i; ++k) s_.add(!(z_[i] == z_[k]));
    z3::expr star = c_.int_const("pc[*]");
    for (int k = 1; k <= kMaxVar; ++k) s_.add(cell_[k][0] == star);
    s_.add(cell_[0][0] == star);
    check();
    check();
  }

  void reset() { s_ = z3::solver(c_, z3::solver::simple()); }
  void defineNode(int, const Node&) {}

  void assertCandidate(const Node& n) {
    static const int identity[kMaxVar + 1] = {0, 1, 2, 3};
    s_.add(formula(n, identity));
  }
  void assertNegInstance(int, const Node& n, const int* map) { s_.add(!formula(n, map)); }
  void assertInitial(int k) {
    z3::expr_vector v(c_);
    v.push_back(cell_[k][0] == 1);
    for (int a = 1; a < kArrays; ++a) v.push_back(cell_[k][a] == zero_);
    s_.add(z3::mk_and(v));
  }
  void assertNode(int, const Node& n) {
    static const int identity[kMaxVar + 1] = {0, 1, 2, 3};
    s_.add(formula(n, identity));
  }
  void push() { s_.push(); }
  void pop() { s_.pop(); }
  bool check() {
    z3::check_result r = s_.check();
    if (r == z3::unknown) failed = true;
    return r == z3::unsat;
  }

  bool failed = false;

 private:
  z3::expr cell(Cell c, const int* map) { return cell_[map[c.var]][c.arr]; }

  z3::expr formula(const Node& n, const int* map) {
    z3::expr_vector v(c_);
    for (const Lit& l : n.lits) {
      z3::expr lhs = l.form == 2 ? cell(l.c1, map) + cell(l.c2, map) : cell(l.c1, map);
      z3::expr rhs = l.form == 1 ? cell(l.c2, map) : c_.int_val(static_cast<int64_t>(l.k));
      switch (l.op) {
        case 0: v.push_back(lhs == rhs); break;
        case 1: v.push_back(lhs < rhs); break;
        case 2: v.push_back(lhs <= rhs); break;
        case 3: v.push_back(lhs > rhs); break;
        case 4: v.push_back(lhs >= rhs); break;
        default: v.push_back(!(lhs == rhs)); break;
      }
    }
    return z3::mk_and(v);
  }

  z3::context& c_;
  z3::solver s_;
  z3::expr zero_;
  std::vector<z3::expr> z_;
  std::vector<std::vector<z3::expr>> cell_;
};

z3::context& directContext() {
  static z3::context* c = [] {
    z3::config cfg;
    cfg.set("model", false);
    return new z3::context(cfg);
  }();
  return *c;
}

std::vector<Workload>& workloads() {
  static std::vector<Workload> w = [] {
    std::vector<Workload> v;
    for (int i = 0; i < kWorkloads; ++i) v.push_back(makeWorkload(1000u + static_cast<unsigned>(i)));
    return v;
  }();
  return w;
}

void BM_Layer(benchmark::State& state) {
  size_t i = 0, checks = 0;
  for (auto _ : state) {
    std::vector<char> answers;
    LayerSide side;
    runWorkload(side, workloads()[i++ % workloads().size()], answers);
    checks += answers.size();
    if (side.failed) state.SkipWithError("the layer refused a command or answered unknown");
  }
  state.counters["checks"] = benchmark::Counter(static_cast<double>(checks), benchmark::Counter::kAvgIterations);
}

void BM_DirectZ3(benchmark::State& state) {
  size_t i = 0, checks = 0;
  for (auto _ : state) {
    std::vector<char> answers;
    DirectSide side(directContext());
    runWorkload(side, workloads()[i++ % workloads().size()], answers);
    checks += answers.size();
    if (side.failed) state.SkipWithError("Z3 answered unknown");
  }
  state.counters["checks"] = benchmark::Counter(static_cast<double>(checks), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_Layer)->Unit(benchmark::kMillisecond)->Iterations(kWorkloads);
BENCHMARK(BM_DirectZ3)->Unit(benchmark::kMillisecond)->Iterations(kWorkloads);

// The cost of one command without any check: push, a candidate never seen
// before (the text differs in a numeral each time, so every one is parsed),
// pop; against the same formula built as Z3 terms.
template <class Side>
void assertNewCandidates(benchmark::State& state, Side& side) {
  side.vocabulary();
  std::mt19937 g(99);
  Node n = randomNode(g, false);
  n.nvar = kMaxVar;
  for (int i = 0; i < 6; ++i) n.lits.push_back(Lit{2, 2, Cell{1, 1 + i % kMaxVar}, Cell{2, 1 + (i + 1) % kMaxVar}, 0});
  long serial = 0;
  for (auto _ : state) {
    n.lits.back().k = ++serial;
    side.push();
    side.assertCandidate(n);
    side.pop();
  }
}

void BM_LayerNewCommand(benchmark::State& state) {
  LayerSide side;
  assertNewCandidates(state, side);
}

void BM_DirectNewCommand(benchmark::State& state) {
  DirectSide side(directContext());
  assertNewCandidates(state, side);
}

// A negated instance text sent again and again: the parse cache's case.
void BM_LayerRepeatedInstance(benchmark::State& state) {
  LayerSide side;
  side.vocabulary();
  std::mt19937 g(5);
  Node n = randomNode(g, false);
  side.defineNode(1, n);
  int map[kMaxVar + 1] = {0, 1, 2, 3};
  for (auto _ : state) {
    side.push();
    side.assertNegInstance(1, n, map);
    side.pop();
  }
}

BENCHMARK(BM_LayerNewCommand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectNewCommand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayerRepeatedInstance)->Unit(benchmark::kMicrosecond);

// Keeps the times so that the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // CPU time: the machine may be shared, and waiting is not the layer's cost.
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  // Both sides must agree on every answer of a workload not used for timing
  // (the layer's parse cache must not have seen the timed texts).
  {
    Workload w = makeWorkload(7);
    std::vector<char> viaLayer, direct;
    LayerSide l;
    Stats st = runWorkload(l, w, viaLayer);
    DirectSide d(directContext());
    runWorkload(d, w, direct);
    if (l.failed || d.failed || viaLayer != direct) {
      std::fprintf(stderr, "the layer and Z3 disagree (%zu and %zu answers)\n", viaLayer.size(), direct.size());
      return 1;
    }
    size_t unsat = 0;
    for (char a : direct) unsat += a != 0;
    std::printf("check workload: %zu checks (%zu unsat), %zu negated instances, %zu stored nodes; identical answers\n",
                direct.size(), unsat, st.instances, st.stored);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto layer = reporter.times.find("BM_Layer/iterations:5");
  auto direct = reporter.times.find("BM_DirectZ3/iterations:5");
  if (layer != reporter.times.end() && direct != reporter.times.end() && direct->second > 0)
    std::printf("layer / direct Z3 API (CPU time, covering workload): %.3f\n", layer->second / direct->second);
  benchmark::Shutdown();
  return 0;
}
