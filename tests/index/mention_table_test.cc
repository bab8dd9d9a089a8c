#include "index/mention_table.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lw {
namespace {

using Lines = std::vector<uint32_t>;

std::map<std::string, Lines> read_back(const MentionTable& table) {
  std::map<std::string, Lines> out;
  for (const Mention& m : table) {
    EXPECT_TRUE(out.emplace(std::string(m.word.view()), Lines(m.lines.begin(), m.lines.end())).second)
        << "twice: " << m.word;
  }
  return out;
}

// Every word comes back once with the lines kept for it, whatever the order it was given in
// and however far apart its atom lies from the others: atoms of three arenas, one of them
// holding a text in a block of its own, another on the heap far from both.
TEST(MentionTable, KeepsEveryWordOnceWithItsLines) {
  Arena first;
  Arena second(Arena::kFileBlock * 1024);
  auto third = std::make_unique<Arena>();
  const std::map<std::string, Lines> expected = {
      {"self", {}},   {"helper", {3, 4, 90, 2}}, {"x", {1}}, {std::string(3000, 'w'), {}}, {"far", {UINT32_MAX, 0}},
      {"Reader", {}}, {"run", {7, 8, 9}},        {"z", {}},
  };
  std::vector<MentionTable::Entry> entries;
  size_t k = 0;
  for (const auto& [word, lines] : expected) {
    Arena& arena = k % 3 == 0 ? first : k % 3 == 1 ? second : *third;
    entries.push_back({arena.intern(word), lines});
    ++k;
  }
  std::mt19937 random(3);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(entries.begin(), entries.end(), random);
    const MentionTable table = MentionTable::keep(first, entries);
    EXPECT_EQ(table.size(), expected.size());
    EXPECT_FALSE(table.empty());
    EXPECT_EQ(read_back(table), expected);
    EXPECT_EQ(Lines(mention_lines(table, "helper").begin(), mention_lines(table, "helper").end()),
              (Lines{3, 4, 90, 2}));
    EXPECT_TRUE(mention_lines(table, "self").empty());
    EXPECT_TRUE(mentions_word(table, "self"));
    EXPECT_TRUE(mentions_word(table, "far"));
    EXPECT_FALSE(mentions_word(table, "absent"));
    EXPECT_TRUE(mention_lines(table, "absent").empty());
  }
}

TEST(MentionTable, NoWordsMakeTheEmptyTable) {
  Arena arena;
  const MentionTable table = MentionTable::keep(arena, {});
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.size(), 0u);
  EXPECT_TRUE(table.begin() == table.end());
  EXPECT_FALSE(mentions_word(table, "x"));
  EXPECT_EQ(arena.used(), 0u);
}

// The words of a file lie close together in its arena: a word without lines takes a few bytes
// where its atom takes eight.
TEST(MentionTable, AWordWithoutLinesTakesLessThanAnAtom) {
  Arena arena(Arena::kFileBlock * 1024);
  std::vector<MentionTable::Entry> entries;
  entries.reserve(20000);
  for (int i = 0; i < 20000; ++i) entries.push_back({arena.intern("word_" + std::to_string(i)), {}});
  const size_t before = arena.used();
  const MentionTable table = MentionTable::keep(arena, entries);
  EXPECT_EQ(table.size(), entries.size());
  EXPECT_LT(arena.used() - before, entries.size() * 4);
}

}  // namespace
}  // namespace lw
