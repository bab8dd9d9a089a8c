// Name resolution over the merged index. Every doubtful case answers Unresolved: a wrong
// answer would count a call that never happens, a missing one only keeps a check silent.
#include "resolve/resolver.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "base/text.h"
#include "index/module_set.h"
#include "index/scope_lookup.h"

namespace lw {

namespace {

// Module-member chains longer than this are given up on; this also ends import cycles.
constexpr int kMaxModuleDepth = 16;

Resolution from_top_level(const TopLevelEntry& entry, Atom name, FileId file) {
  switch (entry.kind) {
    case TopLevelKind::Class: return resolution::Class{entry.id};
    case TopLevelKind::Function: return resolution::Function{entry.id};
    case TopLevelKind::Constant: return resolution::Constant{name, file};
    case TopLevelKind::Variable: break;
  }
  return resolution::Unresolved{};
}

// Names of modules outside the repository that mean something to the checks.
Resolution well_known(std::string_view module, std::string_view name) {
  // The calls filtered out before the merge pass these modules by: see index/call_filter.h.
  if (!is_known_outside_module(module)) return resolution::External{};
  if (module == "abc") {
    if (name == "ABC") return resolution::Abc{};
    if (name == "ABCMeta") return resolution::AbcMeta{};
  } else if (module == "typing" || module == "typing_extensions") {
    if (name == "Protocol") return resolution::Protocol{};
    if (name == "Generic") return resolution::Neutral{};
  } else if (module == "builtins") {
    if (name == "object") return resolution::Neutral{};
  }
  return resolution::External{};
}

}  // namespace

Resolver::Resolver(const RepoIndex& index) : index_(&index) {
  for (FileId f = 0; f < index.files.size(); ++f) {
    for (const auto& module : index.files[f].module_names) {
      auto [it, inserted] = modules_.try_emplace(module, ModuleEntry{true, f});
      if (!inserted) it->second.unique = false;
    }
  }
  for (const auto& [module, entry] : modules_) {
    for (size_t dot = module.find('.'); dot != std::string::npos; dot = module.find('.', dot + 1)) {
      package_prefixes_.insert(module.substr(0, dot));
    }
  }
}

const Resolver::ModuleEntry* Resolver::find_module(std::string_view name) const {
  auto it = modules_.find(name);
  return it == modules_.end() ? nullptr : &it->second;
}

Resolution Resolver::resolve_in_module(std::string_view module, std::string_view name, int depth) const {
  StarChain chain;
  return member(module, name, depth, chain);
}

Resolution Resolver::member(std::string_view module, std::string_view name, int depth, StarChain& chain) const {
  // A re-export hop continues the loop instead of recursing; each hop costs one depth. The
  // views stay valid: they are the caller's or the index's atoms.
  MemberRef ref{module, name};
  std::string q;  // reused by every hop
  for (;; ++depth) {
    if (depth > kMaxModuleDepth) return resolution::Unresolved{};
    if (auto r = member_hop(ref, q, depth, chain)) return std::move(*r);
  }
}

std::optional<Resolution> Resolver::member_hop(MemberRef& ref, std::string& q, int depth, StarChain& chain) const {
  const std::string_view m = ref.module;
  const std::string_view n = ref.name;
  q.assign(m);
  q += '.';
  q += n;
  // A directory of the repository reached as a package member, with or without an
  // initialiser of its own: namespace packages nest.
  const bool q_is_module = modules_.count(q) != 0 || package_prefixes_.count(q) != 0;
  const ModuleEntry* entry = find_module(m);
  if (entry == nullptr) {
    if (q_is_module) return resolution::Module{std::move(q)};
    if (package_prefixes_.count(m) != 0) return resolution::Unresolved{};
    return well_known(m, n);
  }
  if (!entry->unique) return resolution::Unresolved{};
  const FileRecord& file = index_->files[entry->file];
  if (auto it = file.top_level_map.find(n); it != file.top_level_map.end()) {
    return from_top_level(it->second, it->first, entry->file);
  }
  if (auto it = file.imports.find(n); it != file.imports.end()) {
    if (auto* mod = std::get_if<binding::Module>(&it->second)) return resolution::Module{std::string(mod->module)};
    auto* imported = std::get_if<binding::Imported>(&it->second);
    if (imported == nullptr) return resolution::Unresolved{};
    // `from . import sub` in pkg/__init__.py names the package's own submodule: it is
    // found below as a module, not by following the binding back to itself.
    if (imported->module != m || imported->name != n) {
      ref = MemberRef{imported->module, imported->name};
      return std::nullopt;
    }
  } else if (!file.star_imports.empty()) {
    if (auto r = through_stars(entry->file, n, depth, chain)) return r;
  }
  if (q_is_module) return resolution::Module{std::move(q)};
  return resolution::Unresolved{};
}

bool Resolver::star_exports(FileId file, std::string_view name, int depth, const StarChain& chain) const {
  // Each module is searched once: whether a module exports a name does not depend on the
  // way the search reached it, so a web of star imports costs its size, not its paths.
  std::vector<std::pair<FileId, int>> stack{{file, depth}};
  std::unordered_set<FileId> seen(chain.begin(), chain.end());
  seen.insert(file);
  while (!stack.empty()) {
    auto [f, d] = stack.back();
    stack.pop_back();
    const FileRecord& record = index_->files[f];
    // A module with an `__all__` exports what it lists, and nothing else.
    if (record.declares_all) {
      if (std::binary_search(record.exports.begin(), record.exports.end(), name,
                             [](std::string_view a, std::string_view b) { return a < b; })) {
        return true;
      }
      continue;
    }
    if (starts_with(name, "_")) continue;
    if (record.top_level_map.count(name) || record.imports.count(name)) return true;
    if (d + 1 > kMaxModuleDepth) continue;
    // Pushed in reverse: the first star import is searched first.
    for (auto it = record.star_imports.rbegin(); it != record.star_imports.rend(); ++it) {
      const ModuleEntry* entry = find_module(*it);
      if (entry == nullptr || !entry->unique || !seen.insert(entry->file).second) continue;
      stack.emplace_back(entry->file, d + 1);
    }
  }
  return false;
}

std::optional<Resolution> Resolver::through_stars(FileId file, std::string_view name, int depth,
                                                  StarChain& chain) const {
  chain.push_back(file);
  std::optional<Resolution> out;
  for (Atom star : index_->files[file].star_imports) {
    if (depth + 1 > kMaxModuleDepth) {
      out = resolution::Unresolved{};
      break;
    }
    const ModuleEntry* entry = find_module(star);
    if (entry == nullptr || !entry->unique) continue;
    if (std::find(chain.begin(), chain.end(), entry->file) != chain.end()) continue;
    if (!star_exports(entry->file, name, depth + 1, chain)) continue;
    // The first module that exports the name decides what it is.
    out = member(star, name, depth + 1, chain);
    break;
  }
  chain.pop_back();
  return out;
}

Resolution Resolver::resolve_module_level(FileId file, std::string_view name) const {
  return module_level(file, name, false);
}

Resolution Resolver::module_level(FileId file, std::string_view name, bool stars) const {
  const FileRecord& record = index_->files[file];
  if (auto it = record.top_level_map.find(name); it != record.top_level_map.end()) {
    return from_top_level(it->second, it->first, file);
  }
  if (auto it = record.imports.find(name); it != record.imports.end()) {
    if (auto* mod = std::get_if<binding::Module>(&it->second)) return resolution::Module{std::string(mod->module)};
    if (auto* imported = std::get_if<binding::Imported>(&it->second)) {
      return resolve_in_module(imported->module, imported->name, 0);
    }
    return resolution::Unresolved{};
  }
  if (stars && !record.star_imports.empty()) {
    StarChain chain;
    if (auto r = through_stars(file, name, 0, chain)) return std::move(*r);
  }
  if (name == "object") return resolution::Neutral{};
  // Builtins, and names only a star import binds (followed for calls: resolve_called_name).
  return resolution::Unresolved{};
}

Resolution Resolver::resolve_name(FileId file, ScopeId scope, std::string_view name) const {
  return in_scopes(file, scope, name, false);
}

Resolution Resolver::resolve_called_name(FileId file, ScopeId scope, std::string_view name) const {
  return in_scopes(file, scope, name, true);
}

Resolution Resolver::in_scopes(FileId file, ScopeId scope, std::string_view name, bool stars) const {
  const ScopeLookup found = lookup_in_functions(index_->files[file].scopes, scope, name);
  if (auto* fn = std::get_if<scope_lookup::LocalFunction>(&found)) return resolution::Function{fn->id};
  if (auto* import = std::get_if<scope_lookup::Import>(&found)) {
    if (auto* mod = std::get_if<binding::Module>(&import->binding)) return resolution::Module{std::string(mod->module)};
    if (auto* imported = std::get_if<binding::Imported>(&import->binding)) {
      return resolve_in_module(imported->module, imported->name, 0);
    }
    return resolution::Unresolved{};  // neither a module nor an imported name
  }
  if (std::holds_alternative<scope_lookup::Local>(found)) return resolution::Unresolved{};
  return module_level(file, name, stars);
}

namespace {

// One more attribute of a resolved value: only module members and outside names are followed.
Resolution fold_member(const Resolver& resolver, const Resolution& r, std::string_view part) {
  if (auto* mod = std::get_if<resolution::Module>(&r)) return resolver.resolve_in_module(mod->name, part, 0);
  if (std::holds_alternative<resolution::External>(r)) return resolution::External{};
  return resolution::Unresolved{};
}

}  // namespace

Resolution Resolver::resolve_path(FileId file, ScopeId scope, DottedName name) const {
  if (name.empty()) return resolution::Unresolved{};
  Resolution r = resolve_name(file, scope, name[0]);
  for (size_t i = 1; i < name.size(); ++i) r = fold_member(*this, r, name[i]);
  return r;
}

Resolution Resolver::resolve_class_base(FileId file, DottedName name) const {
  if (name.empty()) return resolution::Unresolved{};
  Resolution r = resolve_module_level(file, name[0]);
  for (size_t i = 1; i < name.size(); ++i) r = fold_member(*this, r, name[i]);
  return r;
}

std::optional<FunctionId> Resolver::resolve_entry_point(std::string_view value) const {
  // module:attr.attr [extras]
  if (size_t bracket = value.find('['); bracket != std::string_view::npos) value = value.substr(0, bracket);
  value = trim(value);
  size_t colon = value.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string module(trim(value.substr(0, colon)));
  std::string_view attrs = trim(value.substr(colon + 1));
  Resolution r = resolution::Module{std::move(module)};
  for (size_t start = 0;;) {
    size_t dot = attrs.find('.', start);
    r = fold_member(*this, r,
                    attrs.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (auto* f = std::get_if<resolution::Function>(&r)) return f->id;
  return std::nullopt;
}

}  // namespace lw
