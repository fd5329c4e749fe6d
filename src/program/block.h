// Blocks of a control-flow graph: straight-line boxes, loop heads (diamonds)
// and the error location. A block knows its predecessors and successors; an
// edge from a to b is recorded on both ends. Every block carries a creation
// sequence number, and all sets and maps of blocks are ordered by it, so the
// graph is walked in creation order on every run.
#ifndef KESTRIN_PROGRAM_BLOCK_H
#define KESTRIN_PROGRAM_BLOCK_H

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <vector>

#include "ast.h"
#include "tnode.h"

class Block;

struct BlockLess {
  bool operator()(const Block* a, const Block* b) const;
};

using BlockSet = std::set<Block*, BlockLess>;
// The location number of each block of a graph.
using BlockNames = std::map<Block*, unsigned, BlockLess>;

class Block {
 public:
  Block();
  virtual ~Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  uint64_t getId() const { return id; }

  virtual bool isDiamond() { return false; }
  virtual bool isBox() { return false; }
  virtual bool isError() { return false; }
  // Text dump of the block, blocks shown by their location numbers.
  virtual void print(std::ostream& os, BlockNames& names) = 0;
  // One Graphviz node statement followed by the block's edges.
  void printNodeDot(std::ostream& os, BlockNames& names) {
    printNodeStatementDot(os, names);
    printEdgeDot(os, names);
  }
  // The node statement alone.
  virtual void printNodeStatementDot(std::ostream& os, BlockNames& names) = 0;

  void addParent(Block* b) { parent_blocks.insert(b); }
  bool hasParent(Block* b) { return parent_blocks.count(b) != 0; }
  void removeParent(Block* b) { parent_blocks.erase(b); }
  unsigned getParentsSize() { return static_cast<unsigned>(parent_blocks.size()); }
  BlockSet::iterator parentsBegin() { return parent_blocks.begin(); }
  BlockSet::iterator parentsEnd() { return parent_blocks.end(); }

  void addGoto(Block* b) { goto_blocks.insert(b); }
  bool hasGoto(Block* b) { return goto_blocks.count(b) != 0; }
  void removeGoto(Block* b) { goto_blocks.erase(b); }
  unsigned getGotosSize() { return static_cast<unsigned>(goto_blocks.size()); }
  BlockSet::iterator gotosBegin() { return goto_blocks.begin(); }
  BlockSet::iterator gotosEnd() { return goto_blocks.end(); }
  BlockSet& getGotos() { return goto_blocks; }
  BlockSet& getParents() { return parent_blocks; }

  // Detaches the block from both ends of all its edges.
  void unlink();
  // The Graphviz edge statements leaving this block.
  void printEdgeDot(std::ostream& os, BlockNames& names);

  BlockSet parent_blocks;
  BlockSet goto_blocks;

 protected:
  // "  GOTO:" and one line per successor, shared by boxes and diamonds.
  void printGotos(std::ostream& os, BlockNames& names);

 private:
  uint64_t id;
};

inline bool BlockLess::operator()(const Block* a, const Block* b) const {
  return a->getId() < b->getId();
}

// Adds the edge from `from` to `to` on both ends.
void linkBlocks(Block* from, Block* to);

class Box : public Block {
 public:
  bool isBox() override { return true; }
  void print(std::ostream& os, BlockNames& names) override;
  void printNodeStatementDot(std::ostream& os, BlockNames& names) override;

  void addInstruction(Instruction* i) { instructions.push_back(i); }
  void addInstruction(std::vector<Instruction*>& is) {
    instructions.insert(instructions.end(), is.begin(), is.end());
  }
  void clearInstructions() { instructions.clear(); }
  unsigned getInstrSize() { return static_cast<unsigned>(instructions.size()); }
  Instruction* getInstruction(unsigned i) { return instructions[i]; }
  std::vector<Instruction*>& getInstructions() { return instructions; }
  bool hasCallInstructions();

  std::vector<Instruction*> instructions;
};

class Diamond : public Block {
 public:
  explicit Diamond(Tnode* inv = nullptr, int inv_line = 0)
      : invariant(inv), invariant_line(inv_line) {}
  bool isDiamond() override { return true; }
  void print(std::ostream& os, BlockNames& names) override;
  void printNodeStatementDot(std::ostream& os, BlockNames& names) override;

  void setInvariant(Tnode* inv) { invariant = inv; }
  Tnode* getInvariant() { return invariant; }
  // The source line of the loop's `invariant:` clause; 0 without one.
  int getInvariantLine() { return invariant_line; }

  Tnode* invariant;
  int invariant_line;
};

class ErrorBlock : public Block {
 public:
  bool isError() override { return true; }
  void print(std::ostream& os, BlockNames& names) override;
  void printNodeStatementDot(std::ostream& os, BlockNames& names) override;
};

#endif
