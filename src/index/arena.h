// The storage the records of a file point into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "index/atom.h"

namespace lw {

// Interned texts and the lists the records hold (arguments, parameters, name parts), stored
// back to back in a few large blocks instead of one heap allocation per text or list. Nothing
// stored here is ever moved or freed before the arena itself, so records can point into it;
// every index built from a file's records keeps that file's arena alive. One arena may serve
// many files: those one worker indexes, one after the other.
class Arena {
 public:
  // Blocks grow from a small first one up to `largest_block` bytes: a file's own arena keeps
  // them small, one that serves every file a worker indexes makes them large.
  explicit Arena(size_t largest_block = kFileBlock) : largest_block_(largest_block) {}
  static constexpr size_t kFileBlock = 4096;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // The arena's atom for `text`: the same atom for the same text, unless the lookup table has
  // started afresh in between (it holds a bounded number of texts); equal atoms either way.
  Atom intern(std::string_view text) { return intern(text, hash_text(text)); }
  // The same, for a caller that has already taken `hash`, which must be hash_text(text).
  Atom intern(std::string_view text, uint64_t hash);

  // A list of `items` laid out as List<Atom> reads it: for a short list the same list for the
  // same atoms, unless the lookup table has started afresh in between. Name parts and local
  // names repeat all over a repository (`self.x`, `os.path`, a method whose only local is
  // `self`): a worker keeps each such list once instead of once per occurrence. A long list
  // (a file's words) is one of a kind and only copied. `items` is not empty.
  const Atom* share_atoms(std::span<const Atom> items);

  // A copy of `bytes` (not empty) aligned to `align`, the same copy for the same bytes unless
  // the lookup table has started afresh in between: for records that lay out their own bytes
  // and often repeat.
  const uint8_t* share_bytes(std::span<const uint8_t> bytes, size_t align = 1);

  // A copy of `items` kept by the arena. Only plain records (atoms, spans, numbers) qualify.
  template <class T>
  std::span<const T> keep(std::span<const T> items) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    if (items.empty()) return {};
    void* at = allocate(items.size_bytes(), alignof(T));
    std::memcpy(at, items.data(), items.size_bytes());
    return {static_cast<const T*>(at), items.size()};
  }
  template <class T>
  std::span<const T> keep(const std::vector<T>& items) {
    return keep(std::span<const T>(items));
  }
  // A copy of one plain record.
  template <class T>
  const T* keep_one(const T& item) {
    return keep(std::span<const T>(&item, 1)).data();
  }

  // Raw storage for records that lay out their own data; aligned, never moved or freed.
  void* allocate(size_t size, size_t align);

  // Drops the lookup tables of interned texts and shared lists and bytes (when no more come): a
  // text, list or bytes kept after this are stored anew.
  void forget_lookups();

  // Bytes held in blocks, and bytes handed out of them.
  size_t bytes() const { return held_; }
  size_t used() const { return used_; }

 private:
  std::byte* new_block(size_t size);

  struct FreeBlock {
    void operator()(std::byte* block) const noexcept { std::free(block); }
  };
  std::vector<std::unique_ptr<std::byte, FreeBlock>> blocks_;
  std::byte* next_ = nullptr;
  size_t left_ = 0;
  size_t current_ = 0;  // size of the block `next_` points into
  size_t largest_block_;
  size_t held_ = 0;
  size_t used_ = 0;
  // The interned texts: open addressing over a power-of-two table of the texts themselves.
  // A slot is a bare pointer: the text's hash sits in front of its bytes, so a probe reads
  // the hash from the same cache line it would compare next, and the table, alive while a
  // worker indexes, is half the size it would be with the hash beside the pointer.
  std::vector<const detail::AtomRep*> slots_;
  size_t interned_ = 0;
  // The shared atom lists, the same way: a slot is the list's first item, its length in front.
  std::vector<const Atom*> list_slots_;
  size_t shared_lists_ = 0;
  // The shared bytes: their length and a part of their hash beside them, as nothing in front
  // of them says either.
  struct SharedBytes {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    uint32_t hash = 0;
    explicit operator bool() const { return bytes != nullptr; }
  };
  std::vector<SharedBytes> byte_slots_;
  size_t shared_bytes_ = 0;
};

namespace detail {
// Room for `count` items of `item_size` bytes and the count in front of them, as List reads
// them; returns where the items go.
void* list_block(Arena& arena, uint64_t count, size_t item_size, size_t item_align);
}  // namespace detail

// A list kept by an arena: one pointer, with the length stored just before the items. Reads
// like a span.
template <class T>
class List {
 public:
  List() = default;
  // A copy of `items` kept by `arena`, shared with every equal list of atoms it keeps (see
  // Arena::share_atoms); no items give the empty list.
  static List keep(Arena& arena, std::span<const T> items) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    List out;
    if (items.empty()) return out;
    if constexpr (std::is_same_v<T, Atom>) {
      out.items_ = arena.share_atoms(items);
    } else {
      void* at = detail::list_block(arena, items.size(), sizeof(T), alignof(T));
      std::memcpy(at, items.data(), items.size_bytes());
      out.items_ = static_cast<const T*>(at);
    }
    return out;
  }
  static List keep(Arena& arena, const std::vector<T>& items) { return keep(arena, std::span<const T>(items)); }
  // The same, kept once by the arena for every equal list (see Arena::share_bytes). Equal lists
  // must be equal bytes: items without padding, or with padding the caller has zeroed.
  static List shared(Arena& arena, std::span<const T> items) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    if (items.empty()) return {};
    constexpr size_t head = alignof(T) > sizeof(uint64_t) ? alignof(T) : sizeof(uint64_t);
    std::vector<uint8_t> image(head + items.size_bytes(), 0);
    const uint64_t count = items.size();
    std::memcpy(image.data() + head - sizeof count, &count, sizeof count);
    std::memcpy(image.data() + head, items.data(), items.size_bytes());
    List out;
    out.items_ = reinterpret_cast<const T*>(arena.share_bytes(image, head) + head);
    return out;
  }

  size_t size() const {
    if (!items_) return 0;
    uint64_t count;
    std::memcpy(&count, reinterpret_cast<const std::byte*>(items_) - sizeof count, sizeof count);
    return static_cast<size_t>(count);
  }
  bool empty() const { return items_ == nullptr; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + size(); }
  const T& operator[](size_t i) const { return items_[i]; }
  const T& front() const { return items_[0]; }
  const T& back() const { return items_[size() - 1]; }
  operator std::span<const T>() const { return {items_, size()}; }  // NOLINT: a list reads as a span

 private:
  friend class ArgList;  // stores the items' address in its bytes
  const T* items_ = nullptr;
};

}  // namespace lw
