/*
 * Gathers one file's words while the definition walk visits its nodes. word() finds or adds a view
 * of the text in an open-addressed table, mention() records (word, line) pairs, and each value use
 * is listed once. finish groups the pairs by word, builds the arena-backed MentionTable, and
 * empties the collector for the next file.
 */
#include "index/mentions.h"

#include <algorithm>
#include <optional>

#include "base/group.h"
#include "base/text.h"
#include "index/value.h"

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

uint32_t MentionCollector::word(std::string_view text) {
  // Grows before inserting, so the table is at most half full even with this word; rehashing
  // reuses the stored hashes. The first call grows the empty table to 256 slots.
  if (2 * (words_.size() + 1) > slots_.size()) {
    std::vector<uint32_t> grown(std::max<size_t>(256, slots_.size() * 2), 0);
    const size_t mask = grown.size() - 1;
    for (uint32_t k = 0; k < words_.size(); ++k) {
      size_t i = words_[k].hash & mask;
      while (grown[i]) i = (i + 1) & mask;
      grown[i] = k + 1;
    }
    slots_.swap(grown);
  }
  const uint64_t hash = hash_text(text);
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  for (; slots_[i]; i = (i + 1) & mask) {
    const Word& w = words_[slots_[i] - 1];
    // Linear probing: a match returns the existing word, and otherwise the loop stops on the free
    // slot the new word takes.
    if (w.hash == hash && w.text == text) return slots_[i] - 1;
  }
  words_.push_back(Word{text, hash, Atom(), 0, 0, false});
  slots_[i] = static_cast<uint32_t>(words_.size());
  return slots_[i] - 1;
}

Atom MentionCollector::atom(Word& w) {
  if (w.atom.empty()) w.atom = arena_.intern(w.text, w.hash);
  return w.atom;
}

void MentionCollector::mention(uint32_t word, uint32_t line) {
  Word& w = words_[word];
  // A repeat on the line just recorded is dropped, so count equals the word's pairs in mentions_;
  // finish cuts each word's span by that count.
  if (w.last_line == line) return;
  w.last_line = line;
  ++w.count;
  mentions_.emplace_back(word, line);
}

void MentionCollector::mark_value_use(uint32_t word, std::vector<Atom>& uses) {
  Word& w = words_[word];
  if (w.value_use) return;
  w.value_use = true;
  uses.push_back(atom(w));
}

void MentionCollector::value_use(std::string_view text, std::vector<Atom>& uses) { mark_value_use(word(text), uses); }

void MentionCollector::mention_value_use(std::string_view text, uint32_t line, std::vector<Atom>& uses) {
  uint32_t id = word(text);
  mention(id, line);
  mark_value_use(id, uses);
}

void MentionCollector::mention_node(const Syntax& s, TSNode n) {
  TSSymbol k = ts_node_symbol(n);
  if (k == s.g.identifier) {
    mention(word(s.text_of(n)), line_of(n));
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
    // With several content pieces the value is rebuilt by string_value and lives in `joined`
    // rather than in the file's text; when it cannot be rebuilt, nothing is mentioned.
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
    // Only the identifier parts are mentioned: "pkg.mod:func" gives pkg, mod and func, all on the
    // string's line.
    size_t cut = v.find_first_of(".:", start);
    std::string_view part = v.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start);
    // A part of a joined value dies with it: the arena's copy is the word then.
    if (is_identifier(part)) mention(word(in_text ? part : arena_.intern(part).view()), line);
    if (cut == std::string_view::npos) break;
    start = cut + 1;
  }
}

void MentionCollector::mention_subtree(const Syntax& s, LwCursor& c) {
  uint32_t depth = 0;
  for (;;) {
    // A preorder walk that goes down when it can and otherwise climbs until it finds a sibling.
    // depth counts the levels below the start, so the walk never leaves the subtree and ends back
    // on its root.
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

MentionTable MentionCollector::finish(bool test_file, std::span<const FunctionDef> own_functions) {
  std::vector<std::string_view> own_names;
  own_names.reserve(own_functions.size());
  for (const FunctionDef& f : own_functions) own_names.push_back(f.name);
  std::sort(own_names.begin(), own_names.end());
  // Every word of a test file keeps its lines; elsewhere only words equal to one of the file's
  // function names do.
  auto keeps_lines = [&](const Word& w) {
    return test_file || std::binary_search(own_names.begin(), own_names.end(), w.text);
  };

  // Group the lines by word, each word's lines in document order.
  Grouped<uint32_t> lines = group_by_key(words_.size(), mentions_);
  const std::span<const uint32_t> grouped(lines.items);

  std::vector<MentionTable::Entry> entries;
  entries.reserve(words_.size());
  for (uint32_t i = 0; i < words_.size(); ++i) {
    Word& w = words_[i];
    // A word only listed as a value use was never mentioned and stays out of the table.
    if (w.count == 0) continue;
    std::span<const uint32_t> kept;
    if (keeps_lines(w)) kept = grouped.subspan(lines.start[i], w.count);
    entries.push_back(MentionTable::Entry{atom(w), kept});
  }
  MentionTable table = MentionTable::keep(arena_, std::move(entries));
  slots_.clear();
  words_.clear();
  mentions_.clear();
  return table;
}

}  // namespace lw
