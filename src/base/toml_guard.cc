#include "base/toml_guard.h"

#include <vector>

namespace lw {
namespace {

// Skips a string starting at `i` (a quote); `i` ends past its closing quote.
void skip_string(std::string_view t, size_t& i) {
  char q = t[i];
  bool multi = t.substr(i, 3) == std::string(3, q);
  i += multi ? 3 : 1;
  while (i < t.size()) {
    if (q == '"' && t[i] == '\\') {
      i += 2;
      continue;
    }
    if (!multi && t[i] == '\n') return;  // unterminated: the parser reports it
    if (t[i] == q && (!multi || t.substr(i, 3) == std::string(3, q))) {
      i += multi ? 3 : 1;
      // A multi-line string may end with up to two more quotes of its own.
      while (multi && i < t.size() && t[i] == q) ++i;
      return;
    }
    ++i;
  }
}

bool is_quote(char c) { return c == '"' || c == '\''; }

// Reads a `[table]` or `[[array.of.tables]]` header starting at its first bracket; `i` ends
// past the closing brackets. Returns the number of its dotted parts.
size_t read_table_header(std::string_view t, size_t& i) {
  size_t dots = 0;
  ++i;
  while (i < t.size() && t[i] != ']' && t[i] != '\n') {
    if (is_quote(t[i])) {
      skip_string(t, i);
      continue;
    }
    if (t[i] == '.') ++dots;
    ++i;
  }
  while (i < t.size() && t[i] == ']') ++i;
  return dots + 1;
}

// How deep the key being read lies: the parts of the current table header, the depth at each
// open inline table or array, and the dotted parts of the key.
struct KeyDepth {
  explicit KeyDepth(size_t max) : max_depth(max) {}

  size_t max_depth;
  size_t header = 0;         // dotted parts of the current [table] header
  std::vector<size_t> open;  // depth at each open inline table or array
  size_t key = 0;            // dotted parts of the key whose value is being read
  size_t run = 0;            // dots met since the last separator

  size_t base() const { return open.empty() ? header : open.back(); }
  void end_value() { key = run = 0; }

  // Takes one character outside strings, comments and headers; false when it nests too deep.
  bool take(char c) {
    switch (c) {
      case '.': ++run; return base() + key + run + 1 <= max_depth;
      case '=':
        key = run + 1;
        run = 0;
        return true;
      case '{':
      case '[':
        open.push_back(base() + key + 1);
        end_value();
        return open.back() + open.size() <= max_depth;
      case '}':
      case ']':
        if (!open.empty()) open.pop_back();
        end_value();
        return true;
      case ',': end_value(); return true;
      default: return true;
    }
  }
};

}  // namespace

Status check_toml_nesting(std::string_view t, size_t max_depth) {
  KeyDepth depth(max_depth);
  bool line_start = true;
  auto too_deep = [&] { return Status(Error("keys nested more than " + std::to_string(max_depth) + " levels deep")); };
  for (size_t i = 0; i < t.size();) {
    const char c = t[i];
    if (is_quote(c)) {
      skip_string(t, i);
      line_start = false;
      continue;
    }
    if (c == '#') {
      while (i < t.size() && t[i] != '\n') ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '\n') {
      depth.end_value();
      line_start = true;
      ++i;
      continue;
    }
    if (c == '[' && line_start && depth.open.empty()) {
      // A table header: its dotted parts set the depth of the keys below it.
      depth.header = read_table_header(t, i);
      if (depth.header > max_depth) return too_deep();
      line_start = false;
      continue;
    }
    line_start = false;
    if (!depth.take(c)) return too_deep();
    ++i;
  }
  return Ok{};
}

std::string toml_location(const toml::source_region& where) {
  if (!where.begin) return {};
  return " at line " + std::to_string(where.begin.line) + ", column " + std::to_string(where.begin.column);
}

Result<toml::table> parse_toml(std::string_view text, std::string_view path) {
  if (Status depth = check_toml_nesting(text); !depth) return depth.take_error();
  try {
    return toml::parse(text, path);
  } catch (const toml::parse_error& e) {
    return Error(std::string(e.description()) + toml_location(e.source()));
  } catch (const std::exception& e) {
    return Error(e.what());
  }
}

}  // namespace lw
