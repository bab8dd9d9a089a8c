#include "index/unbound_calls.h"

#include <algorithm>
#include <span>
#include <vector>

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

}  // namespace

void drop_unbound_plain_calls(FileIndex& out) {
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
    if (plain && !body_call[i] && !bound_on_path(out, call.scope, plain->name, top_level)) continue;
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
