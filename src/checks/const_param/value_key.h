// What two argument values are compared by.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "index/records.h"
#include "resolve/resolver.h"

namespace lw {

namespace key {
struct Literal {  // a literal, by its canonical text
  Atom canonical;
  bool operator==(const Literal&) const = default;
};
struct Constant {  // a module-level constant, by its name and defining file
  Atom name;
  FileId file = 0;
  bool operator==(const Constant&) const = default;
};
}  // namespace key
using ValueKey = std::variant<key::Literal, key::Constant>;

// The key of a value written in `scope` of `file`; nullopt when the value is not comparable
// (variables, calls, enum members, class attributes, constants that something patches or
// reaches through a string).
std::optional<ValueKey> value_key(const Resolver& resolver, const ExprValue& value, FileId file, ScopeId scope);

}  // namespace lw
