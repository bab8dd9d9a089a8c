// The name sets: each text once, whichever arena holds it, found by atom or by text.
#include "index/flat_atom_set.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "index/arena.h"

namespace lw {
namespace {

// The texts are sorted so that comparisons never depend on the set's iteration order.
std::vector<std::string> members(const FlatAtomSet& set) {
  std::vector<std::string> out;
  set.for_each([&](Atom a) { out.emplace_back(a.view()); });
  std::sort(out.begin(), out.end());
  return out;
}

// The same text interned in two arenas is stored once, and it can be found by an atom from either
// arena or by a plain string_view. A default Atom is not a member until it is inserted.
TEST(FlatAtomSet, EqualTextsFromTwoArenasAreOneName) {
  Arena first, second;
  FlatAtomSet set;
  EXPECT_TRUE(set.empty());
  EXPECT_EQ(set.count("run"), 0u);
  set.insert(first.intern("run"));
  set.insert(second.intern("run"));
  set.insert(second.intern("stop"));
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(set.count(first.intern("stop")), 1u);
  EXPECT_EQ(set.count(std::string_view("run")), 1u);
  EXPECT_EQ(set.count(std::string_view("ru")), 0u);
  EXPECT_EQ(set.count(Atom()), 0u);
  EXPECT_EQ(members(set), (std::vector<std::string>{"run", "stop"}));
}

TEST(FlatAtomSet, TheEmptyNameIsAMemberLikeAnyOther) {
  FlatAtomSet set;
  // The default Atom is inserted twice, yet size stays 1, and it is found by an empty string_view.
  set.insert(Atom());
  set.insert(Atom());
  EXPECT_EQ(set.size(), 1u);
  EXPECT_EQ(set.count(std::string_view()), 1u);
  EXPECT_EQ(members(set), (std::vector<std::string>{""}));
}

// Through many regrowths every name stays found, and no name is there twice.
TEST(FlatAtomSet, GrowsWithoutLosingNames) {
  // 5000 inserts force the set to regrow repeatedly. Re-inserting the first 100 names then checks
  // that duplicates leave size unchanged.
  Arena arena;
  FlatAtomSet set;
  std::vector<Atom> names;
  for (int i = 0; i < 5000; ++i) names.push_back(arena.intern("name_" + std::to_string(i)));
  set.insert(names.begin(), names.end());
  set.insert(names.begin(), names.begin() + 100);
  EXPECT_EQ(set.size(), names.size());
  // ASSERT stops at the first name that is not found, which avoids thousands of repeated failures.
  for (Atom a : names) ASSERT_EQ(set.count(a), 1u) << a;
  // "name_5000" lies one past the last name made, since i runs from 0 to 4999.
  EXPECT_EQ(set.count(std::string_view("name_5000")), 0u);
  EXPECT_EQ(members(set).size(), names.size());
}

}  // namespace
}  // namespace lw
