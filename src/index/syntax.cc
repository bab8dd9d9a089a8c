/*
 * Pools tree cursors and iterates a node's children with them. Children takes a cursor when it is
 * built and gives it back when destroyed, so iterators end in reverse order of creation.
 */
#include "index/syntax.h"

namespace lw {

CursorPool::~CursorPool() {
  for (auto& c : free_) lw_cursor_delete(&c);
}

// Hands back the cursor given most recently, allocating only when none is free; reset re-roots it
// at `node` either way.
LwCursor CursorPool::take(TSNode node) {
  LwCursor c;
  if (free_.empty()) {
    lw_cursor_init(&c);
  } else {
    c = free_.back();
    free_.pop_back();
  }
  lw_cursor_reset(&c, node);
  return c;
}

void CursorPool::give(LwCursor cursor) { free_.push_back(cursor); }

Children::Children(const Syntax& s, TSNode parent) : pool_(s.cursors), cursor_(s.cursors.take(parent)) {}

Children::~Children() { pool_.give(cursor_); }

bool Children::next(TSNode& child) {
  if (done_) return false;
  // The first call enters the children and later calls step to the next sibling; done_ keeps a
  // finished iterator from starting again.
  bool moved = started_ ? lw_cursor_goto_next_sibling(&cursor_) : lw_cursor_goto_first_child(&cursor_);
  started_ = true;
  if (!moved) {
    done_ = true;
    return false;
  }
  child = lw_cursor_current_node(&cursor_);
  return true;
}

bool Children::next_named(TSNode& child) {
  while (next(child)) {
    if (ts_node_is_named(child)) return true;
  }
  return false;
}

TSNode first_named_child(const Syntax& s, TSNode n) {
  Children it(s, n);
  TSNode c;
  while (it.next_named(c)) {
    if (!s.is(c, s.g.comment)) return c;
  }
  return TSNode{};
}

}  // namespace lw
