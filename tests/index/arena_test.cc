// The arena that keeps a file's records, its atoms, and the tables and names built in it.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "index/arena.h"
#include "index/atom_table.h"
#include "index/records.h"

namespace lw {
namespace {

// Items of every size around the block sizes, first in a fresh arena and after others: each
// keeps its bytes while everything after it is allocated.
TEST(Arena, KeepsEveryItemIntactWhateverItsSizeAndPlace) {
  std::vector<size_t> sizes;
  for (size_t n = 0; n <= 5000; n += (n < 1100 ? 1 : 97)) sizes.push_back(n);
  for (size_t first : {size_t{0}, size_t{1}, size_t{511}, size_t{513}, size_t{1024}, size_t{1025}, size_t{4096}}) {
    Arena arena;
    std::vector<std::pair<Atom, std::string>> kept;
    if (first) kept.emplace_back(arena.intern(std::string(first, 'f')), std::string(first, 'f'));
    for (size_t n : sizes) {
      std::string text(n, static_cast<char>('a' + n % 26));
      if (n) text[0] = static_cast<char>('A' + n % 26);  // distinct texts of equal length differ
      kept.emplace_back(arena.intern(text), text);
    }
    for (const auto& [atom, text] : kept) {
      ASSERT_EQ(atom.view(), text) << "first " << first << ", size " << text.size();
    }
    EXPECT_GE(arena.bytes(), arena.used());
  }
}

TEST(Arena, InternsEachTextOnceAndComparesAtomsByText) {
  Arena a, b;
  Atom x = a.intern("name");
  EXPECT_EQ(a.intern("name").data(), x.data());  // the same storage
  EXPECT_TRUE(a.intern("").empty());
  Atom y = b.intern("name");
  EXPECT_NE(x.data(), y.data());
  EXPECT_EQ(x, y);  // equal texts, whatever arena
  EXPECT_EQ(x.hash(), y.hash());
  EXPECT_EQ(x, "name");
  EXPECT_LT(a.intern("abc"), b.intern("abd"));
  EXPECT_EQ("x." + x + ".y", "x.name.y");
}

// Enough texts to grow the lookup table many times, in an arena with large blocks: each text
// is stored once until the table is forgotten, and once more after.
TEST(Arena, InternsManyTextsOnceUntilForgotten) {
  Arena arena(256 << 10);
  std::vector<Atom> first;
  first.reserve(50000);
  for (int i = 0; i < 50000; ++i) first.push_back(arena.intern("name_" + std::to_string(i)));
  for (int i = 0; i < 50000; ++i) {
    Atom again = arena.intern("name_" + std::to_string(i));
    ASSERT_EQ(again.data(), first[static_cast<size_t>(i)].data()) << i;
  }
  size_t used = arena.used();
  arena.forget_lookups();
  Atom fresh = arena.intern("name_7");
  EXPECT_NE(fresh.data(), first[7].data());
  EXPECT_EQ(fresh, first[7]);
  EXPECT_GT(arena.used(), used);
  EXPECT_EQ(arena.intern("name_7").data(), fresh.data());
  EXPECT_GE(arena.bytes(), arena.used());
}

// Past the lookup table's bound the table starts afresh: a text met again after that is
// stored again, and its atom is still equal to the first one, and found once more from then on.
TEST(Arena, InternsPastTheLookupBoundAsEqualAtoms) {
  Arena arena(256 << 10);
  const int n = 400000;  // more than twice the bound
  Atom early = arena.intern("early");
  for (int i = 0; i < n; ++i) arena.intern("t" + std::to_string(i));
  Atom again = arena.intern("early");
  EXPECT_NE(again.data(), early.data());
  EXPECT_EQ(again, early);
  EXPECT_EQ(again.hash(), early.hash());
  EXPECT_EQ(arena.intern("early").data(), again.data());
  // Texts of the current round are still found once.
  EXPECT_EQ(arena.intern("t" + std::to_string(n - 1)).data(), arena.intern("t" + std::to_string(n - 1)).data());
}

TEST(Arena, KeepsListsAndDottedNames) {
  Arena arena;
  std::vector<uint32_t> numbers(3000);
  for (uint32_t i = 0; i < numbers.size(); ++i) numbers[i] = i * 7;
  std::span<const uint32_t> kept = arena.keep(numbers);
  std::vector<Atom> parts = {arena.intern("pkg"), arena.intern("mod"), arena.intern("f")};
  DottedName name = DottedName::keep(arena, parts);
  EXPECT_EQ(std::vector<uint32_t>(kept.begin(), kept.end()), numbers);
  ASSERT_EQ(name.size(), 3u);
  EXPECT_EQ(name.front(), "pkg");
  EXPECT_EQ(name.back(), "f");
  EXPECT_EQ(join_dotted(name), "pkg.mod.f");
  EXPECT_TRUE(DottedName::keep(arena, std::vector<Atom>{}).empty());
  EXPECT_EQ(DottedName().size(), 0u);
}

// Atom lists are kept once per arena: the same atoms give the same list, anything else (order,
// length, a prefix, atoms of another arena or of an earlier lookup table) a list of its own
// with the right items.
TEST(Arena, SharesEqualAtomListsOnce) {
  Arena arena(256 << 10);
  const Atom a = arena.intern("a");
  const Atom b = arena.intern("b");
  auto keep = [&](std::vector<Atom> atoms) { return DottedName::keep(arena, atoms); };
  auto texts = [](DottedName name) { return join_dotted(name); };
  const DottedName ab = keep({a, b});
  EXPECT_EQ(keep({a, b}).begin(), ab.begin());
  const std::vector<DottedName> others = {keep({b, a}), keep({a}), keep({a, b, a}), keep({b})};
  for (const DottedName& other : others) EXPECT_NE(other.begin(), ab.begin()) << texts(other);
  EXPECT_EQ(texts(others[0]), "b.a");
  EXPECT_EQ(texts(others[1]), "a");
  EXPECT_EQ(texts(others[2]), "a.b.a");
  EXPECT_EQ(texts(ab), "a.b");
  Arena other_arena;
  const DottedName foreign = keep({other_arena.intern("a"), other_arena.intern("b")});
  EXPECT_NE(foreign.begin(), ab.begin());
  EXPECT_EQ(texts(foreign), "a.b");

  // Many more lists than the lookup table holds: each is an equal list when kept again, and
  // the same one unless the table started afresh in between (a few times in all).
  int stored_again = 0;
  for (int i = 0; i < 200000; ++i) {
    const Atom part = arena.intern("p" + std::to_string(i));
    const DottedName kept = keep({a, part});
    const DottedName again = keep({a, part});
    ASSERT_EQ(texts(again), "a.p" + std::to_string(i));
    if (again.begin() != kept.begin()) ++stored_again;
  }
  EXPECT_LT(stored_again, 10);
  const DottedName late = keep({a, b});
  EXPECT_EQ(texts(late), "a.b");
  EXPECT_EQ(keep({a, b}).begin(), late.begin());

  arena.forget_lookups();
  const DottedName fresh = keep({a, b});
  EXPECT_NE(fresh.begin(), late.begin());
  EXPECT_EQ(texts(fresh), "a.b");
}

// Shared bytes come back equal and aligned as asked, once per distinct content: a copy that is
// not aligned enough for a later request is not handed out for it.
TEST(Arena, SharesEqualBytesOnceAtTheirAlignment) {
  Arena arena(256 << 10);
  const std::vector<uint8_t> a = {1, 2, 3}, b = {1, 2, 4}, big(5000, 7);
  const uint8_t* first = arena.share_bytes(a);
  EXPECT_EQ(arena.share_bytes(a), first);
  EXPECT_NE(arena.share_bytes(b), first);
  EXPECT_EQ(std::vector<uint8_t>(first, first + 3), a);
  for (size_t align : {size_t{2}, size_t{8}, size_t{16}}) {
    const uint8_t* at = arena.share_bytes(a, align);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % align, 0u) << align;
    EXPECT_EQ(std::vector<uint8_t>(at, at + 3), a);
  }
  const uint8_t* large = arena.share_bytes(big, 8);  // past the size looked up: a copy each time
  EXPECT_EQ(std::vector<uint8_t>(large, large + big.size()), big);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 8, 0u);
}

// Parameter lists without defaults are kept once, whatever padding the caller's copies carry;
// a list with a default is its own.
TEST(Arena, KeepsEqualParameterListsWithoutDefaultsOnce) {
  Arena arena;
  auto params = [&](std::vector<std::string> names, uint8_t garbage, const ExprValue* dflt = nullptr) {
    std::vector<Param> out(names.size());
    std::memset(static_cast<void*>(out.data()), garbage, out.size() * sizeof(Param));
    for (size_t i = 0; i < names.size(); ++i) {
      out[i].default_value = i + 1 == names.size() ? dflt : nullptr;
      out[i].name = arena.intern(names[i]);
      out[i].kind = i == 0 ? ParamKind::PositionalOrKeyword : ParamKind::KeywordOnly;
    }
    return out;
  };
  auto show = [](const List<Param>& list) {
    std::string out;
    for (const Param& p : list)
      out += std::string(p.name) + "/" + std::to_string(int(p.kind)) + (p.default_value ? "=d " : " ");
    return out;
  };
  const List<Param> self = keep_params(arena, params({"self", "other"}, 0xAB));
  EXPECT_EQ(keep_params(arena, params({"self", "other"}, 0x5C)).begin(), self.begin());
  EXPECT_EQ(show(self), "self/1 other/2 ");
  EXPECT_NE(keep_params(arena, params({"self"}, 0)).begin(), self.begin());
  const ExprValue none{value_form::Other{}, arena.intern("None"), 1};
  const List<Param> with_default = keep_params(arena, params({"self", "other"}, 0, &none));
  EXPECT_NE(with_default.begin(), self.begin());
  EXPECT_EQ(show(with_default), "self/1 other/2=d ");
  EXPECT_TRUE(keep_params(arena, {}).empty());
}

TEST(AtomTable, FindsEveryKeyByAtomOrTextAndNothingElse) {
  for (uint32_t n : {0u, 1u, 2u, 3u, 7u, 100u, 5000u}) {
    Arena arena;
    std::vector<AtomTable<uint32_t>::Entry> entries;
    for (uint32_t i = 0; i < n; ++i) entries.push_back({arena.intern("key" + std::to_string(i)), i});
    AtomTable<uint32_t> table = AtomTable<uint32_t>::build(arena, entries);
    EXPECT_EQ(table.size(), n);
    EXPECT_EQ(table.empty(), n == 0);
    Arena other;  // lookups by atoms of another arena find the same entries
    for (uint32_t i = 0; i < n; ++i) {
      std::string key = "key" + std::to_string(i);
      auto by_text = table.find(key);
      ASSERT_NE(by_text, table.end()) << key;
      EXPECT_EQ(by_text->second, i);
      EXPECT_EQ(table.find(other.intern(key)), by_text);
    }
    EXPECT_EQ(table.find("key"), table.end());
    EXPECT_EQ(table.count(std::string_view("missing")), 0u);
    uint32_t sum = 0;
    for (const auto& [key, value] : table) sum += value;
    EXPECT_EQ(sum, n ? n * (n - 1) / 2 : 0);
  }
}

}  // namespace
}  // namespace lw
