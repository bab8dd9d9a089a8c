// The heap policy takes effect: malloc's own counters show where a block came from.
#include "base/heap.h"

#include <cstdlib>

#include <gtest/gtest.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace lw {
namespace {

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// Written through, so that the compiler cannot drop the allocation.
void* touched(size_t size) {
  void* block = std::malloc(size);
  static_cast<volatile char*>(block)[0] = 1;
  return block;
}

TEST(Heap, LargeBlocksKeepTheirOwnMappingAfterALargerOneIsFreed) {
  keep_large_blocks_mapped();
  // Left to itself, malloc raises its threshold to the size of this block once it is freed.
  std::free(touched(size_t{8} << 20));
  const size_t mapped = mallinfo2().hblks;
  void* block = touched(size_t{2} << 20);
  EXPECT_EQ(mallinfo2().hblks, mapped + 1);
  std::free(block);
  EXPECT_EQ(mallinfo2().hblks, mapped);
}
#endif

}  // namespace
}  // namespace lw
