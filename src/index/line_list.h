// A list of line numbers kept by an arena in about a byte per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

#include "index/arena.h"

namespace lw {

// The lines a word occurs on, in the order met. A file mentions its words on millions of lines
// across a large repository, and lines met in order are close together: each is stored as its
// distance from the one before (zigzag, so a step back costs no more than a step forward) in
// LEB128, after the count. One pointer wherever it is held; reads like a list of numbers.
class LineList {
 public:
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = uint32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const uint32_t*;
    using reference = uint32_t;

    iterator() = default;
    uint32_t operator*() const { return line_; }
    iterator& operator++() {
      if (--left_ > 0) step();
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.left_ == b.left_; }

   private:
    friend class LineList;
    iterator(const uint8_t* at, uint32_t left) : at_(at), left_(left) {
      if (left_ > 0) step();
    }
    void step();

    const uint8_t* at_ = nullptr;
    uint32_t left_ = 0;  // lines not yet passed, the current one included
    uint32_t line_ = 0;
  };
  using const_iterator = iterator;
  using value_type = uint32_t;

  LineList() = default;
  // A copy of `lines` kept by `arena`; no lines give the empty list.
  static LineList keep(Arena& arena, std::span<const uint32_t> lines);

  // For records that lay out a list inside their own bytes: the bytes `lines` (not empty) take,
  // writing them at `at` (returns where they end), the list they make, and where the bytes of a
  // list written at `at` end.
  static size_t encoded_size(std::span<const uint32_t> lines);
  static uint8_t* write(uint8_t* at, std::span<const uint32_t> lines);
  static LineList at(const uint8_t* bytes) {
    LineList out;
    out.bytes_ = bytes;
    return out;
  }
  static const uint8_t* skip(const uint8_t* bytes);

  size_t size() const;
  bool empty() const { return bytes_ == nullptr; }
  iterator begin() const;
  iterator end() const { return {}; }

 private:
  const uint8_t* bytes_ = nullptr;
};

}  // namespace lw
