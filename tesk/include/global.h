// The engine's one shared header: every record type and every global table of
// an engine run. A run is one forked process, so these globals are private to
// it and never locked. Everything lives in namespace tesk_engine so that the
// engine's names (a record called `config`, a buffer called `res`, ...) never
// meet the checker's when both are linked into one binary.
#ifndef TESK_GLOBAL_H
#define TESK_GLOBAL_H

#include <cstddef>

#include "tesk_input_limits.h"  // GUARD_LENGTH, CASE_LENGTH, ... (shared with the writer)
#include "yicesl.h"  // the solver context type, yicesl_context

namespace tesk_engine {

// ---------------------------------------------------------------------------
// Capacities
// ---------------------------------------------------------------------------

constexpr int MAX_NODES = 50000;            // main search nodes (node_list)
constexpr int MAX_INV_NODES = 1000;         // nodes of one nested search
constexpr int MAX_INVARIANTS = 2000;        // proved invariants
constexpr int MAX_CAND_INVARIANTS = 3000;   // candidate invariants
constexpr int MAX_ARRAYS = 100;             // array slots; 98 declarations usable
constexpr int MAX_DECLARED_ARRAYS = 98;
constexpr int NAME_LENGTH = 50;             // array names and solver types
constexpr int MAX_AXIOMS = 20;
constexpr int MAX_FURTHER_UNSAFE = 10;      // slots; 1..9 usable
constexpr int MAX_CASES = 20;               // case slots; 1..19 usable
constexpr int MAX_VAR = 10;                 // index-variable slots; z1..z9 usable
constexpr int MAX_INDEX_VARS = 9;
constexpr int NODE_LABEL_LENGTH = 10;       // path_id, father_path_id
constexpr int BUILDING_INFO_SIZE = 13;
constexpr int AXIOM_LENGTH = 1000;
constexpr int MAX_SMT_ASSERTIONS = 100;
constexpr int SMT_ASSERTION_LENGTH = 1000;
constexpr int MAX_SYMBOLIC_PARAMETERS = 30;
constexpr int SYMBOLIC_PARAMETER_LENGTH = 20;
constexpr int MAX_SIGNATURES = 20;
constexpr int MAX_LOCATIONS = 1000;         // term abstraction lists 0..999
constexpr int MAX_ABSTRACTION_TERMS = 50;   // slots per list
constexpr int ABSTRACTION_TERM_LENGTH = 1000;
constexpr int KEY_BUCKETS = 100;
constexpr int KEY_BUCKET_SIZE = 1000;
constexpr int DEFAULT_MAX_TRANSITIONS = 51;
constexpr int MAX_TRIED_ABSTRACTIONS = 20;

// Text work buffers: every one is made with this many zeroed characters, and
// formula texts that reach MAX_STRING_LENGTH end the run.
constexpr int WORK_BUFFER_SIZE = 60000;
constexpr int MAX_STRING_LENGTH = 59900;
constexpr int MAX_FORMULA_LENGTH = 50000;
constexpr int FLAT_TERMS = 11;              // terms_for_flat pointers
constexpr int FLAT_TERM_LENGTH = 1000;      // each of the first 10 buffers

// Tombstones in node lists, skipped by readers.
constexpr int UNCOVERED_TOMBSTONE = -500000;
constexpr int MINIMIZED_TOMBSTONE = -50000;

// The one-character text naming "no variable".
constexpr const char* NO_VAR = "@";

// ---------------------------------------------------------------------------
// Search records
// ---------------------------------------------------------------------------

struct lista_nodi {
  int numero;          // a node number; negative values are tombstones
  lista_nodi* next;
};

// One layout for search nodes, proved invariants and candidate invariants.
struct config {
  char path_id[NODE_LABEL_LENGTH];
  char* path;
  int var;
  int info[MAX_VAR];
  int info_bounded[MAX_ARRAYS][MAX_VAR];
  char* description;
  int depth;
  char father_path_id[NODE_LABEL_LENGTH];
  int father;
  char deleted;
  char visited;
  lista_nodi* sons;
  lista_nodi* covered_nodes;
  int building_info[BUILDING_INFO_SIZE];
  int eliminated_variables[MAX_VAR];
  int true_number;
  int coverings_number;
  int refinements_number;
  char father_refined;
  char** info_count;
  char** terms_from_flattening;
  int number_of_terms_from_flattening;
  int* replacements_from_flattening;
};

// The cursor of one node expansion.
struct node {
  config content;
  int last_auxvar;
  int last_var;
  int last_trans;
  int last_cases[MAX_VAR];
};

// One rule of the system.
struct transition {
  int complexity;
  int var;
  int info_pre;
  int info_post;
  int info_post_bounded[MAX_ARRAYS];
  int info_prey;
  int info_posty;
  int info_posty_bounded[MAX_ARRAYS];
  char guard[GUARD_LENGTH];
  int num_cases;
  char cases[MAX_CASES][CASE_LENGTH];
  char values[MAX_CASES][MAX_ARRAYS][VALUE_LENGTH];
  int cases_var[MAX_CASES];
  int abstraction[MAX_ARRAYS];
  char qe;
  char is_global;
  // A test of customize_transition on this rule ran out of the solver's time
  // limit: the rule's other updates are left as they are, untested.
  bool identity_tests_out_of_time;
};

// ---------------------------------------------------------------------------
// Formula algebra records
// ---------------------------------------------------------------------------

struct monomi {
  int co;
  char* id;
  monomi* next;
};

struct polinomio {
  int co_noto;
  int co_e;
  monomi* lista;
};

// The literal record shares its name with the work buffer `letterale` below,
// so code names the type as `struct letterale`.
struct letterale {
  int segno;
  char* descrizione;
  char radice[5];
  char bo;
  polinomio poli;
};

struct cnj {
  struct letterale lett;
  cnj* next;
};

// The solver context is the solver layer's opaque pointer: ::yicesl_context.

// ---------------------------------------------------------------------------
// Specification tables (filled by the input reader)
// ---------------------------------------------------------------------------

extern char index_type[NAME_LENGTH];
extern int current_ARRVAR;
extern char array_var[MAX_ARRAYS][NAME_LENGTH];
extern char type_array[MAX_ARRAYS][NAME_LENGTH];
extern int is_global[MAX_ARRAYS];
extern char global_arr[MAX_ARRAYS];
extern int current_ARRVAR_pp;
extern char array_var_pp[MAX_ARRAYS][NAME_LENGTH];
extern char initial[INITIAL_LENGTH];
extern int num_index_var_in_initial;
extern char index_var_in_initial[MAX_VAR][MAX_VAR];
extern char final[FINAL_LENGTH];
extern int num_index_var_in_unsafe;
extern char index_var_in_unsafe[MAX_VAR][MAX_VAR];
extern int pc_vals_in_unsafe[MAX_VAR];
extern char* further_unsafe[MAX_FURTHER_UNSAFE];
extern int number_of_further_unsafe;
extern char axioms[MAX_AXIOMS][AXIOM_LENGTH];
extern int num_axioms;
extern int num_index_var_in_axioms[MAX_AXIOMS];
extern char index_var_in_axioms[MAX_AXIOMS][MAX_VAR][MAX_VAR];
extern transition* transition_list;
extern int current_NTRANS;
extern int maxtransitions;
extern char* acceleration;
extern char* evar;
extern char* int_evar;
extern char smt_solver_assertions[MAX_SMT_ASSERTIONS][SMT_ASSERTION_LENGTH];
extern int smt_solver_assertions_count;
extern char symbolic_parameters[MAX_SYMBOLIC_PARAMETERS][SYMBOLIC_PARAMETER_LENGTH];
extern int number_of_symbolic_parameters;
extern int abstract_signatures[MAX_SIGNATURES][MAX_ARRAYS];
extern int number_of_abstract_signatures;
extern char abstraction_list[MAX_LOCATIONS][MAX_ABSTRACTION_TERMS][ABSTRACTION_TERM_LENGTH];
extern int number_of_terms_to_be_abstracted[MAX_LOCATIONS];
extern char there_are_term_abstraction_lists;
extern int key_search;
extern int pc_init;

// ---------------------------------------------------------------------------
// Option variables (defaults set by the entry)
// ---------------------------------------------------------------------------

extern int verbosity;
extern int silent;
extern int breadth;
extern int bmc_depth;
extern int simplification_level;
extern int literals_redundancy_tests;
extern char backward_simplification;
extern int domain_cardinality;
extern char variable_redundancy_test;
extern int start_reset;
extern int reset_ratio;
extern int intensive_reset;
extern int max_collected_conf;
extern int start_weak_test;
extern char weak_test;
extern char fixed_var_option;
extern int suggested_fixed_var;
extern int start_fixed_var;
extern int fixed_var;
extern char covering_minimization;
extern char forward_tests;
extern char markE;
extern int rebuild;
extern int cegar;
extern int max_refinements;
extern int inv_active;
extern int inv_search_level;
extern char only_candidates;
extern int start_invariants;
extern int current_MAX_INV_NODES;
extern int current_MAX_INVARIANTS;
extern int current_MAX_CAND_INVARIANTS;
extern int current_MAX_INV_VAR;
extern char constant_abstraction;
extern int abstraction_active;
extern char dynamic_PA;
extern char suggested_abstraction;
extern char inverse_term_abstraction_synthesis;
extern char acceleration_option;
extern char display_acceleration;
extern char determine_bounds;
extern char flatten_transitions;
extern char Yices_Parsing;
extern int logfile;
extern int SMTLIB_generation;

// ---------------------------------------------------------------------------
// Search and result state
// ---------------------------------------------------------------------------

extern config node_list[MAX_NODES];
extern int numbernodes;
extern int deletednodes;
extern int depthinfo;
extern int max_used_index_var;
extern int safe;
extern int ord_var;
extern int calls;
extern config invariants[MAX_INVARIANTS];
extern int number_invariants;
extern config cand_invariants[MAX_CAND_INVARIANTS];
extern int number_cand_invariants;
extern int number_explored_cand_invariants;
extern config node_list_inv[MAX_INV_NODES];
extern int key_node_numbers[KEY_BUCKETS];
extern int key_nodes[KEY_BUCKETS][KEY_BUCKET_SIZE];
extern int refinement_cycles;
extern char stopping_failures;
extern char overapproximation;
extern yicesl_context ctx;
extern char* yices_error;

// ---------------------------------------------------------------------------
// Work buffers (made by the entry, WORK_BUFFER_SIZE zeroed characters each)
// ---------------------------------------------------------------------------

extern char* smt_cmd;
extern char* res;
extern char* newformula;
extern char* invariants_string;
extern char* invariants_string1;
extern char* expr_t;
extern char* temporanea;
extern char* letterale;
extern char* flat0;
extern char* flatt0;
extern char* flat1;
extern char* flatt1;
extern char* terms_for_flat[FLAT_TERMS];
extern char* abstraction_string;
extern char* abstraction_string1;
extern char* abstraction_string2;
extern char* tried_abstraction_strings[MAX_TRIED_ABSTRACTIONS];

// ---------------------------------------------------------------------------
// Shared helpers
// ---------------------------------------------------------------------------

// Ends the run after an engine error: the message has been printed on
// standard output already; flushes it and exits with `status`.
[[noreturn]] void engine_exit(int status);

// Ends the run when a text of `needed` characters (without its NUL) would not
// fit a field of `capacity` bytes: prints the engine's limit message naming
// `what` and exits with status 0.
void check_fits(std::size_t needed, std::size_t capacity, const char* what);

// Frees what a node record owns (its texts, tables and lists) and clears it.
void release_config(config& n);

}  // namespace tesk_engine

#endif  // TESK_GLOBAL_H
