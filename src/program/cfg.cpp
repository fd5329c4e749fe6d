/*
 * Turns a statement tree into a graph of linked blocks, removes what control cannot reach, and
 * prints the result. Each buildCFG_ method receives the box where control stands, appends to it or
 * links new blocks behind it, and returns the box where the next statement goes on. Branch and
 * loop conditions become assumptions at the head of the successor boxes, so edges need no labels.
 * A new block has to be inserted as well as linked, since insertion gives it its number and the
 * clean-up looks only at inserted blocks.
 */
#include "cfg.h"

#include <cstdlib>
#include <iostream>
#include <vector>

#include "global.h"
#include "options.h"
#include "tstore.h"

unsigned CFG::getLocation(Block* b) {
  auto it = cfg_blocks_names.find(b);
  return it == cfg_blocks_names.end() ? 0 : it->second;
}

void CFG::insert(Block* b) {
  // Inserting a block again keeps its first number and uses up no new one.
  if (!cfg_blocks.insert(b).second) return;
  unsigned n = next_location++;
  cfg_blocks_names[b] = n;
  if (config && config->verbosity > 2)
    std::cerr << "(" << static_cast<const void*>(b) << ") --> 'block_" << n << "'" << std::endl;
}

void CFG::insert(BlockSet& blocks) {
  for (Block* b : blocks) insert(b);
}

void CFG::erase(Block* b) {
  // The order matters: both containers compare blocks by reading their ids, and the neighbours
  // still point here, so the block must leave all of them before it is destroyed.
  b->unlink();
  cfg_blocks_names.erase(b);
  cfg_blocks.erase(b);
  delete b;
}

void CFG::makeFixedBlocks() {
  // insert numbers blocks in call order, so this has to run before anything else enters the graph.
  cfg_error = new ErrorBlock();
  insert(cfg_error);
  cfg_start = new Box();
  insert(cfg_start);
  cfg_end = new Box();
  insert(cfg_end);
}

void CFG::buildCFG(Instruction* body) {
  makeFixedBlocks();
  // When the body ends in a return, `last` is the unreachable box made after it; its edge to the
  // end disappears with it in the clean-up.
  Box* last = buildCFG_Instruction(body, cfg_start);
  linkBlocks(last, cfg_end);
  handleDanglingBlocks();
}

Box* CFG::buildCFG_Instruction(Instruction* i, Box* current) {
  // A missing statement (an absent body) adds nothing.
  if (!i) return current;
  if (i->isAssignment()) return buildCFG_Assignment(static_cast<Assignment*>(i), current);
  if (i->isIfThenElse()) return buildCFG_IfThenElse(static_cast<IfThenElse*>(i), current);
  if (i->isWhile()) return buildCFG_While(static_cast<While*>(i), current);
  if (i->isEmpty()) return current;
  if (i->isAssertion()) return buildCFG_Assertion(static_cast<Assertion*>(i), current);
  if (i->isAssumption()) return buildCFG_Assumption(static_cast<Assumption*>(i), current);
  if (i->isCompound()) return buildCFG_Compound(static_cast<CompoundInstr*>(i), current);
  if (i->isReturn()) return buildCFG_Return(static_cast<Return*>(i), current);
  if (i->isCall()) return buildCFG_Call(static_cast<Call*>(i), current);
  std::cerr << "ERROR! Something went wrong" << std::endl;
  std::exit(1);
}

Box* CFG::buildCFG_Assignment(Assignment* i, Box* current) {
  current->addInstruction(i);
  return current;
}

Box* CFG::buildCFG_IfThenElse(IfThenElse* i, Box* current) {
  Box* then_box = new Box();
  insert(then_box);
  Box* else_box = new Box();
  insert(else_box);
  linkBlocks(current, then_box);
  linkBlocks(current, else_box);
  then_box->addInstruction(new Assumption(i->getCondition()));
  else_box->addInstruction(new Assumption(tstore->mkNot(i->getCondition())));

  Box* then_end = buildCFG_Instruction(i->getIfBranch(), then_box);
  Box* else_end = else_box;
  // Without an else branch, the box holding just the negated condition leads straight to the join.
  if (i->getElseBranch()) else_end = buildCFG_Instruction(i->getElseBranch(), else_box);

  Box* join = new Box();
  insert(join);
  linkBlocks(then_end, join);
  linkBlocks(else_end, join);
  return join;
}

Box* CFG::buildCFG_While(While* i, Box* current) {
  Diamond* head = new Diamond(i->getInvariant(), i->invariant_line);
  insert(head);
  Box* body_box = new Box();
  insert(body_box);
  linkBlocks(current, head);
  linkBlocks(head, body_box);
  body_box->addInstruction(new Assumption(i->getCondition()));

  Box* body_end = buildCFG_Instruction(i->getBody(), body_box);
  // The back edge starts where the body ends, which differs from body_box once the body itself
  // branches or loops.
  linkBlocks(body_end, head);

  Box* exit_box = new Box();
  insert(exit_box);
  linkBlocks(head, exit_box);
  exit_box->addInstruction(new Assumption(tstore->mkNot(i->getCondition())));
  return exit_box;
}

Box* CFG::buildCFG_Assertion(Assertion* i, Box* current) {
  Box* error_branch = new Box();
  insert(error_branch);
  Box* pass = new Box();
  insert(pass);
  linkBlocks(current, error_branch);
  linkBlocks(current, pass);
  linkBlocks(error_branch, cfg_error);
  error_branch->addInstruction(new Assumption(
      tstore->mkNot(i->getAssertion()), {SourceOrigin::Kind::Assertion, i->getLine()}));
  // When isQF rejects the assertion, `pass` gets no assumption, so runs that violate it also
  // continue there, besides taking the branch to the error block.
  if (tstore->isQF(i->getAssertion())) pass->addInstruction(new Assumption(i->getAssertion()));
  return pass;
}

Box* CFG::buildCFG_Assumption(Assumption* i, Box* current) {
  Box* box = new Box();
  insert(box);
  linkBlocks(current, box);
  // The statement object itself goes into the box, not a copy.
  box->addInstruction(i);
  return box;
}

Box* CFG::buildCFG_Compound(CompoundInstr* i, Box* current) {
  for (Instruction* s : i->instructions) current = buildCFG_Instruction(s, current);
  return current;
}

Box* CFG::buildCFG_Return(Return*, Box* current) {
  linkBlocks(current, cfg_end);
  // Whatever follows the return lands in a box nothing leads to, and is
  // removed with the other unreachable blocks.
  Box* dead = new Box();
  insert(dead);
  return dead;
}

Box* CFG::buildCFG_Call(Call* i, Box* current) {
  if (inlining) return buildCFG_InlineCall(i, current);
  return buildCFG_StandardCall(i, current);
}

Box* CFG::buildCFG_StandardCall(Call* i, Box* current) {
  Box* holder = current;
  // A call stands alone in its box: an empty current box is reused, a filled one is left behind,
  // and what follows goes into `next`. For example, x = 1; f(); y = 2 gives three boxes with one
  // instruction each.
  if (current->getInstrSize() > 0) {
    holder = new Box();
    insert(holder);
    linkBlocks(current, holder);
  }
  holder->addInstruction(i);
  Box* next = new Box();
  insert(next);
  linkBlocks(holder, next);
  return next;
}

void CFG::detectReachableBlocks(Block* from, BlockSet& reached) {
  // Depth-first, with an explicit stack: long straight-line programs make
  // deep graphs.
  std::vector<Block*> stack{from};
  while (!stack.empty()) {
    Block* b = stack.back();
    stack.pop_back();
    // A block can be on the stack several times, once per edge found to it; only the first visit
    // expands it, which also ends the walk on loops.
    if (!reached.insert(b).second) continue;
    // Pushed in reverse, so the successor created first is popped first.
    for (auto it = b->goto_blocks.rbegin(); it != b->goto_blocks.rend(); ++it) stack.push_back(*it);
  }
}

// Must run after the last box is linked to cfg_end; in a body without a return, the end block
// would otherwise count as unreachable and be deleted.
void CFG::handleDanglingBlocks() {
  BlockSet reached;
  detectReachableBlocks(cfg_start, reached);
  std::vector<Block*> dangling;
  for (Block* b : cfg_blocks) {
    if (reached.count(b)) continue;
    if (config && config->verbosity > 2)
      std::cerr << "Block B" << getLocation(b) << " (" << static_cast<const void*>(b)
                << ") is not reachable!" << std::endl;
    // Collected first and erased later, because erase removes entries from the set this loop
    // walks.
    dangling.push_back(b);
  }
  // The error block stays even when nothing reaches it: location 1 exists
  // in every graph.
  for (Block* b : dangling)
    if (b != cfg_error) erase(b);
}

void CFG::printDotCFG(std::ostream& os) {
  for (Block* b : cfg_blocks) {
    if (b != cfg_start && b != cfg_end) {
      b->printNodeDot(os, cfg_blocks_names);
      continue;
    }
    // The edges stay outside the rank group: an edge inside it would pull
    // its other end into the same rank, and Graphviz rejects a graph whose
    // start leads straight to the end (both ranks would hold the end).
    os << (b == cfg_start ? "{ rank = source;" : "{ rank = sink;") << std::endl;
    b->printNodeStatementDot(os, cfg_blocks_names);
    os << "}" << std::endl;
    b->printEdgeDot(os, cfg_blocks_names);
  }
}

void CFG::printCFG(std::ostream& os) {
  os << "  STARTING BLOCK: B" << getLocation(cfg_start) << std::endl;
  os << "  ENDING BLOCK: B" << getLocation(cfg_end) << std::endl;
  os << "  ERROR BLOCK: B" << getLocation(cfg_error) << std::endl;
  os << std::endl;
  // Gaps in the printed numbers are blocks erased as unreachable, since numbers are not reused.
  for (Block* b : cfg_blocks) {
    b->print(os, cfg_blocks_names);
    os << std::endl;
  }
}
