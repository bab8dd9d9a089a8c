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

// The marker is "# lopwick:" or "#lopwick:", then optional whitespace, "keep", and then
// either nothing, whitespace or a colon before the reason: "# lopwick: keep reason",
// "#lopwick: keep reason", "# lopwick:keep reason", "# lopwick: keep: reason".
namespace {

std::string_view skip_whitespace(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t before = pos;
    if (!is_unicode_whitespace(next_code_point(text, pos))) {
      pos = before;
      break;
    }
  }
  return text.substr(pos);
}

// What follows "lopwick:" in a comment.
KeepMark marker_after_prefix(std::string_view rest) {
  rest = skip_whitespace(rest);
  if (!starts_with(rest, "keep")) return KeepMark::None;
  rest.remove_prefix(4);
  if (starts_with(rest, ":")) {
    rest.remove_prefix(1);  // "keep: reason": the colon is not part of the reason
  } else if (!rest.empty()) {
    size_t p = 0;
    if (!is_unicode_whitespace(next_code_point(rest, p))) return KeepMark::None;  // "keeper"
  }
  return trim(rest).empty() ? KeepMark::MissingReason : KeepMark::Reason;
}

}  // namespace

KeepMark line_keep_mark(std::string_view line) {
  constexpr std::string_view kMarker = "lopwick:";
  // Only the first marker on the line counts.
  for (size_t hash = line.find('#'); hash != std::string_view::npos; hash = line.find('#', hash + 1)) {
    std::string_view rest = line.substr(hash + 1);
    if (starts_with(rest, " ")) rest.remove_prefix(1);
    if (starts_with(rest, kMarker)) return marker_after_prefix(rest.substr(kMarker.size()));
  }
  return KeepMark::None;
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
