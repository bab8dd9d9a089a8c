/*
 * Reads the shape of Python definitions from a tree-sitter tree: a class header's bases, metaclass
 * and method names, a definition's decorators, its parameter list, and whether a function body is
 * one short statement or call. Each public reader takes a node and fills or returns a record.
 * Strings and lists are interned or kept in the Syntax arena, so they outlive the local vectors
 * they are built in. Helpers in the unnamed namespaces share decorator-name and parameter logic
 * between the readers.
 */
#include "index/definitions.h"

#include <algorithm>

#include "base/text.h"
#include "index/value.h"

namespace lw {
namespace {

// Named children that are not comments, counted up to `limit`.
uint32_t count_named(const Syntax& s, TSNode n, uint32_t limit = 3) {
  // Callers only need to tell one named child from more, so counting stops at `limit`; comments
  // take no part in the count.
  uint32_t count = 0;
  Children it(s, n);
  TSNode c;
  while (count < limit && it.next_named(c)) {
    if (!s.is(c, s.g.comment)) ++count;
  }
  return count;
}

// The parts of the dotted name a decorator applies: its expression, or the function a call
// decorator calls. False when it has none.
bool decorator_name(const Syntax& s, TSNode decorator, std::vector<std::string_view>& parts) {
  TSNode expr = first_named_child(s, decorator);
  // For `@app.route("/x")` the called function `app.route` is named, giving the parts app and
  // route.
  if (s.is(expr, s.g.call)) expr = s.field(expr, s.g.f_function);
  return dotted_parts(s, expr, parts);
}

bool has_abstract_decorator(const Syntax& s, TSNode decorated) {
  Children it(s, decorated);
  TSNode d;
  std::vector<std::string_view> parts;
  while (it.next_named(d)) {
    if (!s.is(d, s.g.decorator)) continue;
    // Only the last part is checked, so `abc.abstractmethod` and `abstractproperty` both match.
    if (decorator_name(s, d, parts) && starts_with(parts.back(), "abstract")) return true;
  }
  return false;
}

// Sorted by text, each once, kept by the arena.
List<Atom> sorted_unique(Arena& arena, std::vector<Atom>& v) {
  // std::unique only drops adjacent duplicates, so the sort must come first.
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return List<Atom>::keep(arena, v);
}

}  // namespace

void read_class_header(const Syntax& s, TSNode class_definition, ClassDef& out) {
  const Grammar& g = s.g;
  TSNode supers = s.field(class_definition, g.f_superclasses);
  if (!ts_node_is_null(supers)) {
    std::vector<DottedName> bases;
    Children it(s, supers);
    TSNode c;
    while (it.next_named(c)) {
      if (s.is(c, g.comment)) continue;
      if (s.is(c, g.keyword_argument)) {
        // Only a keyword argument named metaclass is read; other keywords are skipped and never
        // become bases.
        if (s.text_of(s.field(c, g.f_name)) == "metaclass") out.metaclass = dotted_name(s, s.field(c, g.f_value));
        continue;
      }
      // A base that is not a dotted name is kept as an empty DottedName rather than dropped, so
      // each positional base has one entry.
      bases.push_back(dotted_name(s, c).value_or(DottedName{}));
    }
    out.bases = List<DottedName>::keep(s.arena, bases);
  }
  TSNode body = s.field(class_definition, g.f_body);
  if (ts_node_is_null(body)) return;
  std::vector<Atom> methods, abstract_methods;
  Children it(s, body);
  TSNode c;
  while (it.next_named(c)) {
    TSNode def = c;
    bool decorated = s.is(c, g.decorated_definition);
    // The decorators sit on the wrapper `c`, not on the inner definition, which is why `c` is what
    // gets checked for an abstract decorator.
    if (decorated) def = s.field(c, g.f_definition);
    if (!s.is(def, g.function_definition)) continue;
    TSNode name = s.field(def, g.f_name);
    if (ts_node_is_null(name)) continue;
    methods.push_back(s.arena.intern(s.text_of(name)));
    if (decorated && has_abstract_decorator(s, c)) abstract_methods.push_back(methods.back());
  }
  // A method defined twice is listed once.
  out.method_names = sorted_unique(s.arena, methods);
  out.abstract_method_names = sorted_unique(s.arena, abstract_methods);
}

Decorators read_decorators(const Syntax& s, TSNode decorated) {
  Decorators out;
  if (ts_node_is_null(decorated)) return out;
  Children it(s, decorated);
  TSNode d;
  std::vector<std::string_view> parts;
  while (it.next_named(d)) {
    if (!s.is(d, s.g.decorator)) continue;
    if (!decorator_name(s, d, parts)) {
      // A decorator without a dotted name still takes an empty entry in `listed`.
      out.listed.emplace_back();
      continue;
    }
    std::string_view last = parts.back();
    // Recognised decorators set a flag and are not added to `listed`; matching on the last part
    // lets `builtins.classmethod` count too.
    if (last == "classmethod") {
      out.class_method = true;
    } else if (last == "staticmethod") {
      out.static_method = true;
    } else if (starts_with(last, "abstract")) {
      out.abstract = true;
    } else {
      // For the parts functools and wraps the joined text is "functools.wraps".
      std::string joined;
      for (std::string_view p : parts) {
        if (!joined.empty()) joined += '.';
        joined += p;
      }
      out.listed.push_back(s.arena.intern(joined));
    }
  }
  return out;
}

namespace {

// The annotation of the parameter node `c` is `Any` (or `typing.Any` and the like).
bool is_any_annotated(const Syntax& s, TSNode c) {
  TSNode type = s.field(c, s.g.f_type);
  if (ts_node_is_null(type)) return false;
  std::string_view t = s.text_of(type);
  // A plain text match: `typing.Any` and `t.Any` match, `Optional[Any]` does not.
  return t == "Any" || ends_with(t, ".Any");
}

// Adds the parameter `p` (annotation already stripped) to `out`. `keyword_only` turns on at
// a bare `*` or at `*args`; a `/` makes every parameter so far positional-only.
void read_parameter(const Syntax& s, TSNode p, size_t text_limit, bool& keyword_only, std::vector<Param>& out) {
  const Grammar& g = s.g;
  auto starred_name = [&](TSNode splat) { return s.arena.intern(s.text_of(first_named_child(s, splat))); };
  TSSymbol k = ts_node_is_null(p) ? 0 : ts_node_symbol(p);
  // The kind is fixed before this node is read, so in `def f(a, *b, c)` only `c` becomes
  // KeywordOnly while `b` is VarPositional.
  ParamKind plain = keyword_only ? ParamKind::KeywordOnly : ParamKind::PositionalOrKeyword;
  if (k == g.identifier) {
    out.push_back(Param{nullptr, s.arena.intern(s.text_of(p)), plain});
  } else if (k == g.default_parameter || k == g.typed_default_parameter) {
    TSNode value = s.field(p, g.f_value);
    const ExprValue* def = nullptr;
    if (!ts_node_is_null(value)) def = s.arena.keep_one(classify_value(s, value, text_limit));
    out.push_back(Param{def, s.arena.intern(s.text_of(s.field(p, g.f_name))), plain});
  } else if (k == g.list_splat_pattern) {
    out.push_back(Param{nullptr, starred_name(p), ParamKind::VarPositional});
    keyword_only = true;
  } else if (k == g.dictionary_splat_pattern) {
    out.push_back(Param{nullptr, starred_name(p), ParamKind::VarKeyword});
  } else if (k == g.keyword_separator) {
    keyword_only = true;
  } else if (k == g.positional_separator) {
    // In `def f(a, b, /, c)` both a and b become PositionalOnly; c, read afterwards, keeps the
    // plain kind.
    for (auto& param : out) param.kind = ParamKind::PositionalOnly;
  }
}

}  // namespace

std::vector<Param> read_parameters(const Syntax& s, TSNode parameters, size_t text_limit, bool& any_param) {
  std::vector<Param> out;
  any_param = false;
  if (ts_node_is_null(parameters)) return out;
  bool keyword_only = false;  // after `*` or `*args`
  Children it(s, parameters);
  TSNode c;
  while (it.next_named(c)) {
    // The type field sits on the wrapper node, so this is checked before unwrapping.
    if (is_any_annotated(s, c)) any_param = true;
    // A typed parameter's first named child is its name or splat pattern, which drops the
    // annotation.
    TSNode p = s.is(c, s.g.typed_parameter) ? first_named_child(s, c) : c;
    read_parameter(s, p, text_limit, keyword_only, out);
  }
  return out;
}

BodyShape read_body_shape(const Syntax& s, TSNode body) {
  const Grammar& g = s.g;
  BodyShape out;
  TSNode stmts[3];  // enough to tell "one statement after the docstring" from more
  uint32_t count = 0;
  {
    Children it(s, body);
    TSNode c;
    while (count < 3 && it.next_named(c)) {
      if (!s.is(c, g.comment)) stmts[count++] = c;
    }
  }
  uint32_t first = 0;
  // A docstring is an expression statement whose only named child is a string.
  if (count >= 1 && s.is(stmts[0], g.expression_statement) && count_named(s, stmts[0]) == 1 &&
      s.is(first_named_child(s, stmts[0]), g.string)) {
    first = 1;  // a docstring
  }
  // Exactly one statement besides the docstring is needed; with none, count - first is 0 and the
  // default shape is returned.
  if (count - first != 1) return out;
  TSNode stmt = stmts[first];
  uint32_t named = count_named(s, stmt);
  TSNode only = named == 1 ? first_named_child(s, stmt) : TSNode{};
  bool is_return = s.is(stmt, g.return_statement);
  bool is_expr = s.is(stmt, g.expression_statement);
  // A statement on a single line spans 1 row; one wrapped once spans 2.
  uint32_t rows = ts_node_end_point(stmt).row - ts_node_start_point(stmt).row + 1;
  out.one_liner =
      rows <= 2 && (is_return || is_expr || s.is(stmt, g.raise_statement)) && !(named == 1 && s.is(only, g.ellipsis));
  if (!(is_return || is_expr) || named != 1) return out;
  TSNode call = only;
  // `return await f(x)` is unwrapped so the call inside is still found.
  if (s.is(call, g.await_) && count_named(s, call) == 1) call = first_named_child(s, call);
  if (s.is(call, g.call)) out.single_call = call;
  return out;
}

}  // namespace lw
