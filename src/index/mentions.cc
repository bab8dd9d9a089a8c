#include "index/mentions.h"

#include "base/text.h"
#include "calls/value.h"

namespace lw {
namespace {

void mention(MentionTable& out, std::string_view word, uint32_t line) {
  auto& lines = out[std::string(word)];
  if (lines.empty() || lines.back() != line) lines.push_back(line);
}

// Only letters, digits, `_`, `.` and `:`: a name or a dotted path, not prose.
bool is_path_like(std::string_view value) {
  size_t pos = 0;
  while (pos < value.size()) {
    char32_t c = next_code_point(value, pos);
    if (!(c == '_' || c == '.' || c == ':' || is_unicode_alpha(c) || is_unicode_numeric(c))) return false;
  }
  return true;
}

}  // namespace

void scan_mentions(const Syntax& s, TSNode root, MentionTable& out) {
  preorder(s, root, [&](TSNode n) {
    TSSymbol k = ts_node_symbol(n);
    if (k == s.g.identifier) {
      mention(out, s.text_of(n), line_of(n));
    } else if (k == s.g.string) {
      auto value = string_value(s, n);
      if (value && is_path_like(*value)) {
        uint32_t line = line_of(n);
        std::string_view v = *value;
        size_t start = 0;
        for (;;) {
          size_t cut = v.find_first_of(".:", start);
          std::string_view part = v.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start);
          if (is_identifier(part)) mention(out, part, line);
          if (cut == std::string_view::npos) break;
          start = cut + 1;
        }
      }
    }
    return true;
  });
}

}  // namespace lw
