/*
 * Builds and reads a MentionTable's bytes: a varint count, then for each word its atom's address
 * distance from the previous word, shifted left with a low bit that says whether a LineList
 * follows. keep sorts the entries by address so that every distance is non-negative, measures
 * them, then writes them into one arena block. The iterator rebuilds each address by summing the
 * distances, and the lookups scan the whole table.
 */
#include "index/mention_table.h"

#include <algorithm>

#include "base/varint.h"

namespace lw {

// Each word is varint(distance << 1 | has lines), its lines after it when it has them.
void MentionTable::iterator::step() {
  const uint64_t head = get_varint(at_);
  // The sum starts at 0, so the first distance is the first address itself.
  address_ += static_cast<uintptr_t>(head >> 1);
  mention_.word = atom_at(address_);
  if (head & 1) {
    mention_.lines = LineList::at(at_);
    at_ = LineList::skip(at_);
  } else {
    mention_.lines = LineList();
  }
}

MentionTable MentionTable::keep(Arena& arena, std::vector<Entry> entries) {
  MentionTable out;
  if (entries.empty()) return out;
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return address_of(a.word) < address_of(b.word); });
  // Measured first, then written straight into the arena.
  size_t size = varint_size(entries.size());
  uintptr_t before = 0;
  for (const Entry& e : entries) {
    const uintptr_t address = address_of(e.word);
    // A set low bit never changes a varint's length, so measuring every word with the bit set
    // gives what the second pass writes.
    size += varint_size(static_cast<uint64_t>(address - before) << 1 | 1);
    if (!e.lines.empty()) size += LineList::encoded_size(e.lines);
    before = address;
  }
  auto* at = static_cast<uint8_t*>(arena.allocate(size, 1));
  out.bytes_ = at;
  at = put_varint(at, entries.size());
  before = 0;
  for (const Entry& e : entries) {
    const uintptr_t address = address_of(e.word);
    at = put_varint(at, static_cast<uint64_t>(address - before) << 1 | (e.lines.empty() ? 0 : 1));
    if (!e.lines.empty()) at = LineList::write(at, e.lines);
    before = address;
  }
  return out;
}

size_t MentionTable::size() const {
  if (!bytes_) return 0;
  const uint8_t* at = bytes_;
  return static_cast<size_t>(get_varint(at));
}

MentionTable::iterator MentionTable::begin() const {
  if (!bytes_) return {};
  const uint8_t* at = bytes_;
  const uint64_t count = get_varint(at);
  return {at, count};
}

LineList mention_lines(const MentionTable& mentions, std::string_view word) {
  for (const Mention& m : mentions) {
    if (m.word == word) return m.lines;
  }
  return {};
}

bool mentions_word(const MentionTable& mentions, std::string_view word) {
  return std::any_of(mentions.begin(), mentions.end(), [&](const Mention& m) { return m.word == word; });
}

}  // namespace lw
