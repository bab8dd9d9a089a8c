// Grouping by key: every item once, in its group, in the order given.
#include "base/group.h"

#include <string>

#include <gtest/gtest.h>

namespace lw {
namespace {

// Items are stably ordered by key, and start holds one offset per key plus an end. With 5 keys,
// start {0,2,2,5,6,6} gives group 0 the range [0,2), group 1 [2,2), group 2 [2,5), group 3 [5,6)
// and group 4 [6,6).
TEST(GroupByKey, KeepsInputOrderWithinEachGroup) {
  std::vector<std::pair<uint32_t, std::string>> keyed = {{2, "a"}, {0, "b"}, {2, "c"}, {3, "d"}, {0, "e"}, {2, "f"}};
  Grouped<std::string> g = group_by_key(5, keyed);
  EXPECT_EQ(g.items, (std::vector<std::string>{"b", "e", "a", "c", "f", "d"}));
  EXPECT_EQ(g.start, (std::vector<uint32_t>{0, 2, 2, 5, 6, 6}));
  EXPECT_EQ(std::vector<std::string>(g.group(2).begin(), g.group(2).end()), (std::vector<std::string>{"a", "c", "f"}));
  EXPECT_TRUE(g.group(1).empty());
  EXPECT_TRUE(g.group(4).empty());  // keys after the last one used
}

// The overload that takes a span of lists gives the same items and offsets as grouping their
// concatenation, and empty lists add nothing.
TEST(GroupByKey, SeveralListsGroupAsIfJoined) {
  const std::vector<std::vector<std::pair<uint32_t, int>>> lists = {
      {{1, 10}, {0, 11}}, {}, {{1, 12}, {2, 13}, {0, 14}}};
  std::vector<std::pair<uint32_t, int>> joined;
  for (const auto& list : lists) joined.insert(joined.end(), list.begin(), list.end());
  Grouped<int> g = group_by_key(4, std::span<const std::vector<std::pair<uint32_t, int>>>(lists));
  Grouped<int> expected = group_by_key(4, joined);
  EXPECT_EQ(g.items, (std::vector<int>{11, 14, 10, 12, 13}));
  EXPECT_EQ(g.items, expected.items);
  EXPECT_EQ(g.start, expected.start);
}

// With no items, start is still key count + 1 zeros, so even zero keys leave the single end
// offset.
TEST(GroupByKey, NothingToGroup) {
  Grouped<int> none = group_by_key(3, std::vector<std::pair<uint32_t, int>>{});
  EXPECT_TRUE(none.items.empty());
  EXPECT_EQ(none.start, (std::vector<uint32_t>{0, 0, 0, 0}));
  Grouped<int> no_keys = group_by_key(0, std::vector<std::pair<uint32_t, int>>{});
  EXPECT_EQ(no_keys.start, std::vector<uint32_t>{0});
}

}  // namespace
}  // namespace lw
