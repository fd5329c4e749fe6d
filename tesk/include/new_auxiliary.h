// Index-variable elimination: removes from a node formula the index variables
// that index no local array cell and that an equality defines.
#ifndef TESK_NEW_AUXILIARY_H
#define TESK_NEW_AUXILIARY_H

#include <cstddef>

#include "global.h"

namespace tesk_engine {

int eliminate_variables(char* formula, int oldnumvar, char c, int nref, int* eliminated,
                        std::size_t cap = WORK_BUFFER_SIZE);

}  // namespace tesk_engine

#endif  // TESK_NEW_AUXILIARY_H
