#include "base/hash.h"

#include <sys/random.h>
#include <unistd.h>

#include <chrono>

// Compiled in, so that the executable needs no xxhash library at run time.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace lw {

uint64_t hash64(std::string_view bytes, uint64_t seed) {
  return XXH3_64bits_withSeed(bytes.data(), bytes.size(), seed);
}

Hash128 hash128(std::string_view bytes) {
  XXH128_hash_t h = XXH3_128bits(bytes.data(), bytes.size());
  return {h.low64, h.high64};
}

uint64_t process_seed() {
  static const uint64_t seed = [] {
    uint64_t bytes = 0;
    if (getrandom(&bytes, sizeof bytes, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bytes)) return bytes;
    // No entropy yet (early boot): the clock and the process id still differ from run to run.
    uint64_t now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return XXH3_64bits_withSeed(&now, sizeof now, static_cast<uint64_t>(getpid()));
  }();
  return seed;
}

}  // namespace lw
