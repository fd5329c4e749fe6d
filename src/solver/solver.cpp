#include "solver.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "global.h"
#include "options.h"
#include "out_of_memory.h"
#include "z3_watchdog.h"

namespace {

bool isTimeLimit(const char* name) {
  return std::strcmp(name, ":soft_timeout") == 0 || std::strcmp(name, "soft_timeout") == 0 ||
         std::strcmp(name, ":timeout") == 0 || std::strcmp(name, "timeout") == 0;
}

// The flat operators: a nest of them is one n-ary application. (Only the
// idempotent ones: flattening a sum that shares sub-sums would unfold the
// sharing, exponentially.)
bool isFlatOp(Z3_decl_kind k) { return k == Z3_OP_AND || k == Z3_OP_OR; }

Z3_decl_kind kindOf(Z3_ast a) {
  if (Z3_get_ast_kind(z3ctx, a) != Z3_APP_AST) return Z3_OP_UNINTERPRETED;
  return Z3_get_decl_kind(z3ctx, Z3_get_app_decl(z3ctx, Z3_to_app(z3ctx, a)));
}

// The expression `e` with every nest of conjunctions and disjunctions
// turned into one n-ary application. Terms carry binary applications (a
// long conjunction is a chain as deep as it is long); Z3 flattens such a
// chain once per level, which costs quadratic time and memory. Done here
// with an explicit stack, so the depth of the chain does not matter either,
// and each shared sub-expression is rebuilt once.
z3::expr flatten(const z3::expr& root) {
  std::unordered_map<unsigned, z3::expr> done;
  struct Frame {
    z3::expr e;
    bool expanded;
    std::vector<Z3_ast> kids;  // owned by `e`, which keeps them alive
  };
  auto idOf = [](Z3_ast a) { return Z3_get_ast_id(z3ctx, a); };
  std::vector<Frame> stack;
  stack.push_back({root, false, {}});
  while (!stack.empty()) {
    Frame& f = stack.back();
    Z3_ast a = f.e;
    if (done.count(idOf(a))) {
      stack.pop_back();
      continue;
    }
    if (!f.expanded) {
      f.expanded = true;
      Z3_ast_kind ak = Z3_get_ast_kind(z3ctx, a);
      if (ak == Z3_APP_AST) {
        Z3_app app = Z3_to_app(z3ctx, a);
        Z3_decl_kind k = kindOf(a);
        if (isFlatOp(k)) {
          // The operands of the whole nest, in order, each once.
          // A shared part of the nest is read once: the operators are
          // idempotent.
          std::vector<Z3_ast> todo{a};
          std::unordered_set<unsigned> seen;
          while (!todo.empty()) {
            Z3_ast b = todo.back();
            todo.pop_back();
            if (!seen.insert(idOf(b)).second) continue;
            if (kindOf(b) == k) {
              Z3_app bapp = Z3_to_app(z3ctx, b);
              for (unsigned i = Z3_get_app_num_args(z3ctx, bapp); i-- > 0;)
                todo.push_back(Z3_get_app_arg(z3ctx, bapp, i));
            } else {
              f.kids.push_back(b);
            }
          }
        } else {
          for (unsigned i = 0; i < Z3_get_app_num_args(z3ctx, app); ++i)
            f.kids.push_back(Z3_get_app_arg(z3ctx, app, i));
        }
      } else if (ak == Z3_QUANTIFIER_AST) {
        f.kids.push_back(Z3_get_quantifier_body(z3ctx, a));
      }
      if (f.kids.empty()) {
        done.emplace(idOf(a), f.e);
        stack.pop_back();
        continue;
      }
      std::vector<Z3_ast> kids = f.kids;  // `f` moves when the stack grows
      for (auto k = kids.rbegin(); k != kids.rend(); ++k)
        if (!done.count(idOf(*k))) stack.push_back({z3::expr(z3ctx, *k), false, {}});
      continue;
    }
    // Every operand is rebuilt: rebuild the node over them.
    std::vector<Z3_ast> args;
    args.reserve(f.kids.size());
    bool same = !isFlatOp(kindOf(a));
    for (Z3_ast k : f.kids) {
      Z3_ast r = done.at(idOf(k));
      same = same && r == k;
      args.push_back(r);
    }
    z3::expr r = f.e;
    Z3_decl_kind k = kindOf(a);
    unsigned n = static_cast<unsigned>(args.size());
    if (isFlatOp(k) && n == 1) {
      r = z3::expr(z3ctx, args[0]);
    } else if (isFlatOp(k)) {
      Z3_ast u = k == Z3_OP_AND ? Z3_mk_and(z3ctx, n, args.data()) : Z3_mk_or(z3ctx, n, args.data());
      z3ctx.check_error();
      r = z3::expr(z3ctx, u);
    } else if (!same) {
      Z3_ast u = Z3_update_term(z3ctx, a, n, args.data());
      z3ctx.check_error();
      r = z3::expr(z3ctx, u);
    }
    done.emplace(idOf(a), r);
    stack.pop_back();
  }
  return done.at(idOf(root));
}

}  // namespace

bool isZ3OutOfMemory(const z3::exception& e) {
  // The message Z3 gives its out-of-memory error code (Z3_MEMOUT_FAIL).
  return std::strcmp(e.msg(), "out of memory") == 0;
}

void z3Failure(const z3::exception& e) {
  if (isZ3OutOfMemory(e)) outOfMemory();
  std::cout.flush();
  std::cerr << "Z3 EXCEPTION: \"" << e.msg() << "\"" << std::endl;
  std::fflush(nullptr);
  // No static destructors: releasing the Z3 context can take long.
  std::_Exit(1);
}

namespace {

const char* const kSolverBanner = "===========================[ SOLVER ]===========================";
const char* const kModelBanner = "===========================[ MODEL ]===========================";

}  // namespace

Solver::Solver() : z3_solver(z3ctx) {
  if (config == nullptr) return;
  setOption(":soft_timeout", config->z3_timeout);
  setOption(":random-seed", config->z3_seed);
}

void Solver::setOption(const char* name, unsigned value) {
  if (isTimeLimit(name)) {
    timeout_ms = value;
    return;
  }
  z3::params p(z3ctx);
  p.set(name, value);
  z3_solver.set(p);
}

void Solver::add(Tnode* t) {
  try {
    // Z3 would take a non-Boolean assertion without complaint; it is a
    // caller's error, reported like the solver's own.
    z3::expr e = t->getZ3Expr();
    if (!e.is_bool()) throw z3::exception(("asserted term is not a formula: " + toBoundedString(t)).c_str());
    Z3_solver_assert(z3ctx, z3_solver, flatten(e));
    z3ctx.check_error();
  } catch (z3::exception& e) {
    z3Failure(e);
  }
}

void Solver::push(unsigned n) {
  try {
    for (unsigned i = 0; i < n; ++i) z3_solver.push();
  } catch (z3::exception& e) {
    z3Failure(e);
  }
}

void Solver::pop(unsigned n) {
  try {
    for (unsigned i = 0; i < n; ++i) z3_solver.pop();
  } catch (z3::exception& e) {
    z3Failure(e);
  }
}

status Solver::check() {
  try {
    z3::check_result r = z3_watchdog::checkWithin(z3_solver, timeout_ms == UINT_MAX ? 0 : timeout_ms);
    switch (r) {
      case z3::sat:
        return SAT;
      case z3::unsat:
        return UNSAT;
      default:
        return UNKNOWN;
    }
  } catch (z3::exception& e) {
    z3Failure(e);
  }
}

bool Solver::isSat(Tnode* t) {
  push(1);
  add(t);
  status r = check();
  pop(1);
  return r == SAT;
}

void Solver::reset() {
  try {
    z3_solver.reset();
  } catch (z3::exception& e) {
    z3Failure(e);
  }
}

void Solver::printContent(std::ostream& os) {
  os << kSolverBanner << "\n" << z3_solver << "\n" << kSolverBanner << "\n";
}

void Solver::printModel(std::ostream& os) {
  z3::model m = z3_solver.get_model();
  os << kModelBanner << "\n" << m << "\n" << kModelBanner << "\n";
}

void Solver::dumpOnFile(const char* filename) {
  std::ofstream out(filename, std::ios::out | std::ios::trunc);
  if (!out) return;
  Z3_set_ast_print_mode(z3ctx, Z3_PRINT_SMTLIB2_COMPLIANT);
  z3::expr_vector asserted = z3_solver.assertions();
  // With nothing asserted the solver's problem is "true", not an empty
  // disjunction.
  z3::expr formula = asserted.empty() ? z3ctx.bool_val(true) : z3::mk_or(asserted);
  const char* text = Z3_benchmark_to_smtlib_string(z3ctx, "problem", "", "unknown", "", 0, nullptr, formula);
  z3ctx.check_error();
  out << text << "\n";
}
