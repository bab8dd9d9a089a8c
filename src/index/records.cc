#include "index/records.h"

#include <algorithm>
#include <memory>

namespace lw {

std::string join_dotted(DottedName name) {
  std::string out;
  for (Atom part : name) {
    if (!out.empty()) out += '.';
    out += part.view();
  }
  return out;
}

LineList mention_lines(const MentionTable& mentions, std::string_view word) {
  auto it = std::lower_bound(mentions.begin(), mentions.end(), word,
                             [](const Mention& m, std::string_view w) { return m.word.view() < w; });
  if (it == mentions.end() || it->word != word) return {};
  return it->lines;
}

}  // namespace lw
