/*
 * Helpers over the index records. They join dotted names and look up a scope's bindings. They keep
 * a scope's tables only when the tables hold something. They rebuild qualified names by following
 * owner links, and they store parameter lists so that equal lists without defaults share one copy
 * in the arena.
 */
#include "index/records.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace lw {

std::string join_dotted(DottedName name) {
  std::string out;
  for (Atom part : name) {
    if (!out.empty()) out += '.';
    out += part.view();
  }
  return out;
}

bool binds_local(const Scope& scope, std::string_view name) {
  // The search relies on `locals` being sorted by text, and it compares as text views.
  return std::binary_search(scope.locals.begin(), scope.locals.end(), name,
                            [](auto a, auto b) { return std::string_view(a) < std::string_view(b); });
}

bool binds(const Scope& scope, std::string_view name) {
  // Import bindings are checked first, then the sorted locals.
  return scope.bindings().count(name) || binds_local(scope, name);
}

const ScopeTables* keep_scope_tables(Arena& arena, AtomTable<std::optional<FunctionId>> local_functions,
                                     AtomTable<Binding> bindings) {
  // Returning null leaves most scopes without tables; the accessors fall back to `kNoScopeTables`.
  if (local_functions.empty() && bindings.empty()) return nullptr;
  return arena.keep_one(ScopeTables{local_functions, bindings});
}

namespace {

// Walks up the owners (as many as the nesting is deep, so not recursively) and joins their
// names outermost first.
template <class Index>
std::string qualified(const Index& index, Atom name, Owner owner) {
  // Names are collected innermost first and then reversed. For example, a method `run` of
  // top-level class `Job` gives ["run", "Job"], which becomes "Job.run".
  std::vector<Atom> names{name};
  while (owner.kind != Owner::Kind::None) {
    if (owner.kind == Owner::Kind::Class) {
      const ClassDef& cls = index.classes[owner.id];
      names.push_back(cls.name);
      owner = cls.owner;
    } else {
      // Every owner kind other than None and Class is read as a function.
      const FunctionDef& fn = index.functions[owner.id];
      names.push_back(fn.name);
      owner = fn.owner;
    }
  }
  std::string out;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!out.empty()) out += '.';
    out += it->view();
  }
  return out;
}

}  // namespace

// The FileIndex overloads follow owner ids into the file's own lists, and the RepoIndex ones
// follow them into the merged lists.
std::string qualified_name(const FileIndex& file, const ClassDef& cls) { return qualified(file, cls.name, cls.owner); }
std::string qualified_name(const FileIndex& file, const FunctionDef& fn) { return qualified(file, fn.name, fn.owner); }
std::string qualified_name(const RepoIndex& index, const ClassDef& cls) {
  return qualified(index, cls.name, cls.owner);
}
std::string qualified_name(const RepoIndex& index, const FunctionDef& fn) {
  return qualified(index, fn.name, fn.owner);
}

List<Param> keep_params(Arena& arena, std::span<const Param> params) {
  // An empty list is returned without touching the arena.
  if (params.empty()) return {};
  const bool defaults = std::any_of(params.begin(), params.end(), [](const Param& p) { return p.default_value; });
  // A list with any default is kept as it is, outside the sharing of equal lists.
  if (defaults) return List<Param>::keep(arena, params);
  // Zeroed, then filled field by field: equal lists must be equal bytes, padding included.
  std::vector<Param> clean(params.size());
  std::memset(static_cast<void*>(clean.data()), 0, clean.size() * sizeof(Param));
  // Only the name and kind are copied, and the default pointer stays zeroed.
  for (size_t i = 0; i < params.size(); ++i) {
    clean[i].name = params[i].name;
    clean[i].kind = params[i].kind;
  }
  return List<Param>::shared(arena, clean);
}

}  // namespace lw
