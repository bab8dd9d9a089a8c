#include "index/tree_heap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include "index/grammar.h"

namespace lw {
namespace {

// Fills a block with a pattern of its own, so that two blocks sharing bytes show.
void fill(void* block, size_t size, unsigned seed) {
  auto* bytes = static_cast<unsigned char*>(block);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(size_t{seed} * 31 + i);
}

bool holds(const void* block, size_t size, unsigned seed) {
  auto* bytes = static_cast<const unsigned char*>(block);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != static_cast<unsigned char>(size_t{seed} * 31 + i)) return false;
  }
  return true;
}

// Blocks of every kind live side by side and keep their bytes: small ones reused from the free
// lists, ones grown in place and moved, ones with a chunk of their own, zeroed ones.
TEST(TreeHeap, BlocksKeepTheirBytesThroughReuseAndGrowth) {
  TreeHeap heap;
  struct Block {
    void* at;
    size_t size;
    unsigned seed;
  };
  std::vector<Block> live;
  unsigned seed = 1;
  const size_t sizes[] = {0, 1, 15, 16, 17, 100, 1024, 1025, 5000, 70000, 300000, 9u << 20};
  for (int round = 0; round < 3; ++round) {
    for (size_t size : sizes) {
      void* at = heap.allocate(size);
      ASSERT_NE(at, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % 16, 0u) << size;
      EXPECT_TRUE(heap.owns(at));
      fill(at, size, seed);
      live.push_back({at, size, seed++});
    }
    // Every other block freed, so the next round reuses their places.
    for (size_t i = live.size() - std::size(sizes); i < live.size(); i += 2) {
      heap.release(live[i].at);
      live[i].at = nullptr;
    }
    // The rest of this round's grown: the data before the new end stays.
    for (size_t i = live.size() - std::size(sizes); i < live.size(); ++i) {
      Block& b = live[i];
      if (!b.at) continue;
      ASSERT_TRUE(holds(b.at, b.size, b.seed)) << b.size;
      const size_t grown = b.size * 2 + 40;
      b.at = heap.reallocate(b.at, grown);
      ASSERT_TRUE(holds(b.at, b.size, b.seed)) << b.size;
      fill(b.at, grown, b.seed);
      b.size = grown;
    }
    std::erase_if(live, [](const Block& b) { return b.at == nullptr; });
  }
  for (const Block& b : live) EXPECT_TRUE(holds(b.at, b.size, b.seed)) << b.size;

  auto* zeroed = static_cast<unsigned char*>(heap.allocate_zeroed(300, 7));
  EXPECT_EQ(std::count(zeroed, zeroed + 2100, 0), 2100);

  int outside = 0;
  EXPECT_FALSE(heap.owns(&outside));
  const Block largest = *std::max_element(live.begin(), live.end(), [](auto& a, auto& b) { return a.size < b.size; });
  heap.clear();
  // One chunk of usual size stays for the next file; those of the largest blocks are let go.
  EXPECT_FALSE(heap.owns(largest.at));
  EXPECT_LE(heap.bytes(), size_t{2} << 20);
  EXPECT_GT(heap.bytes(), 0u);
}

// A parse tree with a Use in force is the tree malloc gives: the same nodes, the same text
// positions. A list of thousands of items grows arrays far past a chunk; the same heap then
// serves a second file after it is cleared.
TEST(TreeHeap, ParsesLikeMalloc) {
  std::string big = "values = [\n";
  for (int i = 0; i < 20000; ++i) big += "    " + std::to_string(i) + ",\n";
  big += "]\n";
  const std::vector<std::string> texts = {
      "def f(a, b=1, *c, **d):\n    return g(a)(b)[c].d\n\nclass C(B):\n    x: int = 2\n",
      big,
      "if x:\n    y = (1 +\n",  // a syntax error
      "s = f'{a!r:>{w}}' + '''\n''' \n",
  };
  auto sexp = [](const std::string& text) {
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, python_language());
    TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(), static_cast<uint32_t>(text.size()));
    char* printed = ts_node_string(ts_tree_root_node(tree));
    std::string out = printed;
    return std::make_tuple(parser, tree, printed, out);
  };
  TreeHeap heap;
  for (const std::string& text : texts) {
    auto [parser, tree, printed, expected] = sexp(text);
    std::free(printed);
    ts_tree_delete(tree);
    ts_parser_delete(parser);

    std::string got;
    {
      TreeHeap::Use use(heap);
      auto [heap_parser, heap_tree, heap_printed, out] = sexp(text);
      EXPECT_TRUE(heap.owns(heap_tree));
      EXPECT_TRUE(heap.owns(heap_printed));
      got = out;
      ts_parser_delete(heap_parser);  // the tree and the string go with the heap
    }
    EXPECT_EQ(got, expected) << text.substr(0, 40);
  }
}

}  // namespace
}  // namespace lw
