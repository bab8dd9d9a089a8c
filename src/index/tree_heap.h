// Where tree-sitter builds the parse tree of the file a worker is indexing.
//
// A parse allocates and frees the tree's nodes one by one through malloc, and deleting the
// tree walks all of it again to free it node by node: together about a sixth of a cold run's
// CPU time, much of it inside malloc. A file's tree never outlives the file, so its blocks come
// from a heap the worker owns instead: carved from large chunks, freed small blocks reused
// through per-size lists, and all of them dropped at once when the file is done, without
// deleting the tree.
//
// tree-sitter takes its allocator as four process-wide function pointers. They are set once,
// to functions that serve the calling thread's heap while a TreeHeap::Use is alive on it and
// hand everything else to malloc as before. A block is the heap's only if its address falls in
// one of the heap's chunks, so a block malloc made is never taken for the heap's, whenever the
// pointers were set. The grammar's external scanner is built to allocate through the same
// pointers (TREE_SITTER_REUSE_ALLOCATOR): the arrays of its state, which it frees and grows
// again each time the parser restores that state, are the heap's too.
#pragma once

#include <cstddef>
#include <vector>

namespace lw {

class TreeHeap {
 public:
  TreeHeap();
  ~TreeHeap();
  TreeHeap(const TreeHeap&) = delete;
  TreeHeap& operator=(const TreeHeap&) = delete;

  // While a Use is alive, tree-sitter's allocations on this thread come from `heap`. When it
  // ends every block is dropped: whatever tree-sitter made meanwhile (a parser, a tree, a
  // cursor) must be deleted or never touched again by then. Uses do not nest.
  class Use {
   public:
    explicit Use(TreeHeap& heap);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    TreeHeap& heap_;
  };

  // malloc, calloc, realloc and free over the heap's blocks; `reallocate` and `release` take
  // only blocks the heap owns.
  void* allocate(size_t size);
  void* allocate_zeroed(size_t count, size_t size);
  void* reallocate(void* block, size_t size);
  void release(void* block);
  bool owns(const void* block) const;

  // Drops every block. One chunk of at most a huge page stays for the next file.
  void clear();

  // Bytes held in chunks.
  size_t bytes() const;

 private:
  struct Chunk {
    std::byte* begin;
    std::byte* end;
  };
  struct Header;

  Header* carve(size_t payload);
  std::byte* new_chunk(size_t size);

  static constexpr size_t kClasses = 64;  // free lists for payloads of 16, 32, ... 1024 bytes
  std::vector<Chunk> chunks_;
  std::byte* next_ = nullptr;  // the free end of the chunk small blocks are carved from
  std::byte* end_ = nullptr;
  size_t carving_ = 0;  // that chunk's size
  Header* free_[kClasses] = {};
};

}  // namespace lw
