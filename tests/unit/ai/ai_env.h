// Shared set-up of the abstract-interpretation tests: the process-wide
// stores, options and solver, and small helpers to write terms and to ask
// Z3 about them directly (not through the checker's solver facade, so a
// test never trusts the code it checks).
#ifndef KESTRIN_TESTS_AI_ENV_H
#define KESTRIN_TESTS_AI_ENV_H

#include <string>
#include <vector>

#include "ast.h"
#include "basic_path.h"
#include "tnode.h"

namespace ai_test {

// Makes sstore, tstore, config (verbosity 0) and solver anew; every test
// binary of this area runs it once before its first test.
void makeGlobals();

// The Int variable of that name, declared on first use.
Tnode* intVar(const std::string& name);
Tnode* boolVar(const std::string& name);
Tnode* intArray(const std::string& name);
Tnode* num(long long n);
// a < b.
Tnode* lt(Tnode* a, Tnode* b);
// A basic path from location `from` to `to` made of `body`.
BasicPath* path(unsigned id, unsigned from, unsigned to, std::vector<Instruction*> body);

// Validity of a formula over the integers, decided by a Z3 solver of its
// own; an undecided answer counts as not valid.
bool valid(Tnode* f);
// f implies g.
bool entails(Tnode* f, Tnode* g);
// `pre` entails the post-state formula `post` after instruction `i`
// (an assumption or an assignment): pre => wp(i, post).
bool transfersInto(Tnode* pre, Instruction* i, Tnode* post);
// The same along every instruction of `p`: pre => wp(p, post).
bool inductiveAlong(Tnode* pre, BasicPath* p, Tnode* post);

}  // namespace ai_test

#endif
