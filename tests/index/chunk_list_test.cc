#include "index/chunk_list.h"

#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "index/layered.h"

namespace lw {
namespace {

// Every position reads the element appended there, however the vectors fall across the
// lookup windows: empty ones, single elements, runs of tiny ones inside one window, one that
// spans many windows, and ends exactly on a window's edge.
TEST(ChunkList, ReadsEveryElementWhereItWasAppended) {
  const std::vector<size_t> sizes = {0, 1, 63, 0, 1, 1, 1, 64, 200, 2, 3, 0, 64, 64, 1000, 1, 0, 7};
  ChunkList<int> list;
  std::vector<int> flat;
  int next = 0;
  for (size_t n : sizes) {
    std::vector<int> chunk;
    for (size_t i = 0; i < n; ++i) chunk.push_back(next++);
    flat.insert(flat.end(), chunk.begin(), chunk.end());
    list.append(std::move(chunk));
    ASSERT_EQ(list.size(), flat.size());
    for (size_t i = 0; i < flat.size(); ++i) ASSERT_EQ(list[i], flat[i]) << "at " << i << " of " << flat.size();
  }
  EXPECT_FALSE(list.empty());
  EXPECT_TRUE(ChunkList<int>().empty());
}

// The vectors are taken over, not copied: an element keeps its address.
TEST(ChunkList, TakesTheVectorsOver) {
  std::vector<int> chunk = {1, 2, 3};
  const int* first = chunk.data();
  ChunkList<int> list;
  list.append(std::move(chunk));
  EXPECT_EQ(&list[0], first);
}

// A list standing on a chunk list reads the lower elements first, then its own.
TEST(ChunkList, ALayeredListStandsOnOne) {
  LayeredList<int, ChunkList<int>> lower;
  lower.append({1, 2});
  lower.append({3});
  LayeredList<int, ChunkList<int>> upper;
  upper.stand_on(lower);
  upper.append({4, 5});
  EXPECT_EQ(std::vector<int>(upper.begin(), upper.end()), (std::vector<int>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace lw
