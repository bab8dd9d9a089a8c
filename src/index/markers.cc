#include "index/markers.h"

#include <algorithm>

#include "base/text.h"
#include "index/index_file.h"

namespace lw {

bool is_generated(std::string_view text) {
  size_t start = 0;
  for (int line = 0; line < 5 && start <= text.size(); ++line) {
    size_t nl = text.find('\n', start);
    std::string_view l = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (l.find("Do not edit") != std::string_view::npos || l.find("DO NOT EDIT") != std::string_view::npos) {
      return true;
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return false;
}

KeepMark line_keep_mark(std::string_view line) {
  constexpr std::string_view kMarker = "# lopwick:";
  size_t at = line.find(kMarker);
  if (at == std::string_view::npos) return KeepMark::None;
  std::string_view rest = line.substr(at + kMarker.size());
  size_t pos = 0;
  while (pos < rest.size()) {
    size_t before = pos;
    if (!is_unicode_whitespace(next_code_point(rest, pos))) {
      pos = before;
      break;
    }
  }
  rest.remove_prefix(pos);
  if (!starts_with(rest, "keep")) return KeepMark::None;
  rest.remove_prefix(4);
  if (!rest.empty()) {
    size_t p = 0;
    if (!is_unicode_whitespace(next_code_point(rest, p))) return KeepMark::None;  // "keeper"
  }
  return trim(rest).empty() ? KeepMark::MissingReason : KeepMark::Reason;
}

KeepMark keep_mark(const Syntax& s, TSNode definition, TSNode decorated) {
  TSNode first = ts_node_is_null(decorated) ? definition : decorated;
  uint32_t first_row = ts_node_start_point(first).row;
  uint32_t last_row = ts_node_start_point(definition).row;
  {
    Children it(s, definition);
    TSNode c;
    while (it.next(c)) {
      if (s.text_of(c) == ":") {
        last_row = std::max(last_row, ts_node_start_point(c).row);
        break;
      }
    }
  }
  // Walk the header's lines from the start of the first one.
  std::string_view text = s.text;
  size_t pos = std::min<size_t>(ts_node_start_byte(first), text.size());
  while (pos > 0 && text[pos - 1] != '\n') --pos;
  KeepMark mark = KeepMark::None;
  for (uint32_t row = first_row; row <= last_row; ++row) {
    if (pos > text.size()) return KeepMark::None;  // the header runs past the end of the file
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    mark = std::max(mark, line_keep_mark(line));
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
  }
  return mark;
}

}  // namespace lw
