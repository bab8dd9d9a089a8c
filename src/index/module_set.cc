/*
 * Collects every module name of the given paths together with each of its dotted prefixes, so
 * `a.b.c` also adds `a` and `a.b`.
 */
#include "index/module_set.h"

#include "index/module_names.h"

namespace lw {

ModuleSet::ModuleSet(const std::vector<std::string>& paths, const std::vector<std::string>& source_roots) {
  for (const std::string& path : paths) {
    for (const std::string& module : module_names(path, source_roots).names) {
      // A name already held had its own prefixes added with it, so they are not walked again.
      if (!names_.insert(module).second) continue;
      for (size_t dot = module.find('.'); dot != std::string::npos; dot = module.find('.', dot + 1)) {
        names_.insert(module.substr(0, dot));
      }
    }
  }
}

bool is_known_outside_module(std::string_view module) {
  return module == "abc" || module == "typing" || module == "typing_extensions" || module == "builtins";
}

}  // namespace lw
