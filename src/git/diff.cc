#include "git/diff.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "base/file_text.h"
#include "base/text.h"
#include "git/process.h"

namespace lw {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

// Git writes a name with quotes, backslashes, control or non-ASCII bytes as a C string:
// "a/t\303\251st.py". The bytes between the quotes, escapes decoded; nullopt when unclosed.
std::optional<std::string> c_unquote(std::string_view s) {
  std::string raw;
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') return raw;
    if (c != '\\') {
      raw += c;
      continue;
    }
    if (++i == s.size()) return std::nullopt;
    char e = s[i];
    if (e >= '0' && e <= '7') {
      int value = 0, digits = 0;
      while (digits < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7') {
        value = value * 8 + (s[i] - '0');
        ++i;
        ++digits;
      }
      --i;
      raw += static_cast<char>(value & 0xFF);
      continue;
    }
    switch (e) {
      case 'a': raw += '\a'; break;
      case 'b': raw += '\b'; break;
      case 'f': raw += '\f'; break;
      case 'n': raw += '\n'; break;
      case 'r': raw += '\r'; break;
      case 't': raw += '\t'; break;
      case 'v': raw += '\v'; break;
      default: raw += e; break;  // `\\`, `\"` and anything git might add
    }
  }
  return std::nullopt;
}

// The path named by the rest of a "--- " or "+++ " line, without its "a/" or "b/" prefix;
// absent for "/dev/null" and anything else without the prefix.
std::optional<std::string> header_path(std::string_view rest, std::string_view prefix) {
  if (!rest.empty() && rest[0] == '"') {
    if (auto raw = c_unquote(rest)) {
      // The name's own bytes, UTF-8 or not: they name the file to read and the walk's path.
      if (!starts_with(*raw, prefix)) return std::nullopt;
      return raw->substr(prefix.size());
    }
  }
  // Git appends a tab to a name that contains a blank.
  if (!rest.empty() && rest.back() == '\t') rest.remove_suffix(1);
  if (rest.size() < prefix.size() || !starts_with(rest, prefix)) return std::nullopt;
  rest.remove_prefix(prefix.size());
  while (!rest.empty() && rest.front() == '"') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '"') rest.remove_suffix(1);
  return std::string(rest);
}

// The path of a "rename from " or "rename to " line: no prefix, C-quoted like the others.
std::string rename_path(std::string_view rest) {
  if (!rest.empty() && rest[0] == '"') {
    if (auto raw = c_unquote(rest)) return *raw;
  }
  return std::string(rest);
}

// Does this extended header line give mode 160000, the mode of a submodule's commit?
bool names_gitlink_mode(std::string_view line) {
  static constexpr std::string_view kModeLines[] = {"new file mode ", "deleted file mode ", "old mode ", "new mode "};
  for (std::string_view prefix : kModeLines) {
    if (starts_with(line, prefix)) return trim(line.substr(prefix.size())) == "160000";
  }
  // "index 1111111..2222222 160000" when both sides have that mode.
  if (!starts_with(line, "index ")) return false;
  std::string_view rest = trim(line.substr(6));
  size_t blank = rest.rfind(' ');
  return blank != std::string_view::npos && rest.substr(blank + 1) == "160000";
}

std::optional<uint32_t> parse_number(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

struct Range {
  uint32_t start, count;
};

// The first word of `rest` that begins with `sign`: "N" or "N,M" after the sign, M being 1
// when absent.
std::optional<Range> parse_range(std::string_view rest, char sign) {
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && is_blank(rest[i])) ++i;
    size_t start = i;
    while (i < rest.size() && !is_blank(rest[i])) ++i;
    std::string_view word = rest.substr(start, i - start);
    if (word.empty() || word[0] != sign) continue;
    word.remove_prefix(1);
    size_t comma = word.find(',');
    auto n = parse_number(word.substr(0, comma));
    auto m = comma == std::string_view::npos ? std::optional<uint32_t>(1) : parse_number(word.substr(comma + 1));
    if (!n || !m) return std::nullopt;
    return Range{*n, *m};
  }
  return std::nullopt;
}

std::string lower_ascii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

// Why git failed, in one line: its standard error can be a warning plus a long usage text.
std::string failure_reason(const ProcessResult& run) {
  std::string err = decode_lossy(run.err);
  if (lower_ascii(err).find("not a git repository") != std::string::npos) {
    return "not a git repository (use --all to analyse without git)";
  }
  for (std::string_view line : split_lines(err)) {
    std::string_view t = trim(line);
    if (!t.empty()) return std::string(t);
  }
  return run.exited ? "exit status " + std::to_string(run.status) : "killed by signal " + std::to_string(run.status);
}

// Settings that would change the shape of the diff the parser relies on: no or other file
// name prefixes (every path would be absent, and the run would silently find no change),
// context lines fused into hunks (the rebuilt base would lose them) or names written with
// their bytes unquoted (the lenient decoding would garble a name that is not UTF-8, and the
// file could not be read). They are pinned through git's environment configuration, which
// outranks every config file, after any entries the user already passes that way.
std::vector<std::string> pinned_diff_settings() {
  static constexpr std::pair<const char*, const char*> kPinned[] = {
      {"diff.noprefix", "false"}, {"diff.mnemonicPrefix", "false"}, {"diff.srcPrefix", "a/"},
      {"diff.dstPrefix", "b/"},   {"diff.interHunkContext", "0"},   {"core.quotePath", "true"},
  };
  size_t first = 0;
  if (const char* count = std::getenv("GIT_CONFIG_COUNT")) {
    if (auto n = parse_number(count)) first = *n;
  }
  std::vector<std::string> env;
  size_t k = first;
  for (const auto& [key, value] : kPinned) {
    env.push_back("GIT_CONFIG_KEY_" + std::to_string(k) + "=" + key);
    env.push_back("GIT_CONFIG_VALUE_" + std::to_string(k) + "=" + value);
    ++k;
  }
  env.push_back("GIT_CONFIG_COUNT=" + std::to_string(k));
  return env;
}

bool succeeded(const ProcessResult& run) { return run.exited && run.status == 0; }

Result<ProcessResult> run_diff(const std::string& root, const std::string& ref) {
  return run_process({"git", "diff", "--unified=0", "--no-color", "--no-ext-diff", "--find-renames", "--no-textconv",
                      "--relative", ref, "--"},
                     root, pinned_diff_settings());
}

// The empty tree's name in this repository's hash when HEAD names a branch that has no commit
// yet; nullopt when HEAD resolves (the diff failed for another reason), is detached, or git
// fails.
std::optional<std::string> empty_tree_if_unborn(const std::string& root) {
  auto resolves = run_process({"git", "rev-parse", "--quiet", "--verify", "HEAD"}, root);
  if (!resolves || succeeded(*resolves)) return std::nullopt;
  auto branch = run_process({"git", "symbolic-ref", "--quiet", "HEAD"}, root);
  if (!branch || !succeeded(*branch)) return std::nullopt;
  // Standard input is empty: the hash of a tree with no entries.
  auto tree = run_process({"git", "hash-object", "-t", "tree", "--stdin"}, root);
  if (!tree || !succeeded(*tree)) return std::nullopt;
  std::string name(trim(tree->out));
  if (name.empty()) return std::nullopt;
  return name;
}

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);  // links followed
}

// Sections in diff order; a later section for the same path at the ref replaces an earlier
// one (the two halves of a type change).
BaseChanges collect_changes(const std::string& root, const std::vector<FileDiff>& sections) {
  BaseChanges changes;
  for (const FileDiff& section : sections) {
    if (!section.old_path && !section.new_path) continue;  // mode-only changes, binary files
    // A submodule's commit is not a file of this repository; nor is a directory.
    if (section.gitlink) continue;
    std::string current;
    if (section.new_path) {
      std::string full = join_path(root, *section.new_path);
      if (is_directory(full)) continue;
      auto text = read_text_file(full);
      if (!text) {
        // Not UTF-8, a dangling link, not a regular file, unreadable: the current run skips
        // it (and says so where it would with --all); the base run must not see it either.
        changes.unreadable.insert(*section.new_path);
        if (section.old_path) changes.unreadable.insert(*section.old_path);
        continue;
      }
      current = std::move(text).value();
    }
    const std::string& key = section.old_path ? *section.old_path : *section.new_path;
    changes.texts.insert_or_assign(key, rebuild_base_text(section, current));
    if (section.old_path && section.new_path && *section.old_path != *section.new_path) {
      changes.renames.insert_or_assign(*section.old_path, *section.new_path);
    }
  }
  for (const std::string& path : changes.unreadable) {
    changes.texts.erase(path);
    changes.renames.erase(path);
  }
  return changes;
}

}  // namespace

namespace {

// The lines the open hunk still expects, removed and added.
struct HunkLeft {
  uint32_t old_lines = 0;
  uint32_t new_lines = 0;
};

// `line` belongs to the open hunk: a removed line (kept: it rebuilds the base), an added line
// (skipped), or an empty line while lines are expected. False for the header lines around.
bool take_hunk_line(std::string_view line, FileDiff& section, HunkLeft& left) {
  if (left.old_lines > 0 && !section.hunks.empty()) {
    if (line.empty()) return true;
    if (line[0] == '-') {
      --left.old_lines;
      section.hunks.back().removed_lines.emplace_back(line.substr(1));
      return true;
    }
  }
  if (left.new_lines > 0) {
    if (line.empty()) return true;
    if (line[0] == '+') {
      --left.new_lines;
      return true;
    }
  }
  return false;
}

// A header line of a file's section: its paths, a gitlink mode, or a hunk's ranges, which
// open the hunk. Anything else (index lines, modes, similarity) is passed over.
void read_section_line(std::string_view line, FileDiff& section, HunkLeft& left) {
  if (starts_with(line, "--- ")) {
    section.old_path = header_path(line.substr(4), "a/");
  } else if (starts_with(line, "+++ ")) {
    section.new_path = header_path(line.substr(4), "b/");
  } else if (starts_with(line, "rename from ")) {
    section.old_path = rename_path(line.substr(12));
  } else if (starts_with(line, "rename to ")) {
    section.new_path = rename_path(line.substr(10));
  } else if (names_gitlink_mode(line)) {
    section.gitlink = true;
  } else if (starts_with(line, "@@ ")) {
    auto old_range = parse_range(line.substr(3), '-');
    auto new_range = parse_range(line.substr(3), '+');
    if (old_range && new_range) {
      section.hunks.push_back({new_range->start, new_range->count, {}});
      left = HunkLeft{old_range->count, new_range->count};
    }
  }
}

}  // namespace

std::vector<FileDiff> parse_diff(std::string_view diff) {
  std::vector<FileDiff> sections;
  HunkLeft left;
  for (std::string_view line : split_lines(diff)) {
    const bool starts_file = starts_with(line, "diff --git ");
    if (sections.empty()) {
      if (starts_file) sections.emplace_back();
      continue;
    }
    if (take_hunk_line(line, sections.back(), left)) continue;
    if (starts_file) {
      sections.emplace_back();
      left = HunkLeft{};  // a new file ends whatever the last hunk still expected
      continue;
    }
    read_section_line(line, sections.back(), left);
  }
  return sections;
}

std::string rebuild_base_text(const FileDiff& section, std::string_view current) {
  std::vector<std::string_view> lines = split_lines(current);
  const int64_t count = static_cast<int64_t>(lines.size());
  std::string out;
  bool first = true;
  auto emit = [&](std::string_view line) {
    if (!first) out += '\n';
    out += line;
    first = false;
  };
  int64_t pos = 0;
  for (const Hunk& h : section.hunks) {
    // A pure removal (no new lines) sits after line new_start; otherwise the hunk's new
    // lines start at new_start.
    int64_t start = h.new_count > 0 ? int64_t{h.new_start} - 1 : int64_t{h.new_start};
    int64_t clamped = std::clamp<int64_t>(start, 0, count);
    if (start >= pos) {
      for (int64_t k = pos; k < clamped; ++k) emit(lines[static_cast<size_t>(k)]);
    }
    for (const auto& removed : h.removed_lines) emit(removed);
    pos = std::min<int64_t>(clamped + h.new_count, count);
  }
  for (int64_t k = pos; k < count; ++k) emit(lines[static_cast<size_t>(k)]);
  out += '\n';
  return out;
}

Result<BaseChanges> read_base_changes(const std::string& root, const std::string& ref) {
  // "$(git merge-base …)" in a clone too shallow to hold the commit: git would take the
  // empty argument for no ref at all and compare with the index.
  if (ref.empty()) return Error("invalid ref ''", "a ref cannot be empty");
  // Git would take such a ref for an option (one of them writes a file).
  if (starts_with(ref, "-")) return Error("invalid ref " + ref, "a ref cannot begin with '-'");
  auto run = run_diff(root, ref);
  if (!run) return run.error().wrap("failed to run git");
  if (!succeeded(*run) && ref == "HEAD") {
    // Before the first commit of a branch everything staged is new.
    if (auto empty = empty_tree_if_unborn(root)) {
      run = run_diff(root, *empty);
      if (!run) return run.error().wrap("failed to run git");
    }
  }
  if (!succeeded(*run)) return Error("git diff " + ref + " failed: " + failure_reason(*run));
  return collect_changes(root, parse_diff(decode_lossy(run->out)));
}

}  // namespace lw
