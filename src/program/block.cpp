/*
 * Keeps the two ends of every control-flow edge in step and writes blocks as text or as Graphviz
 * statements. An edge lives in two sets, the successors of its source and the parents of its
 * target; linkBlocks and unlink change both together. The print methods take the number map from
 * the caller, because a block itself holds only its creation id.
 */
#include "block.h"

#include <vector>

namespace {

// One counter serves the blocks of all graphs, while location numbers are handed out per graph.
uint64_t next_block_id = 0;

// The number of `b`, without adding an entry for a block the graph lacks.
unsigned nameOf(BlockNames& names, Block* b) {
  auto it = names.find(b);
  // 0 can mean "not in the graph" because CFG numbers its blocks from 1.
  return it == names.end() ? 0 : it->second;
}

}  // namespace

Block::Block() : id(next_block_id++) {}

void linkBlocks(Block* from, Block* to) {
  from->addGoto(to);
  to->addParent(from);
}

void Block::unlink() {
  // Each loop erases from the neighbours' sets, not from the one it walks. This holds for a
  // self-edge too: the first loop takes the block out of its own goto_blocks, so the second no
  // longer meets it.
  for (Block* p : parent_blocks) p->removeGoto(this);
  for (Block* s : goto_blocks) s->removeParent(this);
  parent_blocks.clear();
  goto_blocks.clear();
}

void Block::printEdgeDot(std::ostream& os, BlockNames& names) {
  unsigned n = nameOf(names, this);
  // Only outgoing edges are written, so an edge appears once when every block prints its own.
  for (Block* s : goto_blocks) os << "B" << n << " -> B" << nameOf(names, s) << ";" << std::endl;
}

void Block::printGotos(std::ostream& os, BlockNames& names) {
  os << "  GOTO:" << std::endl;
  for (Block* s : goto_blocks) os << "    block_" << nameOf(names, s) << std::endl;
}

bool Box::hasCallInstructions() {
  for (Instruction* i : instructions)
    if (i->isCall()) return true;
  return false;
}

void Box::print(std::ostream& os, BlockNames& names) {
  unsigned n = nameOf(names, this);
  os << "BOX 'block_" << n << "'" << std::endl;
  for (Instruction* i : instructions) {
    os << "  I: ";
    i->print(os, 0);
    os << std::endl;
  }
  printGotos(os, names);
  os << "END BOX 'block_" << n << "'" << std::endl;
}

void Box::printNodeStatementDot(std::ostream& os, BlockNames& names) {
  unsigned n = nameOf(names, this);
  // The output holds a literal \l, which Graphviz reads as a line break that left-aligns the text
  // before it.
  os << "B" << n << " [label = \"B" << n << ": \\l ";
  for (Instruction* i : instructions) {
    i->print(os, 0);
    os << " \\l ";
  }
  os << "\\l\"];" << std::endl;
}

void Diamond::print(std::ostream& os, BlockNames& names) {
  unsigned n = nameOf(names, this);
  os << "BRANCH 'block_" << n << "'" << std::endl;
  if (invariant) {
    os << "  INVARIANT ";
    invariant->print(os);
    os << std::endl;
  }
  printGotos(os, names);
  os << "END BRANCH 'block_" << n << "'" << std::endl;
}

void Diamond::printNodeStatementDot(std::ostream& os, BlockNames& names) {
  unsigned n = nameOf(names, this);
  os << "B" << n << " [style=filled,label = \"B" << n << ": \\l@INV: '";
  if (invariant) invariant->print(os);
  os << "'\\l\"];" << std::endl;
}

void ErrorBlock::print(std::ostream& os, BlockNames& names) {
  os << "ERROR BLOCK 'block_" << nameOf(names, this) << "'" << std::endl;
}

void ErrorBlock::printNodeStatementDot(std::ostream& os, BlockNames& names) {
  unsigned n = nameOf(names, this);
  os << "B" << n << " [style=filled, fillcolor=red, label = \"B" << n << "\\lERROR;\"];"
     << std::endl;
}
