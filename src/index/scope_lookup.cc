/*
 * Walks parent links outward from a function's scope, skipping class bodies, and answers with the
 * first scope whose locals or bindings hold the name. Scope 0, the module, ends the walk.
 */
#include "index/scope_lookup.h"

namespace lw {

ScopeLookup lookup_in_functions(std::span<const Scope> scopes, ScopeId scope, std::string_view name) {
  // Parents always precede their children, so the walk ends; the step bound only guards
  // against a malformed record.
  for (size_t steps = 0; scope != 0 && scope < scopes.size() && steps <= scopes.size(); ++steps) {
    const Scope& s = scopes[scope];
    if (s.kind == ScopeKind::Class) {
      scope = s.parent;
      continue;
    }
    const auto& local_functions = s.local_functions();
    const auto& bindings = s.bindings();
    auto local = local_functions.find(name);
    auto bound = bindings.find(name);
    const bool in_locals = local != local_functions.end();
    const bool in_bindings = bound != bindings.end();
    if (in_locals) {
      // The `def` entry counts as the function only when it is set, the name is not also in
      // bindings and binds_local is false; any other case is Local.
      if (local->second && !in_bindings && !binds_local(s, name)) return scope_lookup::LocalFunction{*local->second};
      return scope_lookup::Local{};
    }
    if (binds_local(s, name)) return scope_lookup::Local{};
    if (in_bindings) return scope_lookup::Import{bound->second};
    scope = s.parent;
  }
  // A nonzero scope here means the step bound or an out-of-range id stopped the walk.
  if (scope != 0) return scope_lookup::Local{};
  return scope_lookup::ModuleLevel{};
}

}  // namespace lw
