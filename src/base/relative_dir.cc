/*
 * Splits a relative directory name on "/" into its meaningful components, refusing absolute names
 * and any ".." component, and rejoins them as a prefix ending in "/", so "./a//b" becomes "a/b/".
 */
#include "base/relative_dir.h"

namespace lw {

std::optional<std::vector<std::string_view>> relative_dir_parts(std::string_view name) {
  if (!name.empty() && name[0] == '/') return std::nullopt;
  std::vector<std::string_view> parts;
  // The bound is `<=` so an empty name, or one ending in "/", still yields a last empty part,
  // which is then dropped.
  for (size_t start = 0; start <= name.size();) {
    size_t slash = name.find('/', start);
    if (slash == std::string_view::npos) slash = name.size();
    std::string_view part = name.substr(start, slash - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.push_back(part);
    start = slash + 1;
  }
  return parts;
}

std::string dir_prefix(const std::vector<std::string_view>& parts) {
  std::string out;
  for (auto part : parts) {
    out += part;
    out += '/';
  }
  return out;
}

std::optional<std::string> normal_relative_dir(std::string_view name) {
  auto parts = relative_dir_parts(name);
  if (!parts) return std::nullopt;
  return dir_prefix(*parts);
}

}  // namespace lw
