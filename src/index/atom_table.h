// A read-only hash table from atoms to values, kept by an arena.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "index/arena.h"
#include "index/atom.h"

namespace lw {

// Built once into an arena, then only read: the entries in the order given, followed by a
// small open-addressing index over them, so a lookup is a constant number of probes and the
// whole table is one block of the arena and one pointer wherever it is held. Reads like an
// unordered_map: find, count, and iteration over entries with `first` and `second`.
template <class V>
class AtomTable {
 public:
  struct Entry {
    Atom first;
    V second;
  };
  using value_type = Entry;
  using mapped_type = V;
  using const_iterator = const Entry*;

  AtomTable() = default;

  // The table of `entries`, whose keys must all differ.
  static AtomTable build(Arena& arena, std::span<const Entry> entries) {
    static_assert(std::is_trivially_copyable_v<Entry> && std::is_trivially_destructible_v<Entry>);
    AtomTable table;
    if (entries.empty()) return table;
    uint32_t n = static_cast<uint32_t>(entries.size());
    uint32_t capacity = 2;
    while (capacity < n + n / 2) capacity *= 2;  // at most two thirds full
    size_t bytes = entries_offset() + n * sizeof(Entry) + capacity * sizeof(uint32_t);
    auto* header = static_cast<Header*>(arena.allocate(bytes, alignof(Entry) > 8 ? alignof(Entry) : 8));
    header->size = n;
    header->mask = capacity - 1;
    std::memcpy(static_cast<void*>(const_cast<Entry*>(header->entries())), entries.data(), n * sizeof(Entry));
    uint32_t* slots = const_cast<uint32_t*>(header->slots());
    std::memset(slots, 0, capacity * sizeof(uint32_t));
    for (uint32_t e = 0; e < n; ++e) {
      uint32_t i = static_cast<uint32_t>(entries[e].first.hash() & header->mask);
      while (slots[i] != 0) i = (i + 1) & header->mask;
      slots[i] = e + 1;
    }
    table.header_ = header;
    return table;
  }

  // The table of a map's entries, in the map's order.
  static AtomTable build(Arena& arena, const AtomMap<V>& map) {
    std::vector<Entry> entries;
    entries.reserve(map.size());
    for (const auto& [name, value] : map) entries.push_back({name, value});
    return build(arena, std::span<const Entry>(entries));
  }

  const Entry* begin() const { return header_ ? header_->entries() : nullptr; }
  const Entry* end() const { return header_ ? header_->entries() + header_->size : nullptr; }
  size_t size() const { return header_ ? header_->size : 0; }
  bool empty() const { return header_ == nullptr; }

  const Entry* find(Atom key) const { return find(key.view(), key.hash()); }
  const Entry* find(std::string_view key) const { return find(key, hash_text(key)); }
  size_t count(Atom key) const { return find(key) != end() ? 1 : 0; }
  size_t count(std::string_view key) const { return find(key) != end() ? 1 : 0; }

 private:
  struct Header {
    uint32_t size;
    uint32_t mask;
    const Entry* entries() const {
      return reinterpret_cast<const Entry*>(reinterpret_cast<const char*>(this) + entries_offset());
    }
    const uint32_t* slots() const { return reinterpret_cast<const uint32_t*>(entries() + size); }
  };
  static constexpr size_t entries_offset() {
    return (sizeof(Header) + alignof(Entry) - 1) / alignof(Entry) * alignof(Entry);
  }

  const Entry* find(std::string_view key, uint64_t hash) const {
    if (!header_) return nullptr;
    const uint32_t* slots = header_->slots();
    const Entry* entries = header_->entries();
    for (uint32_t i = static_cast<uint32_t>(hash & header_->mask);; i = (i + 1) & header_->mask) {
      uint32_t slot = slots[i];
      if (slot == 0) return end();
      const Entry& e = entries[slot - 1];
      if (e.first.hash() == hash && e.first.view() == key) return &e;
    }
  }

  const Header* header_ = nullptr;
};

}  // namespace lw
