// A compiled path pattern: the matching engine behind globs and gitignore lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

// `*` and `?` never cross "/", `**` as a whole component spans components, `[...]` classes
// (ranges, `!`/`^`, POSIX names), `\` escapes, and `{a,b}` when `braces` is set. Characters are
// UTF-8 code points; bytes that are not UTF-8 stand for themselves.
//
// Patterns compile to a small automaton simulated over all states at once, so matching time
// is bounded by path length times pattern size whatever the pattern (no backtracking, no
// brace expansion).
class PathPattern {
 public:
  PathPattern() = default;
  PathPattern(std::string_view pattern, bool braces);
  bool matches(std::string_view path) const;

 private:
  enum class Op : uint8_t { Char, AnyButSlash, Any, Class, Split, Match };
  struct State {
    Op op;
    char32_t c = 0;     // Char: the character; Class: the class index
    uint32_t out = 0;   // next state (Split: first branch)
    uint32_t out1 = 0;  // Split: second branch
  };
  struct CharClass {
    bool negated = false;
    uint32_t posix = 0;  // bit per POSIX class name
    std::vector<std::pair<char32_t, char32_t>> ranges;
    bool contains(char32_t c) const;
  };
  enum class Kind : uint8_t { Literal, StarSuffix, General };
  struct Builder;

  bool accepts(const State& s, char32_t c) const;
  void finish();
  bool match_small(std::string_view path) const;
  bool match_large(std::string_view path) const;
  void add_closure(std::vector<uint64_t>& set, uint32_t s, std::vector<uint32_t>& stack) const;

  Kind kind_ = Kind::General;
  std::string literal_;  // Literal: the whole text; StarSuffix: the text after the `*`
  std::vector<State> states_;
  std::vector<CharClass> classes_;
  uint32_t start_ = 0;
  // Automata of at most 64 states keep each state's epsilon closure as a bit mask.
  std::vector<uint64_t> closure_;
  uint64_t consuming_ = 0;
  uint64_t accepting_ = 0;
};

}  // namespace lw
