#include "checks/const_param/value_key.h"

namespace lw {

std::optional<ValueKey> value_key(const Resolver& resolver, const ExprValue& value, FileId file, ScopeId scope) {
  if (const auto* lit = std::get_if<value_form::Literal>(&value.form)) return key::Literal{lit->canonical};
  const auto* name = std::get_if<value_form::Name>(&value.form);
  if (!name) return std::nullopt;
  Resolution r = resolver.resolve_path(file, scope, name->name);
  const auto* constant = std::get_if<resolution::Constant>(&r);
  if (!constant) return std::nullopt;
  // A constant that a test patches or that code reaches by its spelling may not hold the
  // value its definition shows.
  if (resolver.index().string_names.count(constant->name)) return std::nullopt;
  return key::Constant{constant->name, constant->file};
}

}  // namespace lw
