// Atoms and kept lists for records a test builds by hand.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "index/arena.h"
#include "index/records.h"

namespace lw::test {

// An arena that lives as long as the test program.
inline Arena& test_arena() {
  static Arena arena;
  return arena;
}

inline Atom atom(std::string_view text) { return test_arena().intern(text); }

template <class T>
List<T> kept(const std::vector<T>& items) {
  return List<T>::keep(test_arena(), items);
}
inline ArgList kept(const std::vector<CallArg>& args, uint32_t base_line) {
  return ArgList::keep(test_arena(), args, base_line);
}

// `a.b.c` as a dotted name.
inline DottedName dotted(std::string_view text) {
  std::vector<Atom> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = text.find('.', start);
    parts.push_back(atom(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start)));
    if (dot == std::string_view::npos) return DottedName::keep(test_arena(), parts);
    start = dot + 1;
  }
}

}  // namespace lw::test
