// Shared by the fuzz targets: cutting one input into the several texts a target needs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace lw::fuzz {

// Splits the input at NUL bytes into at most `max_fields` texts; the last one keeps the rest
// of the input, NUL bytes included. Seed files are written the same way, so they stay
// readable.
inline std::vector<std::string_view> split_fields(const uint8_t* data, size_t size, size_t max_fields) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> fields;
  while (fields.size() + 1 < max_fields) {
    size_t nul = rest.find('\0');
    if (nul == std::string_view::npos) break;
    fields.push_back(rest.substr(0, nul));
    rest.remove_prefix(nul + 1);
  }
  fields.push_back(rest);
  return fields;
}

// A broken invariant is a finding like a crash: report it and abort so that the fuzzer keeps
// the input.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

inline void require(bool ok, const char* what) {
  if (!ok) fail(what);
}

}  // namespace lw::fuzz
