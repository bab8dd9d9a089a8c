// Placeholder for resolution, caller counting, the shared exemptions and the driver.
// Deleted when they land.
#include "callers/callers.h"
#include "checks/driver.h"
#include "checks/exempt.h"
#include "resolve/resolver.h"

namespace lw {
// Only a pointer to the index is kept, so the index must outlive the resolver; every lookup below
// answers Unresolved, nullopt or null.
Resolver::Resolver(const RepoIndex& index) : index_(&index) {}
Resolution Resolver::resolve_in_module(const std::string&, const std::string&, int) const { return resolution::Unresolved{}; }
Resolution Resolver::resolve_module_level(FileId, const std::string&) const { return resolution::Unresolved{}; }
Resolution Resolver::resolve_name(FileId, ScopeId, const std::string&) const { return resolution::Unresolved{}; }
Resolution Resolver::resolve_path(FileId, ScopeId, const DottedName&) const { return resolution::Unresolved{}; }
std::optional<FunctionId> Resolver::resolve_entry_point(std::string_view) const { return std::nullopt; }
const Resolver::ModuleEntry* Resolver::find_module(const std::string&) const { return nullptr; }

// The per-id tables start with one slot per class and one per function of the index, and the
// resolver is built over the same index.
Callers::Callers(const RepoIndex& index)
    : class_bases_(index.classes.size()), call_refs_(index.functions.size()), index_(&index), resolver_(index) {}
CallTarget Callers::classify_call(const CallSite&) const { return call_target::Ignored{}; }
MethodLookup Callers::lookup_method(ClassId, const std::string&, int) const { return method_lookup::Absent{}; }
std::vector<ClassId> Callers::ancestors(ClassId) const { return {}; }
// Returns one shared empty vector, built once, so the reference stays valid after the call for any
// name.
const std::vector<CallId>& Callers::by_name(const std::string&) const {
  static const std::vector<CallId> none;
  return none;
}
bool Callers::may_override(FunctionId) const { return false; }
CallerRole caller_role(const RepoIndex&, CallId) { return CallerRole::Production; }

bool is_public_path(std::string_view, const GlobSet&) { return false; }
bool is_exempt(const Callers&, FunctionId, const CheckConfig&) { return false; }
EntryPointSet build_entry_point_set(const Resolver&, const std::vector<std::string>&) { return {}; }
// A leading underscore marks a private name unless the name is a dunder: "_x" and "_" are private,
// while "__init__" and "" are not.
bool is_private_name(std::string_view name) { return !name.empty() && name[0] == '_' && !is_dunder(name); }
// Needs two underscores at each end, and the two pairs may overlap, so "__" and "___" both count
// as dunders.
bool is_dunder(std::string_view name) {
  return name.size() >= 2 && name.substr(0, 2) == "__" && name.substr(name.size() - 2) == "__";
}
std::vector<Finding> run_checks(const RepoIndex&, const Config&, const RepositoryFacts&) { return {}; }
}  // namespace lw
