// The [tool.lopwick] table of the root's pyproject.toml.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lw {

struct Config {
  std::vector<std::string> exclude;
  std::vector<std::string> test_paths{"tests/**", "test_*.py", "*_test.py", "conftest.py"};
  std::vector<std::string> ignore_decorators;
  std::vector<std::string> public_;  // the `public` key
  std::vector<std::string> disable;
  // Globs added to `test_paths` (the default or the configured list) rather than replacing it;
  // `parse_config` has already appended them.
  std::vector<std::string> extend_test_paths;
};

// The four check ids, in the order the driver runs them.
inline constexpr const char* kCheckIds[] = {"one-impl", "const-param", "pass-through", "dead-code"};

// The checks `--select` names run, whatever `disable` says: every other check is disabled.
void select_checks(Config& config, const std::vector<std::string>& selected);

// Reads root/pyproject.toml; a missing file gives the defaults.
Result<Config> load_config(const std::string& root);

// Reads the [tool.lopwick] table of a pyproject.toml text; `path` names the file in messages.
Result<Config> parse_config(std::string_view text, const std::string& path);

}  // namespace lw
