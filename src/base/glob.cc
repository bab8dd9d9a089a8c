#include "base/glob.h"

#include "base/path_pattern.h"
#include "base/text.h"

namespace lw {

struct Glob::Impl {
  PathPattern pattern;
};

Glob::Glob(std::string_view pattern) : impl_(std::make_unique<Impl>(Impl{PathPattern(pattern, true)})) {}
Glob::~Glob() = default;
Glob::Glob(Glob&&) noexcept = default;
Glob& Glob::operator=(Glob&&) noexcept = default;

bool Glob::matches(std::string_view path) const { return impl_ && impl_->pattern.matches(path); }

GlobSet::GlobSet(const std::vector<std::string>& patterns) {
  globs_.reserve(patterns.size());
  // A list matches when p or "**/" + p does. A leading "**/" may match no component at all,
  // so "**/" + p alone covers both and each path is matched once per pattern.
  for (const auto& p : patterns) globs_.emplace_back(starts_with(p, "**/") ? p : "**/" + p);
}

bool GlobSet::matches(std::string_view path) const {
  for (const auto& g : globs_) {
    if (g.matches(path)) return true;
  }
  return false;
}

}  // namespace lw
