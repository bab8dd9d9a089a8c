#include "base/ini.h"

#include <ini.h>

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

}  // namespace

std::optional<std::string> ini_value(std::string_view text, std::string_view section, std::string_view key) {
  Query query{section, key, std::nullopt};
  const std::string terminated(text);  // the parser reads a C string
  ini_parse_string(terminated.c_str(), on_value, &query);
  return std::move(query.value);
}

}  // namespace lw
