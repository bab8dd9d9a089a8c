// Where a name used in a function is bound, before the module's own names are asked.
#pragma once

#include <span>
#include <string_view>
#include <variant>

#include "index/records.h"

namespace lw {

namespace scope_lookup {
struct LocalFunction {  // defined there by `def`, once
  FunctionId id = 0;
};
struct Import {  // bound there by an import
  Binding binding;
};
struct Local {};        // a parameter, a variable, a class, or a function defined more than once
struct ModuleLevel {};  // no function on the way binds it: the module decides
}  // namespace scope_lookup
using ScopeLookup =
    std::variant<scope_lookup::LocalFunction, scope_lookup::Import, scope_lookup::Local, scope_lookup::ModuleLevel>;

// Looks `name` up as Python does from a function body: the scope itself, then each enclosing
// function out to the module (not included), passing over class bodies, which do not enclose
// the functions defined in them. A malformed scope path answers Local.
ScopeLookup lookup_in_functions(std::span<const Scope> scopes, ScopeId scope, std::string_view name);

}  // namespace lw
