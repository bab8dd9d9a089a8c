// The definition walk: scopes, bindings, definitions, calls and value uses of one parsed file.
#pragma once

#include <optional>
#include <string>

#include "index/records.h"
#include "index/syntax.h"

namespace lw {

struct WalkInput {
  std::optional<std::string> package;  // for relative imports; none when not importable
  bool is_test = false;
};

// Walks the module node `root` and fills `out`: scopes (scope 0 is created here), imports,
// classes, functions, calls, the name lists (value uses once each, in the order of their
// first use) and the mentions (a class's name, or that of a function outside a class body, is
// none), all in one pass over the tree. Iterative: the depth of the tree costs heap, never call stack.
void walk_definitions(const Syntax& s, TSNode root, const WalkInput& in, FileIndex& out);

}  // namespace lw
