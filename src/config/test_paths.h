// The `test-paths` globs of a run: configured, or the default patterns plus pytest's own
// test directories.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

// The default patterns, in this order.
const std::vector<std::string>& default_test_paths();

// Adds the directories named by pytest `testpaths` entries to `dirs`, each normalised
// ("./tests//" gives "tests/"), and keeps `dirs` sorted and unique. The root itself, absolute
// names and names with ".." are passed over.
void add_pytest_dirs(const std::vector<std::string_view>& entries, std::vector<std::string>& dirs);

// The entries of a `testpaths` string: separated by white space, over one or more lines.
std::vector<std::string_view> split_testpaths(std::string_view value);

// add_pytest_dirs for the `testpaths` of a pytest INI section ("pytest" in pytest.ini and
// tox.ini, "tool:pytest" in setup.cfg).
void add_ini_pytest_dirs(std::string_view ini_text, std::string_view section, std::vector<std::string>& dirs);

// The configured list when there is one, else the default patterns plus "D/**" for every
// directory D of `pytest_dirs`; then `extend`, which adds to either.
std::vector<std::string> test_path_globs(const std::optional<std::vector<std::string>>& configured,
                                         const std::vector<std::string>& pytest_dirs,
                                         const std::vector<std::string>& extend = {});

}  // namespace lw
