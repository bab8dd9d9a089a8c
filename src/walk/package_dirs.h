// The directories that a project's packaging metadata declares as where its packages live.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lw {

// From a pyproject.toml text: `tool.setuptools.packages.find.where`, `tool.setuptools.package-dir`
// (the value of "", or for a key "a.b" the value without its last components "a/b"), the parent
// of each `tool.hatch.build.targets.wheel.packages` entry, the `from` of each
// `tool.poetry.packages` table, `tool.pdm.build.package-dir` and `tool.pytest.ini_options.pythonpath`.
// A string where a list is expected is a list of one; values of other types, absolute names and
// names with ".." are passed over, as is a text that is not TOML. Each directory is relative to
// the file's own, "" or ending in "/", in no particular order.
std::vector<std::string> pyproject_package_dirs(std::string_view toml_text);

// The same from a setup.cfg text: the root package's entry ("= dir") of `[options] package_dir`
// and each entry of `[options.packages.find] where`.
std::vector<std::string> setup_cfg_package_dirs(std::string_view ini_text);

}  // namespace lw
