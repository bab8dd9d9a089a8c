// A tree cursor for walks that visit every node: the moves of tree-sitter's TSTreeCursor
// (first child, next sibling, parent, current node and its field) at less than half the cost.
// TSTreeCursor rebuilds a child iterator through a function pointer on every step; walking the
// whole tree twice over with it cost as much as a third of the parse. This cursor keeps its
// place in the runtime's own tree records instead, so it depends on the runtime's private
// headers: the runtime is pinned (third_party/package-lock.json), and a test holds every move
// of this cursor to TSTreeCursor's answer on real files.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include <tree_sitter/api.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LwCursorEntry LwCursorEntry;

typedef struct {
  const TSTree* tree;
  LwCursorEntry* entries;
  uint32_t size;
  uint32_t capacity;
} LwCursor;

// A cursor that owns nothing yet; lw_cursor_delete frees what it grew.
void lw_cursor_init(LwCursor* self);
void lw_cursor_delete(LwCursor* self);
// Stands on `node`, which becomes the top: the cursor never climbs above it.
void lw_cursor_reset(LwCursor* self, TSNode node);
bool lw_cursor_goto_first_child(LwCursor* self);
bool lw_cursor_goto_next_sibling(LwCursor* self);
bool lw_cursor_goto_parent(LwCursor* self);
TSNode lw_cursor_current_node(const LwCursor* self);
TSFieldId lw_cursor_current_field_id(const LwCursor* self);

#ifdef __cplusplus
}
#endif
