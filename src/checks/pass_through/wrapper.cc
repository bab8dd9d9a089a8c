/*
 * Judges whether a call's arguments only hand on what the wrapper received. wrapper_shape splits a
 * function's parameters into an optional receiver name and its own parameters. The other tests
 * read that shape to classify each argument as passed through, a short literal, a constant name,
 * or an exact copy of the parameter list.
 */
#include "checks/pass_through/wrapper.h"

#include <algorithm>

namespace lw {

namespace {

const DottedName* name_of(const ExprValue& value) {
  const auto* n = std::get_if<value_form::Name>(&value.form);
  return n ? &n->name : nullptr;
}

bool is_own_param(std::string_view name, const WrapperShape& shape) {
  return std::find(shape.own_params.begin(), shape.own_params.end(), name) != shape.own_params.end();
}

bool is_single_name(const ExprValue& value, std::string_view name) {
  const DottedName* n = name_of(value);
  return n && n->size() == 1 && (*n)[0] == name;
}

}  // namespace

WrapperShape wrapper_shape(const FunctionDef& f) {
  WrapperShape shape;
  size_t first = 0;
  // The receiver is taken only when the method kind takes one and a parameter exists, and it is
  // never counted among own_params.
  if (takes_receiver(f.method_kind) && !f.params.empty()) {
    shape.self_name = std::string(f.params[0].name);
    first = 1;
  }
  for (size_t i = first; i < f.params.size(); ++i) shape.own_params.emplace_back(f.params[i].name);
  return shape;
}

bool passes_through(const ExprValue& value, const WrapperShape& shape) {
  const DottedName* n = name_of(value);
  if (!n || n->empty()) return false;
  if (n->size() == 1) return is_own_param((*n)[0], shape) || (shape.self_name && (*n)[0] == *shape.self_name);
  // A two-part name counts only when it starts with the receiver, so self.x passes through but
  // self.x.y or other.x does not.
  return n->size() == 2 && shape.self_name && (*n)[0] == *shape.self_name;
}

bool is_short_literal(const ExprValue& value) {
  return std::holds_alternative<value_form::Literal>(value.form) && value.text.size() <= 20 &&
         value.text.view().find('\n') == std::string_view::npos;
}

bool is_constant_name(const ExprValue& value) {
  const DottedName* n = name_of(value);
  // A constant name needs at least two characters, at least one uppercase letter, and only
  // uppercase letters, digits or underscores: MAX_N qualifies, X and _1 do not.
  if (!n || n->size() != 1 || (*n)[0].size() < 2) return false;
  bool letter = false;
  for (char c : (*n)[0].view()) {
    if (c >= 'A' && c <= 'Z') {
      letter = true;
    } else if (!(c >= '0' && c <= '9') && c != '_') {
      return false;
    }
  }
  return letter;
}

bool same_arguments(const CallSite& call, const WrapperShape& shape) {
  if (call.args().size() != shape.own_params.size()) return false;
  // Each own parameter once: g(a, a=a) for f(a, b) does not hand on b.
  std::vector<bool> used(shape.own_params.size(), false);
  size_t i = 0;
  for (const CallArg& arg : call.args()) {
    // A positional argument stands for the parameter at the same position, while a keyword
    // argument names its parameter directly.
    std::string_view name = !arg.positional() ? arg.keyword.view() : std::string_view(shape.own_params[i]);
    auto it = std::find(shape.own_params.begin(), shape.own_params.end(), name);
    if (it == shape.own_params.end() || !is_single_name(arg.value, name)) return false;
    const size_t at = static_cast<size_t>(it - shape.own_params.begin());
    if (used[at]) return false;
    used[at] = true;
    ++i;
  }
  return true;
}

std::string argument_text(const CallSite& call) {
  std::string out;
  for (const auto& arg : call.args()) {
    if (!out.empty()) out += ", ";
    if (!arg.positional()) out += arg.keyword + "=";
    out += arg.value.text;
  }
  return out;
}

}  // namespace lw
