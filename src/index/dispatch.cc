#include "index/dispatch.h"

#include "base/text.h"

namespace lw {
namespace {

// At least 3 identifier characters ending with `_`, not all of them underscores.
bool is_dispatch_prefix(std::string_view text) {
  if (text.size() < 3 || text.back() != '_') return false;
  bool named = false;
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = next_code_point(text, pos);
    if (c == '_') continue;
    if (!is_unicode_alpha(c) && !is_unicode_numeric(c)) return false;
    named = true;
  }
  return named;
}

// The literal text of a string, or of implicitly concatenated strings, up to the first
// interpolation; `interpolated` tells whether there is one.
bool literal_lead(const Syntax& s, TSNode n, std::string& lead, bool& interpolated) {
  const Grammar& g = s.g;
  auto read_string = [&](TSNode str) {
    Children it(s, str);
    TSNode c;
    while (it.next_named(c)) {
      TSSymbol k = ts_node_symbol(c);
      if (k == g.interpolation) {
        interpolated = true;
        return;
      }
      if (k == g.string_content) lead += s.text_of(c);
    }
  };
  interpolated = false;
  if (s.is(n, g.string)) {
    read_string(n);
    return true;
  }
  if (!s.is(n, g.concatenated_string)) return false;
  Children it(s, n);
  TSNode part;
  while (!interpolated && it.next_named(part)) {
    if (s.is(part, g.string)) read_string(part);
  }
  return true;
}

bool is_self(const Syntax& s, TSNode n, const Scope& scope) {
  return s.is(n, s.g.identifier) && s.text_of(n) == scope.self_name;
}

// `self`, `cls`, `self.__class__` or `type(self)`, with the method's own first parameter.
bool is_own_receiver(const Syntax& s, TSNode n, const Scope& scope) {
  const Grammar& g = s.g;
  if (!has_self(scope)) return false;
  if (is_self(s, n, scope)) return true;
  if (s.is(n, g.attribute)) {
    return s.text_of(s.field(n, g.f_attribute)) == "__class__" && is_self(s, s.field(n, g.f_object), scope);
  }
  if (!s.is(n, g.call) || !s.is(s.field(n, g.f_function), g.identifier) ||
      s.text_of(s.field(n, g.f_function)) != "type") {
    return false;
  }
  TSNode args = s.field(n, g.f_arguments);
  if (!s.is(args, g.argument_list)) return false;
  TSNode only{};
  uint32_t count = 0;
  Children it(s, args);
  TSNode c;
  while (it.next_named(c)) {
    if (s.is(c, g.comment)) continue;
    only = c;
    ++count;
  }
  return count == 1 && is_self(s, only, scope);
}

}  // namespace

std::optional<std::string> dispatch_prefix(const Syntax& s, TSNode expression) {
  const Grammar& g = s.g;
  // Down the left side of the expression to the string that leads it; what is filled in
  // begins at the first interpolation or, for a format, at the first `%` or `{`.
  TSNode n = expression;
  bool built = false;
  std::string cuts;
  for (;;) {
    if (s.is(n, g.parenthesized_expression)) {
      n = first_named_child(s, n);
    } else if (s.is(n, g.binary_operator)) {
      std::string_view op = s.text_of(s.field(n, g.f_operator));
      if (op == "%") {
        cuts += '%';
      } else if (op != "+") {
        return std::nullopt;
      }
      built = true;
      n = s.field(n, g.f_left);
    } else if (s.is(n, g.call)) {
      TSNode function = s.field(n, g.f_function);
      if (!s.is(function, g.attribute) || s.text_of(s.field(function, g.f_attribute)) != "format") {
        return std::nullopt;
      }
      cuts += '{';
      built = true;
      n = s.field(function, g.f_object);
    } else {
      break;
    }
  }
  std::string lead;
  bool interpolated = false;
  if (!literal_lead(s, n, lead, interpolated)) return std::nullopt;
  if (!built && !interpolated) return std::nullopt;  // a plain literal names one member
  if (!cuts.empty()) lead.resize(std::min(lead.size(), lead.find_first_of(cuts)));
  if (!is_dispatch_prefix(lead)) return std::nullopt;
  return lead;
}

void DispatchCollector::on_reflection_call(const Syntax& s, TSNode call, const Scope& scope, ScopeId scope_id,
                                           FileIndex& out) {
  const Grammar& g = s.g;
  TSNode args = s.field(call, g.f_arguments);
  if (!s.is(args, g.argument_list)) return;
  TSNode positional[2];
  uint32_t count = 0;
  Children it(s, args);
  TSNode c;
  while (count < 2 && it.next_named(c)) {
    TSSymbol k = ts_node_symbol(c);
    if (k == g.comment) continue;
    if (k == g.keyword_argument || k == g.list_splat || k == g.dictionary_splat) return;
    positional[count++] = c;
  }
  if (count < 2) return;
  std::optional<ClassId> class_id;
  if (is_own_receiver(s, positional[0], scope)) class_id = scope.method_class;
  if (s.is(positional[1], g.identifier)) {
    calls_.push_back(NamedCall{scope_id, s.text_of(positional[1]), class_id});
  } else if (auto prefix = dispatch_prefix(s, positional[1])) {
    out.dispatch_sites.push_back(DispatchSite{s.arena.intern(*prefix), class_id});
  }
}

void DispatchCollector::on_assignment(const Syntax& s, TSNode name, TSNode right, ScopeId scope_id) {
  const Grammar& g = s.g;
  TSSymbol k = ts_node_symbol(right);
  // Only the kinds a built name can have; whether it is one is asked only when a call needs it.
  if (k == g.binary_operator || k == g.string || k == g.concatenated_string || k == g.call ||
      k == g.parenthesized_expression) {
    assignments_.push_back(Assignment{scope_id, s.text_of(name), right});
  }
}

void DispatchCollector::finish(const Syntax& s, FileIndex& out) {
  for (const NamedCall& call : calls_) {
    for (const Assignment& a : assignments_) {
      if (a.scope != call.scope || a.name != call.name) continue;
      if (auto prefix = dispatch_prefix(s, a.right)) {
        out.dispatch_sites.push_back(DispatchSite{s.arena.intern(*prefix), call.class_id});
      }
    }
  }
  calls_.clear();
  assignments_.clear();
}

}  // namespace lw
