// The git diff reader: the base-ref content of every file the working tree changed.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lw {

struct Hunk {
  uint32_t new_start = 0;
  uint32_t new_count = 0;
  std::vector<std::string> removed_lines;
};

struct FileDiff {
  std::optional<std::string> old_path;  // a renamed file's path at the ref ("rename from")
  std::optional<std::string> new_path;  // and its path now ("rename to")
  std::vector<Hunk> hunks;
  bool gitlink = false;  // a header names mode 160000: a submodule's commit, not a file
};

// Repository-relative path -> full text at the base ref.
using BaseTexts = std::map<std::string, std::string>;

// What the working tree changed against the base ref, as the base run needs it.
struct BaseChanges {
  // The text at the ref of every changed file, under its path at the ref (a renamed file's
  // old path).
  BaseTexts texts;
  // Renamed files: path at the ref -> path now. The new path has no place in the base run.
  std::map<std::string, std::string> renames;
  // Changed paths whose current content cannot be read: they take part in neither run.
  std::set<std::string> unreadable;

  bool empty() const { return texts.empty() && renames.empty() && unreadable.empty(); }
};

// Parses `git diff --unified=0` output (already decoded as UTF-8). A name git quoted keeps its
// own bytes, UTF-8 or not.
std::vector<FileDiff> parse_diff(std::string_view diff);

// The base text of one section given the file's current text (empty for a deleted file).
std::string rebuild_base_text(const FileDiff& section, std::string_view current);

// Runs git in `root` against `ref` and rebuilds every changed file's base text. A submodule
// or any other path that is a directory now gets none and is not read. With `ref` "HEAD" on
// a branch that has no commit yet, the base is the empty tree.
Result<BaseChanges> read_base_changes(const std::string& root, const std::string& ref);

}  // namespace lw
