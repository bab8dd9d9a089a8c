/*
 * Tests that format_sites orders (path, line) pairs by raw path bytes, then by line as a number,
 * and renders each as path:line. It also tests that site_list shortens a list to its first three
 * entries plus a count of the rest.
 */
#include <gtest/gtest.h>

#include "checks/shared.h"

namespace lw {
namespace {

TEST(Sites, SortByBytewisePathThenNumericLine) {
  // "." (0x2E) < "/" (0x2F) < "_" (0x5F) < any byte of a non-ASCII character.
  auto sites = format_sites(
      {{"a_b.py", 1}, {"a/b.py", 2}, {"app.py", 10}, {"\xC3\xA9.py", 1}, {"app.py", 9}, {"a.py", 3}, {"app.py", 100}});
  // app.py:9 before :10 before :100 shows that lines compare as numbers, not as text.
  EXPECT_EQ(sites, (std::vector<std::string>{"a.py:3", "a/b.py:2", "a_b.py:1", "app.py:9", "app.py:10", "app.py:100",
                                             "\xC3\xA9.py:1"}));
}

TEST(Sites, ListShowsThreeThenCountsTheRest) {
  EXPECT_EQ(site_list({}), "");
  EXPECT_EQ(site_list({"a:1"}), "a:1");
  EXPECT_EQ(site_list({"a:1", "a:2", "a:3"}), "a:1, a:2, a:3");
  // Beyond three entries only the remainder is counted, e.g. five entries give the first three and
  // "+2 more".
  EXPECT_EQ(site_list({"a:1", "a:2", "a:3", "a:4"}), "a:1, a:2, a:3, +1 more");
  EXPECT_EQ(site_list({"a:1", "a:2", "a:3", "a:4", "b:1"}), "a:1, a:2, a:3, +2 more");
}

}  // namespace
}  // namespace lw
