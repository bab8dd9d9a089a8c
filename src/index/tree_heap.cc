#include "index/tree_heap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sys/mman.h>

#include <tree_sitter/api.h>

#include "base/writer.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace lw {

// Each block has its payload size in front of it, and the link of its free list while it is free,
// so that a freed payload can be poisoned whole for the address sanitizer.
struct TreeHeap::Header {
  size_t payload;
  Header* next;
};

namespace {

constexpr size_t kGrain = 16;  // as malloc aligns
// Chunks double from the first size to the largest; a block larger than kLargeBlock gets a chunk
// of its own, handed back as soon as it is freed (the arrays of a node with thousands of children,
// regrown many times over).
constexpr size_t kFirstChunk = 256u << 10;
constexpr size_t kLargestChunk = 8u << 20;
// The chunk kept from one file to the next: one huge page holds most files' trees. Keeping a
// larger one made no run faster and held up to 8 MiB more per worker.
constexpr size_t kKeptChunk = 2u << 20;
constexpr size_t kLargeBlock = 64u << 10;
constexpr size_t kHugePage = 2u << 20;

void poison(const void* at, size_t size) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_POISON_MEMORY_REGION(at, size);
#else
  (void)at;
  (void)size;
#endif
}

void unpoison(const void* at, size_t size) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_UNPOISON_MEMORY_REGION(at, size);
#else
  (void)at;
  (void)size;
#endif
}

// tree-sitter cannot take an exception through its C frames, and its own allocator aborts when
// memory runs out; this ends the run the way main does for an out-of-memory error.
[[noreturn]] void out_of_memory() {
  write_fd(2, "lopwick: out of memory\n");
  std::_Exit(2);
}

void* checked(void* block, bool empty) {
  if (!block && !empty) out_of_memory();
  return block;
}

size_t payload_for(size_t size) {
  if (size > SIZE_MAX - kLargestChunk) out_of_memory();
  return std::max(kGrain, (size + kGrain - 1) / kGrain * kGrain);
}

bool within(const void* at, const std::byte* begin, const std::byte* end) {
  auto p = reinterpret_cast<uintptr_t>(at);
  return p >= reinterpret_cast<uintptr_t>(begin) && p < reinterpret_cast<uintptr_t>(end);
}

// A chunk of whole huge pages is mapped on its own, 2 MiB-aligned, and unmapped when let go:
// a worker's kept chunk is reused file after file, and on huge pages its first touches cost a
// page fault per 2 MiB instead of one per 4 KiB (4 % of a cold run's CPU time). Handed to
// malloc instead, such a chunk would leave huge pages inside malloc's heap once freed, resident
// whole however little of them malloc then uses. Smaller chunks come from malloc.
std::byte* map_chunk(size_t size) {
  if (size % kHugePage != 0) return static_cast<std::byte*>(std::malloc(size));
  void* mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* raw = static_cast<std::byte*>(mapped);
  const size_t head = (kHugePage - reinterpret_cast<uintptr_t>(raw) % kHugePage) % kHugePage;
  if (head > 0) ::munmap(raw, head);
  ::munmap(raw + head + size, kHugePage - head);
#ifdef MADV_HUGEPAGE
  ::madvise(raw + head, size, MADV_HUGEPAGE);
#endif
  return raw + head;
}

void unmap_chunk(std::byte* begin, size_t size) {
  unpoison(begin, size);
  if (size % kHugePage != 0) {
    std::free(begin);
  } else {
    ::munmap(begin, size);
  }
}

// The heap serving tree-sitter on this thread, while a Use is alive.
thread_local TreeHeap* t_active = nullptr;

void* tree_malloc(size_t size) {
  if (TreeHeap* heap = t_active) return heap->allocate(size);
  return checked(std::malloc(size), size == 0);
}

void* tree_calloc(size_t count, size_t size) {
  if (TreeHeap* heap = t_active) return heap->allocate_zeroed(count, size);
  return checked(std::calloc(count, size), count == 0 || size == 0);
}

void* tree_realloc(void* block, size_t size) {
  if (!block) return tree_malloc(size);
  if (TreeHeap* heap = t_active; heap && heap->owns(block)) return heap->reallocate(block, size);
  return checked(std::realloc(block, size), size == 0);
}

void tree_free(void* block) {
  if (!block) return;
  if (TreeHeap* heap = t_active; heap && heap->owns(block)) return heap->release(block);
  std::free(block);
}

}  // namespace

TreeHeap::TreeHeap() {
  static std::once_flag installed;
  std::call_once(installed, [] { ts_set_allocator(tree_malloc, tree_calloc, tree_realloc, tree_free); });
}

TreeHeap::~TreeHeap() {
  for (const Chunk& chunk : chunks_) unmap_chunk(chunk.begin, static_cast<size_t>(chunk.end - chunk.begin));
}

TreeHeap::Use::Use(TreeHeap& heap) : heap_(heap) { t_active = &heap; }

TreeHeap::Use::~Use() {
  t_active = nullptr;
  heap_.clear();
}

std::byte* TreeHeap::new_chunk(size_t size) {
  std::byte* begin = map_chunk(size);
  if (!begin) out_of_memory();
  chunks_.push_back(Chunk{begin, begin + size});
  poison(begin, size);
  return begin;
}

TreeHeap::Header* TreeHeap::carve(size_t payload) {
  static_assert(sizeof(Header) == kGrain, "a payload is aligned as its header is");
  const size_t need = sizeof(Header) + payload;
  std::byte* at = nullptr;
  if (need > kLargeBlock) {
    at = new_chunk(need);
  } else {
    if (static_cast<size_t>(end_ - next_) < need) {
      const size_t size = std::clamp(carving_ * 2, kFirstChunk, kLargestChunk);
      next_ = new_chunk(size);
      carving_ = size;
      end_ = next_ + size;
    }
    at = next_;
    next_ += need;
  }
  unpoison(at, need);
  auto* header = reinterpret_cast<Header*>(at);
  header->payload = payload;
  header->next = nullptr;
  return header;
}

void* TreeHeap::allocate(size_t size) {
  const size_t payload = payload_for(size);
  if (payload <= kClasses * kGrain) {
    Header*& head = free_[payload / kGrain - 1];
    if (Header* reused = head) {
      head = reused->next;
      unpoison(reused + 1, payload);
      return reused + 1;
    }
  }
  return carve(payload) + 1;
}

void* TreeHeap::allocate_zeroed(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) out_of_memory();
  void* block = allocate(count * size);
  std::memset(block, 0, count * size);
  return block;
}

void* TreeHeap::reallocate(void* block, size_t size) {
  Header* header = static_cast<Header*>(block) - 1;
  const size_t payload = payload_for(size);
  if (payload <= header->payload) return block;
  // The last block carved grows where it lies while its chunk has room.
  auto* end = static_cast<std::byte*>(block) + header->payload;
  const size_t more = payload - header->payload;
  if (end == next_ && static_cast<size_t>(end_ - next_) >= more && sizeof(Header) + payload <= kLargeBlock) {
    unpoison(next_, more);
    next_ += more;
    header->payload = payload;
    return block;
  }
  void* grown = allocate(size);
  std::memcpy(grown, block, header->payload);
  release(block);
  return grown;
}

void TreeHeap::release(void* block) {
  Header* header = static_cast<Header*>(block) - 1;
  if (sizeof(Header) + header->payload > kLargeBlock) {
    auto own = std::find_if(chunks_.begin(), chunks_.end(),
                            [&](const Chunk& chunk) { return chunk.begin == reinterpret_cast<std::byte*>(header); });
    if (own != chunks_.end()) {
      unmap_chunk(own->begin, static_cast<size_t>(own->end - own->begin));
      chunks_.erase(own);
      return;
    }
  }
  poison(block, header->payload);
  if (header->payload <= kClasses * kGrain) {
    Header*& head = free_[header->payload / kGrain - 1];
    header->next = head;
    head = header;
  }
}

bool TreeHeap::owns(const void* block) const {
  for (auto chunk = chunks_.rbegin(); chunk != chunks_.rend(); ++chunk) {
    if (within(block, chunk->begin, chunk->end)) return true;
  }
  return false;
}

void TreeHeap::clear() {
  std::fill(std::begin(free_), std::end(free_), nullptr);
  next_ = end_ = nullptr;
  carving_ = 0;
  auto size = [](const Chunk& chunk) { return static_cast<size_t>(chunk.end - chunk.begin); };
  Chunk kept{nullptr, nullptr};
  for (const Chunk& chunk : chunks_) {
    if (size(chunk) <= kKeptChunk && size(chunk) > size(kept)) kept = chunk;
  }
  for (const Chunk& chunk : chunks_) {
    if (chunk.begin != kept.begin) unmap_chunk(chunk.begin, size(chunk));
  }
  chunks_.clear();
  if (kept.begin == nullptr) return;
  poison(kept.begin, size(kept));
  chunks_.push_back(kept);
  next_ = kept.begin;
  end_ = kept.end;
  carving_ = size(kept);
}

size_t TreeHeap::bytes() const {
  size_t total = 0;
  for (const Chunk& chunk : chunks_) total += static_cast<size_t>(chunk.end - chunk.begin);
  return total;
}

}  // namespace lw
