// Whole-path glob matching: `*`, `**`, `?`, `[...]` with `!`/`^`, `{a,b}`, `\` escapes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

// One compiled pattern.
class Glob {
 public:
  explicit Glob(std::string_view pattern);
  ~Glob();
  Glob(Glob&&) noexcept;
  Glob& operator=(Glob&&) noexcept;
  bool matches(std::string_view path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A pattern list: matches a path when some pattern p, or "**/" + p, matches it whole.
// Patterns are compiled once.
class GlobSet {
 public:
  GlobSet() = default;
  explicit GlobSet(const std::vector<std::string>& patterns);
  bool matches(std::string_view path) const;
  bool empty() const { return globs_.empty(); }

 private:
  std::vector<Glob> globs_;
};

}  // namespace lw
