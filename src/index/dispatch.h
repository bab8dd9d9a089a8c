// Reflection through built names: `getattr(self, "visit_" + kind)` may reach every method whose
// name starts with `visit_`, though no call and no string spells one of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/records.h"
#include "index/syntax.h"

namespace lw {

// The dispatch prefix of a string-building expression: the literal text before what is filled
// in at run time (`"p_" + x`, `"p_%s" % x`, `f"p_{x}"`, `"p_{}".format(x)`). None for anything
// else, a plain literal included, and for a lead that does not look like the start of a family
// of names: fewer than 3 characters, a character that is not an identifier's, no `_` at the
// end, or nothing but underscores.
std::optional<std::string> dispatch_prefix(const Syntax& s, TSNode expression);

// A file's dispatch sites, collected as the definition walk meets calls and assignments.
class DispatchCollector {
 public:
  // A call of getattr, hasattr or setattr, made in `scope`.
  void on_reflection_call(const Syntax& s, TSNode call, const Scope& scope, ScopeId scope_id, FileIndex& out);
  // `name = right` in `scope_id`: the name argument of such a call may be bound this way.
  void on_assignment(const Syntax& s, TSNode name, TSNode right, ScopeId scope_id);
  // Adds the sites whose name argument is a variable bound to a built name in the same scope.
  // The tree must still be alive.
  void finish(const Syntax& s, FileIndex& out);

 private:
  struct NamedCall {
    ScopeId scope;
    std::string_view name;
    std::optional<ClassId> class_id;
  };
  struct Assignment {
    ScopeId scope;
    std::string_view name;
    TSNode right;
  };
  std::vector<NamedCall> calls_;
  std::vector<Assignment> assignments_;
};

}  // namespace lw
