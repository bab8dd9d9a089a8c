#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "main/pipeline.h"

namespace lw {
namespace {

namespace fs = std::filesystem;

// True when `dir` holds an entry of that name whose metadata can be read (a ".git" file of a
// worktree or submodule counts as much as a directory).
bool holds(const fs::path& dir, const char* name) {
  struct stat st {};
  return ::stat((dir / name).c_str(), &st) == 0;
}

// The nearest of `start` and its ancestors holding `name`, or an empty path.
fs::path nearest_holding(const fs::path& start, const char* name) {
  for (fs::path dir = start;; dir = dir.parent_path()) {
    if (holds(dir, name)) return dir;
    if (dir == dir.parent_path()) return {};
  }
}

}  // namespace

Result<RepositoryRoot> find_repository_root() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return Error("cannot read the current directory", ec.message());
  if (fs::path git = nearest_holding(cwd, ".git"); !git.empty()) return git.string();
  if (fs::path project = nearest_holding(cwd, "pyproject.toml"); !project.empty()) return project.string();
  return cwd.string();
}

}  // namespace lw
