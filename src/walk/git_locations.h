// Where git keeps a work tree's ignore sources, found the way git finds them but without
// running git.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lw {

// The nearest directory, `dir` itself first, holding a ".git" entry (directory or file).
std::optional<std::string> find_work_tree_top(const std::string& dir);

// The repository's common git directory for a work tree top: "top/.git", or for a linked
// work tree or submodule, the directory its ".git" file points to (and that one's
// "commondir", which holds info/exclude and the shared config).
std::string common_git_dir(const std::string& top);

// The last value of `key` in `section` (no subsection) of a git config text; names compare
// without regard to letter case, values are unquoted and unescaped as git does.
std::optional<std::string> git_config_value(std::string_view text, std::string_view section, std::string_view key);

// The two environment values git consults for user-level files.
struct UserDirs {
  std::string home;             // $HOME
  std::string xdg_config_home;  // $XDG_CONFIG_HOME, possibly empty
};
UserDirs user_dirs_from_environment();

// Git's global excludes file: core.excludesFile from the user's config files and the
// repository's config (later ones win; "~/" expanded; relative to `top`), else
// $XDG_CONFIG_HOME/git/ignore, else ~/.config/git/ignore. Empty when none can be named.
std::string global_excludes_file(const UserDirs& user, const std::string& top, const std::string& git_dir);

}  // namespace lw
