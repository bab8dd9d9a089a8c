#include "index/line_list.h"

#include "base/varint.h"

namespace lw {

void LineList::iterator::step() {
  line_ = static_cast<uint32_t>(static_cast<int64_t>(line_) + unzigzag(get_varint(at_)));
}

// Measured first, then written straight into the arena: a file has a list per word.
LineList LineList::keep(Arena& arena, std::span<const uint32_t> lines) {
  LineList out;
  if (lines.empty()) return out;
  size_t size = varint_size(lines.size());
  int64_t before = 0;
  for (uint32_t line : lines) {
    size += varint_size(zigzag(static_cast<int64_t>(line) - before));
    before = line;
  }
  auto* at = static_cast<uint8_t*>(arena.allocate(size, 1));
  out.bytes_ = at;
  at = put_varint(at, lines.size());
  before = 0;
  for (uint32_t line : lines) {
    at = put_varint(at, zigzag(static_cast<int64_t>(line) - before));
    before = line;
  }
  return out;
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
