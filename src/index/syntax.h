// Reading one parsed file: node texts and lines, child iteration, and a pool of cursors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "index/arena.h"
#include "index/grammar.h"
#include "index/walk_cursor.h"

namespace lw {

// Tree cursors to reuse: creating one allocates, and the walk iterates children of many nodes.
// Cursors are taken and given back in nested (last in, first out) order.
class CursorPool {
 public:
  CursorPool() = default;
  ~CursorPool();
  CursorPool(const CursorPool&) = delete;
  CursorPool& operator=(const CursorPool&) = delete;

  LwCursor take(TSNode node);
  void give(LwCursor cursor);

 private:
  std::vector<LwCursor> free_;
};

// The source text of a parsed file with the grammar's ids; everything the readers need,
// and the arena that keeps the file's records.
struct Syntax {
  std::string_view text;
  const Grammar& g;
  CursorPool& cursors;
  Arena& arena;

  std::string_view text_of(TSNode n) const {
    if (ts_node_is_null(n)) return {};
    uint32_t start = ts_node_start_byte(n), end = ts_node_end_byte(n);
    if (start > text.size() || end > text.size() || end < start) return {};
    return text.substr(start, end - start);
  }
  bool is(TSNode n, TSSymbol kind) const { return !ts_node_is_null(n) && ts_node_symbol(n) == kind; }
  TSNode field(TSNode n, TSFieldId id) const { return ts_node_child_by_field_id(n, id); }
};

// 1-based line of a node's first character.
inline uint32_t line_of(TSNode n) { return ts_node_start_point(n).row + 1; }
// 1-based line of a node's last character.
inline uint32_t end_line_of(TSNode n) { return ts_node_end_point(n).row + 1; }

// Iterates the children of one node in order without the quadratic cost of indexed access:
//   Children it(syntax, node); TSNode c; while (it.next(c)) ...
class Children {
 public:
  Children(const Syntax& s, TSNode parent);
  ~Children();
  Children(const Children&) = delete;
  Children& operator=(const Children&) = delete;

  // Every child, named or not.
  bool next(TSNode& child);
  // Named children only.
  bool next_named(TSNode& child);
  // The field of the child last returned (0 when it has none).
  TSFieldId field() const { return lw_cursor_current_field_id(&cursor_); }

 private:
  CursorPool& pool_;
  LwCursor cursor_;
  bool started_ = false;
  bool done_ = false;
};

// The first named child that is not a comment, or a null node.
TSNode first_named_child(const Syntax& s, TSNode n);

}  // namespace lw

namespace lw {

// Visits `root` and its descendants depth first in document order, without recursion.
// `visit(node)` returns whether to go into that node's children.
template <class Visit>
void preorder(const Syntax& s, TSNode root, Visit visit) {
  if (!visit(root)) return;
  LwCursor c = s.cursors.take(root);
  uint32_t depth = 0;
  bool descend = true;
  for (;;) {
    if (descend && lw_cursor_goto_first_child(&c)) {
      ++depth;
    } else {
      bool moved = false;
      while (depth > 0) {
        if (lw_cursor_goto_next_sibling(&c)) {
          moved = true;
          break;
        }
        lw_cursor_goto_parent(&c);
        --depth;
      }
      if (!moved) break;
    }
    descend = visit(lw_cursor_current_node(&c));
  }
  s.cursors.give(c);
}

}  // namespace lw
