#include "base/heap.h"

#include <cstdlib>  // defines __GLIBC__ where it applies

#ifdef __GLIBC__
#include <malloc.h>
#endif

// Under AddressSanitizer malloc is the sanitizer's: glibc's heap is never set up, and trimming
// it from two threads at once (diff mode checks both states side by side) reads its
// uninitialized arenas.
#if defined(__SANITIZE_ADDRESS__)
#define LW_GLIBC_HEAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LW_GLIBC_HEAP 0
#endif
#endif
#if !defined(LW_GLIBC_HEAP) && defined(__GLIBC__)
#define LW_GLIBC_HEAP 1
#endif

namespace lw {

void keep_large_blocks_mapped() {
#if LW_GLIBC_HEAP
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

void return_freed_pages() {
#if LW_GLIBC_HEAP
  malloc_trim(0);
#endif
}

}  // namespace lw
