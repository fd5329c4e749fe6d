// For every program we have (these tests' own, the examples and the
// benchmark), the invariants both domains compute must be inductive: for
// each basic path p from l to l', mu[l] and the path imply mu[l'] (checked
// by Z3 on the weakest precondition of the path), and mu[start] holds in
// every state. Each program runs in a child process of its own, since the
// term store keeps a program's names for the rest of the process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ai_env.h"
#include "ai_framework.h"
#include "basic_path.h"
#include "cfg.h"
#include "global.h"
#include "intervals.h"
#include "options.h"
#include "polyhedra.h"
#include "program.h"
#include "scratch.h"
#include "tstore.h"
#include "z3_watchdog.h"

extern FILE* highin;
int highparse(Program* program);

namespace {

namespace fs = std::filesystem;
using namespace ai_test;

// Exit codes of the child.
const int kSound = 0;
const int kUnsound = 3;

fs::path repositoryRoot() { return fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path(); }

std::vector<std::string> programs() {
  std::vector<std::string> found;
  const fs::path root = repositoryRoot();
  for (const char* dir : {"tests/unit/ai/programs", "examples", "bench"}) {
    fs::path d = root / dir;
    if (!fs::is_directory(d)) continue;
    for (auto& e : fs::recursive_directory_iterator(d)) {
      if (e.is_regular_file() && e.path().extension() == ".kc") found.push_back(e.path().string());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The weakest precondition of `post` along the instructions, in Z3. A
// quantified assumption is dropped (the domains take nothing from it), which
// only makes the check harder to pass.
z3::expr weakestPrecondition(const std::vector<Instruction*>& path, z3::expr post) {
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    Instruction* i = *it;
    if (i->isAssumption()) {
      Tnode* c = static_cast<Assumption*>(i)->getAssumption();
      if (tstore->isQF(c)) post = z3::implies(c->getZ3Expr(), post);
    } else {
      Assignment* a = static_cast<Assignment*>(i);
      z3::expr_vector from(z3ctx), to(z3ctx);
      from.push_back(a->getLHS()->getZ3Expr());
      to.push_back(a->getRHS()->getZ3Expr());
      post = post.substitute(from, to);
    }
  }
  return post;
}

// `e` with every product of two non-constant terms replaced by a constant of
// its own (the same product, the same constant). The replaced formula has
// every model of `e` and more, so its unsatisfiability proves that of `e`;
// and it is linear, so Z3 decides it quickly even on a loaded machine. The
// domains take nothing from a product (they forget the variable it is
// assigned to), so a sound invariant passes the check all the same.
z3::expr withoutProducts(const z3::expr& e, std::map<unsigned, z3::expr>& done) {
  auto found = done.find(e.id());
  if (found != done.end()) return found->second;
  z3::expr r = e;
  if (e.is_app() && e.num_args() > 0) {
    unsigned variables = 0;
    for (unsigned k = 0; k < e.num_args(); ++k) variables += e.arg(k).is_numeral() ? 0 : 1;
    if (e.decl().decl_kind() == Z3_OP_MUL && variables > 1) {
      r = z3ctx.constant(("product!" + std::to_string(done.size())).c_str(), e.get_sort());
    } else {
      z3::expr_vector args(z3ctx);
      for (unsigned k = 0; k < e.num_args(); ++k) args.push_back(withoutProducts(e.arg(k), done));
      r = e.decl()(args);
    }
  }
  done.emplace(e.id(), r);
  return r;
}

using Originals = std::map<BasicPath*, std::vector<Instruction*>, BasicPathLess>;

template <class D>
int checkDomain(const char* name, CFG* g, const Originals& original,
                std::map<unsigned, Tnode*>& invariants) {
  unsigned start = g->getLocation(g->getCFGStart());
  AI_Framework<D> fw(config->widening_iterations);
  fw.addBasicPaths(g->getBasicPaths());
  fw.setStartLocation(start);
  fw.abstractPropagate();
  int failures = 0;
  if (!valid(fw.getValue(start)->toTnode())) {
    std::cerr << name << ": the start value does not hold in every state" << std::endl;
    ++failures;
  }
  for (auto& e : original) {
    BasicPath* p = e.first;
    Tnode* pre = fw.getValue(p->getStartingLocation())->toTnode();
    Tnode* post = fw.getValue(p->getEndingLocation())->toTnode();
    invariants[p->getStartingLocation()] = pre;
    invariants[p->getEndingLocation()] = post;
    z3::solver s(z3ctx);
    std::map<unsigned, z3::expr> products;
    s.add(withoutProducts(pre->getZ3Expr() && !weakestPrecondition(e.second, post->getZ3Expr()),
                          products));
    z3::check_result r = z3_watchdog::checkWithin(s, 10000);
    if (r != z3::unsat) {
      std::cerr << name << ": path " << p->getId() << " from " << p->getStartingLocation()
                << " to " << p->getEndingLocation()
                << (r == z3::sat ? " breaks the invariant" : " could not be checked") << std::endl
                << "  pre:  ";
      pre->print(std::cerr);
      std::cerr << std::endl << "  post: ";
      post->print(std::cerr);
      std::cerr << std::endl;
      p->print(std::cerr);
      ++failures;
    }
  }
  return failures;
}

// Parses `file` into fresh stores and cuts main into basic paths; null when
// the file cannot be read or has no main.
Program* buildPaths(const std::string& file) {
  makeGlobals();
  config->verbosity = 0;
  highin = std::fopen(file.c_str(), "r");
  if (!highin) return nullptr;
  Program* program = new Program();
  highparse(program);
  if (!program->setUpMainProcedure()) return nullptr;
  program->buildCFGs();
  program->inlineProcedures();
  program->buildBasicPaths();
  return program;
}

int checkProgram(const std::string& file) {
  Program* program = buildPaths(file);
  if (!program) return 10;
  CFG* g = program->getMainProcedure()->getInlinedCFG();
  Originals original;
  for (BasicPath* p : g->getBasicPaths()) original[p] = p->getInstructions();

  std::map<unsigned, Tnode*> poly, boxes;
  int failures = checkDomain<Poly>("polyhedra", g, original, poly) +
                 checkDomain<Intervals>("intervals", g, original, boxes);

  // The pass itself puts exactly these invariants in front of the paths.
  program->ai_analysis(POLYHEDRA);
  for (auto& e : original) {
    BasicPath* p = e.first;
    Tnode* inv = poly[p->getStartingLocation()];
    std::vector<Instruction*>& now = p->getInstructions();
    bool prepended = now.size() == e.second.size() + 1;
    bool same_rest = std::equal(e.second.begin(), e.second.end(), now.end() - e.second.size());
    bool expected_shape = inv->isTrue() ? now == e.second
                                        : prepended && same_rest && now[0]->isAssumption() &&
                                              static_cast<Assumption*>(now[0])->getAssumption() == inv;
    if (!expected_shape) {
      std::cerr << "the pass did not prepend the invariant of location " << p->getStartingLocation()
                << " to path " << p->getId() << std::endl;
      ++failures;
    }
  }
  return failures == 0 ? kSound : kUnsound;
}

std::string testName(const testing::TestParamInfo<std::string>& info) {
  std::string rel = fs::relative(info.param, repositoryRoot()).string();
  std::string name;
  for (char c : rel) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// Runs `body` in a child process with its output in `text`; the child's
// exit status, or -1 when it did not exit normally.
int inChild(const std::function<int()>& body, std::string& text) {
  std::string log_name = scratch::directory() + "/ai_soundness-XXXXXX";
  char* log = log_name.data();
  int fd = mkstemp(log);
  if (fd < 0) return -1;
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    dup2(fd, 2);
    dup2(fd, 1);
    std::_Exit(body());
  }
  close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(log);
  std::stringstream out;
  out << in.rdbuf();
  text = out.str();
  std::remove(log);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class InvariantSoundness : public testing::TestWithParam<std::string> {};

TEST_P(InvariantSoundness, EveryInvariantIsInductiveAndHoldsAtTheStart) {
  const std::string file = GetParam();
  std::string text;
  int code = inChild([&] { return checkProgram(file); }, text);
  ASSERT_NE(code, -1) << file << " crashed:\n" << text;
  if (code != kSound && code != kUnsound) {
    // The front end or the graph passes stopped before any invariant was
    // computed; that is for their own tests to catch.
    GTEST_SKIP() << file << " did not reach the analysis (status " << code << "):\n" << text;
  }
  EXPECT_EQ(code, kSound) << file << ":\n" << text;
}

// Inductiveness alone is met by the top value everywhere; these facts show
// the invariants carry what a loop head really knows. The fact must follow
// from the invariant of some location that is reachable.
TEST(InvariantPrecision, LoopHeadsKnowTheirRelations) {
  struct Case {
    const char* program;
    std::function<Tnode*()> fact;
  } cases[] = {
      {"tests/unit/ai/programs/two_counters.kc",
       [] {
         Tnode* x = tstore->mkVar("main_x");
         return tstore->mkAnd(tstore->mkEq(tstore->mkVar("main_y"), tstore->mkKTerm(2, x)),
                              tstore->mkLeq(tstore->mkNum(0), x));
       }},
      {"examples/counter.kc",
       [] {
         Tnode* i = tstore->mkVar("main_i");
         return tstore->mkAnd(tstore->mkLeq(tstore->mkNum(0), i),
                              tstore->mkLeq(i, tstore->mkVar("main_n")));
       }},
      {"tests/unit/ai/programs/decrement_and_equalities.kc",
       [] {
         return tstore->mkEq(tstore->mkPlus(tstore->mkVar("main_i"), tstore->mkVar("main_j")),
                             tstore->mkVar("main_n"));
       }},
  };
  for (auto& c : cases) {
    std::string file = (repositoryRoot() / c.program).string();
    std::string text;
    int code = inChild(
        [&] {
          Program* program = buildPaths(file);
          if (!program) return 10;
          CFG* g = program->getMainProcedure()->getInlinedCFG();
          AI_Framework<Poly> fw(config->widening_iterations);
          fw.addBasicPaths(g->getBasicPaths());
          fw.setStartLocation(g->getLocation(g->getCFGStart()));
          fw.abstractPropagate();
          Tnode* fact = c.fact();
          for (BasicPath* p : g->getBasicPaths()) {
            Tnode* inv = fw.getValue(p->getStartingLocation())->toTnode();
            if (!inv->isFalse() && entails(inv, fact)) return 0;
          }
          fw.printMu(std::cerr);
          return 1;
        },
        text);
    EXPECT_EQ(code, 0) << c.program << ":\n" << text;
  }
}

// Random programs over a few integer variables: linear and non-linear
// updates, branches, nested loops and assumptions, with conditions joined by
// and, or and not. A fixed seed per program keeps every run the same.
class RandomProgram {
 public:
  explicit RandomProgram(unsigned seed) : state(seed * 2654435761u + 1) {}

  std::string text() {
    std::string body;
    for (int k = 0, n = 2 + pick(4); k < n; ++k) body += statement(1, 2);
    return "int main() {\n  int x;\n  int y;\n  int z;\n  int n;\n  bool b;\n" + body +
           "  assert (x + y >= z);\n}\n";
  }

 private:
  unsigned pick(unsigned n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  }
  std::string var() { return std::string(1, "xyzn"[pick(4)]); }
  std::string number(int lo, int hi) {
    int v = lo + static_cast<int>(pick(static_cast<unsigned>(hi - lo + 1)));
    return v < 0 ? "(0 - " + std::to_string(-v) + ")" : std::to_string(v);
  }
  std::string linear() {
    std::string e = number(-5, 5);
    for (int k = 0, n = 1 + pick(2); k < n; ++k) e += " + " + number(-3, 3) + " * " + var();
    return e;
  }
  std::string condition(int depth) {
    switch (depth > 0 ? pick(6) : 0) {
      case 3: return "(" + condition(depth - 1) + " && " + condition(depth - 1) + ")";
      case 4: return "(" + condition(depth - 1) + " || " + condition(depth - 1) + ")";
      case 5: return "!(" + condition(depth - 1) + ")";
      default: {
        const char* ops[] = {"<", "<=", ">", ">=", "==", "!="};
        return var() + " " + ops[pick(6)] + " " + linear();
      }
    }
  }
  std::string statement(int indent, int depth) {
    std::string pad(2 * indent, ' ');
    switch (pick(depth > 0 ? 9 : 5)) {
      case 0: case 1: case 2: return pad + var() + " = " + linear() + ";\n";
      case 3: return pad + var() + " = " + var() + " * " + var() + ";\n";
      case 4: return pad + "assume (" + condition(1) + ");\n";
      case 5: case 6: {
        std::string r = pad + "if (" + condition(2) + ") {\n" + statement(indent + 1, depth - 1) +
                        pad + "} else {\n" + statement(indent + 1, depth - 1) + pad + "}\n";
        return r;
      }
      default: {
        std::string r = pad + "while (" + condition(1) + ") {\n";
        for (int k = 0, n = 1 + pick(3); k < n; ++k) r += statement(indent + 1, depth - 1);
        return r + pad + "}\n";
      }
    }
  }
  unsigned state;
};

class RandomSoundness : public testing::TestWithParam<unsigned> {};

TEST_P(RandomSoundness, EveryInvariantIsInductiveAndHoldsAtTheStart) {
  std::string program = RandomProgram(GetParam()).text();
  std::string scratch_name = scratch::directory() + "/ai_random-XXXXXX";
  char* name = scratch_name.data();
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, program.data(), program.size()), static_cast<ssize_t>(program.size()));
  close(fd);
  std::string text;
  int code = inChild([&] { return checkProgram(name); }, text);
  std::remove(name);
  EXPECT_EQ(code, kSound) << program << "\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomSoundness, testing::Range(1u, 41u));

INSTANTIATE_TEST_SUITE_P(Programs, InvariantSoundness, testing::ValuesIn(programs()), testName);

}  // namespace
