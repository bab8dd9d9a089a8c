#include "walk/git_locations.h"

#include <sys/stat.h>

#include <cstdlib>

#include "base/file_text.h"
#include "base/text.h"

namespace lw {
namespace {

std::string parent_of(const std::string& dir) {
  size_t slash = dir.find_last_of('/');
  if (slash == std::string::npos) return dir;
  return slash == 0 ? "/" : dir.substr(0, slash);
}

std::string without_trailing_slashes(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

std::string_view first_line(std::string_view text) {
  size_t nl = text.find('\n');
  return trim(nl == std::string_view::npos ? text : text.substr(0, nl));
}

// A path read from a git file, relative to `dir` unless absolute.
std::string resolve(const std::string& dir, std::string_view path) {
  if (!path.empty() && path[0] == '/') return std::string(path);
  return join_path(dir, path);
}

void skip_line(std::string_view text, size_t& i) {
  while (i < text.size() && text[i] != '\n') ++i;
}

bool is_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The character a backslash escape stands for, `i` just past the backslash and moved past
// the escape; nullopt for an escaped line end, which continues the value on the next line.
std::optional<char> read_escape(std::string_view text, size_t& i) {
  const char e = text[i++];
  if (e == '\n') return std::nullopt;
  if (e == '\r' && i < text.size() && text[i] == '\n') {
    ++i;
    return std::nullopt;
  }
  switch (e) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'b': return '\b';
    default: return e;
  }
}

// A config value from `i` (just past "="): quotes removed, escapes decoded, an unquoted
// comment dropped, white space outside quotes trimmed at the end.
std::string parse_value(std::string_view text, size_t& i) {
  std::string v;
  size_t keep = 0;  // length of `v` up to its last character that is not trimmable
  bool quoted = false;
  while (i < text.size() && is_blank(text[i])) ++i;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') break;
    if (!quoted && (c == '#' || c == ';')) {
      skip_line(text, i);
      break;
    }
    ++i;
    if (c == '\\') {
      if (i >= text.size()) break;
      if (auto e = read_escape(text, i)) {
        v += *e;
        keep = v.size();
      }
    } else if (c == '"') {
      quoted = !quoted;
      keep = v.size();
    } else {
      v += c;
      if (quoted || !(is_blank(c) || c == '\r')) keep = v.size();
    }
  }
  v.resize(keep);
  return v;
}

// The name of a section header at `i` (its "["), `i` moved just past the "]": a key may follow
// on the same line. nullopt for a header not closed on its line, which is skipped.
std::optional<std::string_view> read_section_header(std::string_view text, size_t& i) {
  size_t close = text.find(']', i);
  size_t nl = text.find('\n', i);
  if (close == std::string_view::npos || close > nl) {
    skip_line(text, i);
    return std::nullopt;
  }
  std::string_view name = trim(text.substr(i + 1, close - i - 1));
  i = close + 1;
  return name;
}

struct ConfigEntry {
  std::string_view key;
  std::string value;
};

// A "key = value" entry at `i`, `i` moved past it; nullopt for a boolean key without a value,
// whose line is skipped.
std::optional<ConfigEntry> read_entry(std::string_view text, size_t& i) {
  const size_t n = text.size();
  const size_t start = i;
  while (i < n && is_key_char(text[i])) ++i;
  std::string_view name = text.substr(start, i - start);
  while (i < n && is_blank(text[i])) ++i;
  if (i >= n || text[i] != '=') {
    skip_line(text, i);
    return std::nullopt;
  }
  ++i;
  return ConfigEntry{name, parse_value(text, i)};
}

}  // namespace

std::optional<std::string> find_work_tree_top(const std::string& dir) {
  std::string d = without_trailing_slashes(dir);
  for (;;) {
    struct stat st;
    if (lstat(join_path(d, ".git").c_str(), &st) == 0) return d;
    std::string up = parent_of(d);
    if (up == d) return std::nullopt;
    d = up;
  }
}

std::string common_git_dir(const std::string& top) {
  std::string dot_git = join_path(top, ".git");
  struct stat st;
  if (stat(dot_git.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return dot_git;
  auto text = read_file_bytes(dot_git, 1 << 16);
  if (!text) return dot_git;
  std::string_view line = first_line(*text);
  if (!starts_with(line, "gitdir:")) return dot_git;
  std::string git_dir = resolve(top, trim(line.substr(7)));
  if (auto common = read_file_bytes(join_path(git_dir, "commondir"), 1 << 16)) {
    std::string_view c = first_line(*common);
    if (!c.empty()) return resolve(git_dir, c);
  }
  return git_dir;
}

std::optional<std::string> git_config_value(std::string_view text, std::string_view section, std::string_view key) {
  std::optional<std::string> result;
  bool in_section = false;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (is_blank(c) || c == '\r' || c == '\n') {
      ++i;
    } else if (c == '[') {
      // "[core]" only: "[core \"x\"]" and "[core.x]" are subsections.
      auto name = read_section_header(text, i);
      in_section = name && iequals(*name, section);
    } else if (is_key_char(c)) {
      auto entry = read_entry(text, i);
      if (entry && in_section && iequals(entry->key, key)) result = std::move(entry->value);
    } else {
      skip_line(text, i);  // a comment ("#", ";") or a line that holds no entry
    }
  }
  return result;
}

UserDirs user_dirs_from_environment() {
  // The only environment the program reads: where git keeps the user's own files.
  UserDirs dirs;
  if (const char* home = std::getenv("HOME")) dirs.home = home;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) dirs.xdg_config_home = xdg;
  return dirs;
}

std::string global_excludes_file(const UserDirs& user, const std::string& top, const std::string& git_dir) {
  std::string xdg = user.xdg_config_home;
  if (xdg.empty() && !user.home.empty()) xdg = join_path(user.home, ".config");
  std::optional<std::string> value;
  auto consider = [&](const std::string& path) {
    if (auto text = read_file_bytes(path, 1 << 24)) {
      if (auto v = git_config_value(*text, "core", "excludesfile")) value = std::move(v);
    }
  };
  if (!xdg.empty()) consider(join_path(xdg, "git/config"));
  if (!user.home.empty()) consider(join_path(user.home, ".gitconfig"));
  consider(join_path(git_dir, "config"));
  if (value) {
    if (value->empty()) return "";
    if (starts_with(*value, "~/")) return user.home.empty() ? "" : join_path(user.home, value->substr(2));
    return resolve(top, *value);
  }
  return xdg.empty() ? "" : join_path(xdg, "git/ignore");
}

}  // namespace lw
