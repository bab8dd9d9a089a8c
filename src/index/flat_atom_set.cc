/*
 * Lookup and insertion for FlatAtomSet use linear probing from hash & mask. The empty atom is
 * tracked by has_empty_ instead of a slot, because an empty slot ends a probe run.
 */
#include "index/flat_atom_set.h"

#include "index/open_table.h"

namespace lw {

bool FlatAtomSet::find(std::string_view text, uint64_t hash) const {
  if (text.empty()) return has_empty_;
  // With no table there is no mask: slots_.size() - 1 would wrap around.
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask; !slots_[i].empty(); i = (i + 1) & mask) {
    if (slots_[i].hash() == hash && slots_[i].view() == text) return true;
  }
  return false;
}

void FlatAtomSet::insert(Atom name) {
  if (name.empty()) {
    size_ += has_empty_ ? 0 : 1;
    has_empty_ = true;
    return;
  }
  if (find(name.view(), name.hash())) return;
  // make_room gets the number of atoms held in slots_, which is size_ less the empty atom, and a
  // way to read each slot's hash.
  make_room(slots_, size_ - (has_empty_ ? 1 : 0), [](Atom slot) { return slot.hash(); });
  const size_t mask = slots_.size() - 1;
  size_t i = name.hash() & mask;
  while (!slots_[i].empty()) i = (i + 1) & mask;
  slots_[i] = name;
  ++size_;
}

}  // namespace lw
