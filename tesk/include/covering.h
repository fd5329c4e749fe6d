// Covering lists of abstraction/refinement and backward simplification.
// List entries are allocated with std::malloc and freed with std::free.
#ifndef TESK_COVERING_H
#define TESK_COVERING_H

#include "global.h"

namespace tesk_engine {

// A new entry holding `numero` in front of `list`.
lista_nodi* push_front(lista_nodi* list, int numero);

// Frees every entry of the list.
void free_list(lista_nodi* list);

// Undoes every covering recorded by node `numero_nodo`.
void uncover(int numero_nodo);

// Undoes every covering recorded by the proper descendants of `numero_nodo`.
void bbss_uncover(int numero_nodo);

// Unlinks and frees the negative entries after the first; returns the list.
lista_nodi* eliminate_negative_entries(lista_nodi* lista);

// Drops (greedily, in list order) the covering nodes the others make
// unnecessary for covering `nodo`.
void minimize_covering(lista_nodi* covering, const config& nodo);

// 1 when node `tail_node` is covered by the other nodes (it is then marked
// deleted), 0 otherwise.
int back_simplify(int tail_node, config* node_list, char c, int* p_numbernodes);

}  // namespace tesk_engine

#endif  // TESK_COVERING_H
