#include "index/plain_calls.h"

#include <algorithm>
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
    if (s.local_functions.count(name) || binds(s, name)) return true;
    if (scope == 0) break;
    scope = s.parent;
  }
  return f.imports.count(name) || std::binary_search(top_level.begin(), top_level.end(), name);
}

// Whether the call's name, looked up as the resolver does, can name a function of the
// repository: the one a function on the path defines, one imported there, or whatever the
// module's names make it.
bool may_reach_a_function(const FileIndex& f, const CallSite& call, Atom name, std::span<const Atom> top_level) {
  const ScopeLookup found = lookup_in_functions(f.scopes, call.scope, name);
  if (std::holds_alternative<scope_lookup::LocalFunction>(found)) return true;
  if (const auto* import = std::get_if<scope_lookup::Import>(&found)) {
    return std::holds_alternative<binding::Imported>(import->binding);
  }
  if (std::holds_alternative<scope_lookup::Local>(found)) return false;
  return bound_on_path(f, call.scope, name, top_level);
}

}  // namespace

void drop_plain_calls_reaching_nothing(FileIndex& out) {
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
    const auto* plain = std::get_if<callee::Plain>(&call.callee);
    if (plain && !body_call[i] && !may_reach_a_function(out, call, plain->name, top_level)) continue;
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
