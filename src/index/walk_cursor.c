/*
 * Walks a tree-sitter tree over its internal subtrees with a stack of entries, one per level from
 * the node given to reset down to the current node. Hidden nodes with visible descendants are
 * pushed too, so sibling moves and field lookups pass through them, while only visible entries
 * become current or serve as parents. The array grows by doubling and survives resets; init and
 * delete bracket its life, and reset must come before any move.
 */
#include "walk_cursor.h"

#include <stdlib.h>

#include "language.h"
#include "subtree.h"
#include "tree.h"

// One level of the path. structural_child_index counts only the non-extra siblings before the
// child and indexes the parent's alias sequence and field map; position is where the child's text
// starts.
struct LwCursorEntry {
  const Subtree* subtree;
  Length position;
  uint32_t child_index;
  uint32_t structural_child_index;
  TSSymbol alias;
  bool visible;
};

static void push(LwCursor* self, LwCursorEntry entry) {
  if (self->size == self->capacity) {
    // Capacity doubles from 32, so the 33rd push grows the array to 64 entries.
    uint32_t capacity = self->capacity ? self->capacity * 2 : 32;
    LwCursorEntry* grown = realloc(self->entries, capacity * sizeof(LwCursorEntry));
    if (!grown) abort();
    self->entries = grown;
    self->capacity = capacity;
  }
  self->entries[self->size++] = entry;
}

void lw_cursor_init(LwCursor* self) {
  self->tree = NULL;
  self->entries = NULL;
  self->size = 0;
  self->capacity = 0;
}

void lw_cursor_delete(LwCursor* self) {
  free(self->entries);
  lw_cursor_init(self);
}

// Drops the old path but keeps the array; the start node is the root entry and counts as visible.
void lw_cursor_reset(LwCursor* self, TSNode node) {
  self->tree = node.tree;
  self->size = 0;
  LwCursorEntry entry = {
      .subtree = (const Subtree*)node.id,
      .position = {ts_node_start_byte(node), ts_node_start_point(node)},
      .child_index = 0,
      .structural_child_index = 0,
      .alias = (TSSymbol)node.context[3],
      .visible = true,
  };
  push(self, entry);
}

// Stands on the first visible node among the children of entry `parent`, starting with child
// `index` (whose position and structural index are given), looking through hidden children.
// Pushes nothing when there is none.
static bool enter_children(LwCursor* self, uint32_t parent, uint32_t index, uint32_t structural, Length position) {
  const TSLanguage* language = self->tree->language;
  for (;;) {
    Subtree p = *self->entries[parent].subtree;
    uint32_t count = ts_subtree_child_count(p);
    if (index >= count) return false;
    const Subtree* children = ts_subtree_children(p);
    const TSSymbol* aliases = ts_language_alias_sequence(language, p.ptr->production_id);
    bool hidden_found = false;
    for (;;) {
      const Subtree* child = &children[index];
      bool visible = ts_subtree_visible(*child);
      bool extra = ts_subtree_extra(*child);
      TSSymbol alias = 0;
      // Extras take no alias, and an aliased child is shown even when its own symbol is hidden.
      if (!extra && aliases && aliases[structural]) {
        alias = aliases[structural];
        visible = true;
      }
      // A hidden child is entered only when it has visible descendants; one without any is skipped
      // whole.
      if (visible || ts_subtree_visible_child_count(*child) > 0) {
        LwCursorEntry entry = {child, position, index, structural, alias, visible};
        push(self, entry);
        if (visible) return true;
        hidden_found = true;
        break;
      }
      if (!extra) structural++;
      if (++index >= count) return false;
      // The next child starts after this one's size plus the next one's padding: a child at byte
      // 10 of size 5, then padding 1, gives byte 16.
      position = length_add(length_add(position, ts_subtree_size(*child)), ts_subtree_padding(children[index]));
    }
    if (!hidden_found) return false;
    // A hidden node with visible descendants: its first visible one is the answer.
    parent = self->size - 1;
    index = 0;
    structural = 0;
  }
}

bool lw_cursor_goto_first_child(LwCursor* self) {
  LwCursorEntry* top = &self->entries[self->size - 1];
  if (ts_subtree_child_count(*top->subtree) == 0) return false;
  uint32_t size = self->size;
  // Restoring the size drops any hidden entries pushed by a search that found nothing.
  if (enter_children(self, size - 1, 0, 0, top->position)) return true;
  self->size = size;
  return false;
}

bool lw_cursor_goto_next_sibling(LwCursor* self) {
  uint32_t size = self->size;
  // Tries the next child at each level from the top up, climbing through hidden parents, whose
  // later children are siblings of the current node too.
  for (uint32_t level = size - 1; level > 0; --level) {
    const LwCursorEntry* e = &self->entries[level];
    const LwCursorEntry* p = &self->entries[level - 1];
    Subtree ps = *p->subtree;
    uint32_t next = e->child_index + 1;
    if (next < ts_subtree_child_count(ps)) {
      Length position = length_add(length_add(e->position, ts_subtree_size(*e->subtree)),
                                   ts_subtree_padding(ts_subtree_children(ps)[next]));
      uint32_t structural = e->structural_child_index + (ts_subtree_extra(*e->subtree) ? 0 : 1);
      // Cutting the path to this level lets the sibling replace the current entry.
      self->size = level;
      if (enter_children(self, level - 1, next, structural, position)) return true;
      self->size = size;
    }
    // Past the last child of a visible parent: no sibling. A hidden parent's siblings are ours.
    if (self->entries[level - 1].visible) break;
  }
  self->size = size;
  return false;
}

bool lw_cursor_goto_parent(LwCursor* self) {
  // Pops to the nearest visible ancestor; with only the root entry the loop never runs and the
  // answer is false.
  for (uint32_t i = self->size - 1; i-- > 0;) {
    if (self->entries[i].visible) {
      self->size = i + 1;
      return true;
    }
  }
  return false;
}

TSNode lw_cursor_current_node(const LwCursor* self) {
  const LwCursorEntry* top = &self->entries[self->size - 1];
  return ts_node_new(self->tree, top->subtree, top->position, top->alias);
}

TSFieldId lw_cursor_current_field_id(const LwCursor* self) {
  // The node's own field, else that of the hidden nodes it was reached through.
  for (uint32_t i = self->size - 1; i > 0; --i) {
    const LwCursorEntry* e = &self->entries[i];
    if (i != self->size - 1 && e->visible) break;
    if (ts_subtree_extra(*e->subtree)) break;
    const TSFieldMapEntry *map, *end;
    ts_language_field_map(self->tree->language, self->entries[i - 1].subtree->ptr->production_id, &map, &end);
    for (; map < end; ++map) {
      if (!map->inherited && map->child_index == e->structural_child_index) return map->field_id;
    }
  }
  return 0;
}
