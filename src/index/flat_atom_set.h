// A set of atoms for the repository's name sets: a hundred thousand names and more on a large
// repository, held from the merge to the end of the checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "index/atom.h"

namespace lw {

// Open addressing over a power-of-two table of the atoms themselves, at most half full: a name
// costs two slots of eight bytes at most, where a node of a hash set costs a slot, a node and
// malloc's header, four times as much. An atom carries its hash, so a lookup by atom hashes
// nothing; one by text hashes the text once.
class FlatAtomSet {
 public:
  void insert(Atom name);
  template <class It>
  void insert(It first, It last) {
    for (; first != last; ++first) insert(Atom(*first));
  }

  size_t count(Atom name) const { return find(name.view(), name.hash()) ? 1 : 0; }
  size_t count(std::string_view text) const { return find(text, hash_text(text)) ? 1 : 0; }
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }

  // Visits every name once, in no particular order.
  template <class F>
  void for_each(F&& visit) const {
    if (has_empty_) visit(Atom());
    for (Atom slot : slots_) {
      if (!slot.empty()) visit(slot);
    }
  }

 private:
  bool find(std::string_view text, uint64_t hash) const;

  // An empty slot holds the empty atom, which is kept apart.
  std::vector<Atom> slots_;
  size_t size_ = 0;
  bool has_empty_ = false;
};

}  // namespace lw
