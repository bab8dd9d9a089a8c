// Ignore rules in the gitignore language, from every source a walk honours.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/path_pattern.h"

namespace lw {

// One line of an ignore file.
struct IgnoreRule {
  PathPattern pattern;
  bool negated = false;   // "!pattern": re-includes
  bool dir_only = false;  // "pattern/": directories only
  bool basename = false;  // no "/" inside: matched against the last component at any depth
};

// Parses the text of one ignore file (comments, blank lines, trailing spaces, escapes).
std::vector<IgnoreRule> parse_ignore_file(std::string_view text);

// The ignore files of a tree. Paths are relative to the walk's root; `.ignore` files are
// keyed by their directory relative to the filesystem root, git's sources by their directory
// relative to the work tree's top.
//
// Precedence: `.ignore` files outrank git's sources; within each kind a deeper file outranks
// a shallower one and a later line an earlier one; git's own sources rank, highest first:
// `.gitignore` files, the repository's info/exclude, the global excludes file.
class IgnoreRules {
 public:
  IgnoreRules() = default;

  // Loads the sources above `root` (absolute): the `.ignore` files of every directory up to
  // the filesystem root; and when `root` lies in a git work tree (a ".git" entry in it or an
  // ancestor), the global excludes file, info/exclude and the `.gitignore` files of the
  // directories from the work tree's top down to the root's parent.
  static IgnoreRules for_root(const std::string& root);

  bool in_git() const { return in_git_; }

  // Adds the ignore files of one directory below the root ("" or "a/b/"), given their texts.
  // A `.gitignore` outside a git work tree is not honoured.
  void add_directory(std::string_view dir, const std::string* gitignore_text, const std::string* ignore_text);

  // Adds a git source that applies from the work tree's top down, below everything added
  // before it.
  void add_global(std::string_view text);

  // Is the root-relative path ignored by a rule? Only the path itself is judged; the walk
  // never enters an ignored directory, which is how nothing below one can be re-included.
  bool ignored(std::string_view path, bool is_dir) const;

 private:
  struct RuleFile {
    std::string dir;  // relative to the filesystem root or the work tree top: "" or ending in "/"
    std::vector<IgnoreRule> rules;
  };
  using ByDir = std::map<std::string, RuleFile, std::less<>>;

  void add_file(ByDir& files, std::string base_dir, std::string_view text);
  // The decision of the deepest file (then last line) of `files` matching `path`, if any.
  static int decide(const ByDir& files, std::string_view path, bool is_dir);
  static int decide_file(const RuleFile& file, std::string_view path, bool is_dir);

  // The root's path with its own trailing "/" relative to the filesystem root, for `.ignore`
  // files, and relative to the work tree's top, for git's sources ("" for the top itself).
  std::string ignore_prefix_;
  std::string git_prefix_;
  bool in_git_ = false;
  ByDir dot_ignore_;
  ByDir gitignore_;
  std::vector<RuleFile> global_;  // lowest precedence first
};

}  // namespace lw
