// The gitignore and glob compilers and matchers on arbitrary patterns and paths.
// Input, NUL-separated: an ignore file's text, glob patterns (one per line), then paths.
#include <string>
#include <vector>

#include "base/glob.h"
#include "base/path_pattern.h"
#include "fuzz_input.h"
#include "walk/ignore.h"

namespace lw::fuzz {
namespace {

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    out.emplace_back(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
    if (nl == std::string_view::npos) return out;
    start = nl + 1;
  }
}

// `text` with every character escaped: a pattern that matches exactly `text`.
std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Escape each byte that starts a character; the bytes that continue it follow as they are.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) out += '\\';
    out += c;
  }
  return out;
}

bool has_special(std::string_view p) { return p.find_first_of("*?[{\\") != std::string_view::npos; }

// One pattern compiled every way the program compiles it.
struct Compiled {
  std::string text;
  Glob glob;
  Glob anywhere;  // "**/" + the pattern
  GlobSet set;
  PathPattern plain;  // without braces, as ignore files use it

  explicit Compiled(const std::string& p)
      : text(p), glob(p), anywhere("**/" + p), set(std::vector<std::string>{p}), plain(p, false) {
    if (!has_special(p)) {
      require(glob.matches(p), "a literal glob matches itself");
      require(plain.matches(p), "a literal pattern matches itself");
    }
  }
};

// What must hold whatever the pattern and the path.
void check_laws(const Compiled& c, std::string_view path) {
  (void)c.plain.matches(path);
  require(c.set.matches(path) == (c.glob.matches(path) || c.anywhere.matches(path)),
          "a pattern list matches p or **/p");
}

void check_path_laws(std::string_view path) {
  require(Glob(escaped(path)).matches(path), "an escaped path matches itself");
  require(PathPattern(escaped(path), false).matches(path), "an escaped path matches itself without braces");
  require(Glob("*").matches(path) == (path.find('/') == std::string_view::npos), "`*` stays in one component");
}

}  // namespace
}  // namespace lw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lw;
  auto fields = fuzz::split_fields(data, size, 64);
  const std::string ignore_text(fields[0]);
  const std::vector<std::string> patterns = fields.size() > 1 ? fuzz::lines_of(fields[1]) : std::vector<std::string>{};
  std::vector<std::string_view> paths(fields.begin() + std::min<size_t>(fields.size(), 2), fields.end());

  // The same text as .ignore files at two depths and as a global excludes file (outside git,
  // where a .gitignore text is passed over).
  std::vector<IgnoreRule> rules = parse_ignore_file(ignore_text);
  IgnoreRules tree;
  tree.add_directory("", nullptr, &ignore_text);
  tree.add_directory("sub/", &ignore_text, &ignore_text);
  tree.add_global(ignore_text);

  GlobSet set(patterns);
  std::vector<fuzz::Compiled> compiled(patterns.begin(), patterns.end());

  for (std::string_view path : paths) {
    for (bool is_dir : {false, true}) {
      (void)tree.ignored(path, is_dir);
      (void)tree.ignored("sub/" + std::string(path), is_dir);
    }
    for (const IgnoreRule& r : rules) (void)r.pattern.matches(path);
    (void)set.matches(path);
    for (const auto& c : compiled) fuzz::check_laws(c, path);
    fuzz::check_path_laws(path);
  }
  return 0;
}
