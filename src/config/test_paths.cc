#include "config/test_paths.h"

#include <algorithm>

#include "base/ini.h"
#include "base/relative_dir.h"
#include "base/text.h"

namespace lw {

const std::vector<std::string>& default_test_paths() {
  static const std::vector<std::string> patterns{"tests/**", "test/**", "test_*.py", "*_test.py", "conftest.py"};
  return patterns;
}

void add_pytest_dirs(const std::vector<std::string_view>& entries, std::vector<std::string>& dirs) {
  for (auto entry : entries) {
    auto dir = normal_relative_dir(entry);
    // An empty result is the root itself and is dropped, as are entries that do not normalise.
    if (dir && !dir->empty()) dirs.push_back(std::move(*dir));
  }
  // Sorting after every call keeps `dirs` sorted and unique across calls from several files.
  std::sort(dirs.begin(), dirs.end());
  dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
}

std::vector<std::string_view> split_testpaths(std::string_view value) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::vector<std::string_view> out;
  size_t i = 0;
  // " tests\n  integration " gives "tests" and "integration"; runs of blanks yield no empty
  // entries.
  while (i < value.size()) {
    while (i < value.size() && space(value[i])) ++i;
    size_t start = i;
    while (i < value.size() && !space(value[i])) ++i;
    if (i > start) out.push_back(value.substr(start, i - start));
  }
  return out;
}

void add_ini_pytest_dirs(std::string_view ini_text, std::string_view section, std::vector<std::string>& dirs) {
  if (auto value = ini_value(ini_text, section, "testpaths")) add_pytest_dirs(split_testpaths(*value), dirs);
}

std::vector<std::string> test_path_globs(const std::optional<std::vector<std::string>>& configured,
                                         const std::vector<std::string>& pytest_dirs,
                                         const std::vector<std::string>& extend) {
  std::vector<std::string> globs;
  if (configured) {
    globs = *configured;
  } else {
    globs = default_test_paths();
    for (const auto& dir : pytest_dirs) globs.push_back(dir + "**");
  }
  globs.insert(globs.end(), extend.begin(), extend.end());
  return globs;
}

}  // namespace lw
