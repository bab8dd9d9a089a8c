/*
 * Turns an import statement's tree into the names it binds. Plain imports bind a module.
 * From-imports bind an imported name from a module made absolute against the file's package. A
 * wildcard import binds nothing but records its module. read_import picks the path by statement
 * kind, and the helpers keep only children under the name field, so a from-import's module is
 * never taken for a bound name.
 */
#include "index/imports.h"

#include <algorithm>

namespace lw {
namespace {

// `from ..x import y` in package `pkg.sub` is `pkg.x`; none when there are more leading dots
// than package levels, or no package.
std::optional<std::string> relative_module(const Syntax& s, TSNode relative,
                                           const std::optional<std::string>& package) {
  // One leading dot is the package itself; each further dot drops the package's last component.
  size_t dots = 0;
  std::string suffix;
  Children it(s, relative);
  TSNode c;
  while (it.next_named(c)) {
    if (s.is(c, s.g.import_prefix)) {
      std::string_view prefix = s.text_of(c);
      dots += static_cast<size_t>(std::count(prefix.begin(), prefix.end(), '.'));
    } else if (s.is(c, s.g.dotted_name)) {
      suffix = dotted_text(s, c);
    }
  }
  if (!package) return std::nullopt;
  std::string base = *package;
  // For package `pkg.sub`, `..x` gives dots 2, one cut leaves `pkg`, and the result is `pkg.x`.
  // `...x` needs a second cut, finds no dot in `pkg` and returns none. A lone `.` gives `pkg.sub`.
  for (size_t i = 1; i < dots; ++i) {
    size_t dot = base.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    base.resize(dot);
  }
  // An empty package makes the suffix stand alone, and that suffix may itself be empty.
  if (base.empty()) return suffix;
  if (suffix.empty()) return base;
  return base + "." + suffix;
}

// `import a.b.c` binds `a` to the package it imports first; `import a.b as c` binds `c` to `a.b`.
void read_plain_import(const Syntax& s, TSNode statement, ImportStatement& out) {
  Children it(s, statement);
  TSNode c;
  while (it.next_named(c)) {
    // Children outside the name field, such as keywords and commas, bind nothing.
    if (it.field() != s.g.f_name) continue;
    if (s.is(c, s.g.aliased_import)) {
      TSNode alias = s.field(c, s.g.f_alias);
      // An aliased_import without an alias is skipped and binds nothing.
      if (ts_node_is_null(alias)) continue;
      out.bindings.push_back(
          {s.arena.intern(s.text_of(alias)), binding::Module{s.arena.intern(dotted_text(s, s.field(c, s.g.f_name)))}});
    } else {
      // `import a.b.c` binds only its first identifier, and binds it to module `a`, not `a.b.c`.
      TSNode first = s.is(c, s.g.dotted_name) ? first_named_child(s, c) : c;
      if (ts_node_is_null(first)) continue;
      Atom name = s.arena.intern(s.text_of(first));
      out.bindings.push_back({name, binding::Module{name}});
    }
  }
}

// The names of a `from` import, each bound to `Imported` from `module`, or to `Unresolved`
// when the module could not be made absolute.
void read_from_names(const Syntax& s, TSNode statement, const std::optional<std::string>& module,
                     ImportStatement& out) {
  Children it(s, statement);
  TSNode c;
  while (it.next_named(c)) {
    // The same field check leaves out the module_name child of a from-import.
    if (it.field() != s.g.f_name) continue;
    std::string bound, imported;
    if (s.is(c, s.g.aliased_import)) {
      TSNode alias = s.field(c, s.g.f_alias);
      if (ts_node_is_null(alias)) continue;
      bound = s.text_of(alias);
      imported = dotted_text(s, s.field(c, s.g.f_name));
    } else {
      // Without an alias, the dotted text is both the bound name and the imported one.
      bound = imported = dotted_text(s, c);
    }
    if (module) {
      out.bindings.push_back(
          {s.arena.intern(bound), binding::Imported{s.arena.intern(*module), s.arena.intern(imported)}});
    } else {
      // The name is bound even when unresolved, so it still replaces an earlier binding of the
      // same name.
      out.bindings.push_back({s.arena.intern(bound), binding::Unresolved{}});
    }
  }
}

bool has_wildcard(const Syntax& s, TSNode statement) {
  Children it(s, statement);
  TSNode c;
  while (it.next_named(c)) {
    if (s.is(c, s.g.wildcard_import)) return true;
  }
  return false;
}

}  // namespace

// Only identifier children are joined, so the dots and any spacing in the source never reach the
// result.
std::string dotted_text(const Syntax& s, TSNode n) {
  if (!s.is(n, s.g.dotted_name)) return std::string(s.text_of(n));
  std::string out;
  Children it(s, n);
  TSNode c;
  while (it.next_named(c)) {
    if (!s.is(c, s.g.identifier)) continue;
    if (!out.empty()) out += '.';
    out += s.text_of(c);
  }
  return out;
}

ImportStatement read_import(const Syntax& s, TSNode statement, const std::optional<std::string>& package) {
  ImportStatement out;
  if (s.is(statement, s.g.import_statement)) {
    read_plain_import(s, statement, out);
  } else if (s.is(statement, s.g.future_import_statement)) {
    // `from __future__ import x` binds `x` like any other from-import.
    read_from_names(s, statement, std::string("__future__"), out);
  } else {
    // Any other statement is read as an import_from_statement; a null module_name leaves absolute
    // as none.
    TSNode module = s.field(statement, s.g.f_module_name);
    std::optional<std::string> absolute;
    if (s.is(module, s.g.relative_import)) {
      absolute = relative_module(s, module, package);
    } else if (!ts_node_is_null(module)) {
      absolute = dotted_text(s, module);
    }
    // A wildcard import returns before any names are read. star_module stays unset when the module
    // is unresolved or empty.
    if (has_wildcard(s, statement)) {
      out.star = true;
      if (absolute && !absolute->empty()) out.star_module = s.arena.intern(*absolute);
      return out;
    }
    read_from_names(s, statement, absolute, out);
  }
  return out;
}

}  // namespace lw
