/*
 * Copies text for terminal output, with control characters replaced by visible escapes. Invalid
 * UTF-8 is first made valid by decode_lossy. append_valid then copies printable ASCII runs
 * directly and decodes other bytes into code points to test them.
 */
#include "report/terminal_text.h"

#include "base/text.h"

namespace lw {
namespace {

bool is_escaped_control(char32_t c) { return (c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F); }

void append_escape(std::string& out, char32_t c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u{";
  if (c >= 0x10) out += kHex[(c >> 4) & 0xF];
  out += kHex[c & 0xF];
  out += '}';
}

void append_valid(std::string& out, std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x20 && byte < 0x7F) {
      // Printable ASCII: copy the whole run at once.
      size_t end = pos + 1;
      while (end < text.size()) {
        auto b = static_cast<unsigned char>(text[end]);
        if (b < 0x20 || b >= 0x7F) break;
        ++end;
      }
      out.append(text.substr(pos, end - pos));
      pos = end;
      continue;
    }
    size_t start = pos;
    char32_t c = next_code_point(text, pos);
    if (is_escaped_control(c)) append_escape(out, c);
    else out.append(text.substr(start, pos - start));
  }
}

}  // namespace

void append_terminal_safe(std::string& out, std::string_view text) {
  if (is_valid_utf8(text)) append_valid(out, text);
  else append_valid(out, decode_lossy(text));
}

std::string terminal_safe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_terminal_safe(out, text);
  return out;
}

}  // namespace lw
