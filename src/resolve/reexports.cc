/*
 * Resolves every by-name import of each package initialiser file and keeps the repository
 * functions and classes those imports land on.
 */
#include "resolve/reexports.h"

namespace lw {

Reexports find_reexports(const Resolver& resolver) {
  Reexports out;
  for (const FileRecord& file : resolver.index().files) {
    if (!file.is_init) continue;
    for (const auto& [local, bound] : file.imports) {
      const auto* imported = std::get_if<binding::Imported>(&bound);
      if (imported == nullptr) continue;
      // Constants, modules, outside names and unresolved names are left out of both sets.
      Resolution r = resolver.resolve_in_module(imported->module, imported->name, 0);
      if (const auto* fn = std::get_if<resolution::Function>(&r)) {
        out.functions.insert(fn->id);
      } else if (const auto* cls = std::get_if<resolution::Class>(&r)) {
        out.classes.insert(cls->id);
      }
    }
  }
  return out;
}

}  // namespace lw
