#include "index/arena.h"

#include <algorithm>
#include <cstdint>

namespace lw {
namespace {

// Blocks double from the first size up to the largest, then stay there: what a file's arena
// holds beyond its use is at most the unused end of one block.
constexpr size_t kFirstBlock = 512;
constexpr size_t kLargestBlock = 4096;
// Anything larger than this gets a block of its own, so the current block is not abandoned.
constexpr size_t kLargeItem = 1024;

}  // namespace

std::byte* Arena::new_block(size_t size) {
  blocks_.push_back(std::unique_ptr<std::byte[]>(new std::byte[size]));  // not zeroed
  held_ += size;
  return blocks_.back().get();
}

void* Arena::allocate(size_t size, size_t align) {
  if (size > kLargeItem) {
    // Operator new aligns for any fundamental type.
    used_ += size;
    return new_block(size);
  }
  size_t pad = (align - reinterpret_cast<uintptr_t>(next_) % align) % align;
  if (next_ == nullptr || pad + size > left_) {
    size_t block = std::max(std::clamp(current_ * 2, kFirstBlock, kLargestBlock), size);
    next_ = new_block(block);
    current_ = block;
    left_ = block;
    pad = 0;
  }
  std::byte* at = next_ + pad;
  next_ = at + size;
  left_ -= pad + size;
  used_ += size;
  return at;
}

Atom Arena::intern(std::string_view text) {
  if (text.empty()) return Atom();
  if (auto found = atoms_.find(text); found != atoms_.end()) return *found;
  void* at = allocate(sizeof(detail::AtomRep) + text.size(), alignof(detail::AtomRep));
  auto* rep = new (at) detail::AtomRep{hash_text(text), static_cast<uint32_t>(text.size())};
  std::memcpy(const_cast<char*>(rep->data()), text.data(), text.size());
  Atom atom(rep);
  atoms_.insert(atom);
  return atom;
}

void Arena::freeze() { AtomSet().swap(atoms_); }

}  // namespace lw
