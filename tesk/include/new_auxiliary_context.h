// The engine's one solver context: its vocabulary, the node predicates, the
// set-up of the root nodes (the unsafe formulas), the solver parsing tests of
// the input, and the error check that ends a run on a solver error.
//
// Every command of the engine goes through smt_send / smt_check, so that a
// refused command is never lost (the layer's error text is replaced by later
// answers) and an unknown answer is never read as sat or unsat by accident.
#ifndef TESK_NEW_AUXILIARY_CONTEXT_H
#define TESK_NEW_AUXILIARY_CONTEXT_H

#include <string>

#include "global.h"

namespace tesk_engine {

// ---- commands --------------------------------------------------------------

// Sends one command; returns 1 when the solver accepted it. A refusal is
// remembered until the next start of a run and ends the run at the next
// error_check (or set-up check).
int smt_send(const char* cmd);
inline int smt_send(const std::string& cmd) { return smt_send(cmd.c_str()); }

// Sends one command whose refusal is not an error of the run (a tentative
// test that is simply dropped when the solver cannot read it).
int smt_send_quiet(const char* cmd);

enum class smt_answer { sat, unsat, unknown };

// Sends "(check)" and counts it in `calls`. A refused check is unknown. The
// second check of a run that runs out of the solver's time limit ends the
// run without a verdict.
smt_answer smt_check();

// Sends "(check)" for a test that reads only whether the solver accepted the
// commands before it (the set-up and parsing tests): the answer is never
// used, so the check stops after a fiftieth of the time limit.
void smt_check_unread();

// True when the last check answered unknown because a solver call ran out of
// the layer's time limit.
bool smt_ran_out_of_time();

// Z3 does not always stop when the layer interrupts a call past its time
// limit; from now on such a stuck call ends the process without a verdict,
// its reason on the last line.
void smt_end_run_when_stuck();

// The layer's time limit as shown in messages ("3 s").
std::string time_limit_text();

// True once a command has been refused in this run.
bool smt_refused();

// Forgets earlier refusals and checks out of time; the entry calls it at the
// start of every run.
void smt_clear_refusals();

// Makes a fresh context in `ctx` (the answer and log files stay as named).
void smt_make_context();

// Deletes the context in force (if any).
void smt_delete_context();

// ---- predicate texts -------------------------------------------------------

// The arguments of a predicate application for index variable zk: "zk" and
// every array cell name[zk] in declaration order, each followed by a blank.
const std::string& cell_args(int k);

// The parameter text of index variable `name` in a predicate definition:
// "name::T" and, per array, " a[name]::type", then a blank.
void append_named_params(std::string& out, const char* name);

// Appends the parameter list over z1..zn.
void append_params(std::string& out, int n);

// Defines the predicate of `n` under the mode letter `mode` ('r', 'i', 'a'):
// "(define (<mode><label>[<refinements>] <params>)::bool (and <formula>))".
// No check follows.
void define_node_predicate(char mode, const config& n);

// Defines the predicate of a proved invariant ("in" and its label).
void define_invariant_predicate(const config& inv);

// ---- set-up ------------------------------------------------------------------

void initialize(int num_index_var);
void reset_SMT(char c);
void init_configs();
void init_configs_further(const int* nvar_in_further_unsafe);
void finish_init_configs();
void init_statistics_about_smt_solver();
int parsing_test();

// Ends the run with the solver's diagnosis when a command was refused.
void error_check();

}  // namespace tesk_engine

#endif  // TESK_NEW_AUXILIARY_CONTEXT_H
