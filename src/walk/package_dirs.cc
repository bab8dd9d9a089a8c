#include "walk/package_dirs.h"

#include <algorithm>

#include "base/ini.h"
#include "base/relative_dir.h"
#include "base/text.h"
#include "base/toml_guard.h"

namespace lw {
namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  for (size_t start = 0;;) {
    size_t at = text.find(separator, start);
    out.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

using View = toml::node_view<const toml::node>;

void add_dir(std::string_view name, std::vector<std::string>& out) {
  if (auto dir = normal_relative_dir(name)) out.push_back(std::move(*dir));
}

// Calls `f` on the string, or on each string of the list; other values are passed over.
template <typename F>
void for_each_string(View value, F&& f) {
  if (const auto* text = value.as_string()) {
    f(std::string_view(text->get()));
  } else if (const auto* list = value.as_array()) {
    for (const auto& item : *list) {
      if (const auto* s = item.as_string()) f(std::string_view(s->get()));
    }
  }
}

// `package-dir = {"" = "src", "pkg.sub" = "lib/pkg/sub"}`: the directory holding the top-level
// packages, which for a named package is what remains after its own path.
void add_package_dir_table(View value, std::vector<std::string>& out) {
  const auto* table = value.as_table();
  if (!table) return;
  for (const auto& [key, node] : *table) {
    const auto* text = node.as_string();
    if (!text) continue;
    auto parts = relative_dir_parts(text->get());
    if (!parts) continue;
    std::string_view name = key.str();
    if (name.empty()) {
      out.push_back(dir_prefix(*parts));
      continue;
    }
    // The package's dotted name must be the tail of the path, component by component.
    std::vector<std::string_view> names = split(name, '.');
    if (names.size() > parts->size()) continue;
    auto keep = parts->end() - static_cast<ptrdiff_t>(names.size());
    if (!std::equal(names.begin(), names.end(), keep)) continue;
    out.push_back(dir_prefix({parts->begin(), keep}));
  }
}

// A list value of setup.cfg as setuptools reads it: one entry per line when there are several
// lines, else comma-separated; entries trimmed, empty ones dropped.
std::vector<std::string_view> setuptools_list(std::string_view value) {
  std::vector<std::string_view> out;
  bool lines = value.find('\n') != std::string_view::npos;
  for (auto entry : split(value, lines ? '\n' : ',')) {
    entry = trim(entry);
    if (!entry.empty()) out.push_back(entry);
  }
  return out;
}

std::vector<std::string> collect(const toml::table& doc) {
  std::vector<std::string> out;
  View tool = View(doc)["tool"];
  auto add = [&](std::string_view name) { add_dir(name, out); };
  for_each_string(tool["setuptools"]["packages"]["find"]["where"], add);
  add_package_dir_table(tool["setuptools"]["package-dir"], out);
  for_each_string(tool["hatch"]["build"]["targets"]["wheel"]["packages"], [&](std::string_view entry) {
    auto parts = relative_dir_parts(entry);
    if (!parts || parts->empty()) return;
    parts->pop_back();
    out.push_back(dir_prefix(*parts));
  });
  if (const auto* packages = tool["poetry"]["packages"].as_array()) {
    for (const auto& item : *packages) {
      if (const auto* from = View(item)["from"].as_string()) add(from->get());
    }
  }
  if (const auto* dir = tool["pdm"]["build"]["package-dir"].as_string()) add(dir->get());
  for_each_string(tool["pytest"]["ini_options"]["pythonpath"], add);
  return out;
}

}  // namespace

std::vector<std::string> pyproject_package_dirs(std::string_view toml_text) {
  Result<toml::table> doc = parse_toml(toml_text);
  // Not TOML: the entry-point reader of the same file already says so.
  if (!doc) return {};
  return collect(*doc);
}

std::vector<std::string> setup_cfg_package_dirs(std::string_view ini_text) {
  std::vector<std::string> out;
  if (auto package_dir = ini_value(ini_text, "options", "package_dir")) {
    // "package = dir" mappings; the root package has the empty name.
    for (auto mapping : setuptools_list(*package_dir)) {
      size_t eq = mapping.find('=');
      if (eq != std::string_view::npos && trim(mapping.substr(0, eq)).empty())
        add_dir(trim(mapping.substr(eq + 1)), out);
    }
  }
  if (auto where = ini_value(ini_text, "options.packages.find", "where")) {
    for (auto entry : setuptools_list(*where)) add_dir(entry, out);
  }
  return out;
}

}  // namespace lw
