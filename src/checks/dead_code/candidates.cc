#include "checks/dead_code/candidates.h"

#include "base/text.h"

namespace lw {

namespace {

// An Alembic step: the migration tool calls upgrade/downgrade of every module that declares
// its place in the revision chain.
bool is_migration_step(const RepoIndex& index, const FunctionDef& f) {
  if (f.class_id) return false;
  if (f.name != "upgrade" && f.name != "downgrade") return false;
  const auto& top = index.files[f.file].top_level_map;
  return top.count("revision") && top.count("down_revision");
}

bool in_typed_package(const std::string& path, const RepositoryFacts& facts) {
  for (const auto& dir : facts.typed_dirs) {
    if (starts_with(path, dir)) return true;
  }
  return false;
}

bool is_dropped(const RepoIndex& index, const Callers& callers, const CheckConfig& cfg,
                const RepositoryFacts& facts, const EntryPointSet& entry_points, FunctionId id) {
  const FunctionDef& f = index.functions[id];
  if (entry_points.count(id)) return true;
  if (is_exempt(callers, id, cfg)) return true;
  // Outside code may reach an override through its base.
  if (f.class_id && callers.may_override(id)) return true;
  // The public names of a package that ships py.typed are its API.
  if (!starts_with(f.name, "_") && in_typed_package(index.files[f.file].path, facts)) return true;
  if (is_dunder(f.name) || is_display_hook(f.name) || is_migration_step(index, f) || f.nested) return true;
  // Named in documentation, templates, configuration, or a Python file without an index.
  if (facts.text_words.count(std::string(f.name))) return true;
  return index.unindexed_words.count(f.name) != 0;
}

}  // namespace

bool is_display_hook(std::string_view name) {
  return name.size() >= 6 && starts_with(name, "_repr_") && ends_with(name, "_");
}

std::vector<FunctionId> select_candidates(const RepoIndex& index, const Callers& callers, const CheckConfig& cfg,
                                          const RepositoryFacts& facts, const EntryPointSet& entry_points) {
  std::vector<FunctionId> out;
  for (FunctionId id = 0; id < index.functions.size(); ++id) {
    if (!is_dropped(index, callers, cfg, facts, entry_points, id)) out.push_back(id);
  }
  return out;
}

}  // namespace lw
