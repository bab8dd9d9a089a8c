// The mention scan: every identifier of a file, and the parts of dotted-path strings.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index/records.h"
#include "index/syntax.h"

namespace lw {

// The words of one file as the definition walk meets them: mentions with their lines, and
// value uses in the order of their first occurrence. Words are looked up as views of the
// file's text: a word repeated a thousand times is hashed each time but interned once, with
// the hash already taken.
class MentionCollector {
 public:
  explicit MentionCollector(Arena& arena) : arena_(arena) {}

  // Mentions what the node is: an identifier, or a string holding only letters, digits, `_`,
  // `.` and `:` (such as "pkg.mod:func"), whose identifier parts are mentioned on its line.
  void mention_node(const Syntax& s, TSNode n);
  // Mentions every node of the subtree the cursor stands on, in document order, and leaves
  // the cursor where it found it.
  void mention_subtree(const Syntax& s, LwCursor& cursor);
  // Appends `word` to `uses` unless it is there already.
  void value_use(std::string_view word, std::vector<Atom>& uses);
  // Both at once, for an identifier that is a value use.
  void mention_value_use(std::string_view word, uint32_t line, std::vector<Atom>& uses);

  // The file's mention table: every mentioned word, with its lines where a test file or one of
  // `own_functions` (the file's functions) needs them.
  MentionTable finish(bool test_file, std::span<const FunctionDef> own_functions);

 private:
  struct Word {
    std::string_view text;
    uint64_t hash = 0;       // hash_text(text)
    Atom atom;               // interned on first need
    uint32_t last_line = 0;  // 0: not mentioned yet
    uint32_t count = 0;      // lines recorded
    bool value_use = false;
  };
  uint32_t word(std::string_view text);
  void mention(uint32_t word, uint32_t line);
  Atom atom(Word& w);
  // Lists the word among the file's value uses, once.
  void mark_value_use(uint32_t word, std::vector<Atom>& uses);

  Arena& arena_;
  // Open addressing over a power-of-two table, at most half full: 0 is a free slot, k the
  // word at position k - 1 of words_. One small array per file instead of a heap node per
  // distinct word.
  std::vector<uint32_t> slots_;
  std::vector<Word> words_;
  std::vector<std::pair<uint32_t, uint32_t>> mentions_;  // (word, line) in document order
};

}  // namespace lw
