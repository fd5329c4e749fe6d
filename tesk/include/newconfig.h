// Node expansion and node creation of the backward search.
//
// espandi_nodo enumerates every way a rule can lead into a stored node (an
// identification of the rule's index variables with node variables and a
// case vector), create_config1 builds the preimage of one of them and
// create_config2 turns a preimage into a stored node when no stored node
// covers it, testing it against the initial states.
#ifndef TESK_NEWCONFIG_H
#define TESK_NEWCONFIG_H

#include <string>
#include <vector>

#include "global.h"

namespace tesk_engine {

void espandi_nodo(int tail_node, char c, int* p_numbernodes, config* node_list,
                  int* p_max_used_index_var, int* p_safe, char* newformula);

void create_config1(node to_expand, char c, int* p_numbernodes, config* node_list,
                    int* p_max_used_index_var, int* p_safe, int* p_nuovo);

void create_config1bis(char* newformula, node to_expand, char c, int* p_numbernodes,
                       config* node_list, int* p_max_used_index_var, int* p_safe, int* p_nuovo,
                       int newvars, int* subst, char** terms_for_flattt);

void create_config2(char* newformula, node to_expand, char c, int* p_numbernodes,
                    config* node_list, int* p_max_used_index_var, int* p_safe, int* p_nuovo,
                    int newvars, int* subst, char** terms_for_flattt);

// The identifications of rule t's index variables offered for a node with n
// index variables, in enumeration order (y turning fastest): pairs (x, y) of
// node variables, a value n + 1 or n + 2 standing for a fresh variable. For a
// rule without index variables the only pair is (1, 1); for a one-variable
// rule y is always 1.
int identifications(int t, int n, int (*pairs)[2], int capacity);

// Which halves of the combinations of main-search node k have been tried:
// bit 1 those without a fresh variable, bit 2 those with one (the strict
// depth-first orders try them in two passes); 3 once fully expanded.
int expansion_phases(int k);
// Clears those records, and the count of rebuilds of the tree below each
// node (abstraction/refinement), for a new search.
void clear_expansion_phases();

// The top-level items of a conjunction text, in order.
void split_literals(const char* text, std::vector<std::string>& out);

// The conjunction text without each top-level literal that the literals kept
// so far imply (one solver test each; an unknown answer keeps the literal).
std::string without_implied_literals(const char* text);

}  // namespace tesk_engine

#endif  // TESK_NEWCONFIG_H
