#include "global.h"

z3::context z3ctx;

namespace {
// Runs right after z3ctx in this translation unit, so before `main`.
struct Z3PrintMode {
  Z3PrintMode() { Z3_set_ast_print_mode(z3ctx, Z3_PRINT_SMTLIB2_COMPLIANT); }
} z3_print_mode;
}  // namespace

SStore* sstore = nullptr;
TStore* tstore = nullptr;
Config* config = nullptr;
Solver* solver = nullptr;
