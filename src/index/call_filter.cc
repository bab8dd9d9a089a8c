#include "index/call_filter.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "index/scope_lookup.h"

namespace lw {
namespace {

// Whether a scope on the call's path, or the module, binds `name` in any way. Class bodies are
// looked at too, and a name defined twice counts as bound: erring this way only keeps a call.
bool bound_on_path(const FileIndex& f, ScopeId scope, Atom name, std::span<const Atom> top_level) {
  for (size_t steps = 0; scope < f.scopes.size() && steps <= f.scopes.size(); ++steps) {
    const Scope& s = f.scopes[scope];
    if (s.local_functions().count(name) || binds(s, name)) return true;
    if (scope == 0) break;
    scope = s.parent;
  }
  return f.imports.count(name) || std::binary_search(top_level.begin(), top_level.end(), name);
}

// What a name used at the call is bound to, looked up as the resolver does (star imports
// aside): a function's import, or a module-level import the module's own names do not hide.
std::optional<Binding> import_binding(const FileIndex& f, const ScopeLookup& found, Atom name,
                                      std::span<const Atom> top_level) {
  if (const auto* import = std::get_if<scope_lookup::Import>(&found)) return import->binding;
  if (!std::holds_alternative<scope_lookup::ModuleLevel>(found)) return std::nullopt;
  if (std::binary_search(top_level.begin(), top_level.end(), name)) return std::nullopt;
  auto it = f.imports.find(name);
  if (it == f.imports.end()) return std::nullopt;
  return it->second;
}

// A module, or a name imported from a module, that the repository cannot hold: anything
// reached through it is outside.
bool outside(const Binding& binding, const ModuleSet& modules) {
  std::string_view module;
  if (const auto* m = std::get_if<binding::Module>(&binding)) module = m->module;
  if (const auto* imported = std::get_if<binding::Imported>(&binding)) module = imported->module;
  return !module.empty() && !modules.may_hold(module) && !is_known_outside_module(module);
}

// Whether `f(...)`, looked up as the resolver does, can reach a function of the repository:
// one a function on the path defines, one imported from a module the repository may hold, or
// whatever the module's own names make it.
bool plain_may_reach(const FileIndex& f, const CallSite& call, Atom name, std::span<const Atom> top_level,
                     const ModuleSet& modules) {
  const ScopeLookup found = lookup_in_functions(f.scopes, call.scope, name);
  if (std::holds_alternative<scope_lookup::LocalFunction>(found)) return true;
  if (std::holds_alternative<scope_lookup::Local>(found)) return false;
  if (std::optional<Binding> binding = import_binding(f, found, name, top_level)) {
    // Calling a module reaches nothing.
    return std::holds_alternative<binding::Imported>(*binding) && !outside(*binding, modules);
  }
  return std::holds_alternative<scope_lookup::ModuleLevel>(found) && bound_on_path(f, call.scope, name, top_level);
}

// Whether `x.y.f(...)` can reach a function of the repository: not when `x` is a module, or a
// name imported from a module, outside it.
bool dotted_may_reach(const FileIndex& f, const CallSite& call, const callee::Dotted& dotted,
                      std::span<const Atom> top_level, const ModuleSet& modules) {
  if (dotted.receiver.empty()) return true;
  const Atom root = dotted.receiver[0];
  std::optional<Binding> binding = import_binding(f, lookup_in_functions(f.scopes, call.scope, root), root, top_level);
  return !binding || !outside(*binding, modules);
}

bool may_reach(const FileIndex& f, const CallSite& call, std::span<const Atom> top_level, const ModuleSet& modules) {
  if (const auto* plain = std::get_if<callee::Plain>(&call.callee)) {
    return plain_may_reach(f, call, plain->name, top_level, modules);
  }
  if (const auto* dotted = std::get_if<callee::Dotted>(&call.callee)) {
    return dotted_may_reach(f, call, *dotted, top_level, modules);
  }
  return true;
}

}  // namespace

void drop_calls_reaching_nothing(FileIndex& out, const ModuleSet& modules) {
  if (out.has_star_import || out.calls.empty()) return;
  std::vector<Atom> top_level;
  top_level.reserve(out.top_level.size());
  for (const TopLevelName& t : out.top_level) top_level.push_back(t.name);
  std::sort(top_level.begin(), top_level.end());
  std::vector<bool> body_call(out.calls.size(), false);
  for (const FunctionDef& f : out.functions) {
    if (f.body_call) body_call[*f.body_call] = true;
  }
  // Old position -> new, for the body calls.
  std::vector<CallId> moved_to(out.calls.size());
  size_t kept = 0;
  for (size_t i = 0; i < out.calls.size(); ++i) {
    const CallSite& call = out.calls[i];
    if (!body_call[i] && !may_reach(out, call, top_level, modules)) continue;
    moved_to[i] = static_cast<CallId>(kept);
    out.calls[kept++] = call;
  }
  if (kept == out.calls.size()) return;
  out.calls.resize(kept);
  out.calls.shrink_to_fit();
  for (FunctionDef& f : out.functions) {
    if (f.body_call) f.body_call = moved_to[*f.body_call];
  }
}

}  // namespace lw
