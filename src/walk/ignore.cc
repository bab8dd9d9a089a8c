/*
 * Turns gitignore-language text into rules and decides whether a root-relative path is ignored.
 * for_root loads the files above the walk's root once; the walk then passes each directory's files
 * to add_directory before it judges that directory's entries with ignored. `.ignore` files and
 * `.gitignore` files sit in two maps keyed by the directory each file governs, and global sources
 * sit in a list. Each path is prefixed with ignore_prefix_ or git_prefix_ to match those keys. A
 * verdict is 1 for ignore, -1 for re-include and 0 for no opinion, and the first non-zero one
 * wins.
 */
#include "walk/ignore.h"

#include "base/file_text.h"
#include "base/text.h"
#include "walk/git_locations.h"

namespace lw {
namespace {

// Removes trailing blanks unless the last one is escaped with a backslash.
std::string_view trim_trailing_spaces(std::string_view line) {
  while (!line.empty() && line.back() == ' ') {
    size_t backslashes = 0;
    for (size_t k = line.size() - 1; k > 0 && line[k - 1] == '\\'; --k) ++backslashes;
    if (backslashes % 2 == 1) break;
    line.remove_suffix(1);
  }
  return line;
}

std::string_view last_component(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string read_or_empty(const std::string& path) {
  auto text = read_file_bytes(path);
  return text ? std::move(text).value() : std::string();
}

}  // namespace

std::vector<IgnoreRule> parse_ignore_file(std::string_view text) {
  std::vector<IgnoreRule> rules;
  if (starts_with(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    line = trim_trailing_spaces(line);
    IgnoreRule rule;
    if (!line.empty() && line[0] == '!') {
      rule.negated = true;
      line.remove_prefix(1);
    }
    if (!line.empty() && line.back() == '/') {
      rule.dir_only = true;
      line.remove_suffix(1);
    }
    if (line.empty()) continue;
    // A slash at the start or in the middle anchors the pattern to the file's directory.
    rule.basename = line.find('/') == std::string_view::npos;
    // The slash is stripped only after `basename` is set, so "/a" stays anchored though no slash
    // remains.
    if (line[0] == '/') line.remove_prefix(1);
    if (line.empty()) continue;
    rule.pattern = PathPattern(line, false);
    rules.push_back(std::move(rule));
  }
  return rules;
}

IgnoreRules IgnoreRules::for_root(const std::string& root) {
  IgnoreRules r;
  std::string dir = root;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // The directories above the root, the root excluded (the walk reads the root's own files),
  // as prefixes of the root's own: "", "a/", "a/b/" for the root "/a/b/c".
  auto for_each_parent = [](const std::string& base, const std::string& prefix, auto&& load) {
    // `end` jumps past each "/" of the prefix, which always ends in one, so the loop stops exactly
    // at its length. For "a/b/" it visits "" and "a/", never the root's own directory.
    for (size_t end = 0; end < prefix.size(); end = prefix.find('/', end) + 1) {
      std::string rel = prefix.substr(0, end);
      std::string abs = base;
      if (base != "/") abs += '/';
      abs += rel;
      load(rel, abs);
    }
  };
  if (!dir.empty() && dir[0] == '/') {
    if (dir != "/") r.ignore_prefix_ = dir.substr(1) + "/";
    for_each_parent("/", r.ignore_prefix_, [&](const std::string& rel, const std::string& abs) {
      r.add_file(r.dot_ignore_, rel, read_or_empty(abs + ".ignore"));
    });
  }

  auto top = find_work_tree_top(dir);
  r.in_git_ = top.has_value();
  if (!top) return r;
  const std::string& base = *top;
  // For top "/r" and root "/r/x/y" the prefix is "x/y/". A top of "/" has only its own slash to
  // skip.
  if (dir != base) r.git_prefix_ = dir.substr(base == "/" ? 1 : base.size() + 1) + "/";

  std::string git_dir = common_git_dir(base);
  std::string global = global_excludes_file(user_dirs_from_environment(), base, git_dir);
  // The global file goes in before info/exclude because global_ is consulted from its back, so
  // info/exclude outranks it.
  if (!global.empty()) r.add_global(read_or_empty(global));
  r.add_global(read_or_empty(git_dir + "/info/exclude"));
  for_each_parent(base, r.git_prefix_, [&](const std::string& rel, const std::string& abs) {
    r.add_file(r.gitignore_, rel, read_or_empty(abs + ".gitignore"));
  });
  return r;
}

void IgnoreRules::add_directory(std::string_view dir, const std::string* gitignore_text,
                                const std::string* ignore_text) {
  if (in_git_ && gitignore_text) add_file(gitignore_, git_prefix_ + std::string(dir), *gitignore_text);
  if (ignore_text) add_file(dot_ignore_, ignore_prefix_ + std::string(dir), *ignore_text);
}

void IgnoreRules::add_global(std::string_view text) {
  auto rules = parse_ignore_file(text);
  if (!rules.empty()) global_.push_back({"", std::move(rules)});
}

void IgnoreRules::add_file(ByDir& files, std::string base_dir, std::string_view text) {
  auto rules = parse_ignore_file(text);
  if (rules.empty()) return;
  RuleFile file{base_dir, std::move(rules)};
  // A second file for the same directory replaces the first rather than adding rules to it.
  files.insert_or_assign(std::move(base_dir), std::move(file));
}

int IgnoreRules::decide_file(const RuleFile& file, std::string_view path, bool is_dir) {
  if (!starts_with(path, file.dir)) return 0;
  std::string_view rel = path.substr(file.dir.size());
  std::string_view name = last_component(rel);
  // Scanned from the last line back, so the last matching line decides.
  for (auto it = file.rules.rbegin(); it != file.rules.rend(); ++it) {
    if (it->dir_only && !is_dir) continue;
    if (it->pattern.matches(it->basename ? name : rel)) return it->negated ? -1 : 1;
  }
  return 0;
}

int IgnoreRules::decide(const ByDir& files, std::string_view path, bool is_dir) {
  if (files.empty()) return 0;
  // The directories holding `path`, deepest first: "a/b/", "a/", "".
  size_t end = path.rfind('/');
  for (;;) {
    std::string_view dir = end == std::string_view::npos ? std::string_view() : path.substr(0, end + 1);
    auto it = files.find(dir);
    if (it != files.end()) {
      if (int d = decide_file(it->second, path, is_dir)) return d;
    }
    if (end == std::string_view::npos) return 0;
    end = end == 0 ? std::string_view::npos : path.rfind('/', end - 1);
  }
}

bool IgnoreRules::ignored(std::string_view path, bool is_dir) const {
  if (!dot_ignore_.empty()) {
    std::string from_fs_root = ignore_prefix_;
    from_fs_root += path;
    // Any `.ignore` verdict ends the query, so a "!" line there re-includes a path that git's
    // sources would ignore.
    if (int d = decide(dot_ignore_, from_fs_root, is_dir)) return d > 0;
  }
  if (!in_git_) return false;
  std::string joined;
  if (!git_prefix_.empty()) {
    joined = git_prefix_;
    joined += path;
    path = joined;
  }
  if (int d = decide(gitignore_, path, is_dir)) return d > 0;
  for (auto it = global_.rbegin(); it != global_.rend(); ++it) {
    if (int d = decide_file(*it, path, is_dir)) return d > 0;
  }
  return false;
}

}  // namespace lw
