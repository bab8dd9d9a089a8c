// The mention scan: every identifier of a file, and the parts of dotted-path strings.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "index/records.h"
#include "index/syntax.h"

namespace lw {

// The words of one file as the definition walk meets them: mentions with their lines, and
// value uses in the order of their first occurrence. Words are views of the file's text, so
// nothing is copied until `finish`, and a word repeated a thousand times is hashed, never
// allocated, each time.
class MentionCollector {
 public:
  // Mentions what the node is: an identifier, or a string holding only letters, digits, `_`,
  // `.` and `:` (such as "pkg.mod:func"), whose identifier parts are mentioned on its line.
  void mention_node(const Syntax& s, TSNode n);
  // Mentions every node of the subtree the cursor stands on, in document order, and leaves
  // the cursor where it found it.
  void mention_subtree(const Syntax& s, LwCursor& cursor);
  // Appends `word` to `uses` unless it is there already.
  void value_use(std::string_view word, std::vector<std::string>& uses);
  // Both at once, for an identifier that is a value use.
  void mention_value_use(std::string_view word, uint32_t line, std::vector<std::string>& uses);

  // Moves the mentions into the file's table.
  void finish(MentionTable& out);

 private:
  struct Word {
    std::string_view text;
    std::vector<uint32_t> lines;  // no line twice in a row
    bool value_use = false;
  };
  Word& word(std::string_view text);
  void mention(std::string_view text, uint32_t line);
  // A word of a text that is not the file's own (a string value with several pieces), kept
  // for as long as the collector.
  std::string_view stable(std::string_view text);

  std::unordered_map<std::string_view, uint32_t> index_;  // text -> position in words_
  std::vector<Word> words_;
  std::deque<std::string> owned_;  // a deque never moves its elements
};

}  // namespace lw
