/*
 * Encodes and reads a LineList's bytes: a varint count, then each line as the zigzag varint of its
 * difference from the line before, starting from 0. keep measures first so that one arena block
 * fits the list exactly, and reading only ever walks forward.
 */
#include "index/line_list.h"

#include "base/varint.h"

namespace lw {

void LineList::iterator::step() {
  line_ = static_cast<uint32_t>(static_cast<int64_t>(line_) + unzigzag(get_varint(at_)));
}

size_t LineList::encoded_size(std::span<const uint32_t> lines) {
  size_t size = varint_size(lines.size());
  int64_t before = 0;
  for (uint32_t line : lines) {
    size += varint_size(zigzag(static_cast<int64_t>(line) - before));
    before = line;
  }
  return size;
}

uint8_t* LineList::write(uint8_t* at, std::span<const uint32_t> lines) {
  at = put_varint(at, lines.size());
  int64_t before = 0;
  for (uint32_t line : lines) {
    at = put_varint(at, zigzag(static_cast<int64_t>(line) - before));
    before = line;
  }
  return at;
}

const uint8_t* LineList::skip(const uint8_t* bytes) {
  for (uint64_t left = get_varint(bytes); left > 0; --left) {
    // Passes one varint per line: each byte with its high bit set is followed by another.
    while (*bytes++ >= 0x80) {
    }
  }
  return bytes;
}

// Measured first, then written straight into the arena: a file has a list per word.
LineList LineList::keep(Arena& arena, std::span<const uint32_t> lines) {
  if (lines.empty()) return {};
  auto* bytes = static_cast<uint8_t*>(arena.allocate(encoded_size(lines), 1));
  write(bytes, lines);
  return at(bytes);
}

size_t LineList::size() const {
  if (!bytes_) return 0;
  const uint8_t* at = bytes_;
  return static_cast<size_t>(get_varint(at));
}

LineList::iterator LineList::begin() const {
  if (!bytes_) return {};
  const uint8_t* at = bytes_;
  const auto count = static_cast<uint32_t>(get_varint(at));
  return {at, count};
}

}  // namespace lw
