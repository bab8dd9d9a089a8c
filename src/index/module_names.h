// The dotted names under which a file can be imported, and its package.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

struct ModuleNames {
  std::vector<std::string> names;      // sorted, unique
  std::optional<std::string> package;  // for making relative imports absolute
};

// `src/pkg/mod.py` under the roots "" and "src/" is `pkg.mod` and `src.pkg.mod`, package `pkg`.
ModuleNames module_names(std::string_view path, const std::vector<std::string>& source_roots);

// A package initialiser: ends with "/__init__.py" or is exactly "__init__.py".
bool is_init_path(std::string_view path);

}  // namespace lw
