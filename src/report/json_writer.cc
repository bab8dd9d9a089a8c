/*
 * Escapes strings for JSON and builds pretty-printed JSON into a string the caller owns. JsonOut
 * tracks the nesting depth for indentation and a first_ flag that is true while the current
 * container has no entry yet. Every value must be preceded by key or element, and each open must
 * be paired with a close. Each value writer clears first_, so the next entry gets a comma.
 */
#include "report/json_writer.h"

#include "base/text.h"

namespace lw {

void json_string(std::string& out, std::string_view s) {
  // Invalid input is re-encoded by decode_lossy and escaped through this same function, so the
  // loop below only ever sees valid UTF-8.
  if (!is_valid_utf8(s)) {
    json_string(out, decode_lossy(s));
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : s) {
    auto b = static_cast<unsigned char>(ch);
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0x08: out += "\\b"; break;
      case 0x09: out += "\\t"; break;
      case 0x0A: out += "\\n"; break;
      case 0x0C: out += "\\f"; break;
      case 0x0D: out += "\\r"; break;
      default:
        if (b < 0x20) {
          out += "\\u00";
          out += kHex[b >> 4];
          out += kHex[b & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void JsonOut::open(char bracket) {
  out_ += bracket;
  ++depth_;
  first_ = true;
}

void JsonOut::close(char bracket) {
  --depth_;
  // An empty container has first_ still set, so it closes on the same line, as [] or {}.
  if (!first_) newline();
  out_ += bracket;
  first_ = false;
}

void JsonOut::key(const char* k) {
  element();
  out_ += '"';
  out_ += k;
  out_ += "\": ";
}

void JsonOut::element() {
  if (!first_) out_ += ',';
  newline();
  first_ = true;  // for a nested container opened next; reset by the value writers
}

void JsonOut::string(std::string_view s) {
  json_string(out_, s);
  first_ = false;
}

void JsonOut::number(uint64_t n) {
  out_ += std::to_string(n);
  first_ = false;
}

void JsonOut::boolean(bool b) {
  out_ += b ? "true" : "false";
  first_ = false;
}

void JsonOut::null() {
  out_ += "null";
  first_ = false;
}

void JsonOut::member(const char* k, std::string_view s) {
  key(k);
  string(s);
}

void JsonOut::member(const char* k, uint64_t n) {
  key(k);
  number(n);
}

void JsonOut::member_bool(const char* k, bool b) {
  key(k);
  boolean(b);
}

void JsonOut::member(const char* k, const CallCounts& c) {
  key(k);
  open('{');
  member("prod", c.prod);
  member("test", c.test);
  close('}');
}

void JsonOut::member(const char* k, const std::vector<std::string>& items) {
  key(k);
  open('[');
  for (const auto& item : items) {
    element();
    string(item);
  }
  close(']');
}

void JsonOut::newline() {
  out_ += '\n';
  out_.append(2 * depth_, ' ');
}

}  // namespace lw
