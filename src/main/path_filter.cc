/*
 * Turns PATH arguments into repository-relative strings and narrows findings to them.
 * repository_paths stops at the first argument that is missing or lies outside the root and
 * returns its error; keep_findings_under then keeps only findings whose file is one of the paths
 * or lies below one, with "" keeping everything.
 */
#include "main/path_filter.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "report/terminal_text.h"

namespace lw {
namespace {

namespace fs = std::filesystem;

// `path` relative to `root`, or nothing when it lies outside; "" is the root itself.
std::optional<std::string> inside(const fs::path& path, const fs::path& root) {
  // An empty result means the two paths cannot be related at all, which is treated as outside.
  fs::path rel = path.lexically_relative(root);
  if (rel.empty()) return std::nullopt;
  std::string text = rel.generic_string();
  if (text == "..") return std::nullopt;
  // A prefix test: "../x" climbs out of the root.
  if (text.rfind("../", 0) == 0) return std::nullopt;
  // "." means the path is the root itself.
  if (text == ".") return std::string();
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

Result<std::vector<std::string>> repository_paths(const std::vector<std::string>& args, const RepositoryRoot& root) {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (ec) return Error("cannot read the current directory", ec.message());
  const fs::path root_path = fs::path(root).lexically_normal();
  std::vector<std::string> out;
  for (const std::string& arg : args) {
    std::string shown = "'";
    append_terminal_safe(shown, arg);
    shown += '\'';
    fs::path full = (cwd / arg).lexically_normal();
    struct stat st {};
    // lstat accepts a dangling symbolic link as existing. An empty argument is refused here
    // because it would otherwise stand for the current directory.
    if (arg.empty() || ::lstat(full.c_str(), &st) != 0)
      return Error(std::string("path ").append(shown).append(" does not exist"));
    std::optional<std::string> rel = inside(full, root_path);
    // Spelled through a symbolic link to somewhere inside: compare the resolved forms.
    if (!rel) {
      // Resolves links along the existing prefix. If resolving fails, rel stays empty and the
      // outside error follows.
      fs::path resolved = fs::weakly_canonical(full, ec);
      if (!ec) rel = inside(resolved, fs::weakly_canonical(root_path, ec));
    }
    if (!rel) {
      std::string message = "path " + shown + " lies outside the repository at '";
      append_terminal_safe(message, root);
      message += '\'';
      return Error(message);
    }
    out.push_back(*rel);
  }
  return out;
}

void keep_findings_under(std::vector<Finding>& findings, const std::vector<std::string>& paths) {
  auto wanted = [&](const Finding& f) {
    const std::string& file = finding_path(f);
    for (const std::string& p : paths) {
      if (p.empty() || file == p) return true;
      // For "src", "src/a.py" matches but "srcx/a.py" does not, because the character after the
      // prefix must be '/'.
      if (file.size() > p.size() && file.compare(0, p.size(), p) == 0 && file[p.size()] == '/') return true;
    }
    return false;
  };
  // erase–remove keeps the surviving findings in their original order.
  findings.erase(std::remove_if(findings.begin(), findings.end(), [&](const Finding& f) { return !wanted(f); }),
                 findings.end());
}

}  // namespace lw
