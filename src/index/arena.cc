#include "index/arena.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include <sys/mman.h>

#include "base/hash.h"
#include "index/open_table.h"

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
// The same for shared atom lists (a table of at most 1 MiB) and bytes (2 MiB).
constexpr size_t kMaxLookupLists = size_t{1} << 16;
// Atom lists longer than this are not looked up: the lists that repeat are short.
constexpr size_t kLongList = 16;
// Anything larger than this gets a block of its own, so the current block is not abandoned.
constexpr size_t kLargeItem = 1024;
// A huge page on x86-64 (and on arm64 with 4 KiB pages).
constexpr size_t kHugePage = 2u << 20;

// The length List stores in front of a list's items.
size_t list_length(const Atom* items) {
  uint64_t count = 0;
  std::memcpy(&count, reinterpret_cast<const std::byte*>(items) - sizeof count, sizeof count);
  return static_cast<size_t>(count);
}

// Mixes the atoms' own hashes, which are seeded: no more predictable than they are.
uint64_t list_hash(std::span<const Atom> items) {
  uint64_t h = items.size();
  for (Atom a : items) h = (h ^ a.hash()) * 0x9e3779b97f4a7c15u;
  return h ^ (h >> 31);
}

}  // namespace

void* detail::list_block(Arena& arena, uint64_t count, size_t item_size, size_t item_align) {
  const size_t head = std::max(item_align, sizeof count);
  auto* block = static_cast<std::byte*>(arena.allocate(head + count * item_size, head));
  std::memcpy(block + head - sizeof count, &count, sizeof count);
  return block + head;
}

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
  make_room(slots_, interned_, [](const detail::AtomRep* rep) { return rep->hash(); });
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

const Atom* Arena::share_atoms(std::span<const Atom> items) {
  if (items.size() > kLongList) {  // one of a kind, such as a file's words
    auto* at = static_cast<Atom*>(detail::list_block(*this, items.size(), sizeof(Atom), alignof(Atom)));
    std::memcpy(static_cast<void*>(at), items.data(), items.size_bytes());
    return at;
  }
  if (shared_lists_ >= kMaxLookupLists) {
    std::fill(list_slots_.begin(), list_slots_.end(), nullptr);
    shared_lists_ = 0;
  }
  make_room(list_slots_, shared_lists_, [](const Atom* list) { return list_hash({list, list_length(list)}); });
  const size_t mask = list_slots_.size() - 1;
  size_t i = list_hash(items) & mask;
  for (; list_slots_[i]; i = (i + 1) & mask) {
    // Atoms are compared as the addresses they hold: the same texts of one lookup table.
    const Atom* list = list_slots_[i];
    if (list_length(list) == items.size() && std::memcmp(list, items.data(), items.size_bytes()) == 0) return list;
  }
  auto* at = static_cast<Atom*>(detail::list_block(*this, items.size(), sizeof(Atom), alignof(Atom)));
  std::memcpy(static_cast<void*>(at), items.data(), items.size_bytes());
  list_slots_[i] = at;
  ++shared_lists_;
  return at;
}

const uint8_t* Arena::share_bytes(std::span<const uint8_t> bytes, size_t align) {
  if (bytes.size() > kLargeItem) {  // rare, and not worth a look up
    auto* at = static_cast<uint8_t*>(allocate(bytes.size(), align));
    std::memcpy(at, bytes.data(), bytes.size());
    return at;
  }
  if (shared_bytes_ >= kMaxLookupLists) {
    std::fill(byte_slots_.begin(), byte_slots_.end(), SharedBytes{});
    shared_bytes_ = 0;
  }
  make_room(byte_slots_, shared_bytes_, [](const SharedBytes& slot) { return slot.hash; });
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const auto hash = static_cast<uint32_t>(hash64(text, process_seed()));
  const size_t mask = byte_slots_.size() - 1;
  size_t i = hash & mask;
  for (; byte_slots_[i]; i = (i + 1) & mask) {
    const SharedBytes& slot = byte_slots_[i];
    if (slot.hash == hash && slot.size == bytes.size() && reinterpret_cast<uintptr_t>(slot.bytes) % align == 0 &&
        std::memcmp(slot.bytes, bytes.data(), bytes.size()) == 0)
      return slot.bytes;
  }
  auto* at = static_cast<uint8_t*>(allocate(bytes.size(), align));
  std::memcpy(at, bytes.data(), bytes.size());
  byte_slots_[i] = SharedBytes{at, static_cast<uint32_t>(bytes.size()), hash};
  ++shared_bytes_;
  return at;
}

void Arena::forget_lookups() {
  std::vector<const detail::AtomRep*>().swap(slots_);
  interned_ = 0;
  std::vector<const Atom*>().swap(list_slots_);
  shared_lists_ = 0;
  std::vector<SharedBytes>().swap(byte_slots_);
  shared_bytes_ = 0;
}

}  // namespace lw
