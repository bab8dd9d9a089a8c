// Directory names that project metadata gives relative to its own file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

// The "/"-separated components of a relative directory name, without empty and "." ones
// ("./lib//" gives {"lib"}, "." gives none). Nothing for an absolute name or one with a ".."
// component: such a name may point outside the repository.
std::optional<std::vector<std::string_view>> relative_dir_parts(std::string_view name);

// The components joined as a directory prefix: "" for none, else each followed by "/".
std::string dir_prefix(const std::vector<std::string_view>& parts);

// dir_prefix of relative_dir_parts.
std::optional<std::string> normal_relative_dir(std::string_view name);

}  // namespace lw
