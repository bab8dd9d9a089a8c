/*
 * UTF-8 handling and text utilities: validation, lossy repair, stepping by code point, Unicode
 * letter/digit/space tests, line splitting, trimming, identifier checks and word scanning.
 * utf8_sequence is the single judge of well-formed UTF-8 (no overlongs, surrogates or values past
 * U+10FFFF) for is_valid_utf8, decode_lossy and next_code_point. The classifiers answer ASCII
 * inline and look anything higher up in generated range tables. trim, is_identifier and scan_words
 * all step through text with next_code_point, so an ill-formed byte is consumed alone and counts
 * as neither letter, digit nor space.
 */
#include "base/text.h"

#include <algorithm>
#include <cstring>

namespace lw {
namespace {

struct CodeRange {
  char32_t lo, hi;
};
#include "base/unicode_tables.inc"

template <size_t N>
bool in_ranges(const CodeRange (&table)[N], char32_t c) {
  // upper_bound finds the first range whose `lo` exceeds c; only the range just before it can hold
  // c. This relies on each table being sorted by `lo` with no overlaps.
  auto it =
      std::upper_bound(std::begin(table), std::end(table), c, [](char32_t v, const CodeRange& r) { return v < r.lo; });
  if (it == std::begin(table)) return false;
  --it;
  return c >= it->lo && c <= it->hi;
}

// The lead byte at `p` is followed, within the `left` bytes, by the `len - 1` continuation
// bytes (10xxxxxx) it announces.
bool has_continuations(const unsigned char* p, size_t left, size_t len) {
  if (left < len) return false;
  for (size_t k = 1; k < len; ++k) {
    if ((p[k] & 0xC0) != 0x80) return false;
  }
  return true;
}

// Length of the well-formed UTF-8 sequence at `p`, or 0 when it is not one.
size_t utf8_sequence(const unsigned char* p, size_t left) {
  unsigned char b = p[0];
  if (b < 0x80) return 1;
  // 0x80 to 0xBF are continuation bytes and 0xC0/0xC1 could only start overlong two-byte forms, so
  // none of them begins a sequence.
  if (b < 0xC2) return 0;
  if (b < 0xE0) return has_continuations(p, left, 2) ? 2 : 0;
  if (b < 0xF0) {
    if (!has_continuations(p, left, 3)) return 0;
    if (b == 0xE0 && p[1] < 0xA0) return 0;   // overlong
    if (b == 0xED && p[1] >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (b < 0xF5) {
    if (!has_continuations(p, left, 4)) return 0;
    if (b == 0xF0 && p[1] < 0x90) return 0;   // overlong
    if (b == 0xF4 && p[1] >= 0x90) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size(), i = 0;
  while (i < n) {
    // Source text is mostly ASCII: take it eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      // Some byte in these eight has its high bit set; the byte-wise path below takes over from i.
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    size_t len = utf8_sequence(p + i, n - i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string join_path(std::string_view dir, std::string_view name) {
  std::string out(dir);
  // An empty dir still gets the separator: join_path("", "a") gives "/a".
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string decode_lossy(std::string_view bytes) {
  // Valid input is copied unchanged; the repair loop below runs only for ill-formed input.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 16);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size(), i = 0;
  while (i < n) {
    size_t len = utf8_sequence(p + i, n - i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      // Skip the maximal ill-formed subpart: the lead byte plus any continuation bytes
      // that could have belonged to it.
      size_t j = i + 1;
      while (j < n && j < i + 4 && (p[j] & 0xC0) == 0x80 && p[i] >= 0xC2 && p[i] < 0xF5) ++j;
      // For bytes E2 82 41 the sequence at E2 fails, j moves past 82 but stops at 41, so E2 82
      // become one replacement and 41 is kept as itself.
      i = j;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

char32_t next_code_point(std::string_view text, size_t& pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  size_t left = text.size() - pos;
  size_t len = utf8_sequence(p, left);
  // An ill-formed byte consumes exactly one byte, so callers always advance; pos must be below
  // text.size().
  if (len == 0) {
    ++pos;
    return 0xFFFD;
  }
  pos += len;
  switch (len) {
    case 1: return p[0];
    // For C3 A9: (0x03 << 6) | 0x29 = 0xE9.
    case 2: return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3: return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    default:
      return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
             (p[3] & 0x3F);
  }
}

bool is_unicode_alpha(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return in_ranges(kAlphaRanges, c);
}

bool is_unicode_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  return in_ranges(kNumericRanges, c);
}

bool is_unicode_whitespace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    // U+2000 to U+200A are the remaining space characters, taken as one range.
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

bool is_identifier(std::string_view text) {
  if (text.empty()) return false;
  size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    char32_t c = next_code_point(text, pos);
    // Digits are allowed only after the first code point, so "a1" passes and "1a" fails.
    bool ok = c == '_' || is_unicode_alpha(c) || (!first && is_unicode_numeric(c));
    if (!ok) return false;
    first = false;
  }
  return true;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(start, end - start);
    // Only one "\r" before each "\n" is stripped. Text ending in "\n" yields no trailing empty
    // line, since the loop stops once start reaches the end.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::string_view trim(std::string_view text) {
  // Leading.
  size_t pos = 0;
  while (pos < text.size()) {
    size_t before = pos;
    char32_t c = next_code_point(text, pos);
    if (!is_unicode_whitespace(c)) {
      pos = before;
      break;
    }
  }
  text.remove_prefix(pos);
  // Trailing: step back over whole code points.
  while (!text.empty()) {
    size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    size_t p = start;
    char32_t c = next_code_point(text, p);
    if (!is_unicode_whitespace(c)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

namespace {

enum class WordClass : uint8_t { None, Digit, Letter };  // Letter includes `_`

// The class of the character at `pos`, which it steps past; ASCII is read without decoding.
WordClass word_class_at(std::string_view text, size_t& pos) {
  const auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) {
    ++pos;
    if (b == '_' || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) return WordClass::Letter;
    return b >= '0' && b <= '9' ? WordClass::Digit : WordClass::None;
  }
  const char32_t c = next_code_point(text, pos);
  if (is_unicode_alpha(c)) return WordClass::Letter;
  return is_unicode_numeric(c) ? WordClass::Digit : WordClass::None;
}

}  // namespace

void scan_words(std::string_view text, WordSet& out) {
  size_t pos = 0;
  const size_t n = text.size();
  while (pos < n) {
    const size_t start = pos;
    const WordClass first = word_class_at(text, pos);
    // pos has already stepped past the non-word character, so the loop moves on.
    if (first == WordClass::None) continue;
    size_t end = pos;
    while (pos < n) {
      const size_t before = pos;
      if (word_class_at(text, pos) == WordClass::None) {
        // The character that ended the word is left for the outer loop to read again.
        pos = before;
        break;
      }
      end = pos;
    }
    // A run that starts with a digit is a number, not a name. Inserting a string rather than
    // emplacing one looks the word up before making a node: most words are there already.
    if (first == WordClass::Letter) out.insert(std::string(text.substr(start, end - start)));
  }
}

// substr clamps to the string, so a prefix longer than s compares unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace lw
