#include "index/arena.h"

#include <algorithm>
#include <cstdint>

namespace lw {
namespace {

// Blocks grow with the arena, so that a small file holds little and a large one few blocks.
constexpr size_t kFirstBlock = 1024;
constexpr size_t kLargestBlock = 64 * 1024;

}  // namespace

void* Arena::allocate(size_t size, size_t align) {
  size_t pad = (align - reinterpret_cast<uintptr_t>(next_) % align) % align;
  if (next_ == nullptr || pad + size > left_) {
    size_t block = std::clamp(held_, kFirstBlock, kLargestBlock);
    block = std::max(block, size + align);  // one large text gets a block of its own
    blocks_.push_back(std::unique_ptr<std::byte[]>(new std::byte[block]));  // not zeroed
    held_ += block;
    next_ = blocks_.back().get();
    left_ = block;
    pad = (align - reinterpret_cast<uintptr_t>(next_) % align) % align;
  }
  std::byte* at = next_ + pad;
  next_ = at + size;
  left_ -= pad + size;
  return at;
}

Atom Arena::intern(std::string_view text) {
  if (text.empty()) return Atom();
  if (auto found = atoms_.find(text); found != atoms_.end()) return *found;
  void* at = allocate(sizeof(detail::AtomRep) + text.size(), alignof(detail::AtomRep));
  auto* rep = new (at) detail::AtomRep{hash_text(text), static_cast<uint32_t>(text.size()), 0};
  std::memcpy(const_cast<char*>(rep->data()), text.data(), text.size());
  Atom atom(rep);
  atoms_.insert(atom);
  return atom;
}

void Arena::freeze() { AtomSet().swap(atoms_); }

}  // namespace lw
