#include "index/line_list.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace lw {
namespace {

// Lines come back exactly as kept, whatever the steps between them: the one-byte steps of a
// word used on nearby lines, steps past each varint width, steps back (a string's parts are
// mentioned on its first line after later ones), and the extremes of the type.
TEST(LineList, KeepsEveryListExactly) {
  const std::vector<std::vector<uint32_t>> cases = {
      {},
      {1},
      {0},
      {3, 4, 9, 70, 71},
      {1, 200, 20000, 3000000, 400000000},
      {50, 49, 10, 11, 1},
      {UINT32_MAX, 0, UINT32_MAX},
      {7, 7, 7},
  };
  Arena arena;
  std::vector<LineList> kept;
  kept.reserve(cases.size());
  for (const auto& lines : cases) kept.push_back(LineList::keep(arena, lines));
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(kept[i].size(), cases[i].size()) << i;
    EXPECT_EQ(kept[i].empty(), cases[i].empty()) << i;
    EXPECT_EQ(std::vector<uint32_t>(kept[i].begin(), kept[i].end()), cases[i]) << i;
  }
}

// A word on every line of a large file costs about a byte per line, not four.
TEST(LineList, NearbyLinesTakeAByteEach) {
  std::vector<uint32_t> lines;
  for (uint32_t line = 1; line <= 100000; line += 2) lines.push_back(line);
  Arena arena;
  const size_t before = arena.used();
  LineList list = LineList::keep(arena, lines);
  EXPECT_LE(arena.used() - before, lines.size() + 8);
  EXPECT_EQ(std::vector<uint32_t>(list.begin(), list.end()), lines);
}

}  // namespace
}  // namespace lw
