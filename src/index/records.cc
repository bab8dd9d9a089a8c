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

bool binds_local(const Scope& scope, std::string_view name) {
  return std::binary_search(scope.locals.begin(), scope.locals.end(), name,
                            [](auto a, auto b) { return std::string_view(a) < std::string_view(b); });
}

bool binds(const Scope& scope, std::string_view name) { return scope.bindings.count(name) || binds_local(scope, name); }

LineList mention_lines(const MentionTable& mentions, std::string_view word) {
  auto it = std::lower_bound(mentions.begin(), mentions.end(), word,
                             [](const Mention& m, std::string_view w) { return m.word.view() < w; });
  if (it == mentions.end() || it->word != word) return {};
  return it->lines;
}

}  // namespace lw
