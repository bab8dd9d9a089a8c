// The storage every record of one file points into.
#pragma once

#include <cstddef>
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
// every index built from a file's records keeps that file's arena alive.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // The arena's atom for `text`: the same atom for the same text.
  Atom intern(std::string_view text);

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

  // Raw storage for records that lay out their own data; aligned, never moved or freed.
  void* allocate(size_t size, size_t align);

  // No text is interned any more: the lookup table is dropped.
  void freeze();

  // Bytes held in blocks, and bytes handed out of them.
  size_t bytes() const { return held_; }
  size_t used() const { return used_; }

 private:
  std::byte* new_block(size_t size);

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* next_ = nullptr;
  size_t left_ = 0;
  size_t current_ = 0;  // size of the block `next_` points into
  size_t held_ = 0;
  size_t used_ = 0;
  AtomSet atoms_;
};

}  // namespace lw
