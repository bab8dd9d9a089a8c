// The exemptions shared by const-param, pass-through and dead-code: functions whose callers
// the index cannot see in full, and functions the project asked to leave alone.
#include "checks/exempt.h"

#include "base/text.h"

namespace lw {

bool is_dunder(std::string_view name) { return name.size() >= 2 && starts_with(name, "__") && ends_with(name, "__"); }

bool is_private_name(std::string_view name) { return !name.empty() && name[0] == '_' && !is_dunder(name); }

bool is_public_path(std::string_view path, const GlobSet& public_globs) { return public_globs.matches(path); }

namespace {

// "cache" matches the decorators `cache` and `functools.cache`, not `lru_cache`.
bool decorator_matches(std::string_view decorator, std::string_view entry) {
  if (decorator.empty()) return false;
  if (decorator == entry) return true;
  return decorator.size() > entry.size() && ends_with(decorator, entry) &&
         decorator[decorator.size() - entry.size() - 1] == '.';
}

// Some decorator is not listed in `ignore-decorators`: it may register or wrap the function.
bool has_unignored_decorator(const FunctionDef& fn, const Config& config) {
  for (const auto& d : fn.decorators) {
    bool ignored = false;
    for (const auto& entry : config.ignore_decorators) {
      if (decorator_matches(d, entry)) {
        ignored = true;
        break;
      }
    }
    if (!ignored) return true;
  }
  return false;
}

}  // namespace

bool is_exempt(const Callers& callers, FunctionId f, const CheckConfig& cfg) {
  const RepoIndex& index = callers.index();
  const FunctionDef& fn = index.functions[f];
  const FileRecord& file = index.files[fn.file];
  Atom name = fn.name;
  static const Config kDefaults;
  const Config& config = cfg.config != nullptr ? *cfg.config : kDefaults;

  if (file.is_test || file.is_example) return true;
  if (fn.keep == KeepMark::Reason) return true;
  if (has_unignored_decorator(fn, config)) return true;
  if (fn.abstract) return true;
  if (name != "__init__" && is_dunder(name)) return true;
  // Named in __all__, spelled as a string, or used as a value: reached where no call shows.
  if (index.all_names.count(name) || index.string_names.count(name) || index.value_uses.count(name)) return true;
  // Spelled by a reflection call that builds the name from a prefix.
  if (callers.is_dispatch_exempt(f)) return true;
  // The public methods of a class named in __all__ are that API's too.
  if (fn.class_id && !starts_with(name, "_") && index.all_names.count(index.classes[*fn.class_id].name)) return true;
  // A class that is passed around is constructed where no call can be seen.
  if (name == "__init__" && fn.class_id && index.value_uses.count(index.classes[*fn.class_id].name)) return true;
  if (callers.is_reexported(f) || callers.is_overridden(f) || callers.is_getattr_exempt(f)) return true;
  if (is_public_path(file.path, cfg.public_globs)) return true;
  if (fn.class_id && callers.is_protocol_class(*fn.class_id)) return true;
  return false;
}

EntryPointSet build_entry_point_set(const Resolver& resolver, const std::vector<std::string>& entry_points) {
  EntryPointSet set;
  for (const auto& value : entry_points) {
    if (auto f = resolver.resolve_entry_point(value)) set.insert(*f);
  }
  return set;
}

}  // namespace lw
