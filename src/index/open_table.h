// Open addressing over a power-of-two table of slots kept at most half full: the arena's lookup
// tables and the repository's name sets. A slot is empty when it converts to false (a null
// pointer), or, holding an atom, when the atom is the empty text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "index/atom.h"

namespace lw {

template <class Slot>
bool slot_taken(const Slot& slot) {
  return static_cast<bool>(slot);
}
inline bool slot_taken(Atom slot) { return !slot.empty(); }

// Grows `slots` first when one more entry would make it fuller than half; `hash_of` rehashes
// what is there.
template <class Slot, class HashOf>
void make_room(std::vector<Slot>& slots, size_t entries, HashOf hash_of) {
  if (2 * (entries + 1) <= slots.size()) return;
  std::vector<Slot> grown(std::max<size_t>(64, slots.size() * 2), Slot{});
  const size_t mask = grown.size() - 1;
  for (const Slot& slot : slots) {
    if (!slot_taken(slot)) continue;
    size_t i = hash_of(slot) & mask;
    while (slot_taken(grown[i])) i = (i + 1) & mask;
    grown[i] = slot;
  }
  slots.swap(grown);
}

}  // namespace lw
