// Text helpers shared by every stage: UTF-8, Unicode classes, identifiers, lines, words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace lw {

// Hashing for maps keyed by std::string that are also asked about string_views.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

using WordSet = std::unordered_set<std::string>;

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Decodes bytes as UTF-8, replacing every invalid sequence by U+FFFD.
std::string decode_lossy(std::string_view bytes);

// `name` below the directory `dir`: joined with a "/" unless `dir` ends in one.
std::string join_path(std::string_view dir, std::string_view name);

// Decodes one code point at `pos` of valid UTF-8 and advances `pos`.
char32_t next_code_point(std::string_view text, size_t& pos);

// Unicode classes: letters (L*, Nl) and numerics (Nd, Nl, No).
bool is_unicode_alpha(char32_t c);
bool is_unicode_numeric(char32_t c);
bool is_unicode_whitespace(char32_t c);

// A first character that is a letter or `_`, then letters, digits or `_` (Unicode sense).
bool is_identifier(std::string_view text);

// Splits at "\n", removing one trailing "\r" from each line; a final line without "\n"
// counts, and there is no empty last line after a final "\n".
std::vector<std::string_view> split_lines(std::string_view text);

// Removes leading and trailing Unicode white space.
std::string_view trim(std::string_view text);

// Words of a text: maximal runs of letters, digits and `_` whose first character is a
// letter or `_`. The text must be valid UTF-8.
void scan_words(std::string_view text, WordSet& out);

bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);

}  // namespace lw
