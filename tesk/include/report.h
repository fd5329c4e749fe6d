// The report of a finished search (option -r): a LaTeX document listing the
// synthesized invariants and every node with its status and formula, and a
// Graphviz graph of the search tree.
#ifndef TESK_REPORT_H
#define TESK_REPORT_H

#include "global.h"

namespace tesk_engine {

// Writes "<name>.report.tex" and "<name>.report.dot" (replacing older files)
// from the node table and the proved invariants, and, unless silent, says
// where they are. A file that cannot be written, or a name too long for the
// 99-character file names, is reported on standard output and skipped; the
// run goes on either way.
void print_latex_rep(const char* name);

}  // namespace tesk_engine

#endif  // TESK_REPORT_H
