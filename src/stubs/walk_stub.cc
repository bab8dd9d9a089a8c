// Placeholder definitions for the walk, globs and roles. Deleted when they land.
#include "walk/glob.h"
#include "walk/walk.h"

namespace lw {
struct Glob::Impl {};
// The pattern is never read, and matches answers false, so neither a Glob nor a GlobSet matches
// any path.
Glob::Glob(std::string_view) {}
Glob::~Glob() = default;
Glob::Glob(Glob&&) noexcept = default;
Glob& Glob::operator=(Glob&&) noexcept = default;
bool Glob::matches(std::string_view) const { return false; }
GlobSet::GlobSet(const std::vector<std::string>&) {}
bool GlobSet::matches(std::string_view) const { return false; }
Result<WalkOutput> walk_repository(const std::string&, const GlobSet&, unsigned) { return WalkOutput{}; }
// Answers true for every path, so each path counts as one the walk would take.
bool would_walk(const WalkOutput&, const GlobSet&, std::string_view) { return true; }
bool is_excluded(std::string_view, const GlobSet&) { return false; }
// Every path gets a role with test and example both false.
FileRole file_role(std::string_view, const GlobSet&) { return {}; }
std::vector<std::string> source_roots(const RepositoryFacts&) { return {""}; }
bool is_python_path(std::string_view) { return false; }
}  // namespace lw
