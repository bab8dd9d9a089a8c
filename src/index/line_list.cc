#include "index/line_list.h"

namespace lw {
namespace {

size_t varint_size(uint64_t v) {
  size_t n = 1;
  for (; v >= 0x80; v >>= 7) ++n;
  return n;
}

uint8_t* put_varint(uint8_t* out, uint64_t v) {
  for (; v >= 0x80; v >>= 7) *out++ = static_cast<uint8_t>(v | 0x80);
  *out++ = static_cast<uint8_t>(v);
  return out;
}

uint64_t zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }

// Only ever reads what put_varint wrote into the arena.
uint64_t get_varint(const uint8_t*& at) {
  uint64_t v = 0;
  for (unsigned shift = 0;; shift += 7) {
    const uint8_t byte = *at++;
    v |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return v;
  }
}

}  // namespace

void LineList::iterator::step() {
  const uint64_t zigzag = get_varint(at_);
  const int64_t delta = static_cast<int64_t>(zigzag >> 1) ^ -static_cast<int64_t>(zigzag & 1);
  line_ = static_cast<uint32_t>(static_cast<int64_t>(line_) + delta);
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
