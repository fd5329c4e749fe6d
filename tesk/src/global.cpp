// Definitions of the engine globals. Everything starts at zero: the large
// tables are zero-initialised static storage, so a run touches only the
// pages it uses.
#include "global.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace tesk_engine {

// Holds the state shared by the whole engine, plus the helpers that end a run, check text sizes
// and release a node. Because storage starts at zero, options tested against 'y' are off and
// pointers are null until something sets them. The covering tests read their options, invariants
// and key buckets straight from here, so changing a value between calls changes how they search.
char index_type[NAME_LENGTH];
// Used as an inclusive bound: the covering tests loop up to and including this array number.
int current_ARRVAR;
char array_var[MAX_ARRAYS][NAME_LENGTH];
char type_array[MAX_ARRAYS][NAME_LENGTH];
int is_global[MAX_ARRAYS];
char global_arr[MAX_ARRAYS];
int current_ARRVAR_pp;
char array_var_pp[MAX_ARRAYS][NAME_LENGTH];
char initial[INITIAL_LENGTH];
int num_index_var_in_initial;
char index_var_in_initial[MAX_VAR][MAX_VAR];
char final[FINAL_LENGTH];
int num_index_var_in_unsafe;
char index_var_in_unsafe[MAX_VAR][MAX_VAR];
int pc_vals_in_unsafe[MAX_VAR];
char* further_unsafe[MAX_FURTHER_UNSAFE];
int number_of_further_unsafe;
char axioms[MAX_AXIOMS][AXIOM_LENGTH];
int num_axioms;
int num_index_var_in_axioms[MAX_AXIOMS];
char index_var_in_axioms[MAX_AXIOMS][MAX_VAR][MAX_VAR];
transition* transition_list;
int current_NTRANS;
int maxtransitions;
char* acceleration;
char* evar;
char* int_evar;
char smt_solver_assertions[MAX_SMT_ASSERTIONS][SMT_ASSERTION_LENGTH];
int smt_solver_assertions_count;
char symbolic_parameters[MAX_SYMBOLIC_PARAMETERS][SYMBOLIC_PARAMETER_LENGTH];
int number_of_symbolic_parameters;
int abstract_signatures[MAX_SIGNATURES][MAX_ARRAYS];
int number_of_abstract_signatures;
char abstraction_list[MAX_LOCATIONS][MAX_ABSTRACTION_TERMS][ABSTRACTION_TERM_LENGTH];
int number_of_terms_to_be_abstracted[MAX_LOCATIONS];
char there_are_term_abstraction_lists;
// Row of the known-constants table whose entry for variable 1 selects a bucket; zero or less turns
// the bucket search off.
int key_search;
int pc_init;
int verbosity;
int silent;
int breadth;
int bmc_depth;
int simplification_level;
int literals_redundancy_tests;
char backward_simplification;
int domain_cardinality;
char variable_redundancy_test;
int start_reset;
int reset_ratio;
int intensive_reset;
// Instances gathered before an intermediate solver check. At 0, each stored node that adds an
// instance triggers one.
int max_collected_conf;
int start_weak_test;
char weak_test;
char fixed_var_option;
int suggested_fixed_var;
int start_fixed_var;
// Leading index variables that stand only for themselves in covering tests. With 2 fixed out of 4,
// only variables 3 and 4 are permuted.
int fixed_var;
char covering_minimization;
char forward_tests;
char markE;
int rebuild;
int cegar;
int max_refinements;
int inv_active;
int inv_search_level;
char only_candidates;
int start_invariants;
int current_MAX_INV_NODES;
int current_MAX_INVARIANTS;
int current_MAX_CAND_INVARIANTS;
int current_MAX_INV_VAR;
char constant_abstraction;
int abstraction_active;
char dynamic_PA;
char suggested_abstraction;
char inverse_term_abstraction_synthesis;
char acceleration_option;
char display_acceleration;
char determine_bounds;
char flatten_transitions;
char Yices_Parsing;
int logfile;
int SMTLIB_generation;
config node_list[MAX_NODES];
int numbernodes;
int deletednodes;
int depthinfo;
int max_used_index_var;
int safe;
int ord_var;
int calls;
// Filled from index 1: fixpoint_check reads entries number_invariants down to 1.
config invariants[MAX_INVARIANTS];
int number_invariants;
config cand_invariants[MAX_CAND_INVARIANTS];
int number_cand_invariants;
int number_explored_cand_invariants;
config node_list_inv[MAX_INV_NODES];
int key_node_numbers[KEY_BUCKETS];
int key_nodes[KEY_BUCKETS][KEY_BUCKET_SIZE];
int refinement_cycles;
char stopping_failures;
char overapproximation;
yicesl_context ctx;
char* yices_error;
char* smt_cmd;
char* res;
char* newformula;
char* invariants_string;
char* invariants_string1;
char* expr_t;
char* temporanea;
char* letterale;
char* flat0;
char* flatt0;
char* flat1;
char* flatt1;
char* terms_for_flat[FLAT_TERMS];
char* abstraction_string;
char* abstraction_string1;
char* abstraction_string2;
char* tried_abstraction_strings[MAX_TRIED_ABSTRACTIONS];

void engine_exit(int status) {
  std::fflush(stdout);
  std::exit(status);
}

// The strict comparison keeps room for the terminating null: a capacity of 10 accepts 9 characters
// and refuses 10.
void check_fits(std::size_t needed, std::size_t capacity, const char* what) {
  if (needed < capacity) return;
  std::printf("\nText too long for %s (%zu characters, at most %zu)!\n", what, needed,
              capacity - 1);
  engine_exit(0);
}

// The node must own these blocks, and they must come from the malloc family, since each is passed
// to free.
void release_config(config& n) {
  std::free(n.path);
  std::free(n.description);
  if (n.info_count != nullptr) {
    // Slot 0 up to and including var is freed, so var must still hold its value here; null slots
    // are harmless to free.
    for (int k = 0; k <= n.var && k < MAX_VAR; ++k) std::free(n.info_count[k]);
    std::free(n.info_count);
  }
  if (n.terms_from_flattening != nullptr) {
    for (int k = 0; k < n.number_of_terms_from_flattening; ++k)
      std::free(n.terms_from_flattening[k]);
    std::free(n.terms_from_flattening);
  }
  std::free(n.replacements_from_flattening);
  // Only the list cells are freed; the nodes they refer to are left alone.
  for (lista_nodi* l : {n.sons, n.covered_nodes})
    while (l != nullptr) {
      lista_nodi* next = l->next;
      std::free(l);
      l = next;
    }
  // Clearing pointers and counts makes a second release harmless. It also requires config to stay
  // plain data, without members that have constructors.
  std::memset(&n, 0, sizeof n);
}

}  // namespace tesk_engine
