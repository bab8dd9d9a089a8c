/*
 * Turns a Python file path into every dotted name it can be imported under, one per source root
 * that prefixes it, and picks its package from the shortest name. module_names strips the ".py" or
 * "/__init__.py" suffix first, so a package initialiser is named after its directory. candidate
 * then converts what follows the root.
 */
#include "index/module_names.h"

#include <algorithm>

#include "base/text.h"

namespace lw {
namespace {

// The remainder after a root, as a dotted name, when every component is an identifier.
std::optional<std::string> candidate(std::string_view rest) {
  // A top-level "__init__.py" is shorter than "/__init__.py", so it keeps "__init__" as its stem;
  // that stem names no module.
  if (rest == "__init__") return std::nullopt;
  std::string name;
  size_t start = 0;
  for (;;) {
    size_t slash = rest.find('/', start);
    std::string_view part =
        rest.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // One component that is not an identifier, such as `my-pkg`, rejects the whole candidate for
    // this root.
    if (!is_identifier(part)) return std::nullopt;
    if (!name.empty()) name += '.';
    name += part;
    if (slash == std::string_view::npos) return name;
    start = slash + 1;
  }
}

}  // namespace

bool is_init_path(std::string_view path) {
  return path == "__init__.py" || (path.size() >= 12 && ends_with(path, "/__init__.py"));
}

ModuleNames module_names(std::string_view path, const std::vector<std::string>& source_roots) {
  ModuleNames out;
  if (!ends_with(path, ".py")) return out;
  // For example, "src/pkg/__init__.py" gives the stem "src/pkg", and "pkg/mod.py" gives "pkg/mod".
  bool init = path.size() >= 12 && ends_with(path, "/__init__.py");
  std::string_view stem = path.substr(0, path.size() - (init ? 12 : 3));
  for (const auto& root : source_roots) {
    if (!starts_with(stem, root)) continue;
    if (auto name = candidate(stem.substr(root.size()))) out.names.push_back(std::move(*name));
  }
  std::sort(out.names.begin(), out.names.end());
  out.names.erase(std::unique(out.names.begin(), out.names.end()), out.names.end());
  // With no name, the package stays nullopt.
  if (out.names.empty()) return out;
  // The shortest name wins, and a tie goes to the first in sorted order, since only a strictly
  // shorter name replaces it. For example, "pkg.mod" and "src.pkg.mod" give the package "pkg", and
  // a top-level module gets an empty package.
  const std::string* primary = &out.names.front();
  for (const auto& n : out.names) {
    if (n.size() < primary->size()) primary = &n;
  }
  if (is_init_path(path)) {
    out.package = *primary;
  } else {
    size_t dot = primary->rfind('.');
    out.package = dot == std::string::npos ? std::string() : primary->substr(0, dot);
  }
  return out;
}

}  // namespace lw
