// The [tool.lopwick] table of the root's pyproject.toml.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "report/check_id.h"

namespace lw {

struct Config {
  std::vector<std::string> exclude;
  // `test-paths` when the key is present; test_path_globs (config/test_paths.h) supplies the
  // default otherwise.
  std::optional<std::vector<std::string>> test_paths;
  // The directories pytest is told to collect from (`testpaths` of the root's pytest
  // settings), normalised, "D/", sorted, unique.
  std::vector<std::string> pytest_dirs;
  std::vector<std::string> ignore_decorators;
  std::vector<std::string> public_;  // the `public` key
  std::vector<std::string> disable;
  // Globs added to `test_paths` (the default or the configured list) rather than replacing it;
  // test_path_globs appends them.
  std::vector<std::string> extend_test_paths;
  std::optional<std::string> cache_dir;  // the `cache-dir` key: where the index cache lives
};

// The check is not named in `disable`.
bool is_enabled(const Config& config, CheckId check);

// The checks `--select` names run, whatever `disable` says: every other check is disabled.
void select_checks(Config& config, const std::vector<std::string>& selected);

// Reads root/pyproject.toml; a missing file gives the defaults. Unless `test-paths` is set,
// also reads pytest's `testpaths` from root/setup.cfg, root/pytest.ini and root/tox.ini;
// those files are not ours, so one that cannot be read or parsed is passed over silently.
Result<Config> load_config(const std::string& root);

// Reads the [tool.lopwick] table of a pyproject.toml text, and pytest's `testpaths` of its
// [tool.pytest.ini_options] (a list or a whitespace-separated string; other types are passed
// over); `path` names the file in messages.
Result<Config> parse_config(std::string_view text, const std::string& path);

}  // namespace lw
