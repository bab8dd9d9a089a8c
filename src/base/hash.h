// Fast non-cryptographic hashes (XXH3) of byte strings.
#pragma once

#include <cstdint>
#include <string_view>

namespace lw {

struct Hash128 {
  uint64_t low = 0;
  uint64_t high = 0;
  bool operator==(const Hash128&) const = default;
  auto operator<=>(const Hash128&) const = default;
};

// XXH3, 64 bits, with a seed.
uint64_t hash64(std::string_view bytes, uint64_t seed = 0);

// XXH3, 128 bits.
Hash128 hash128(std::string_view bytes);

// A seed chosen at random once per process, for tables whose layout an input must not be
// able to predict. Nothing the program prints may depend on it.
uint64_t process_seed();

}  // namespace lw
