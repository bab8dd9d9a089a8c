#include "index/arena.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include <sys/mman.h>

#include "base/hash.h"

namespace lw {
namespace {

// Blocks double from the first size up to the largest, then stay there: what an arena holds
// beyond its use is at most the unused end of one block.
constexpr size_t kFirstBlock = 512;
// The most texts the lookup table holds before it starts afresh (at most half full, it is then
// a 2 MiB table). A worker's arena interns the texts of every file it indexes, hundreds of
// thousands on a large repository, and a table for all of them was the largest thing alive at
// the end of indexing besides the records; starting afresh stores again only the texts met
// after, a few percent more text.
constexpr size_t kMaxLookupTexts = size_t{1} << 17;
// Anything larger than this gets a block of its own, so the current block is not abandoned.
constexpr size_t kLargeItem = 1024;
// A huge page on x86-64 (and on arm64 with 4 KiB pages).
constexpr size_t kHugePage = 2u << 20;

}  // namespace

uint64_t hash_text(std::string_view text) { return text.empty() ? 0 : hash64(text, process_seed()); }

std::byte* Arena::new_block(size_t size) {
  void* block = nullptr;
  if (size % kHugePage == 0) {
    // A worker's arena fills tens or hundreds of megabytes, first touch by first touch, and on
    // a virtual machine every page fault is dear: on huge pages that is one fault per 2 MiB
    // instead of one per 4 KiB (a warm run on a large repository spends a sixth of its time
    // less). Only a hint; where the system has no huge pages nothing changes.
    block = std::aligned_alloc(kHugePage, size);
#ifdef MADV_HUGEPAGE
    if (block) ::madvise(block, size, MADV_HUGEPAGE);
#endif
  } else {
    block = std::malloc(size);
  }
  if (!block) throw std::bad_alloc();
  blocks_.emplace_back(static_cast<std::byte*>(block));  // not zeroed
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
    size_t block = std::max(std::clamp(current_ * 2, kFirstBlock, std::max(kFirstBlock, largest_block_)), size);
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

Atom Arena::intern(std::string_view text, uint64_t hash) {
  if (text.empty()) return Atom();
  if (interned_ >= kMaxLookupTexts) {
    std::fill(slots_.begin(), slots_.end(), nullptr);
    interned_ = 0;
  }
  // Kept at most half full, so that probe runs stay short.
  if (2 * (interned_ + 1) > slots_.size()) {
    std::vector<const detail::AtomRep*> grown(std::max<size_t>(64, slots_.size() * 2), nullptr);
    const size_t mask = grown.size() - 1;
    for (const detail::AtomRep* rep : slots_) {
      if (!rep) continue;
      size_t i = rep->hash() & mask;
      while (grown[i]) i = (i + 1) & mask;
      grown[i] = rep;
    }
    slots_.swap(grown);
  }
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  for (; slots_[i]; i = (i + 1) & mask) {
    const detail::AtomRep* rep = slots_[i];
    if (rep->hash() == hash && rep->size == text.size() && std::memcmp(rep->data(), text.data(), text.size()) == 0)
      return Atom(rep);
  }
  void* at = allocate(sizeof(detail::AtomRep) + text.size(), alignof(detail::AtomRep));
  auto* rep = new (at) detail::AtomRep{static_cast<uint32_t>(hash), static_cast<uint32_t>(hash >> 32),
                                       static_cast<uint32_t>(text.size())};
  std::memcpy(const_cast<char*>(rep->data()), text.data(), text.size());
  slots_[i] = rep;
  ++interned_;
  return Atom(rep);
}

void Arena::forget_texts() {
  std::vector<const detail::AtomRep*>().swap(slots_);
  interned_ = 0;
}

}  // namespace lw
