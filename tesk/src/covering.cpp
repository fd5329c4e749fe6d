// Covering lists (abstraction/refinement) and backward simplification. A
// covered node is marked deleted and recorded in the `covered_nodes` list of
// each node that covers it, so that the covering can be undone when one of
// those nodes is refined or removed. Negative entries are tombstones.
#include "covering.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fixpoint.h"
#include "new_auxiliary_context.h"

namespace tesk_engine {

// The caller must keep the returned head. Entries come from malloc and have to be released with
// free.
lista_nodi* push_front(lista_nodi* list, int numero) {
  auto* e = static_cast<lista_nodi*>(std::malloc(sizeof(lista_nodi)));
  if (e == nullptr) {
    std::printf("\nError: out of memory!\n");
    engine_exit(0);
  }
  e->numero = numero;
  e->next = list;
  return e;
}

void free_list(lista_nodi* list) {
  while (list != nullptr) {
    lista_nodi* next = list->next;
    std::free(list);
    list = next;
  }
}

namespace {

bool list_holds(const lista_nodi* l, int numero) {
  for (; l != nullptr; l = l->next)
    if (l->numero == numero) return true;
  return false;
}

// Overwrites every entry `e` in every node's list with the uncovering tombstone.
void tombstone_everywhere(int e) {
  // Entries are marked and not unlinked, so the list that drain_and_revive is walking stays
  // intact.
  for (int m = 0; m <= numbernodes; ++m)
    for (lista_nodi* l = node_list[m].covered_nodes; l != nullptr; l = l->next)
      if (l->numero == e) l->numero = UNCOVERED_TOMBSTONE;
}

// Takes the entries of node n's list one at a time, reviving the deleted
// nodes among them; `report` prints the message for one revived node.
template <typename Report>
void drain_and_revive(int n, Report report) {
  while (lista_nodi* l = node_list[n].covered_nodes) {
    // Copied first, because tombstone_everywhere overwrites l->numero.
    int e = l->numero;
    // The sign test must come first, since a tombstone is no valid index.
    if (e >= 0 && node_list[e].deleted == 'y') {
      node_list[e].deleted = 'n';
      --deletednodes;
      if (!silent) report(e);
      // A revived node is no longer covered by anyone, so its entries under other coverers must go
      // as well.
      tombstone_everywhere(e);
    }
    node_list[n].covered_nodes = l->next;
    std::free(l);
  }
}

bool descends_from(int k, int m) {
  // Starts at the father, so a node does not count as its own descendant. A negative father ends
  // the chain.
  for (int f = node_list[k].father; f >= 0; f = node_list[f].father)
    if (f == m) return true;
  return false;
}

}  // namespace

void uncover(int numero_nodo) {
  drain_and_revive(numero_nodo, [numero_nodo](int e) {
    std::printf("\nNode %d is uncovered! (because covering node %d is refined)", e, numero_nodo);
  });
}

// Drains the lists of all descendants but not that of numero_nodo itself, which back_simplify
// still needs to hand over afterwards.
void bbss_uncover(int numero_nodo) {
  for (int k = 0; k <= numbernodes; ++k) {
    if (!descends_from(k, numero_nodo)) continue;
    drain_and_revive(k, [numero_nodo, k](int e) {
      std::printf("\nNode %d is uncovered! ", e);
      std::printf("(the ancestor %d of covering node %d is going to be covered or removed or "
                  "re-built)",
                  numero_nodo, k);
    });
  }
  // Sweeps out the tombstones that the draining left in the other lists.
  for (int m = 0; m <= numbernodes; ++m)
    node_list[m].covered_nodes = eliminate_negative_entries(node_list[m].covered_nodes);
}

// Removes negative entries except the first, which stays even if negative: -1, 5, -2, 7 becomes
// -1, 5, 7. The head therefore never changes and callers may ignore the result, but every reader
// must still skip negative numbers.
lista_nodi* eliminate_negative_entries(lista_nodi* lista) {
  if (lista == nullptr) return lista;
  lista_nodi* prev = lista;
  while (lista_nodi* l = prev->next) {
    if (l->numero < 0) {
      prev->next = l->next;
      std::free(l);
    } else {
      prev = l;
    }
  }
  return lista;
}

// Drops coverers that are not needed. With the node's formula asserted, each one is left out in
// turn; if the tests from the others already give unsat, it is superfluous.
void minimize_covering(lista_nodi* covering, const config& nodo) {
  smt_send("(push)");
  std::string cmd = "(assert (and ";
  cmd += nodo.description ? nodo.description : "";
  cmd += "))";
  smt_send(cmd);
  for (lista_nodi* p = covering; p != nullptr; p = p->next) {
    if (p->numero < 0) continue;
    smt_send("(push)");
    int count = 0;
    // Coverers dropped in earlier rounds are negative by now and are left out too, so two that can
    // replace each other are not both removed.
    for (lista_nodi* q = covering; q != nullptr; q = q->next)
      if (q != p && q->numero >= 0)
        count = testa_fixed(node_list[q->numero], nodo.info, nodo.info_bounded, nullptr,
                            nodo.var, 'r', count);
    // With count 0 there is no other coverer to rely on, so p stays.
    if (count > 0 && smt_check() == smt_answer::unsat) p->numero = MINIMIZED_TOMBSTONE;
    smt_send("(pop)");
  }
  smt_send("(pop)");
  eliminate_negative_entries(covering);
}

// Returns 1 if the node was deleted and 0 if it stays. The parameter node_list hides the global
// array, while uncovering and minimization work on the global one.
int back_simplify(int tail_node, config* node_list, char c, int* p_numbernodes) {
  if (forward_tests == 'y') return 0;
  config& nd = node_list[tail_node];
  const char* d = nd.description ? nd.description : "";
  std::size_t len = std::strlen(d);
  // newformula is a shared buffer, so the length is checked before the copy.
  check_fits(len, WORK_BUFFER_SIZE, "a node formula");
  std::memcpy(newformula, d, len + 1);

  lista_nodi* covering = nullptr;
  // The -1 is a placeholder head. It survives eliminate_negative_entries, so covering stays valid
  // while real coverers behind it are removed.
  if (c == 'r' && cegar > 0) covering = push_front(nullptr, -1);
  char comment[80];
  std::snprintf(comment, sizeof comment, ";;Backward simplification test for  node %d ",
                tail_node);
  smt_send(comment);
  int r = fixpoint_check(nd.info, nd.info_bounded, nd.info_count, nd.var, c, newformula, node_list,
                         p_numbernodes, tail_node, covering);
  if (!r) {
    free_list(covering);
    return 0;
  }
  // In these modes only the flag is set; deletednodes and the covering lists are left alone.
  if (c == 'i' || c == 'a') {
    nd.deleted = 'y';
    free_list(covering);
    return 1;
  }
  if (cegar == 0) {
    nd.deleted = 'y';
    ++deletednodes;
    if (!silent) std::printf("\n node %d is deleted!", tail_node);
    free_list(covering);
    return 1;
  }

  // Has to run before the coverers are recorded, so that superfluous ones never get an entry.
  if (covering_minimization == 'y') minimize_covering(covering, nd);
  nd.deleted = 'y';
  ++deletednodes;
  bbss_uncover(tail_node);
  bool any = false;
  // Only the placeholder or tombstones may be left, in which case there is no coverer to record.
  for (lista_nodi* l = covering; l != nullptr; l = l->next) any = any || l->numero >= 0;
  if (!any) {
    if (!silent) std::printf("\n node %d is deleted!", tail_node);
  } else {
    if (weak_test == 'y') {
      // Only the last covering node stays.
      lista_nodi* last = nullptr;
      for (lista_nodi* l = covering->next; l != nullptr; l = l->next)
        if (l->numero >= 0) last = l;
      for (lista_nodi* l = covering->next; l != nullptr; l = l->next)
        if (l != last) l->numero = MINIMIZED_TOMBSTONE;
      eliminate_negative_entries(covering);
    }
    ++nd.coverings_number;
    if (!silent) {
      if (verbosity <= 1)
        std::printf("\n*** node %d is covered ", tail_node);
      else if (weak_test == 'y')
        std::printf("\n*** node %d is covered by node ", tail_node);
      else
        std::printf("\n*** node %d is covered by nodes ", tail_node);
      if (verbosity > 1)
        for (lista_nodi* l = covering; l != nullptr; l = l->next)
          if (l->numero >= 0) std::printf("%d, ", l->numero);
    }
    // Each coverer takes over the nodes that tail_node covered. If 4 covered 2 and 9 now covers 4,
    // the list of 9 receives both 4 and 2.
    for (lista_nodi* l = covering; l != nullptr; l = l->next) {
      int e = l->numero;
      if (e < 0) continue;
      config& coverer = node_list[e];
      coverer.covered_nodes = push_front(coverer.covered_nodes, tail_node);
      for (lista_nodi* q = nd.covered_nodes; q != nullptr; q = q->next)
        if (!list_holds(coverer.covered_nodes, q->numero))
          coverer.covered_nodes = push_front(coverer.covered_nodes, q->numero);
    }
    // Emptied only after every coverer has copied it; a deleted node must not go on acting as a
    // coverer.
    while (lista_nodi* q = nd.covered_nodes) {
      if (verbosity > 1 && !silent && q->numero >= 0) {
        std::printf("\nNode %d is now covered by nodes ", q->numero);
        for (int r2 = 0; r2 <= *p_numbernodes; ++r2)
          if (r2 != tail_node && list_holds(node_list[r2].covered_nodes, q->numero))
            std::printf("%d ", r2);
      }
      nd.covered_nodes = q->next;
      std::free(q);
    }
  }
  // The coverers hold entries of their own, so this temporary list can be released.
  free_list(covering);
  return 1;
}

}  // namespace tesk_engine
