/*
 * Tests the MethodSet operations is_subset, shares_name, set_union, set_difference and
 * method_set_of, whose results must stay sorted and free of duplicates. Sets are built from atoms
 * of fixed words: pick takes word indexes and all_words takes the whole hundred.
 */
#include "checks/one_impl/method_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/atoms.h"

namespace lw {
namespace {

// One hundred distinct words, 1000 through 1099, built once.
const std::vector<std::string> kWords = [] {
  std::vector<std::string> w;
  w.reserve(100);
  for (int i = 0; i < 100; ++i) w.push_back(std::to_string(1000 + i));
  return w;
}();

// pick keeps the order it is given and does not sort, so every call passes ascending indexes.
MethodSet pick(std::initializer_list<int> idx) {
  MethodSet s;
  s.reserve(idx.size());
  for (int i : idx) s.push_back(test::atom(kWords[i]));
  return s;
}

std::vector<Atom> atoms_of(const std::vector<std::string>& words) {
  std::vector<Atom> out;
  out.reserve(words.size());
  for (const auto& w : words) out.push_back(test::atom(w));
  return out;
}

MethodSet all_words() { return method_set_of(atoms_of(kWords)); }

// Both the merge walk and the lookup of a far smaller set must give the same answers.
TEST(MethodSet, SubsetAndSharedNameOnSimilarAndLopsidedSizes) {
  struct Case {
    MethodSet a, b;
    bool subset, shares;
  };
  // The last two cases set 2 words against 100 to reach the lopsided lookup. The rest are of
  // similar size. An empty a is a subset of anything yet shares nothing, and shares_name is
  // checked both ways below.
  const Case cases[] = {
      {pick({}), pick({}), true, false},
      {pick({}), pick({1}), true, false},
      {pick({1, 3}), pick({1, 2, 3}), true, true},
      {pick({1, 4}), pick({1, 2, 3}), false, true},
      {pick({5, 6}), pick({1, 2, 3}), false, false},
      {pick({1, 2, 3}), pick({1, 3}), false, true},
      {pick({3, 97}), all_words(), true, true},
      {all_words(), pick({3, 97}), false, true},
  };
  MethodSet outside{test::atom("zz")};
  for (const Case& c : cases) {
    EXPECT_EQ(is_subset(c.a, c.b), c.subset);
    EXPECT_EQ(shares_name(c.a, c.b), c.shares);
    EXPECT_EQ(shares_name(c.b, c.a), c.shares);
  }
  // 3 is in all_words, but zz is not, so the union is no subset.
  EXPECT_FALSE(is_subset(set_union(pick({3}), outside), all_words()));
  EXPECT_FALSE(shares_name(outside, all_words()));
}

TEST(MethodSet, UnionAndDifferenceStaySortedAndUnique) {
  EXPECT_EQ(set_union(pick({1, 3, 5}), pick({2, 3, 6})), pick({1, 2, 3, 5, 6}));
  EXPECT_EQ(set_difference(pick({1, 2, 3, 5}), pick({2, 5, 7})), pick({1, 3}));
  EXPECT_EQ(set_difference(pick({1}), pick({})), pick({1}));
  std::vector<std::string> unsorted{"b", "a", "b"};
  // method_set_of sorts its input and drops the repeated b.
  EXPECT_EQ(method_set_of(atoms_of(unsorted)), (MethodSet{test::atom("a"), test::atom("b")}));
}

}  // namespace
}  // namespace lw
