#include "index/mentions.h"

#include <optional>

#include "base/text.h"
#include "calls/value.h"

namespace lw {
namespace {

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

MentionCollector::Word& MentionCollector::word(std::string_view text) {
  auto [it, inserted] = index_.try_emplace(text, static_cast<uint32_t>(words_.size()));
  if (inserted) words_.push_back(Word{text, {}, false});
  return words_[it->second];
}

void MentionCollector::mention(std::string_view text, uint32_t line) {
  auto& lines = word(text).lines;
  if (lines.empty() || lines.back() != line) lines.push_back(line);
}

std::string_view MentionCollector::stable(std::string_view text) {
  if (auto found = index_.find(text); found != index_.end()) return found->first;
  return owned_.emplace_back(text);
}

void MentionCollector::value_use(std::string_view text, std::vector<std::string>& uses) {
  Word& w = word(text);
  if (w.value_use) return;
  w.value_use = true;
  uses.emplace_back(text);
}

void MentionCollector::mention_value_use(std::string_view text, uint32_t line, std::vector<std::string>& uses) {
  Word& w = word(text);
  if (w.lines.empty() || w.lines.back() != line) w.lines.push_back(line);
  if (w.value_use) return;
  w.value_use = true;
  uses.emplace_back(text);
}

void MentionCollector::mention_node(const Syntax& s, TSNode n) {
  TSSymbol k = ts_node_symbol(n);
  if (k == s.g.identifier) {
    mention(s.text_of(n), line_of(n));
    return;
  }
  if (k != s.g.string) return;
  // The value is a view of the file's text when the string has one piece of content.
  std::optional<std::string> joined;
  std::string_view v;
  bool in_text = true;
  {
    Children it(s, n);
    TSNode c;
    uint32_t pieces = 0;
    while (it.next_named(c)) {
      TSSymbol kind = ts_node_symbol(c);
      if (kind == s.g.interpolation) return;
      if (kind == s.g.string_content && ++pieces == 1) v = s.text_of(c);
    }
    if (pieces > 1) {
      joined = string_value(s, n);
      if (!joined) return;
      v = *joined;
      in_text = false;
    }
  }
  if (!is_path_like(v)) return;
  uint32_t line = line_of(n);
  size_t start = 0;
  for (;;) {
    size_t cut = v.find_first_of(".:", start);
    std::string_view part = v.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start);
    if (is_identifier(part)) mention(in_text ? part : stable(part), line);
    if (cut == std::string_view::npos) break;
    start = cut + 1;
  }
}

void MentionCollector::mention_subtree(const Syntax& s, LwCursor& c) {
  uint32_t depth = 0;
  for (;;) {
    mention_node(s, lw_cursor_current_node(&c));
    if (lw_cursor_goto_first_child(&c)) {
      ++depth;
      continue;
    }
    while (depth > 0 && !lw_cursor_goto_next_sibling(&c)) {
      lw_cursor_goto_parent(&c);
      --depth;
    }
    if (depth == 0) return;
  }
}

void MentionCollector::finish(MentionTable& out) {
  out.reserve(out.size() + words_.size());
  for (Word& w : words_) {
    if (w.lines.empty()) continue;
    auto& lines = out[std::string(w.text)];
    if (lines.empty()) {
      lines = std::move(w.lines);
    } else {
      lines.insert(lines.end(), w.lines.begin(), w.lines.end());
    }
  }
  index_.clear();
  words_.clear();
}

}  // namespace lw
