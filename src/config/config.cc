/*
 * Reads the root's pyproject.toml into a Config, starting from the defaults when the file is
 * absent. load_config reads the bytes, checks that they are UTF-8 and hands them to parse_config.
 * parse_config parses the TOML, fills the fields with read_table, then checks the `disable` ids
 * with check_disable, so a structural error is reported before an unknown id. When `test-paths` is
 * not set, load_config then adds pytest's `testpaths` from the INI files. select_checks and
 * is_enabled work on `disable` afterwards.
 */
#include "config/config.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "base/file_text.h"
#include "base/text.h"
#include "base/toml_guard.h"
#include "config/test_paths.h"

namespace lw {
namespace {

// pytest's own files are read only up to this size.
constexpr uint64_t kMaxIniSize = uint64_t{2} * 1024 * 1024;

// field matches keys by their index in this array, and kAllowedKeys repeats them for the message,
// so all three must change together.
constexpr const char* kKeys[] = {"exclude", "test-paths", "ignore-decorators",
                                 "public",  "disable",    "extend-test-paths"};
constexpr const char* kCacheDirKey = "cache-dir";
constexpr const char* kAllowedKeys =
    "`exclude`, `test-paths`, `extend-test-paths`, `ignore-decorators`, `public`, `disable`, `cache-dir`";

// Names a value's TOML type for the messages; a node of no type reads "nothing".
const char* type_name(toml::node_type t) {
  switch (t) {
    case toml::node_type::table: return "table";
    case toml::node_type::array: return "array";
    case toml::node_type::string: return "string";
    case toml::node_type::integer: return "integer";
    case toml::node_type::floating_point: return "float";
    case toml::node_type::boolean: return "boolean";
    case toml::node_type::date: return "date";
    case toml::node_type::time: return "time";
    case toml::node_type::date_time: return "date-time";
    case toml::node_type::none: break;
  }
  return "nothing";
}

// Null for a key that is not a list key, `cache-dir` included; read_table handles that key first.
// `test-paths` is emplaced, so reaching it marks the key present and drops any earlier list.
std::vector<std::string>* field(Config& config, std::string_view key) {
  if (key == kKeys[0]) return &config.exclude;
  if (key == kKeys[1]) return &config.test_paths.emplace();
  if (key == kKeys[2]) return &config.ignore_decorators;
  if (key == kKeys[3]) return &config.public_;
  if (key == kKeys[4]) return &config.disable;
  if (key == kKeys[5]) return &config.extend_test_paths;
  return nullptr;
}

// Reads one list key; the value replaces the default entirely.
Status read_strings(const std::string& key, const toml::node& value, std::vector<std::string>& out) {
  const toml::array* array = value.as_array();
  if (array == nullptr) {
    return Error("`" + key + "` must be an array of strings, found " + type_name(value.type()) +
                 toml_location(value.source()));
  }
  // The configured list replaces the default rather than adding to it; an error part way through
  // leaves a partial list, but the whole parse fails.
  out.clear();
  for (size_t i = 0; i < array->size(); ++i) {
    const toml::node& item = (*array)[i];
    const auto* text = item.as_string();
    if (text == nullptr) {
      return Error("`" + key + "` must be an array of strings, found " + type_name(item.type()) + " at index " +
                   std::to_string(i) + toml_location(item.source()));
    }
    out.push_back(text->get());
  }
  return Ok{};
}

// `testpaths` of [tool.pytest.ini_options]: pytest's table, so a value of a type it would not
// accept is passed over rather than diagnosed.
void read_pytest_testpaths(const toml::table& document, std::vector<std::string>& dirs) {
  // A missing step anywhere in the chain gives an empty view, so both `as_` calls return null and
  // no directory is added.
  auto value = toml::node_view<const toml::node>(document)["tool"]["pytest"]["ini_options"]["testpaths"];
  std::vector<std::string_view> entries;
  if (const auto* text = value.as_string()) {
    entries = split_testpaths(text->get());
  } else if (const auto* list = value.as_array()) {
    for (const auto& item : *list) {
      if (const auto* s = item.as_string()) entries.emplace_back(s->get());
    }
  }
  add_pytest_dirs(entries, dirs);
}

// The [tool.lopwick] table of a parsed document; the error's message is the diagnostic.
Result<Config> read_table(const toml::table& document) {
  Config config;
  // Read before `tool` is checked, so pytest's directories are collected even without a
  // [tool.lopwick] table.
  read_pytest_testpaths(document, config.pytest_dirs);
  const toml::node* tool = document.get("tool");
  if (tool == nullptr) return config;
  if (!tool->is_table())
    return Error(std::string("`tool` must be a table, found ") + type_name(tool->type()) +
                 toml_location(tool->source()));
  const toml::node* lopwick = tool->as_table()->get("lopwick");
  if (lopwick == nullptr) return config;
  if (!lopwick->is_table()) {
    return Error(std::string("`tool.lopwick` must be a table, found ") + type_name(lopwick->type()) +
                 toml_location(lopwick->source()));
  }
  // The table iterates in key order; diagnose in document order so the first problem in the
  // file is the one named.
  std::vector<std::pair<const toml::key*, const toml::node*>> entries;
  for (const auto& [key, value] : *lopwick->as_table()) entries.emplace_back(&key, &value);
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    const auto& pa = a.first->source().begin;
    const auto& pb = b.first->source().begin;
    return std::pair(pa.line, pa.column) < std::pair(pb.line, pb.column);
  });
  for (const auto& [key, value] : entries) {
    std::string name(key->str());
    // `cache-dir` is the only string key, so it is read here and never reaches field.
    if (name == kCacheDirKey) {
      const auto* text = value->as_string();
      if (text == nullptr) {
        return Error("`" + name + "` must be a string, found " + type_name(value->type()) +
                     toml_location(value->source()));
      }
      config.cache_dir = text->get();
      continue;
    }
    std::vector<std::string>* target = field(config, name);
    if (target == nullptr) {
      return Error("unknown key `" + name + "` in [tool.lopwick]" + toml_location(key->source()) +
                   "; expected one of " + kAllowedKeys);
    }
    // The first value of the wrong type ends the read with its own message.
    if (Status s = read_strings(name, *value, *target); !s) return s.take_error();
  }
  return config;
}

// "`one-impl`, `const-param`, ...": the ids `disable` accepts.
std::string valid_check_ids() {
  std::string valid;
  for (CheckId id : kAllChecks) {
    if (!valid.empty()) valid += ", ";
    valid += '`';
    valid += to_string(id);
    valid += '`';
  }
  return valid;
}

Error unknown_check_id(const std::string& entry) {
  return Error("`disable` names unknown check id `" + entry + "`; valid ids are " + valid_check_ids());
}

// `disable` is checked only after the whole table has been read.
Status check_disable(const Config& config) {
  for (const auto& entry : config.disable) {
    if (!parse_check_id(entry)) return unknown_check_id(entry);
  }
  return Ok{};
}

}  // namespace

// `disable` becomes every check not named, in kAllChecks order; a selected name that matches no id
// simply disables nothing more. With `selected` = {"one-impl"}, every other id is disabled.
void select_checks(Config& config, const std::vector<std::string>& selected) {
  config.disable.clear();
  for (CheckId id : kAllChecks) {
    if (std::find(selected.begin(), selected.end(), to_string(id)) == selected.end())
      config.disable.push_back(to_string(id));
  }
}

// An entry that parses to no id matches no check, so it disables nothing.
bool is_enabled(const Config& config, CheckId check) {
  return std::none_of(config.disable.begin(), config.disable.end(),
                      [&](const std::string& entry) { return parse_check_id(entry) == check; });
}

Result<Config> load_config(const std::string& root) {
  const std::string path = (std::filesystem::path(root) / "pyproject.toml").string();
  Config config;
  // A failed stat is taken for a missing file, and the defaults stand.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    Result<std::string> text = read_file_bytes(path);
    if (!text) return text.error().wrap("failed to read " + path);
    // Text that is not UTF-8 is refused before it reaches the TOML parser.
    if (!is_valid_utf8(*text)) return Error("failed to read " + path, "the file is not valid UTF-8");
    Result<Config> parsed = parse_config(*text, path);
    if (!parsed) return parsed;
    config = std::move(parsed).value();
  }
  // setup.cfg, pytest.ini and tox.ini may all add directories on top of those from pyproject.toml;
  // add_pytest_dirs keeps the list sorted and unique. A file missing or over kMaxIniSize adds
  // nothing.
  if (!config.test_paths) {
    for (const auto& [name, section] :
         {std::pair{"setup.cfg", "tool:pytest"}, {"pytest.ini", "pytest"}, {"tox.ini", "pytest"}}) {
      Result<std::string> text = read_file_bytes((std::filesystem::path(root) / name).string(), kMaxIniSize);
      if (text) add_ini_pytest_dirs(*text, section, config.pytest_dirs);
    }
  }
  return config;
}

Result<Config> parse_config(std::string_view text, const std::string& path) {
  // Every error from parsing, reading or the id check gets this same "invalid <path>" prefix.
  const std::string invalid = "invalid " + path;
  Result<toml::table> document = parse_toml(text, path);
  if (!document) return document.error().wrap(invalid);
  Result<Config> config = read_table(*document);
  if (!config) return config.error().wrap(invalid);
  if (Status s = check_disable(*config); !s) return s.error().wrap(invalid);
  return config;
}

}  // namespace lw
