// What the package initialisers re-export.
#pragma once

#include <unordered_set>

#include "index/records.h"
#include "resolve/resolver.h"

namespace lw {

// The repository functions and classes an `__init__.py` imports by name: outside code reaches
// them as members of the package.
struct Reexports {
  std::unordered_set<FunctionId> functions;
  std::unordered_set<ClassId> classes;
};

Reexports find_reexports(const Resolver& resolver);

}  // namespace lw
