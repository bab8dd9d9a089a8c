// The definition walk: scopes, bindings, definitions, module-level names and value uses.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/glob.h"
#include "index/index_support.h"
#include "index/module_names.h"
#include "walk/walk.h"

namespace lw {
namespace {

using test::must_index;
using test::show;
using test::SnippetOptions;

// Looks a function up by its dotted qualified name, such as "Outer.Inner.spin", by a linear scan,
// so when a name is defined twice the earlier definition wins. On a miss it records a non-fatal
// failure and returns null, so the test goes on to report its other expectations.
const FunctionDef* function(const FileIndex& f, const std::string& qualified) {
  for (const auto& fn : f.functions) {
    if (qualified_name(f, fn) == qualified) return &fn;
  }
  ADD_FAILURE() << "no function " << qualified;
  return nullptr;
}

// Same lookup as for functions, over the file's classes: first match by qualified name, otherwise
// a non-fatal failure and null.
const ClassDef* class_def(const FileIndex& f, const std::string& qualified) {
  for (const auto& c : f.classes) {
    if (qualified_name(f, c) == qualified) return &c;
  }
  ADD_FAILURE() << "no class " << qualified;
  return nullptr;
}

// Renders a binding table plus any plain locals as space-joined "name=Kind" entries. Locals carry
// no binding of their own, so they print as "=Local". An empty table with no locals gives an empty
// string, which is what a case with no bindings expects.
std::string bindings(const AtomTable<Binding>& map, List<Atom> locals = {}) {
  std::vector<std::string> out;
  for (const auto& [name, b] : map) out.push_back(name + "=" + show(b));
  for (Atom name : locals) out.push_back(name + "=Local");
  // Sorting removes any dependence on the table's iteration order. Whole entries are compared
  // bytewise, so capitalised names come first: "K=Local a=Local".
  std::sort(out.begin(), out.end());
  std::string s;
  for (const auto& b : out) s += (s.empty() ? "" : " ") + b;
  return s;
}

// Prints the module-level names in recorded order as "name:Kind". Classes and functions get "#id"
// appended because only they carry an id into the class or function lists. The kinds array is
// indexed by the enum's integer value, so its order must match the enum's.
std::string top_level(const FileIndex& f) {
  std::string s;
  const char* kinds[] = {"Class", "Function", "Constant", "Variable"};
  for (const auto& t : f.top_level) {
    s += (s.empty() ? "" : " ") + t.name + ":" + kinds[int(t.kind)];
    if (t.kind == TopLevelKind::Class || t.kind == TopLevelKind::Function) s += "#" + std::to_string(t.id);
  }
  return s;
}

// Linear membership test, used on value uses and other atom vectors where order does not matter.
bool has(const std::vector<Atom>& v, std::string_view s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// The role rules live with the repository walk; they may still be placeholders.
bool roles_available() { return file_role("tests/x.py", GlobSet({"tests/**"})).test; }

// Scope 0 is the module. It is recorded as a function-kind scope that is its own parent, so upward
// walks stop at index 0.
TEST(DefinitionWalk, EmptyFileHasOnlyTheModuleScope) {
  FileIndex f = must_index("");
  ASSERT_EQ(f.scopes.size(), 1u);
  EXPECT_EQ(f.scopes[0].kind, ScopeKind::Function);
  EXPECT_EQ(f.scopes[0].parent, 0u);
  EXPECT_FALSE(has_self(f.scopes[0]));
  EXPECT_TRUE(f.imports.empty() && f.mentions.empty() && f.classes.empty() && f.functions.empty() && f.calls.empty() &&
              f.value_uses.empty() && f.top_level.empty() && f.all_names.empty() && f.string_names.empty() &&
              f.registered_names.empty() && f.getattr_sites.empty() && f.top_level_map.empty());
  // Even with no source, the default snippet path still yields one module name.
  EXPECT_EQ(f.module_names, std::vector<std::string>{"mod"});
}

TEST(DefinitionWalk, ImportBindingForms) {
  struct Case {
    const char* source;
    const char* imports;
  } cases[] = {
      {"import os.path\n", "os=Module(os)"},
      {"import os.path as p\n", "p=Module(os.path)"},
      {"import a, b.c as d\n", "a=Module(a) d=Module(b.c)"},
      {"from m import n\n", "n=Imported(m, n)"},
      {"from m.sub import n as k, o\n", "k=Imported(m.sub, n) o=Imported(m.sub, o)"},
      {"from m import (a,\n    b)\n", "a=Imported(m, a) b=Imported(m, b)"},
      {"from m import *\n", ""},
      {"from __future__ import annotations\n", "annotations=Imported(__future__, annotations)"},
      {"import a\nimport b as a\n", "a=Module(b)"},  // a later binding replaces an earlier one
      {"if x:\n    import a\nelse:\n    from b import c as a\n", "a=Imported(b, c)"},
      {"def f():\n    import a\n", ""},
  };
  // Each case is indexed on its own. "import os.path" binds only the head name, "as p" binds the
  // whole dotted module, and a star import or an import inside a def adds no module-level binding.
  for (const auto& c : cases) {
    FileIndex f = must_index(c.source);
    EXPECT_EQ(bindings(f.imports), c.imports) << c.source;
    // Imported names are bindings, not uses.
    for (const auto& use : f.value_uses) EXPECT_NE(use, "a") << c.source;
  }
  // The flag is set for a star import anywhere in the file, even inside a body. The star_imports
  // list checked in the next test holds only module-level ones.
  EXPECT_TRUE(must_index("from m import *\n").has_star_import);
  EXPECT_TRUE(must_index("def f():\n    from m import *\n").has_star_import);
  EXPECT_FALSE(must_index("from m import n\n").has_star_import);
}

TEST(DefinitionWalk, StarImportsAndAllDeclarations) {
  test::SnippetOptions in_package;
  in_package.path = "pkg/sub/mod.py";
  // The path makes the package pkg.sub. So "._config" becomes pkg.sub._config and ".." becomes
  // pkg, while "..." would climb above pkg and is dropped rather than bound.
  FileIndex f = must_index(
      "from ._config import *\n"
      "from os.path import *\n"
      "if x:\n"
      "    from .. import *\n"
      "def f():\n"
      "    from inner import *\n"
      "from ... import *\n",
      in_package);
  // In statement order, made absolute; a relative module above the top is left out, and a
  // star import in a body is no module-level one.
  EXPECT_EQ(test::texts(f.star_imports), (std::vector<std::string>{"pkg.sub._config", "os.path", "pkg"}));
  // Only an assignment or augmented assignment to __all__ at module level sets the flag. The same
  // assignment in a function body does not.
  EXPECT_FALSE(f.declares_all);
  EXPECT_TRUE(must_index("__all__ = []\n").declares_all);
  EXPECT_TRUE(must_index("__all__ += ['a']\n").declares_all);
  EXPECT_FALSE(must_index("def f():\n    __all__ = ['a']\n").declares_all);
}

TEST(DefinitionWalk, ImportsInsideBodiesBindInTheirScope) {
  FileIndex f = must_index(
      "def f():\n"
      "    import os.path\n"
      "    from .x import y as z\n"
      "class C:\n"
      "    from m import n\n",
      SnippetOptions{.path = "pkg/mod.py"});
  // Imports in a def or class body bind in that body's scope, not in the module's import table.
  EXPECT_TRUE(f.imports.empty());
  ASSERT_EQ(f.scopes.size(), 3u);
  // Scope 1 is f's body and scope 2 is C's. From pkg/mod.py, ".x" resolves to pkg.x.
  EXPECT_EQ(bindings(f.scopes[1].bindings(), f.scopes[1].locals), "os=Module(os) z=Imported(pkg.x, y)");
  EXPECT_EQ(bindings(f.scopes[2].bindings(), f.scopes[2].locals), "n=Imported(m, n)");
}

TEST(DefinitionWalk, RelativeImportsAreMadeAbsolute) {
  struct Case {
    const char* path;
    std::vector<std::string> roots;
    const char* source;
    const char* imports;
  } cases[] = {
      {"pkg/sub/mod.py", {""}, "from ..x import y\n", "y=Imported(pkg.x, y)"},
      {"pkg/sub/mod.py", {""}, "from . import y\n", "y=Imported(pkg.sub, y)"},
      {"pkg/sub/mod.py", {""}, "from .m.n import y\n", "y=Imported(pkg.sub.m.n, y)"},
      {"pkg/sub/mod.py", {""}, "from ... import y\n", "y=Unresolved"},
      {"pkg/sub/__init__.py", {""}, "from . import y\n", "y=Imported(pkg.sub, y)"},
      {"pkg/sub/__init__.py", {""}, "from .. import y\n", "y=Imported(pkg, y)"},
      {"pkg/mod.py", {""}, "from .. import y\n", "y=Unresolved"},
      {"mod.py", {""}, "from .x import y\n", "y=Imported(x, y)"},
      {"my-dir/mod.py", {""}, "from . import y\n", "y=Unresolved"},  // not importable: no package
      {"src/pkg/mod.py", {"", "src/"}, "from . import y\n", "y=Imported(pkg, y)"},
      {"src/pkg/mod.py", {"", "src/"}, "from .a import y as k\n", "k=Imported(pkg.a, y)"},
  };
  // Relative levels count up from the file's package. For pkg/sub/mod.py, "." is pkg.sub, ".." is
  // pkg and "..." has nothing to name, so it binds as Unresolved instead of vanishing. For an
  // __init__.py, "." is the package itself. Under roots "" and "src/", the package comes from the
  // src/ root, giving pkg, not src.pkg.
  for (const auto& c : cases) {
    FileIndex f = must_index(c.source, SnippetOptions{.path = c.path, .roots = c.roots});
    EXPECT_EQ(bindings(f.imports), c.imports) << c.path << ": " << c.source;
  }
}

TEST(DefinitionWalk, ModuleNamesFromSourceRoots) {
  struct Case {
    const char* path;
    std::vector<std::string> roots;
    std::vector<std::string> names;
    std::optional<std::string> package;
  } cases[] = {
      {"mod.py", {""}, {"mod"}, ""},
      {"pkg/mod.py", {""}, {"pkg.mod"}, "pkg"},
      {"pkg/__init__.py", {""}, {"pkg"}, "pkg"},
      {"__init__.py", {""}, {}, std::nullopt},
      {"src/pkg/__init__.py", {"", "src/"}, {"pkg", "src.pkg"}, "pkg"},
      {"src/pkg/mod.py", {"", "src/"}, {"pkg.mod", "src.pkg.mod"}, "pkg"},
      {"libs/a/src/a/x.py", {"", "libs/a/", "libs/a/src/"}, {"a.x", "libs.a.src.a.x", "src.a.x"}, "a"},
      {"my-dir/mod.py", {""}, {}, std::nullopt},
      {"pkg/2x.py", {""}, {}, std::nullopt},
      {"pkg/café.py", {""}, {"pkg.café"}, "pkg"},
      {"pkg/mod.pyi", {""}, {}, std::nullopt},
  };
  // A file gets one dotted name per root under which every path part is an identifier. For
  // libs/a/src/a/x.py, the roots "", "libs/a/" and "libs/a/src/" give libs.a.src.a.x, src.a.x and
  // a.x, listed in sorted order. In these cases the expected package is that of the first listed
  // name.
  for (const auto& c : cases) {
    // A hyphen or a leading digit makes a file unimportable, as does the .pyi suffix, and a root
    // __init__.py has no name at all. A non-ASCII identifier such as café is accepted.
    ModuleNames m = module_names(c.path, c.roots);
    EXPECT_EQ(m.names, c.names) << c.path;
    EXPECT_EQ(m.package, c.package) << c.path;
  }
  // Only a final path part exactly equal to __init__.py counts; a prefix or a .pyi stub does not.
  EXPECT_TRUE(is_init_path("__init__.py"));
  EXPECT_TRUE(is_init_path("a/__init__.py"));
  EXPECT_FALSE(is_init_path("x__init__.py"));
  EXPECT_FALSE(is_init_path("a/__init__.pyi"));
}

TEST(DefinitionWalk, ClassBasesAndMetaclass) {
  FileIndex f = must_index(
      "class A(Base, metaclass=ABCMeta): pass\n"
      "class B(mod.Base[int]): pass\n"
      "class C(make_base(), Generic[T], other=1): pass\n"
      "class D(metaclass=make()): pass\n"
      "class E: pass\n");
  // Bases are rendered inside brackets, so an unrenderable one such as make_base() shows as "[]".
  // Subscripts are stripped: mod.Base[int] becomes mod.Base and Generic[T] becomes Generic.
  // Keyword arguments other than metaclass are not bases, and a call given as metaclass is not
  // recorded.
  ASSERT_EQ(f.classes.size(), 5u);
  auto bases = [](const ClassDef& c) {
    std::string s;
    for (const auto& b : c.bases) s += "[" + show(b) + "]";
    return s;
  };
  EXPECT_EQ(bases(f.classes[0]), "[Base]");
  EXPECT_EQ(show(*f.classes[0].metaclass), "ABCMeta");
  EXPECT_EQ(bases(f.classes[1]), "[mod.Base]");
  EXPECT_EQ(bases(f.classes[2]), "[][Generic]");
  EXPECT_FALSE(f.classes[2].metaclass);
  EXPECT_FALSE(f.classes[3].metaclass);
  EXPECT_TRUE(f.classes[4].bases.empty());
  // Superclass lists are not walked.
  EXPECT_FALSE(has(f.value_uses, "Base") || has(f.value_uses, "ABCMeta") || has(f.value_uses, "make_base"));
  EXPECT_TRUE(f.calls.empty());
}

TEST(DefinitionWalk, ClassMethodsScopesAndQualifiedNames) {
  FileIndex f = must_index(
      "class Outer:\n"
      "    def b(self): pass\n"
      "    @abc.abstractmethod\n"
      "    def a(self): pass\n"
      "    @property\n"
      "    def b(self): pass\n"
      "    class Inner:\n"
      "        def spin(self): pass\n"
      "    x = 1\n"
      "def factory():\n"
      "    class Local:\n"
      "        def ping(self): pass\n"
      "    return Local\n");
  const ClassDef* outer = class_def(f, "Outer");
  const ClassDef* inner = class_def(f, "Outer.Inner");
  const ClassDef* local = class_def(f, "factory.Local");
  ASSERT_TRUE(outer && inner && local);
  // Each method name appears once: b is defined twice but listed once, and after a. A decorator of
  // abc.abstractmethod also adds the name to the abstract list.
  EXPECT_EQ(test::texts(outer->method_names), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(test::texts(outer->abstract_method_names), std::vector<std::string>{"a"});
  EXPECT_TRUE(outer->top_level);
  EXPECT_FALSE(inner->top_level);
  EXPECT_FALSE(local->top_level);
  EXPECT_EQ(inner->name, "Inner");
  EXPECT_EQ(outer->line, 1u);
  EXPECT_EQ(local->line, 11u);

  const FunctionDef* spin = function(f, "Outer.Inner.spin");
  const FunctionDef* ping = function(f, "factory.Local.ping");
  ASSERT_TRUE(spin && ping);
  // nested asks whether any function body lies between the definition and the module; class bodies
  // do not count.
  EXPECT_FALSE(spin->nested);  // only class bodies between it and the module
  EXPECT_TRUE(ping->nested);   // a function body on the way
  // Classes are numbered in entry order, Outer 0 and Inner 1.
  EXPECT_EQ(spin->class_id, ClassId(1));

  // Scopes in the order their bodies are entered.
  ASSERT_EQ(f.scopes.size(), 10u);
  // There are ten scopes, in entry order: module, Outer, b, a, b, Inner, spin, factory, Local,
  // ping. That puts Inner at 5 and factory at 7.
  EXPECT_EQ(f.scopes[1].kind, ScopeKind::Class);  // Outer
  EXPECT_EQ(f.scopes[1].class_id, 0u);
  // Method defs bind nothing in the class scope; the nested class and the assignment are plain
  // locals.
  EXPECT_EQ(bindings(f.scopes[1].bindings(), f.scopes[1].locals), "Inner=Local x=Local");  // methods are not bound
  EXPECT_EQ(f.scopes[5].kind, ScopeKind::Class);                                           // Inner
  EXPECT_EQ(f.scopes[5].parent, 1u);
  EXPECT_EQ(bindings(f.scopes[7].bindings(), f.scopes[7].locals), "Local=Local");  // factory
  // Functions are numbered in entry order: b 0, a 1, b 2, spin 3, factory 4, ping 5. So the
  // module-level factory is #4.
  EXPECT_EQ(top_level(f), "Outer:Class#0 factory:Function#4");
}

TEST(DefinitionWalk, DecoratorsAndMethodKinds) {
  FileIndex f = must_index(
      "class C:\n"
      "    @staticmethod\n"
      "    def s(x): self.m()\n"
      "    @classmethod\n"
      "    @functools.cache\n"
      "    def c(klass): pass\n"
      "    @app.route('/x')\n"
      "    @abc.abstractproperty\n"
      "    @registry[0]\n"
      "    def i(this, y): pass\n"
      "    def none(): pass\n"
      "@staticmethod\n"
      "def plain(): pass\n");
  const FunctionDef* s = function(f, "C.s");
  const FunctionDef* c = function(f, "C.c");
  const FunctionDef* i = function(f, "C.i");
  const FunctionDef* none = function(f, "C.none");
  const FunctionDef* plain = function(f, "plain");
  ASSERT_TRUE(s && c && i && none && plain);
  // staticmethod and classmethod are consumed into the method kind and are not kept as decorators.
  // abstractproperty sets abstract without being kept either. A call decorator keeps its callee
  // name, app.route, and a subscript keeps its base, registry.
  EXPECT_EQ(s->method_kind, MethodKind::StaticMethod);
  EXPECT_TRUE(s->decorators.empty());
  EXPECT_EQ(c->method_kind, MethodKind::ClassMethod);
  EXPECT_EQ(test::texts(c->decorators), std::vector<std::string>{"functools.cache"});
  EXPECT_EQ(i->method_kind, MethodKind::Instance);
  EXPECT_EQ(test::texts(i->decorators), (std::vector<std::string>{"app.route", "registry"}));
  EXPECT_TRUE(i->abstract);
  EXPECT_FALSE(c->abstract);
  // Outside a class, @staticmethod does not make a method: the kind stays Plain and there is no
  // class id.
  EXPECT_EQ(plain->method_kind, MethodKind::Plain);
  EXPECT_FALSE(plain->class_id);
  EXPECT_EQ(*i->class_id, 0u);

  // Self names: the first parameter of a method that is not static.
  auto scope_of = [&](const FunctionDef* fn) -> const Scope& {
    for (size_t k = 1; k < f.scopes.size(); ++k) {
      if (f.scopes[k].kind == ScopeKind::Function && f.scopes[k].locals.size() == fn->params.size()) {
        bool all = true;
        for (const auto& p : fn->params) all = all && binds_local(f.scopes[k], p.name);
        if (all && !fn->params.empty()) return f.scopes[k];
      }
    }
    return f.scopes[0];
  };
  EXPECT_FALSE(has_self(scope_of(s)));
  EXPECT_EQ(scope_of(c).self_name, "klass");
  EXPECT_EQ(scope_of(i).self_name, "this");
  EXPECT_EQ(scope_of(i).method_class, 0u);
  // Seven scopes: module, C, s, c, i, none, plain. none() is at 5.
  ASSERT_EQ(f.scopes.size(), 7u);
  EXPECT_FALSE(has_self(f.scopes[5]));  // none(): no parameter
  // In a static method `self` is an ordinary name.
  ASSERT_EQ(f.calls.size(), 2u);
  // The second call is app.route('/x') from the decorator. Only the self.m() call matters here.
  EXPECT_EQ(show(f.calls[0]), "Dotted self m()");
  // Decorators are walked as values.
  EXPECT_TRUE(has(f.value_uses, "staticmethod") && has(f.value_uses, "functools") && has(f.value_uses, "cache") &&
              has(f.value_uses, "registry"));
}

TEST(DefinitionWalk, ParameterKindsAndDefaults) {
  FileIndex f = must_index(
      "def f(a, /, b, *, c, **kw): pass\n"
      "def g(x: int = 1, *args: str, y='s', z: 'Any' = None, **opts): pass\n"
      "def h(p, q, /, r=2): pass\n"
      "def k(a: typing.Any, b: Anyway) -> bool: pass\n"
      "def m(a: Any) -> 'bool': pass\n");
  // Prints each parameter as "name:kind", with the kind as its enum integer and any default shown
  // after "=".
  auto params = [](const FunctionDef* fn) {
    std::string s;
    for (const auto& p : fn->params) {
      s += (s.empty() ? "" : " ") + p.name + ":" + std::to_string(int(p.kind));
      if (p.default_value) s += "=" + show(*p.default_value);
    }
    return s;
  };
  // The expected numbers show the mapping: positional-only 0, positional-or-keyword 1,
  // keyword-only 2, *args 3, **kwargs 4. With "p, q, /, r=2", both p and q are before the slash
  // and so are 0.
  EXPECT_EQ(params(function(f, "f")), "a:0 b:1 c:2 kw:4");
  EXPECT_EQ(params(function(f, "g")),
            "x:1=Literal 1 `1` @2 args:3 y:2=Literal \"s\" `'s'` @2 z:2=Literal None `None` @2 opts:4");
  EXPECT_EQ(params(function(f, "h")), "p:0 q:0 r:1=Literal 2 `2` @3");
  // any_param is set by an annotation of Any or typing.Any but not by Anyway or the string 'Any'.
  // returns_bool needs a bare bool return annotation, not the string 'bool'.
  EXPECT_TRUE(function(f, "k")->any_param);
  EXPECT_TRUE(function(f, "k")->returns_bool);
  EXPECT_TRUE(function(f, "m")->any_param);
  EXPECT_FALSE(function(f, "m")->returns_bool);
  EXPECT_FALSE(function(f, "g")->any_param);
  // Parameters and annotations are not value uses; defaults are walked.
  EXPECT_FALSE(has(f.value_uses, "a") || has(f.value_uses, "int") || has(f.value_uses, "typing"));
}

TEST(DefinitionWalk, DefaultsAreWalkedInTheEnclosingScope) {
  FileIndex f = must_index(
      "class C:\n"
      "    def m(self, x=make(DEFAULT)):\n"
      "        use(x)\n");
  // A default is evaluated when the def runs, so make(DEFAULT) belongs to the class body, scope 1,
  // and not to the method body.
  ASSERT_EQ(f.calls.size(), 2u);
  EXPECT_EQ(show(f.calls[0]), "Plain make(Name DEFAULT `DEFAULT` @2)");
  EXPECT_EQ(f.calls[0].scope, 1u);  // the class body
  EXPECT_EQ(f.calls[1].scope, 2u);  // the method body
  EXPECT_TRUE(has(f.value_uses, "DEFAULT"));
}

TEST(DefinitionWalk, BodyShapes) {
  struct Case {
    const char* source;
    bool one_liner;
    bool body_call;
  } cases[] = {
      {"def f(x):\n    \"\"\"Doc.\"\"\"\n    return g(x)\n", true, true},
      {"def f(x):\n    return await g()\n", true, true},
      {"async def f(x):\n    await g()\n", true, true},
      {"def f(x):\n    g(x)  # why\n", true, true},
      {"def f(x):\n    ...\n", false, false},
      {"def f(x):\n    \"\"\"Doc.\"\"\"\n", false, false},  // nothing left after the docstring
      {"def f(x):\n    \"\"\"Doc.\"\"\"\n    ...\n", false, false},
      {"def f(x):\n    raise ValueError(x)\n", true, false},
      {"def f(x):\n    return x\n", true, false},
      {"def f(x):\n    return\n", true, false},
      {"def f(x):\n    return g(\n        x,\n    )\n", false, true},
      {"def f(x):\n    return (g(\n        x))\n", true, false},
      {"def f(x):\n    y = g(x)\n", true, false},  // an expression statement, but not a call
      {"def f(x):\n    pass\n", false, false},
      {"def f(x):\n    g(x)\n    h(x)\n", false, false},
      {"def f(x):\n    # comment\n    return g(x)\n    # more\n", true, true},
      {"def f(x):\n    return g(x)()\n", true, true},
      {"def f(x): return obj.m(x)\n", true, true},
  };
  // one_liner means a single statement on one physical line once the docstring and comments are
  // dropped; ..., pass and a lone docstring do not qualify. body_call means that statement is a
  // call, a returned call or an awaited call. A call spread over lines is a body call but not a
  // one-liner, while a parenthesised one is a one-liner but not a body call.
  for (const auto& c : cases) {
    FileIndex f = must_index(c.source);
    ASSERT_FALSE(f.functions.empty()) << c.source;
    const FunctionDef& fn = f.functions[0];
    EXPECT_EQ(fn.one_liner, c.one_liner) << c.source;
    ASSERT_EQ(fn.body_call.has_value(), c.body_call) << c.source;
    // Inner calls are recorded first, so the body call's index is the last call's.
    if (c.body_call) {
      // The body call is the outermost call of the statement: recorded last.
      EXPECT_EQ(*fn.body_call, f.calls.size() - 1) << c.source;
    }
  }
}

TEST(DefinitionWalk, FunctionLinesAsyncAndKeep) {
  FileIndex f = must_index(
      "\n"
      "@dec\n"
      "async def load(\n"
      "    x,  # lopwick: keep used by plugins\n"
      "):\n"
      "    return x\n"
      "\n");
  ASSERT_EQ(f.functions.size(), 1u);
  const FunctionDef& fn = f.functions[0];
  // line is the def's own line, not the decorator's. end_line stops at the last body line, with
  // trailing blank lines excluded.
  EXPECT_EQ(fn.line, 3u);
  EXPECT_EQ(fn.end_line, 6u);
  EXPECT_TRUE(fn.is_async);
  // A keep comment with text after the marker, even on a parameter line, gives the Reason mark.
  EXPECT_EQ(fn.keep, KeepMark::Reason);
  EXPECT_EQ(fn.file, 0u);
}

TEST(DefinitionWalk, LocalFunctionsDefinedTwiceAreAmbiguous) {
  FileIndex f = must_index(
      "def outer():\n"
      "    def a(): pass\n"
      "    def b(): pass\n"
      "    def a(): pass\n"
      "def top(): pass\n"
      "def top(): pass\n");
  // Seven scopes: module, outer, a, b, a, top, top. Scope 1 is outer's body.
  ASSERT_EQ(f.scopes.size(), 7u);
  const auto& local = f.scopes[1].local_functions();
  ASSERT_EQ(local.size(), 2u);
  // A name defined twice in one body maps to no id, so callers cannot pick the wrong definition. b
  // keeps FunctionId(2), after outer 0 and a 1.
  EXPECT_FALSE(test::at(local, "a").has_value());
  EXPECT_EQ(test::at(local, "b"), FunctionId(2));
  // Module-level functions are not local functions or bindings; they go to the top-level list,
  // where both top definitions stay.
  EXPECT_TRUE(f.scopes[0].local_functions().empty());
  EXPECT_TRUE(f.scopes[0].bindings().empty());
  EXPECT_EQ(top_level(f), "outer:Function#0 top:Function#4 top:Function#5");
  EXPECT_TRUE(function(f, "outer.a")->nested);
  EXPECT_FALSE(function(f, "outer")->nested);
}

TEST(DefinitionWalk, ModuleLevelNamesAndKinds) {
  FileIndex f = must_index(
      "x = 1\n"
      "x += 1\n"
      "y = f()\n"
      "a, b = 1, 2\n"
      "t: int = 'x'\n"
      "u: int\n"
      "NEG = -1\n"
      "P = (1, 'a')\n"
      "N = None\n"
      "R = OTHER\n"
      "c = d = 2\n"
      "[e, *g] = h\n"
      "for i, (j, k) in z: pass\n"
      "if cond:\n"
      "    try:\n"
      "        w = 3\n"
      "    except E as err:\n"
      "        pass\n"
      "obj.attr = 1\n"
      "items[0] = 2\n");
  // A first assignment of a literal, a negated number, a tuple of literals or None gives Constant.
  // An augmented assignment adds a second, Variable entry for x. Calls, names, unpacking, loop
  // targets and bare annotations give Variable. In c = d = 2, only d is Constant. The try-nested w
  // still counts, the except name does not, and attribute or subscript targets add no name.
  EXPECT_EQ(top_level(f),
            "x:Constant x:Variable y:Variable a:Variable b:Variable t:Constant u:Variable NEG:Constant "
            "P:Constant N:Constant R:Variable c:Variable d:Constant e:Variable g:Variable i:Variable "
            "j:Variable k:Variable w:Constant");
  EXPECT_TRUE(f.scopes[0].bindings().empty());
  // Attribute and subscript targets are walked as reads.
  EXPECT_TRUE(has(f.value_uses, "obj") && has(f.value_uses, "attr") && has(f.value_uses, "items"));
  // Targets are bindings, not reads.
  EXPECT_FALSE(has(f.value_uses, "x") || has(f.value_uses, "i"));
}

TEST(DefinitionWalk, BodyTargetsBindLocals) {
  FileIndex f = must_index(
      "def f(p):\n"
      "    a = 1\n"
      "    for b, *c in p: pass\n"
      "    [d for d in p]\n"
      "    class K: pass\n"
      "    (e := 1)\n");
  // Three scopes: module, f and K. Inside a function, comprehension targets and a nested class
  // bind locals.
  ASSERT_EQ(f.scopes.size(), 3u);
  EXPECT_EQ(bindings(f.scopes[1].bindings(), f.scopes[1].locals), "K=Local a=Local b=Local c=Local d=Local p=Local");
  EXPECT_EQ(top_level(f), "f:Function#0");
  // A walrus target is walked as a use but not bound.
  EXPECT_TRUE(has(f.value_uses, "e"));  // walrus targets are walked
}

TEST(DefinitionWalk, ComprehensionTargetsAreNotModuleNames) {
  // `[f for f in fs]` at module level must not turn the function f into a variable.
  FileIndex f = must_index(
      "def f(): pass\n"
      "names = [f for f in fs]\n"
      "pairs = {k: v for k, v in items}\n"
      "total = sum(n for n in nums)\n"
      "nested = [[x for x in row] for row in grid]\n"
      "attr = [0 for obj.field in things]\n");
  // Comprehension targets at module level add no name, so f stays a Function. An attribute target
  // such as obj.field is walked as reads.
  EXPECT_EQ(top_level(f), "f:Function#0 names:Variable pairs:Variable total:Variable nested:Variable attr:Variable");
  EXPECT_TRUE(has(f.value_uses, "fs") && has(f.value_uses, "row") && has(f.value_uses, "obj") &&
              has(f.value_uses, "field"));
  // Inside a class body the targets stay local bindings.
  FileIndex c = must_index("class C:\n    names = [f for f in fs]\n");
  // In a class body, the comprehension target f does bind a local.
  EXPECT_EQ(bindings(c.scopes[1].bindings(), c.scopes[1].locals), "f=Local names=Local");
}

TEST(DefinitionWalk, AllNames) {
  FileIndex f = must_index(
      "__all__ = ['fetch', \"store\"]\n"
      "__all__ += ('purge',) + ['not a name', f'{x}', 'mod.attr']\n"
      "__all__.extend(['extended'])\n"
      "if ok:\n"
      "    __all__ = [['deep', ('deeper',)]]\n"
      "def exported():\n"
      "    __all__ = ['trim']\n"
      "class K:\n"
      "    __all__ = ['kept']\n");
  // String literals are collected from lists and tuples at any depth, including through + and in a
  // conditional module-level assignment. Non-identifiers, dotted strings and f-strings are
  // dropped, and neither extend() calls nor assignments in function or class bodies contribute.
  EXPECT_EQ(test::texts(f.all_names), (std::vector<std::string>{"fetch", "store", "purge", "deep", "deeper"}));
}

TEST(DefinitionWalk, MainGuard) {
  struct Case {
    const char* source;
    std::vector<bool> guarded;  // per call, in order
  } cases[] = {
      {"if __name__ == '__main__':\n    main()\nrun()\n", {true, false}},
      {"if '__main__' == __name__:\n    main()\n", {true}},
      {"if __name__ == '__main__':\n    a()\nelif x():\n    b()\nelse:\n    c()\n", {true, true, true, true}},
      {"def f():\n    if __name__ == '__main__':\n        main()\n", {false}},
      {"if __name__ == 'other':\n    main()\n", {false}},
      {"try:\n    if __name__ == \"__main__\":\n        main(parse())\nexcept E:\n    pass\n", {true, true}},
      {"if __name__ == '__main__':\n    class C:\n        def m(self):\n            go()\n", {true}},
  };
  // The guard is recognised with the operands either way round, but not inside a def or against
  // another string. Every call under it counts, including elif conditions, calls in arguments,
  // calls inside a try and calls in methods of a class defined there.
  for (const auto& c : cases) {
    FileIndex f = must_index(c.source);
    std::vector<bool> got;
    for (const auto& call : f.calls) got.push_back(call.in_main_guard);
    EXPECT_EQ(got, c.guarded) << c.source;
  }
}

TEST(DefinitionWalk, ValueUses) {
  FileIndex f = must_index(
      "import imported\n"
      "from m import also_imported\n"
      "@traced\n"
      "def defined(param: Annotated = default_value) -> Returned:\n"
      "    global gone\n"
      "    call_only(kw_name=alpha)\n"
      "    v.delta\n"
      "    obj.method()\n"
      "    f'{epsilon}'\n"
      "    lambda lam: lam\n"
      "    self.x = 1\n"
      "    with open_() as handle: pass\n"
      "    Registry.register(Impl)\n"
      "    return local\n");
  // Sorted because the expectation is about membership, not order.
  std::vector<std::string> uses = test::texts(f.value_uses);
  std::sort(uses.begin(), uses.end());
  // Each name once, however often it is used (`lam` is used twice).
  EXPECT_EQ(uses, (std::vector<std::string>{"Impl", "Registry", "alpha", "default_value", "delta", "epsilon", "handle",
                                            "lam", "local", "obj", "self", "traced", "v", "x"}));
  EXPECT_EQ(test::texts(f.registered_names), std::vector<std::string>{"Registry"});
}

TEST(DefinitionWalk, RegistryKeys) {
  FileIndex f = must_index(
      "HANDLERS = {\n"
      "    'load': load_handler,\n"
      "    'save': handlers.save,\n"
      "    'drop': lambda: None,\n"
      "    'count': 1,\n"
      "    'two words': other,\n"
      "    f'{x}': dynamic,\n"
      "    name: by_name,\n"
      "}\n");
  // A dict's string key is kept when its value is a name, an attribute or a lambda. It is dropped
  // when the value is a literal, when the key is not an identifier, or when the key is an f-string
  // or a variable.
  EXPECT_EQ(test::texts(f.string_names), (std::vector<std::string>{"load", "save", "drop"}));
}

TEST(DefinitionWalk, TestPrivateNamesOnlyInTestFiles) {
  if (!roles_available()) GTEST_SKIP() << "file roles are not available yet";
  const char* source = "patch('_load')\nx = ['_', '__b', 'plain', '_c.d', f'_{x}', '_ok2']\n";
  FileIndex t = must_index(source, SnippetOptions{.path = "tests/test_mod.py"});
  EXPECT_TRUE(t.is_test);
  // Only identifier strings starting with one underscore are kept: '__b', dotted '_c.d', the
  // f-string and 'plain' are not.
  EXPECT_EQ(test::texts(t.test_private_names), (std::vector<std::string>{"_load", "_", "_ok2"}));
  FileIndex p = must_index(source, SnippetOptions{.path = "pkg/mod.py"});
  EXPECT_FALSE(p.is_test);
  EXPECT_TRUE(p.test_private_names.empty());
  FileIndex e = must_index(source, SnippetOptions{.path = "docs/conf.py"});
  // docs/conf.py is marked as an example.
  EXPECT_TRUE(e.is_example);
}

TEST(DefinitionWalk, InitFlag) {
  // Set only when the file's last path part is exactly __init__.py.
  EXPECT_TRUE(must_index("", SnippetOptions{.path = "pkg/__init__.py"}).is_init);
  EXPECT_TRUE(must_index("", SnippetOptions{.path = "__init__.py"}).is_init);
  EXPECT_FALSE(must_index("", SnippetOptions{.path = "pkg/init.py"}).is_init);
}

// In a test file every word keeps its lines.
TEST(DefinitionWalk, Mentions) {
  // The test_mod.py path makes this a test file, so every word keeps its lines.
  FileIndex f = must_index(
      "import pkg.mod\n"
      "\n"
      "def load(path: Path) -> Result:\n"
      "    return reader.read(path, mode=MODE, other=path)\n"
      "ENTRY = 'pkg.mod:load'\n"
      "TEXT = 'a b'\n"
      "DOC = \"\"\"Load the\n"
      "file.\"\"\"\n"
      "F = f'{inside}.x'\n"
      "ESC = 'a\\nb'\n"
      "N = '1abc.def'\n",
      {"test_mod.py"});
  // Copies the lines recorded for a word into a vector so they can be compared.
  auto lines = [&](const std::string& w) -> std::vector<uint32_t> {
    auto lines = mention_lines(f.mentions, w);
    return std::vector<uint32_t>(lines.begin(), lines.end());
  };
  // load's own def on the third line is not a mention; only its word inside the string on the
  // fifth line is. path, which appears twice on the fourth line, gets that line once.
  EXPECT_EQ(lines("load"), std::vector<uint32_t>{5});       // its own def is no mention
  EXPECT_EQ(lines("path"), (std::vector<uint32_t>{3, 4}));  // no line twice in a row
  EXPECT_EQ(lines("Path"), std::vector<uint32_t>{3});
  EXPECT_EQ(lines("mode"), std::vector<uint32_t>{4});  // keyword names count
  EXPECT_EQ(lines("read"), std::vector<uint32_t>{4});  // attribute names count
  // A dotted and colon-joined string such as 'pkg.mod:load' is split into words. Strings with
  // spaces, docstrings, escape sequences and the word 1abc give none, though def from '1abc.def'
  // does.
  EXPECT_EQ(lines("pkg"), (std::vector<uint32_t>{1, 5}));
  EXPECT_EQ(lines("mod"), (std::vector<uint32_t>{1, 5}));
  EXPECT_EQ(lines("inside"), std::vector<uint32_t>{9});
  EXPECT_EQ(lines("def"), std::vector<uint32_t>{11});
  EXPECT_TRUE(lines("a").empty());
  EXPECT_TRUE(lines("b").empty());
  EXPECT_TRUE(lines("file").empty());
  EXPECT_TRUE(lines("x").empty());
  EXPECT_TRUE(lines("1abc").empty());
}

// In production code a word keeps its lines only when it names one of the file's functions;
// every other word is there without them.
TEST(DefinitionWalk, ProductionMentionsKeepLinesOnlyForTheFilesOwnFunctionNames) {
  FileIndex f = must_index(
      "def load(path):\n"               // 1
      "    return reader.read(path)\n"  // 2
      "class Reader:\n"                 // 3
      "    def read(self): pass\n"      // 4
      "x = load(Reader().read)\n");     // 5
  auto lines = [&](const std::string& w) -> std::vector<uint32_t> {
    auto lines = mention_lines(f.mentions, w);
    return std::vector<uint32_t>(lines.begin(), lines.end());
  };
  // Only load and read name functions of this file, so only they keep lines. read keeps the
  // method's def line (methods' defs count) as well as both attribute uses.
  EXPECT_EQ(lines("load"), std::vector<uint32_t>{5});
  EXPECT_EQ(lines("read"), (std::vector<uint32_t>{2, 4, 5}));
  std::vector<std::string> without_lines;
  for (const Mention& m : f.mentions) {
    if (m.lines.empty()) without_lines.emplace_back(m.word.view());
  }
  std::sort(without_lines.begin(), without_lines.end());
  EXPECT_EQ(without_lines, (std::vector<std::string>{"Reader", "path", "reader", "self", "x"}));
  // A word without lines is still mentioned. Keywords are never words, and lookup is exact, so
  // loads is not matched by load.
  for (const char* word : {"load", "read", "Reader", "path", "self"}) EXPECT_TRUE(mentions_word(f.mentions, word));
  for (const char* word : {"return", "class", "loads"}) EXPECT_FALSE(mentions_word(f.mentions, word));
}

TEST(DefinitionWalk, DefinitionNamesAreMentionsOnlyForMethods) {
  FileIndex f = must_index(
      "class Shape:\n"             // 1
      "    def area(self):\n"      // 2
      "        def helper():\n"    // 3
      "            return 1\n"     // 4
      "        return helper()\n"  // 5
      "    class Inner:\n"         // 6
      "        pass\n"             // 7
      "@register\n"                // 8
      "def build(): pass\n"        // 9
      "async def fetch(): pass\n"  // 10
      "class Plain: pass\n"        // 11
      "X = Shape, Plain\n",        // 12
      {"test_mod.py"});            // every word with its lines
  auto lines = [&](const std::string& w) -> std::vector<uint32_t> {
    auto lines = mention_lines(f.mentions, w);
    return std::vector<uint32_t>(lines.begin(), lines.end());
  };
  // Of all def names, only a method's counts as a mention. The nested helper counts only where it
  // is called, and class names only where they are used.
  EXPECT_EQ(lines("area"), std::vector<uint32_t>{2});  // a method: a structural implementation
  EXPECT_EQ(lines("helper"), std::vector<uint32_t>{5});
  EXPECT_TRUE(lines("Inner").empty());
  EXPECT_TRUE(lines("build").empty());
  EXPECT_EQ(lines("register"), std::vector<uint32_t>{8});
  EXPECT_TRUE(lines("fetch").empty());
  EXPECT_EQ(lines("Shape"), std::vector<uint32_t>{12});
  EXPECT_EQ(lines("Plain"), std::vector<uint32_t>{12});
  // Parameter names still count on their def's line.
  EXPECT_EQ(lines("self"), std::vector<uint32_t>{2});  // parameters still count
}

TEST(DefinitionWalk, KeywordIdentifiersAreIdentifiers) {
  // Soft keywords and Python 2 statement names parse as identifiers where they are names.
  FileIndex f = must_index("match = print(type, exec)\n");
  // match, print, type and exec are ordinary names here, so match is a module-level Variable and
  // print a plain callee.
  EXPECT_EQ(top_level(f), "match:Variable");
  ASSERT_EQ(f.calls.size(), 1u);
  EXPECT_EQ(show(f.calls[0]), "Plain print(Name type `type` @1, Name exec `exec` @1)");
}

}  // namespace
}  // namespace lw
