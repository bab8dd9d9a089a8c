#include "base/ini.h"

#include <ini.h>

#include <algorithm>
#include <cctype>

namespace lw {
namespace {

struct Query {
  std::string_view section;
  std::string_view key;
  std::optional<std::string> value;
};

bool same_key(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

int on_value(void* user, const char* section, const char* name, const char* value) {
  auto* query = static_cast<Query*>(user);
  if (query->section == section && same_key(query->key, name)) {
    if (query->value) {
      *query->value += '\n';
      *query->value += value;
    } else {
      query->value = std::string(value);
    }
  }
  return 1;  // keep going: an error on one line does not end the file
}

// The parser reads a line in pieces of this many bytes (newline included) and would take the
// rest of a longer line for lines of their own, a "[" there for a section header.
constexpr size_t kMaxLine = 199;

// The text with every line cut to what the parser reads of it at once, as a C string.
std::string cut_long_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    size_t next = end == std::string_view::npos ? text.size() : end + 1;
    out +=
        text.substr(start, std::min(end == std::string_view::npos ? text.size() - start : end - start, kMaxLine - 1));
    if (end != std::string_view::npos) out += '\n';
    start = next;
  }
  return out;
}

}  // namespace

std::optional<std::string> ini_value(std::string_view text, std::string_view section, std::string_view key) {
  Query query{section, key, std::nullopt};
  const std::string lines = cut_long_lines(text);
  ini_parse_string(lines.c_str(), on_value, &query);
  return std::move(query.value);
}

}  // namespace lw
