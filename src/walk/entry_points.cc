/*
 * Reads the entry-point strings of a pyproject.toml: the text is parsed into a table, then the
 * string values of the script tables and of each entry-point group are gathered in turn, each
 * table sorted by key and the groups sorted by name, so the result does not depend on the order in
 * the file.
 */
#include "walk/entry_points.h"

#include <algorithm>

#include "base/toml_guard.h"

namespace lw {
namespace {

// The string values of a table, in ascending key order.
void append_strings(const toml::table& table, std::vector<std::string>& out) {
  std::vector<std::pair<std::string_view, std::string_view>> values;
  for (const auto& [key, node] : table) {
    if (const auto* s = node.as_string()) values.emplace_back(key.str(), s->get());
  }
  // Pairs sort by key first, and keys within a table are unique, so the values never decide the
  // order.
  std::sort(values.begin(), values.end());
  for (const auto& [key, value] : values) out.emplace_back(value);
}

std::vector<std::string> collect(const toml::table& doc) {
  std::vector<std::string> out;
  const auto* project = doc.get_as<toml::table>("project");
  if (!project) return out;
  for (const char* key : {"scripts", "gui-scripts"}) {
    if (const auto* t = project->get_as<toml::table>(key)) append_strings(*t, out);
  }
  if (const auto* groups = project->get_as<toml::table>("entry-points")) {
    std::vector<std::pair<std::string_view, const toml::table*>> sorted;
    for (const auto& [name, node] : *groups) {
      if (const auto* t = node.as_table()) sorted.emplace_back(name.str(), t);
    }
    // Groups are ordered by name: groups "b" and "a" give the strings of "a" first.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, t] : sorted) append_strings(*t, out);
  }
  return out;
}

}  // namespace

Result<std::vector<std::string>> parse_entry_points(std::string_view toml_text) {
  Result<toml::table> doc = parse_toml(toml_text);
  if (!doc) return doc.take_error();
  return collect(*doc);
}

}  // namespace lw
