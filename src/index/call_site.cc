#include "index/call_site.h"

#include <string_view>
#include <vector>

#include "base/text.h"
#include "index/value.h"

namespace lw {
namespace {

// The part of a reflection string naming the member: after the last `.`.
void add_reflection_name(std::string_view value, FileIndex& out) {
  size_t dot = value.rfind('.');
  std::string_view last = dot == std::string_view::npos ? value : value.substr(dot + 1);
  if (is_identifier(last)) out.string_names.push_back(out.arena->intern(last));
}

bool is_reflection_helper(const std::vector<std::string_view>& name) {
  if (name.empty()) return false;
  std::string_view last = name.back();
  if (last == "patch" || last == "getattr" || last == "setattr" || last == "hasattr") return true;
  return last == "object" && name.size() >= 2 && name[name.size() - 2] == "patch";
}

Callee attribute_callee(const Syntax& s, TSNode function, const Scope& scope, bool& recognised) {
  const Grammar& g = s.g;
  TSNode attr = s.field(function, g.f_attribute);
  TSNode object = s.field(function, g.f_object);
  if (ts_node_is_null(object) || ts_node_is_null(attr)) {
    recognised = false;
    return callee::Plain{};
  }
  std::string_view text = s.text_of(attr);
  if (text == "__class__") return callee::AnyMethod{s.arena.intern("__init__")};
  Atom a = s.arena.intern(text);
  if (s.is(object, g.call) && s.text_of(s.field(object, g.f_function)) == "super") {
    if (has_self(scope)) return callee::SuperMethod{scope.method_class, a};
    return callee::AnyMethod{a};
  }
  std::vector<std::string_view> parts;
  if (!dotted_parts(s, object, parts)) return callee::AnyMethod{a};
  if (has_self(scope) && parts.size() == 1 && parts.front() == scope.self_name) {
    return callee::SelfMethod{scope.method_class, a};
  }
  if (s.is(object, g.subscript)) return callee::AnyMethod{a};
  return callee::Dotted{keep_dotted(s.arena, parts), a};
}

// The form of the called expression; `recognised` is false for forms that record no call.
Callee classify_callee(const Syntax& s, TSNode function, const Scope& scope, bool& recognised) {
  const Grammar& g = s.g;
  recognised = true;
  if (s.is(function, g.call)) return callee::AnyMethod{s.arena.intern("__init__")};
  if (s.is(function, g.identifier)) {
    std::string_view name = s.text_of(function);
    if (has_self(scope) && name == scope.self_name) return callee::AnyMethod{s.arena.intern("__init__")};
    return callee::Plain{s.arena.intern(name)};
  }
  if (s.is(function, g.attribute)) return attribute_callee(s, function, scope, recognised);
  recognised = false;
  return callee::Plain{};
}

// Whether `n` has a dotted name. Every node on the chain below a node shares its answer, so
// the answer is remembered for each of them.
bool has_dotted_name(const Syntax& s, TSNode n, DottedMemo& memo) {
  const Grammar& g = s.g;
  std::vector<const void*> chain;
  bool result = false;
  while (!ts_node_is_null(n)) {
    auto hit = memo.find(n.id);
    if (hit != memo.end()) {
      result = hit->second;
      break;
    }
    chain.push_back(n.id);
    TSSymbol k = ts_node_symbol(n);
    if (k == g.identifier) {
      result = true;
      break;
    }
    if (k == g.attribute) {
      if (ts_node_is_null(s.field(n, g.f_attribute))) break;
      n = s.field(n, g.f_object);
    } else if (k == g.subscript || k == g.generic_type) {
      n = first_named_child(s, n);
    } else {
      break;
    }
  }
  for (const void* id : chain) memo[id] = result;
  return result;
}

// The last part of the dotted name of a node known to have one.
std::string_view last_dotted_part(const Syntax& s, TSNode n) {
  const Grammar& g = s.g;
  while (s.is(n, g.subscript) || s.is(n, g.generic_type)) n = first_named_child(s, n);
  if (s.is(n, g.attribute)) return s.text_of(s.field(n, g.f_attribute));
  return s.text_of(n);
}

}  // namespace

namespace {

// The names that `getattr`, `patch` and their kin are given as strings: reached where no call
// shows. Most calls are of none of these helpers, so their dotted name is not built for them.
// (The last part of a node without a dotted name is its whole text, which names no helper.)
void read_reflection_names(const Syntax& s, TSNode function, TSNode arguments, FileIndex& out) {
  if (ts_node_is_null(function) || ts_node_is_null(arguments)) return;
  std::string_view last = last_dotted_part(s, function);
  bool maybe_reflection =
      last == "patch" || last == "getattr" || last == "setattr" || last == "hasattr" || last == "object";
  if (!maybe_reflection) return;
  std::vector<std::string_view> parts;
  if (!dotted_parts(s, function, parts) || !is_reflection_helper(parts)) return;
  Children it(s, arguments);
  TSNode c;
  while (it.next_named(c)) {
    if (auto value = string_value(s, c)) add_reflection_name(*value, out);
  }
}

// One argument of an argument list: a positional or keyword value, or a splat, which only
// marks the call.
void read_argument(const Syntax& s, TSNode c, size_t text_limit, OtherText other, PendingCall& p) {
  const Grammar& g = s.g;
  TSSymbol k = ts_node_symbol(c);
  if (k == g.comment) return;
  if (k == g.list_splat || k == g.dictionary_splat) {
    p.site.has_splat = true;
  } else if (k == g.keyword_argument) {
    TSNode name = s.field(c, g.f_name);
    TSNode value = s.field(c, g.f_value);
    if (!ts_node_is_null(name) && !ts_node_is_null(value)) {
      p.args.push_back(CallArg{classify_value(s, value, text_limit, other), s.arena.intern(s.text_of(name))});
    }
  } else {
    p.args.push_back(CallArg{classify_value(s, c, text_limit, other), Atom()});
  }
}

void read_arguments(const Syntax& s, TSNode arguments, size_t text_limit, OtherText other, PendingCall& p) {
  if (s.is(arguments, s.g.generator_expression)) {
    // `f(x for x in xs)`: the generator is the one argument.
    p.args.push_back(CallArg{classify_value(s, arguments, text_limit, other), Atom()});
    return;
  }
  if (ts_node_is_null(arguments)) return;
  p.args.reserve(ts_node_named_child_count(arguments));
  Children it(s, arguments);
  TSNode c;
  while (it.next_named(c)) read_argument(s, c, text_limit, other, p);
}

}  // namespace

PendingCall begin_call(const Syntax& s, TSNode call, const Scope& scope, ScopeId scope_id, bool in_main_guard,
                       size_t text_limit, OtherText other_texts, FileIndex& out) {
  const Grammar& g = s.g;
  PendingCall p;
  p.start_byte = ts_node_start_byte(call);
  p.end_byte = ts_node_end_byte(call);
  TSNode function = s.field(call, g.f_function);
  TSNode arguments = s.field(call, g.f_arguments);
  read_reflection_names(s, function, arguments, out);

  bool recognised = false;
  if (!ts_node_is_null(function)) p.site.callee = classify_callee(s, function, scope, recognised);
  p.recorded = recognised;

  read_arguments(s, arguments, text_limit, other_texts, p);
  p.site.line = line_of(call);
  p.site.scope = scope_id;
  p.site.in_main_guard = in_main_guard;
  return p;
}

void finish_call(PendingCall&& call, std::optional<FunctionId> body_call_of, FileIndex& out) {
  if (!call.recorded) return;
  CallSite& site = call.site;
  const std::vector<CallArg>& args = call.args;
  site.arg_list = ArgList::keep(*out.arena, args, site.line);
  const auto* plain = std::get_if<callee::Plain>(&site.callee);
  if (plain && plain->name == "getattr" && args.size() >= 2 && args[0].positional() && args[1].positional() &&
      !std::holds_alternative<value_form::Literal>(args[1].value.form)) {
    if (const auto* name = std::get_if<value_form::Name>(&args[0].value.form)) {
      out.getattr_sites.push_back(GetattrSite{site.scope, name->name});
    }
  }
  if (body_call_of) out.functions[*body_call_of].body_call = static_cast<CallId>(out.calls.size());
  out.calls.push_back(site);  // trivially copyable: its argument list lives in the arena
}

std::string_view read_attribute(const Syntax& s, TSNode attribute, DottedMemo& memo, FileIndex& out) {
  const Grammar& g = s.g;
  TSNode attr = s.field(attribute, g.f_attribute);
  if (ts_node_is_null(attr)) return {};
  std::string_view a = s.text_of(attr);
  if (a == "register") {
    TSNode object = s.field(attribute, g.f_object);
    if (!ts_node_is_null(object) && has_dotted_name(s, object, memo)) {
      out.registered_names.push_back(s.arena.intern(last_dotted_part(s, object)));
    }
  }
  return a;
}

}  // namespace lw
