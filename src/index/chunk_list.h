// A list of records made of whole vectors, each taken over as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace lw {

// The repository index's lists of classes, functions and calls. The merge hands every file's
// vector of records over whole: nothing is copied, and the index does not grow in a new block
// while the files' blocks, freed on the indexing workers' heaps, wait to be handed back (on a
// large repository a tenth of the peak, and a tenth of the merge's time).
//
// Reading element `i` looks up the vector holding the first element of its window of kWindow
// elements, then steps over the few vectors that end before `i`: constant time, and a few
// bytes per window rather than per element.
template <class T>
class ChunkList {
 public:
  const T& operator[](size_t i) const {
    uint32_t c = first_chunk_[i / kWindow];
    while (ends_[c] <= i) ++c;
    return chunks_[c][i - (c == 0 ? 0 : ends_[c - 1])];
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Appends `items` as they lie.
  void append(std::vector<T>&& items) {
    if (items.empty()) return;
    const auto c = static_cast<uint32_t>(chunks_.size());
    const size_t end = size_ + items.size();
    chunks_.push_back(std::move(items));
    ends_.push_back(end);
    // Every window whose first element this vector holds starts its lookup here.
    for (size_t w = (size_ + kWindow - 1) / kWindow; w * kWindow < end; ++w) first_chunk_.push_back(c);
    size_ = end;
  }

 private:
  static constexpr size_t kWindow = 64;
  std::vector<std::vector<T>> chunks_;
  std::vector<size_t> ends_;           // one past each vector's last element, in list positions
  std::vector<uint32_t> first_chunk_;  // per window: the vector holding its first element
  size_t size_ = 0;
};

}  // namespace lw
