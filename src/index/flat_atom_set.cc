#include "index/flat_atom_set.h"

namespace lw {

bool FlatAtomSet::find(std::string_view text, uint64_t hash) const {
  if (text.empty()) return has_empty_;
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
  if (2 * (size_ + 1) > slots_.size()) {
    std::vector<Atom> grown(slots_.empty() ? 16 : slots_.size() * 2);
    const size_t mask = grown.size() - 1;
    for (Atom slot : slots_) {
      if (slot.empty()) continue;
      size_t i = slot.hash() & mask;
      while (!grown[i].empty()) i = (i + 1) & mask;
      grown[i] = slot;
    }
    slots_.swap(grown);
  }
  const size_t mask = slots_.size() - 1;
  size_t i = name.hash() & mask;
  while (!slots_[i].empty()) i = (i + 1) & mask;
  slots_[i] = name;
  ++size_;
}

}  // namespace lw
