#include "checks/dead_code/candidates.h"

#include <algorithm>
#include <iterator>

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

// Names test runners call: pytest's plugin hooks, and the setup and teardown that pytest and
// unittest run around tests, as methods of a test class or functions of a test module.
bool is_test_runner_hook(const FunctionDef& f) {
  static constexpr std::string_view kMethods[] = {
      "setup_method", "teardown_method", "setup_class",   "teardown_class", "setUp",
      "tearDown",     "setUpClass",      "tearDownClass", "asyncSetUp",     "asyncTearDown",
  };
  static constexpr std::string_view kFunctions[] = {
      "setup_module", "teardown_module", "setup_function", "teardown_function", "setUpModule", "tearDownModule",
  };
  std::string_view name = f.name;
  if (name.size() > 7 && starts_with(name, "pytest_")) return true;
  if (f.class_id) return std::find(std::begin(kMethods), std::end(kMethods), name) != std::end(kMethods);
  return std::find(std::begin(kFunctions), std::end(kFunctions), name) != std::end(kFunctions);
}

bool in_typed_package(const std::string& path, const RepositoryFacts& facts) {
  for (const auto& dir : facts.typed_dirs) {
    if (starts_with(path, dir)) return true;
  }
  return false;
}

bool is_dropped(const RepoIndex& index, const Callers& callers, const CheckConfig& cfg, const RepositoryFacts& facts,
                const EntryPointSet& entry_points, FunctionId id) {
  const FunctionDef& f = index.functions[id];
  if (entry_points.count(id)) return true;
  if (is_exempt(callers, id, cfg)) return true;
  // Outside code may reach an override through its base.
  if (f.class_id && callers.may_override(id)) return true;
  // The public names of a package that ships py.typed are its API.
  if (!starts_with(f.name, "_") && in_typed_package(index.files[f.file].path, facts)) return true;
  if (is_dunder(f.name) || is_display_hook(f.name) || is_migration_step(index, f) || f.nested) return true;
  if (is_test_runner_hook(f)) return true;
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
