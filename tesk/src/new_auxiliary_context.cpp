// The solver context: vocabulary, background formulas, node predicates, the
// root nodes, the solver parsing tests and the error check.
#include "new_auxiliary_context.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "auxiliary.h"
#include "flattening.h"
#include "semplificazione.h"
#include "yicesl.h"

namespace tesk_engine {

namespace {

// global.h keeps the handle opaque; the layer wants its own pointer type.
::yicesl_context layer_ctx() { return static_cast<::yicesl_context>(ctx); }

// Set by the first refusal smt_send sees and kept until smt_clear_refusals. A refused command
// therefore need not be tested on the spot; a later setup_error or error_check still finds it.
bool g_refused = false;
std::string g_refusal_message;
int g_out_of_time = 0;  // checks of this run that ran out of the time limit

// Whole seconds are shown as such: 5000 gives "5 s", while 1500 gives "1500 ms".
std::string limit_text() {
  const unsigned ms = yicesl_get_time_limit();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// A command refused because a solver call ran out of the time limit is no
// error of the input: the run ends without a verdict and says why.
void stop_if_out_of_time() {
  // rfind with position 0 is a "starts with" test. The literal must stay equal to the start of the
  // layer's message, or a timeout would be reported as a syntax error.
  if (!g_refused || g_refusal_message.rfind("a solver command ran out of its time limit", 0) != 0)
    return;
  std::printf("\n\nA solver command ran out of its time limit (%s).\n",
              limit_text().c_str());
  engine_exit(0);
}

// Only refusals seen by smt_send count as errors: the layer's own error text
// also reports unknown answers, which are decided where the check was made.
bool setup_error() {
  // The timeout case ends the run here, so the callers' syntax messages appear only for real
  // refusals.
  stop_if_out_of_time();
  return g_refused;
}

[[noreturn]] void fail_lines(const char* first, const char* second) {
  std::printf("%s\n%s\n", first, second);
  engine_exit(0);
}

// Per index variable k, the application arguments and the parameter text,
// rebuilt whenever the vocabulary is (re)declared.
std::string g_cell_args[MAX_VAR + 1];
std::string g_params[MAX_VAR + 1];
// False makes cell_args and append_params rebuild the texts on their next use.
bool g_cached = false;

// With arrays a and b, entry 2 of the arguments is "z2 a[z2] b[z2] ". Arguments and parameters
// list the arrays in the same order, which is what makes an application match its definition.
// Entry 0 stays empty.
void build_caches() {
  for (int k = 1; k <= MAX_INDEX_VARS; ++k) {
    std::string z = "z" + std::to_string(k);
    std::string& a = g_cell_args[k];
    a.clear();
    a += z;
    a += ' ';
    for (int i = 1; i <= current_ARRVAR; ++i) {
      a += array_var[i];
      a += '[';
      a += z;
      a += "] ";
    }
    g_params[k].clear();
    append_named_params(g_params[k], z.c_str());
  }
  g_cached = true;
}

// Shared by the functions that build commands. The text must be sent before another of them is
// called, since each starts by clearing it.
std::string g_cmd;  // the command being built; keeps its capacity

}  // namespace

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

int smt_send(const char* cmd) {
  int ok = yicesl_read(layer_ctx(), cmd);
  // Only the first refusal is kept, because later ones may just be its consequences, such as uses
  // of a name whose definition failed.
  if (!ok && !g_refused) {
    g_refused = true;
    const char* msg = yicesl_get_last_error_message();
    g_refusal_message = msg ? msg : "";
  }
  return ok;
}

// Leaves the refusal flag alone and hands the result to the caller, who must test it.
// test_equivalence relies on this to try texts the solver may reject.
int smt_send_quiet(const char* cmd) { return yicesl_read(layer_ctx(), cmd); }

namespace {

// A refused check counts as unknown. Inconsistency is asked first, then unknown, and only what is
// left over is reported as satisfiable.
smt_answer check_once() {
  ++calls;
  if (!smt_send("(check)")) return smt_answer::unknown;
  ::yicesl_context c = layer_ctx();
  if (yicesl_inconsistent(c)) return smt_answer::unsat;
  if (yicesl_last_check_unknown(c)) return smt_answer::unknown;
  return smt_answer::sat;
}

}  // namespace

smt_answer smt_check() {
  const smt_answer a = check_once();
  // Each such check costs the whole limit, and the checks after one that
  // the solver cannot decide are seldom easier: a run stops at the second.
  if (a == smt_answer::unknown && smt_ran_out_of_time() && ++g_out_of_time >= 2) {
    std::printf("\n\nSolver checks ran out of their time limit (%s) twice.\n",
                limit_text().c_str());
    engine_exit(0);
  }
  return a;
}

// For checks whose answer is not used, only whether the solver refused something. It calls
// check_once directly, so a timeout here does not count towards the two that end a run.
void smt_check_unread() {
  const unsigned limit = yicesl_get_time_limit();
  // The check gets a fiftieth of the limit: 5000 ms becomes 100 ms. A limit of 30 ms would divide
  // to 0, so it is raised to 1. A limit of 0 is left as it is.
  if (limit != 0) yicesl_set_time_limit(limit / 50 > 0 ? limit / 50 : 1);
  check_once();
  yicesl_set_time_limit(limit);
}

namespace {

// Filled in advance, so the watchdog thread only has to write it and does no formatting while the
// other thread is inside the solver.
char g_stuck_message[160];

// Runs on the layer's watchdog thread while this thread is inside Z3: only
// the buffered output is flushed, and the process ends at once.
void end_stuck_run() {
  // The message goes out through write, which bypasses stdio. Flushing first keeps it after the
  // output already printed.
  std::fflush(stdout);
  ssize_t written = write(STDOUT_FILENO, g_stuck_message, std::strlen(g_stuck_message));
  (void)written;
  // Unlike exit, _exit runs no exit handlers or static destructors, which could touch data the
  // stuck thread is still using.
  _exit(0);
}

}  // namespace

void smt_end_run_when_stuck() {
  // The limit is written into the text now, so this must be called after the limit is set; a later
  // change would not show in the message.
  std::snprintf(g_stuck_message, sizeof g_stuck_message,
                "\n\nA solver check ran out of its time limit (%s) and did not stop when "
                "interrupted.\n",
                limit_text().c_str());
  yicesl_set_stuck_handler(end_stuck_run);
}

bool smt_ran_out_of_time() { return yicesl_last_check_timed_out(layer_ctx()) != 0; }

std::string time_limit_text() { return limit_text(); }

bool smt_refused() { return g_refused; }

// Returns the layer's state to that of a fresh run. Dropping the cache matters as well, since the
// parameter texts depend on the declared arrays and their types.
void smt_clear_refusals() {
  g_out_of_time = 0;
  g_refused = false;
  g_refusal_message.clear();
  g_cached = false;
}

void smt_make_context() {
  ::yicesl_context c = yicesl_mk_context();
  if (c == nullptr) {
    std::printf("\nError: the SMT solver could not be set up: %s\n",
                yicesl_get_last_error_message());
    engine_exit(0);
  }
  ctx = c;
}

// Does nothing to a missing context, and clears the handle so that a second call cannot delete it
// twice.
void smt_delete_context() {
  if (ctx != nullptr) yicesl_del_context(layer_ctx());
  ctx = nullptr;
}

// ---------------------------------------------------------------------------
// Predicate texts
// ---------------------------------------------------------------------------

namespace {

// Node formulas speak of z1..z9 only; a larger count is an error of the
// caller that must not reach the tables.
void check_index_count(int n) {
  if (n >= 0 && n <= MAX_INDEX_VARS) return;
  std::printf("\nError: a node with %d index variables (at most %d are supported)!\n", n,
              MAX_INDEX_VARS);
  engine_exit(0);
}

}  // namespace

// The reference points into the cache, so its text changes when the caches are rebuilt. For k = 0
// the text is empty.
const std::string& cell_args(int k) {
  if (!g_cached) build_caches();
  check_index_count(k);
  return g_cell_args[k];
}

// For name x, index type T and one array a of type U this appends "x::T a[x]::U ". The trailing
// blank lets several groups follow one another.
void append_named_params(std::string& out, const char* name) {
  out += name;
  out += "::";
  out += index_type;
  for (int i = 1; i <= current_ARRVAR; ++i) {
    out += ' ';
    out += array_var[i];
    out += '[';
    out += name;
    out += "]::";
    out += type_array[i];
  }
  out += ' ';
}

void append_params(std::string& out, int n) {
  if (!g_cached) build_caches();
  check_index_count(n);
  for (int k = 1; k <= n; ++k) out += g_params[k];
}

// The name is mode, path and, for a refined node, the refinement number: mode r, path [0] and
// refinement 2 give "r[0][2]". The number keeps a refined version from clashing with the earlier
// definition.
void define_node_predicate(char mode, const config& n) {
  g_cmd.clear();
  g_cmd += "(define (";
  g_cmd += mode;
  g_cmd += n.path_id;
  if (n.refinements_number != 0) {
    g_cmd += '[';
    g_cmd += std::to_string(n.refinements_number);
    g_cmd += ']';
  }
  g_cmd += ' ';
  append_params(g_cmd, n.var);
  g_cmd += ")::bool (and ";
  g_cmd += n.description ? n.description : "";
  g_cmd += "))";
  smt_send(g_cmd);
}

// path_id already carries its brackets, so invariant 3 is defined as "in[3]".
void define_invariant_predicate(const config& inv) {
  g_cmd.clear();
  g_cmd += "(define (in";
  g_cmd += inv.path_id;
  g_cmd += ' ';
  append_params(g_cmd, inv.var);
  g_cmd += ")::bool (and ";
  g_cmd += inv.description ? inv.description : "";
  g_cmd += "))";
  smt_send(g_cmd);
}

// ---------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------

void initialize(int num_index_var) {
  // Rebuilt without looking at g_cached, since the arrays may have changed since the texts were
  // last made.
  build_caches();
  std::string& c = g_cmd;
  for (int k = 1; k <= smt_solver_assertions_count; ++k) smt_send(smt_solver_assertions[k]);
  // A name that begins with '@' is taken as not declared.
  if (evar[0] != '@') smt_send(std::string("(define ") + evar + "::real)");
  if (int_evar[0] != '@') smt_send(std::string("(define ") + int_evar + "::int)");
  smt_send(std::string("(define j::") + index_type + ")");
  // All MAX_INDEX_VARS variables are declared whatever num_index_var is, so a formula may mention
  // a higher one without being refused.
  for (int i = 1; i <= MAX_INDEX_VARS; ++i) {
    std::string z = "z" + std::to_string(i);
    smt_send("(define " + z + "::" + index_type + ")");
    for (int a = 1; a <= current_ARRVAR; ++a) {
      c.clear();
      c += "(define ";
      c += array_var[a];
      c += "[" + z + "]::";
      c += type_array[a];
      c += ")";
      smt_send(c);
      // The [*] and [j] cells do not depend on i, so they are defined in the first round only; a
      // second round would repeat the definitions.
      if (i != 1) continue;
      if (is_global[a] == 1)
        smt_send(std::string("(define ") + array_var[a] + "[*]::" + type_array[a] + ")");
      smt_send(std::string("(define ") + array_var[a] + "[j]::" + type_array[a] + ")");
    }
  }
  // For three variables this asserts that z2 differs from z1, and z3 from both z1 and z2.
  for (int i = 2; i <= num_index_var; ++i)
    for (int k = 1; k < i; ++k)
      smt_send("(assert (not (= z" + std::to_string(i) + " z" + std::to_string(k) + ")))");
  // Tying each cell of a global array to its [*] cell makes them all equal to one another, which
  // is how "one value at every index" is expressed.
  for (int a = 1; a <= current_ARRVAR; ++a) {
    if (is_global[a] != 1) continue;
    std::string star = std::string(array_var[a]) + "[*]";
    for (int k = 1; k <= num_index_var; ++k)
      smt_send("(assert (= " + std::string(array_var[a]) + "[z" + std::to_string(k) + "] " +
               star + "))");
    smt_send("(assert (= " + std::string(array_var[a]) + "[j] " + star + "))");
  }
  // An axiom is instantiated with every combination of the variables, equal ones included. With
  // four variables, a one-variable axiom gives 4 assertions, a two-variable one 16 and a
  // three-variable one 64.
  for (int ax = 1; ax <= num_axioms; ++ax) {
    int nv = num_index_var_in_axioms[ax];
    for (int i = 1; i <= num_index_var; ++i) {
      if (nv == 1) {
        // `res` is a shared buffer, so each instance is sent before the next one is written.
        repl2(i, 'x', 0, 'y', axioms[ax], res);
        smt_send(std::string("(assert ") + res + ")");
        continue;
      }
      for (int k = 1; k <= num_index_var; ++k) {
        if (nv == 2) {
          repl2(i, 'x', k, 'y', axioms[ax], res);
          smt_send(std::string("(assert ") + res + ")");
          continue;
        }
        for (int l = 1; l <= num_index_var; ++l) {
          repl3(i, 'x', k, 'y', l, 'j', axioms[ax], res);
          smt_send(std::string("(assert ") + res + ")");
        }
      }
    }
  }
  smt_check_unread();
  // Tested before the initial formula is sent, so that a bad axiom is not blamed on that formula.
  if (setup_error())
    fail_lines("\n\nSyntax Error in the declaration of a system axiom! ",
               "Recall that the matrix of a system axiom must be a single Yices valid "
               "quantifier-free formulae.");

  // The parameters keep the names used in the declaration, because the body is inserted as
  // written.
  c.clear();
  c += "(define (initial ";
  for (int k = 1; k <= num_index_var_in_initial; ++k)
    append_named_params(c, index_var_in_initial[k]);
  c += ")::bool (and ";
  c += initial;
  c += "))";
  smt_send(c);
  smt_check_unread();
  if (setup_error())
    fail_lines("\n\nSyntax Error in the declaration of the initial formula! ",
               "Recall that the matrix of the initial formula must be a list of Yices valid "
               "quantifier-free formulae.");

  // Renames x to z1 and y to z2, so that the constants of the initial formula can be tabulated
  // under z1 and z2. A clash reported while filling the table ends the run.
  repl2(1, 'x', 2, 'y', initial, res);
  std::string renamed = res;
  cnj* conj = crea_cnj(renamed.c_str(), 'y', 'i', NO_VAR);
  int table[MAX_ARRAYS][MAX_VAR] = {};
  char clash = new_full_build_info_bounded(conj, table, 2);
  distruggi_cnj(conj, NO_VAR);
  if (clash == 'y') {
    std::printf("\n\nThe initial formula is inconsistent!\n\n");
    engine_exit(0);
  }
  // Zero in the table means that no constant was found, and pc_init then keeps its earlier value.
  if (current_ARRVAR >= 1 && is_global[1] == 1 && table[1][1] != 0) pc_init = table[1][1];
}

// Replaces the context and replays what the engine holds in memory. The vocabulary comes first
// because the predicates use it. Whatever else was asserted or defined in the old context, open
// scopes included, is lost.
void reset_SMT(char c) {
  smt_delete_context();
  smt_make_context();
  if (c == 'y') std::printf("\n #SMT-calls:%d   depth:%d", calls, depthinfo);
  initialize(max_used_index_var);
  for (int n = 0; n <= numbernodes; ++n) define_node_predicate('r', node_list[n]);
  // The same one- and two-variable limit as where check_invariants stores its results.
  for (int k = 1; k <= number_invariants; ++k)
    if (invariants[k].var == 1 || invariants[k].var == 2) define_invariant_predicate(invariants[k]);
}

namespace {

char* copy_text(const char* s) {
  std::size_t n = std::strlen(s);
  char* p = static_cast<char*>(std::calloc(n + 1, 1));
  std::memcpy(p, s, n);
  return p;
}

// Sets the fields common to the root nodes. The caller still has to fill in father_path_id, var
// and description, and finish_init_configs adds the tables of constants.
void root_node_defaults(config& n, int number) {
  std::snprintf(n.path_id, sizeof n.path_id, "[%d]", number);
  n.path = copy_text(n.path_id);
  n.father = -1;
  n.depth = 1;
  n.deleted = 'n';
  n.visited = 'n';
  n.father_refined = 'n';
  n.sons = nullptr;
  n.covered_nodes = nullptr;
  n.true_number = number;
  n.coverings_number = 0;
  n.refinements_number = 0;
  n.info_count = nullptr;
  n.terms_from_flattening = nullptr;
  n.number_of_terms_from_flattening = 0;
  n.replacements_from_flattening = nullptr;
}

[[noreturn]] void bad_unsafe_declaration() {
  std::printf("\nError in the declaration of variables in the unsafe formula (see the Userman for "
              "instructions)!");
  engine_exit(0);
}

// A stand-alone zk (preceded by the start, a blank or '[') with k above `n`
// (or any zk at all when `n` is 0).
bool z_above(const char* text, int n) {
  for (const char* p = text; *p; ++p) {
    if (*p != 'z' || !(p[1] >= '0' && p[1] <= '9')) continue;
    if (p != text && p[-1] != ' ' && p[-1] != '[') continue;
    long k = std::strtol(p + 1, nullptr, 10);
    // With n = 2, "a[z3]" is reported and "a[z2]" is not.
    if (k > n) return true;
  }
  return false;
}

}  // namespace

// Builds node 0 from the main unsafe formula and defines its predicate. The description is kept in
// terms of z1..zn, while the predicate uses the declared names; both list the variables in
// declaration order.
void init_configs() {
  config& n = node_list[0];
  root_node_defaults(n, 0);
  std::strcpy(n.father_path_id, " ");
  int nv = num_index_var_in_unsafe;
  n.var = nv;
  if (nv > 4) {
    std::printf("\nError: max number (2) of index vars in unsafe formula exceeded!\n");
    engine_exit(0);
  }
  // The variable names must describe one renaming of the node's z1..zn:
  // distinct names, x and y never mixed with written z variables, and with
  // three or four variables exactly z1..zn.
  bool uses_xy = false;
  for (int k = 1; k <= nv; ++k) {
    const char* v = index_var_in_unsafe[k];
    if (std::strcmp(v, "x") == 0 || std::strcmp(v, "y") == 0) uses_xy = true;
    for (int m = 1; m < k; ++m)
      if (std::strcmp(v, index_var_in_unsafe[m]) == 0) bad_unsafe_declaration();
    // With three variables z1, z2 and z3 are accepted, in whatever order, while z4 or x is
    // rejected.
    if (nv >= 3 && !(v[0] == 'z' && v[1] >= '1' && v[1] - '0' <= nv && v[2] == '\0'))
      bad_unsafe_declaration();
  }
  // Renaming x to z1 would merge it with a z1 already written in the formula, so the mixture is
  // refused.
  if (nv <= 2 && uses_xy && z_above(final, 0)) bad_unsafe_declaration();
  if (nv <= 2) {
    repl2(1, 'x', 2, 'y', final, res);
    n.description = copy_text(res);
  } else {
    n.description = copy_text(final);
  }
  // Checked after the renaming, which also catches an undeclared y: with one variable it has
  // become z2, above the count of 1.
  if (z_above(n.description, nv)) bad_unsafe_declaration();

  std::string& c = g_cmd;
  c.clear();
  c += "(define (r[0] ";
  for (int k = 1; k <= nv; ++k) append_named_params(c, index_var_in_unsafe[k]);
  c += ")::bool (and ";
  c += final;
  c += "))";
  smt_send(c);
  smt_check_unread();
  if (setup_error())
    fail_lines("\n\nSyntax Error in the declaration of the usafe formula! ",
               "Recall that the matrix of an unsafety formula must be a list of Yices valid "
               "literals.");
}

// Makes nodes 1 and up from the further unsafe formulas; both arrays are read from index 1. No
// renaming is done, so the texts must already speak of z1, z2 and so on, the names
// define_node_predicate declares.
void init_configs_further(const int* nvar_in_further_unsafe) {
  for (int i = 1; i <= number_of_further_unsafe; ++i) {
    config& n = node_list[i];
    root_node_defaults(n, i);
    std::strcpy(n.father_path_id, "[ ]");
    n.var = nvar_in_further_unsafe[i];
    n.description = copy_text(further_unsafe[i]);
    // Kept in step with the loop, so at the end it is the index of the last root node.
    numbernodes = i;
    define_node_predicate('r', n);
    smt_check_unread();
    if (setup_error()) {
      std::printf("\n\nSyntax Error in the declaration of the usafe formula n.%d! \n", i);
      std::printf("Recall that the matrix of an unsafety formula must be a list of Yices valid "
                  "literals.\n");
      engine_exit(0);
    }
  }
}

// Must run after the descriptions and variable counts of the root nodes are set, because all the
// tables here are derived from them. An inconsistent formula is reported, but the run goes on.
void finish_init_configs() {
  for (int i = 0; i <= number_of_further_unsafe; ++i) {
    config& n = node_list[i];
    std::memset(n.eliminated_variables, 0, sizeof n.eliminated_variables);
    std::memset(n.info, 0, sizeof n.info);
    for (int a = 0; a <= current_ARRVAR; ++a)
      std::memset(n.info_bounded[a], 0, sizeof n.info_bounded[a]);
    cnj* conj = crea_cnj(n.description, 'y', 'i', NO_VAR);
    if (new_full_build_info_bounded(conj, n.info_bounded, n.var) == 'y')
      std::printf("\n\nThe unsafe formula n.%d is inconsistent!\n\n", i);
    // One entry more than n.var, as the variables are numbered from 1.
    n.info_count = static_cast<char**>(std::calloc(static_cast<std::size_t>(n.var) + 1,
                                                   sizeof(char*)));
    info_count_build(conj, n.var, n.info_count);
    distruggi_cnj(conj, NO_VAR);
    std::memset(n.building_info, 0, sizeof n.building_info);
    for (int k = 1; k <= n.var; ++k) n.info[k] = n.info_bounded[1][k];
    // A global array has one value at every index.
    for (int a = 1; a <= current_ARRVAR; ++a) {
      if (is_global[a] != 1) continue;
      int value = 0;
      for (int k = 1; k <= n.var && value == 0; ++k) value = n.info_bounded[a][k];
      if (value == 0) continue;
      for (int k = 1; k <= n.var; ++k) n.info_bounded[a][k] = value;
    }
    if (key_search > 0) {
      int bucket = n.info_bounded[key_search][1];
      // The bucket is the key array's constant at z1. Values outside the table, and those whose
      // bucket already holds 100 nodes, go to bucket 0; the next test keeps the write within the
      // bucket.
      if (bucket < 0 || bucket >= KEY_BUCKETS || key_node_numbers[bucket] >= 100) bucket = 0;
      if (key_node_numbers[bucket] < KEY_BUCKET_SIZE)
        key_nodes[bucket][key_node_numbers[bucket]++] = i;
    }
  }
}

void init_statistics_about_smt_solver() {
  safe = 1;
  depthinfo = 1;
}

namespace {

// The text with its non-flat index terms replaced by z1, their defining
// literals appended: what the solver can parse of a rule's text.
const char* parsable(const char* text) {
  std::size_t n = std::strlen(text);
  // Half of the buffer is held back for the literals that flattening appends to the text.
  check_fits(n, WORK_BUFFER_SIZE / 2, "a formula of a transition");
  std::memcpy(flat0, text, n + 1);
  if (total_flat(flat0)) return flat0;
  int terms = flatten(flat0, flat1, terms_for_flat);
  int sub[MAX_VAR + 1];
  // Every flattening variable maps to z1. This merges different index terms, which does not matter
  // here because only syntax and types are being tested. The result stays in flat0 and must be
  // copied before the next call.
  for (int k = 0; k <= MAX_VAR; ++k) sub[k] = 1;
  (void)terms;
  replace(flat0, flat1, sub);
  return flat0;
}

// Trailing blanks are ignored, but a difference in inner blanks counts as a different update.
bool same_update(const char* a, const char* b) {
  std::size_t la = std::strlen(a), lb = std::strlen(b);
  while (la > 0 && a[la - 1] == ' ') --la;
  while (lb > 0 && b[lb - 1] == ' ') --lb;
  return la == lb && std::strncmp(a, b, la) == 0;
}

}  // namespace

// Sends each text of the specification to the solver once, so that an error can be reported with
// the rule and case it belongs to. The first failure ends the run, so returning at all means
// success. The outer scope removes the helper definitions again.
int parsing_test() {
  smt_send("(push)");
  if (verbosity > 1) std::printf("\nChecking preamble formulae...\n");
  smt_send("\n\n;;Parsing tests\n\n");
  smt_check_unread();
  if (setup_error()) {
    std::printf("\n\nSyntax Error in the declaration of a preamble formula! ");
    engine_exit(0);
  }
  // Rules are written with x and y, which initialize does not declare, so they and their cells are
  // defined for the length of these tests.
  smt_send(std::string("(define x::") + index_type + ")");
  smt_send(std::string("(define y::") + index_type + ")");
  for (int a = 1; a <= current_ARRVAR; ++a) {
    smt_send(std::string("(define ") + array_var[a] + "[x]::" + type_array[a] + ")");
    smt_send(std::string("(define ") + array_var[a] + "[y]::" + type_array[a] + ")");
  }
  // One constant per array, of that array's type. Equating an update with it makes the solver
  // check the type of the update.
  for (int a = 1; a <= current_ARRVAR; ++a)
    smt_send("(define test" + std::to_string(a) + "::" + type_array[a] + ")");

  for (int k = 1; k <= number_cand_invariants; ++k) {
    // Each candidate has its own scope, so the assertion of one is gone before the next is read.
    smt_send("(push)");
    smt_send(std::string("(assert (and ") + cand_invariants[k].description + "))");
    smt_check_unread();
    if (setup_error()) {
      std::printf("\n\nSyntax Error in the suggested negated candidate invariant n.%d "
                  "declaration.\n",
                  k);
      std::printf("Recall that the matrix of a suggested negated candidate invariant must be a "
                  "list of Yices valid literals.");
      engine_exit(0);
    }
    smt_send("(pop)");
  }

  for (int t = 1; t <= current_NTRANS; ++t) {
    const transition& tr = transition_list[t];
    if (verbosity > 1) std::printf("Checking transition n.%d ...\n", t);
    smt_send("(push)");
    smt_send(std::string("(assert (and ") + parsable(tr.guard) + "))");
    smt_check_unread();
    if (setup_error()) {
      std::printf("\n\nSyntax Error in the guard of transition n.%d.\n", t);
      std::printf("Recall that the matrix of a guard must be a list of Yices valid literals.");
      engine_exit(0);
    }
    for (int c = 1; c <= tr.num_cases; ++c) {
      smt_send("(push)");
      // The two "true" operands keep the conjunction well formed when the case text is empty.
      smt_send(std::string("(assert (and true true ") + parsable(tr.cases[c]) + "))");
      smt_check_unread();
      if (setup_error()) {
        std::printf("\n\nSyntax Error in the text of case %d of transition n.%d.\n", c, t);
        std::printf("Recall that the matrix of a case distinction must be a list of Yices valid "
                    "literals.");
        engine_exit(0);
      }
      for (int a = 1; a <= current_ARRVAR; ++a) {
        std::string eq =
            std::string("(= ") + tr.values[c][a] + " test" + std::to_string(a) + ")";
        smt_send(std::string("(assert (and true true ") + parsable(eq.c_str()) + "))");
        smt_check_unread();
        if (setup_error()) {
          std::printf("\n\nSyntax Error in the update of case %d of transition n.%d.\n", c, t);
          std::printf("Recall that updates  must be Yices valid terms of appropriate types.");
          engine_exit(0);
        }
      }
      smt_send("(pop)");
    }
    smt_send("(pop)");
    for (int a = 1; a <= current_ARRVAR; ++a) {
      if (is_global[a] != 1) continue;
      // A global array has a single value, so each case must update it in the same way. The cases
      // are compared with the first one as text, and a difference ends the run even though the
      // message calls it a warning.
      for (int c = 2; c <= tr.num_cases; ++c) {
        if (same_update(tr.values[1][a], tr.values[c][a])) continue;
        std::printf(" Warning: there might be an inconsistency in the update of global variable "
                    "n.%d in transition %d!",
                    a, t);
        std::printf("\n %s - %s\n", tr.values[1][a], tr.values[c][a]);
        engine_exit(0);
      }
    }
  }
  smt_send("(pop)");
  smt_send("\n\n;;End of parsing tests\n\n");
  if (verbosity > 1) std::printf("\nAll parsing tests have been passed!\n");
  return 0;
}

void error_check() {
  // Static because yices_error points into it after the call. The pointer is set again each time,
  // since assigning a longer message can move the string's storage; without an error it points to
  // an empty text rather than being null.
  static std::string kept;
  if (!setup_error()) {
    kept.clear();
    yices_error = &kept[0];
    return;
  }
  kept = g_refusal_message;
  yices_error = &kept[0];
  stop_if_out_of_time();
  std::printf("\n\nTESK got an error message from the SMT solver. This might be ultimately due "
              "to a syntax error in the specification file.");
  std::printf("\nSuggestions for debugging: 1) use the external parser (./parser/teskparser) "
              "supplied in the distribution; 2) re-run with addition option -y and then run "
              "Yices on file .yices-log.");
  std::printf("\n\nAnother possibility is that TESK is running in resume mode (options -e, -E) "
              "on problem X but the status file is a file generated after running  a problem Y "
              "different from X.");
  std::printf("\n\nHere you are the error message:");
  std::printf("\n\"%s\" \n\n\n", yices_error);
  engine_exit(0);
}

}  // namespace tesk_engine
