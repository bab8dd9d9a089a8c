#include "index/records.h"

#include <algorithm>
#include <memory>

namespace lw {

DottedName DottedName::keep(Arena& arena, std::span<const Atom> parts) {
  DottedName out;
  if (parts.empty()) return out;
  static_assert(sizeof(uint64_t) % alignof(Atom) == 0);
  auto* count = static_cast<uint64_t*>(arena.allocate(sizeof(uint64_t) + parts.size_bytes(), alignof(uint64_t)));
  *count = parts.size();
  auto* first = reinterpret_cast<Atom*>(count + 1);
  std::uninitialized_copy(parts.begin(), parts.end(), first);
  out.parts_ = first;
  return out;
}

std::string join_dotted(DottedName name) {
  std::string out;
  for (Atom part : name) {
    if (!out.empty()) out += '.';
    out += part.view();
  }
  return out;
}

std::span<const uint32_t> mention_lines(const MentionTable& mentions, std::string_view word) {
  auto it = std::lower_bound(mentions.begin(), mentions.end(), word,
                             [](const Mention& m, std::string_view w) { return m.word.view() < w; });
  if (it == mentions.end() || it->word != word) return {};
  return it->lines;
}

}  // namespace lw
