/*
 * Tests Resolver on small repositories built by index_repo. It covers module lookup across import
 * roots, packages and namespace directories, re-export and star-import chains, well-known typing
 * and abc names, scope rules for names at call sites, attribute chains and entry-point strings.
 * Each helper builds a fresh Resolver and compares describe strings. The depth argument of
 * resolve_in_module counts hops already taken: a chain reaching its definition at depth 16
 * resolves, and one needing 17 does not.
 */
#include "resolve/resolver.h"

#include <gtest/gtest.h>

#include "resolve/repo_fixture.h"
#include "support/atoms.h"

namespace lw {
namespace {

using test::describe;
using test::index_repo;
using test::IndexedRepo;

using test::dotted;

// A module's dotted name, a member name and the describe string expected for it.
struct MemberCase {
  std::string module;
  std::string name;
  std::string expected;
};

void expect_members(const IndexedRepo& repo, const std::vector<MemberCase>& cases) {
  Resolver resolver(repo.index);
  for (const auto& c : cases) {
    // Depth 0 starts a fresh lookup, and a failure names the module and member.
    EXPECT_EQ(describe(repo.index, resolver.resolve_in_module(c.module, c.name, 0)), c.expected)
        << c.module << " . " << c.name;
  }
}

// The same dotted name written at module level of a file.
std::string at_module_level(const IndexedRepo& repo, const std::string& path, const std::string& name) {
  Resolver resolver(repo.index);
  // Scope 0 stands for the file's module level, and dotted splits the name at its dots.
  return describe(repo.index, resolver.resolve_path(repo.file(path), 0, dotted(name)));
}

// A name written inside the scope that holds the call on that line.
std::string at_call(const IndexedRepo& repo, const std::string& path, uint32_t line, const std::string& name) {
  Resolver resolver(repo.index);
  // The first call on that line supplies the file and scope, so the name resolves as if written at
  // that call.
  const CallSite& call = repo.call(path, line);
  return describe(repo.index, resolver.resolve_path(call.file, call.scope, dotted(name)));
}

TEST(Resolver, ModuleNameOfTwoFilesResolvesNothing) {
  // util is both a/util.py and b/util.py under two import roots.
  auto repo = index_repo({{"a/util.py", "def f():\n    pass\n"},
                          {"b/util.py", "def f():\n    pass\n"},
                          {"main.py", "import util\nfrom util import f\n"}},
                         {"", "a/", "b/"});
  Resolver resolver(repo.index);
  ASSERT_NE(resolver.find_module("util"), nullptr);
  // util exists under both roots a/ and b/, so it is not unique. a.util, found through the empty
  // root, is unique.
  EXPECT_FALSE(resolver.find_module("util")->unique);
  EXPECT_TRUE(resolver.find_module("a.util")->unique);
  expect_members(repo, {{"util", "f", "Unresolved"}, {"a.util", "f", "function a/util.py:f"}});
  // Importing from an ambiguous module leaves the imported name unresolved too.
  EXPECT_EQ(at_module_level(repo, "main.py", "f"), "Unresolved");
  EXPECT_EQ(at_module_level(repo, "main.py", "util.f"), "Unresolved");
}

TEST(Resolver, PackagesAndSubmodules) {
  auto repo = index_repo({
      // A package importing its own submodules, the common idiom.
      {"pkg/__init__.py", "from . import sub\nfrom pkg import other\n"},
      {"pkg/sub.py", "def f():\n    pass\n"},
      {"pkg/other.py", "def g():\n    pass\n"},
      {"pkg/views.py", "def render():\n    pass\n"},
      // No initialiser below pkg, and none anywhere in ns and flat.
      {"pkg/inner/deep.py", "def h():\n    pass\n"},
      {"ns/sub/mod.py", "def build():\n    pass\n"},
      {"flat/mod.py", "def f():\n    pass\n"},
      {"main.py", "import pkg\nimport ns\nimport flat\nimport requests\nfrom pkg import views\n"},
  });
  // Directories with no __init__.py still give modules (pkg.inner, ns.sub, flat.mod). A module
  // found nowhere in the repository resolves to External.
  expect_members(repo, {
                           {"pkg", "sub", "module pkg.sub"},
                           {"pkg", "other", "module pkg.other"},
                           {"pkg", "views", "module pkg.views"},
                           {"pkg", "missing", "Unresolved"},
                           {"pkg.sub", "f", "function pkg/sub.py:f"},
                           {"pkg", "inner", "module pkg.inner"},
                           {"pkg.inner", "deep", "module pkg.inner.deep"},
                           {"ns", "sub", "module ns.sub"},
                           {"ns.sub", "mod", "module ns.sub.mod"},
                           {"flat", "mod", "module flat.mod"},
                           {"flat", "missing", "Unresolved"},
                           {"requests", "get", "External"},
                       });
  EXPECT_EQ(at_module_level(repo, "main.py", "pkg.sub.f"), "function pkg/sub.py:f");
  EXPECT_EQ(at_module_level(repo, "main.py", "pkg.inner.deep.h"), "function pkg/inner/deep.py:h");
  EXPECT_EQ(at_module_level(repo, "main.py", "ns.sub.mod.build"), "function ns/sub/mod.py:build");
  EXPECT_EQ(at_module_level(repo, "main.py", "flat.mod.f"), "function flat/mod.py:f");
  EXPECT_EQ(at_module_level(repo, "main.py", "views.render"), "function pkg/views.py:render");
  // Past an External module, any further attributes stay External.
  EXPECT_EQ(at_module_level(repo, "main.py", "requests.get.x"), "External");
}

TEST(Resolver, ReexportChainsEndAtTheDepthBound) {
  std::map<std::string, std::string> files = {
      {"a.py", "from b import target\n"},
      {"b.py", "from c import target\n"},
      {"c.py", "def target():\n    pass\n"},
      // An import cycle, and a name that only ever imports itself.
      {"p.py", "from q import loop\n"},
      {"q.py", "from p import loop\n"},
      {"r.py", "from r import me\n"},
  };
  // Chains of 16 and 17 hops from m0 (or n0) to the module defining f.
  auto module = [](char prefix, int i) {
    std::string name(1, prefix);
    name += std::to_string(i);
    return name;
  };
  // The m chain has 16 hops (m0 imports from m1, and so on to m16, which defines f). The n chain
  // has 17 hops, from n0 to n17.
  for (int i = 0; i <= 17; ++i) {
    if (i < 16) files[module('m', i) + ".py"] = "from " + module('m', i + 1) + " import f\n";
    if (i < 17) files[module('n', i) + ".py"] = "from " + module('n', i + 1) + " import f\n";
  }
  files["m16.py"] = "def f():\n    pass\n";
  files["n17.py"] = "def f():\n    pass\n";
  auto repo = index_repo(files);
  // n0 needs 17 hops and fails, while n1 needs 16 and resolves. The p/q cycle and r's self-import
  // end as Unresolved rather than looping.
  expect_members(repo, {
                           {"a", "target", "function c.py:target"},
                           {"p", "loop", "Unresolved"},
                           {"r", "me", "Unresolved"},
                           {"m0", "f", "function m16.py:f"},
                           {"n0", "f", "Unresolved"},
                           {"n1", "f", "function n17.py:f"},
                       });
  Resolver resolver(repo.index);
  // Starting at depth 16, a direct definition still resolves; starting at 17 nothing does.
  EXPECT_EQ(describe(repo.index, resolver.resolve_in_module("c", "target", 16)), "function c.py:target");
  EXPECT_EQ(describe(repo.index, resolver.resolve_in_module("c", "target", 17)), "Unresolved");
}

TEST(Resolver, StarImportsExportTheirModulesPublicNamesOrTheirAll) {
  std::map<std::string, std::string> files = {
      {"pkg/__init__.py",
       "from ._config import *\n"
       "from .extra import *\n"
       "from .empty import *\n"
       "from .later import *\n"
       "from .missing import *\n"
       "def own():\n    pass\n"},
      {"pkg/_config.py",
       "from os import path\n"
       "class Limits:\n    pass\n"
       "def _private():\n    pass\n"
       "VALUE = 1\n"
       "def own():\n    pass\n"
       "def both():\n    pass\n"},
      {"pkg/extra.py",
       "from .more import *\n"
       "__all__ = ['shown', 'nested', 'unbound']\n"
       "def shown():\n    pass\n"
       "def hidden():\n    pass\n"},
      {"pkg/more.py", "def nested():\n    pass\n"},
      {"pkg/empty.py", "__all__ = []\ndef nothing():\n    pass\n"},
      {"pkg/later.py", "def both():\n    pass\ndef last():\n    pass\n"},
      // A cycle of star imports ends; each module still sees the other's names.
      {"c1.py", "from c2 import *\ndef one():\n    pass\n"},
      {"c2.py", "from c1 import *\ndef two():\n    pass\n"},
  };
  // Star chains of 16 and 17 hops from s0 (or t0) to the module defining f.
  for (int i = 0; i <= 17; ++i) {
    std::string n = std::to_string(i), next = std::to_string(i + 1);
    // The s and t chains repeat the 16/17 hop bound for star imports.
    if (i < 16) files["s" + n + ".py"] = "from s" + next + " import *\n";
    if (i < 17) files["t" + n + ".py"] = "from t" + next + " import *\n";
  }
  files["s16.py"] = "def f():\n    pass\n";
  files["t17.py"] = "def f():\n    pass\n";
  auto repo = index_repo(files);
  // An underscore name is not exported, and __all__ limits the export. Through extra's __all__,
  // shown and the nested star-imported name are exported, hidden is not, and unbound stays
  // Unresolved because it is never defined. An empty __all__ exports nothing. For both, the
  // earlier star import wins over the later one, and own defined in the package beats the
  // star-imported one.
  expect_members(repo, {
                           {"pkg", "Limits", "class pkg/_config.py:Limits"},
                           {"pkg", "VALUE", "constant VALUE@pkg/_config.py"},
                           {"pkg", "path", "External"},
                           {"pkg", "_private", "Unresolved"},
                           {"pkg", "own", "function pkg/__init__.py:own"},
                           {"pkg", "shown", "function pkg/extra.py:shown"},
                           {"pkg", "hidden", "Unresolved"},
                           {"pkg", "nested", "function pkg/more.py:nested"},
                           {"pkg", "unbound", "Unresolved"},
                           {"pkg", "nothing", "Unresolved"},
                           {"pkg", "both", "function pkg/_config.py:both"},
                           {"pkg", "last", "function pkg/later.py:last"},
                           {"pkg", "more", "module pkg.more"},
                           {"c1", "two", "function c2.py:two"},
                           {"c2", "one", "function c1.py:one"},
                           {"c1", "three", "Unresolved"},
                           {"s0", "f", "function s16.py:f"},
                           {"t0", "f", "Unresolved"},
                           {"t1", "f", "function t17.py:f"},
                       });
  // Only calls look through the star imports of the file they are written in.
  EXPECT_EQ(at_module_level(repo, "pkg/__init__.py", "Limits"), "Unresolved");
}

TEST(Resolver, WellKnownNamesAndShadowing) {
  auto repo = index_repo({
      {"bases.py",
       "import abc\n"
       "import typing_extensions\n"
       "import builtins\n"
       "from typing import Protocol, Generic\n"
       "from abc import ABCMeta, ABC\n"
       "\n"
       "\n"
       "def uses(object):\n"
       "    print(object)\n"},
      // A repository module called `enum` shadows the outside one.
      {"enum.py", "class Enum:\n    pass\n"},
  });
  // Protocol from typing or typing_extensions is Protocol, and Generic is Neutral. object, bare or
  // from builtins, is Neutral, while other builtins members are External. The bare names print and
  // typing, never imported here, stay Unresolved.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Protocol", "Protocol"},
      {"typing_extensions.Protocol", "Protocol"},
      {"typing_extensions.Generic", "Neutral"},
      {"Generic", "Neutral"},
      {"ABCMeta", "AbcMeta"},
      {"ABC", "Abc"},
      {"abc.ABC", "Abc"},
      {"abc.abstractmethod", "External"},
      {"builtins.object", "Neutral"},
      {"builtins.len", "External"},
      {"object", "Neutral"},
      {"print", "Unresolved"},
      {"typing", "Unresolved"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(at_module_level(repo, "bases.py", name), expected) << name;
  EXPECT_EQ(at_call(repo, "bases.py", 9, "object"), "Unresolved");  // the parameter
  // The repository's enum.py takes the place of the outside module, so a name it lacks is
  // Unresolved, not External.
  expect_members(repo, {{"enum", "Enum", "class enum.py:Enum"}, {"enum", "IntEnum", "Unresolved"}});
}

TEST(Resolver, ModuleLevelKinds) {
  auto repo = index_repo({
      {"settings.py",
       "from other import g\n"
       "TIMEOUT = 30\n"
       "NAME: str = 'x'\n"
       "RETRIES = int('3')\n"
       "def f():\n    pass\n"
       "def f():\n    pass\n"
       "def g():\n    pass\n"
       "class K:\n    pass\n"},
      {"other.py", "def g():\n    pass\n"},
  });
  // A literal, plain or annotated, makes a constant, while a call result does not. Two defs of f,
  // or a def of g plus an import of g, leave the name ambiguous.
  expect_members(repo, {
                           {"settings", "TIMEOUT", "constant TIMEOUT@settings.py"},
                           {"settings", "NAME", "constant NAME@settings.py"},
                           {"settings", "RETRIES", "Unresolved"},
                           {"settings", "f", "Unresolved"},  // defined twice
                           {"settings", "g", "Unresolved"},  // defined and imported
                           {"settings", "K", "class settings.py:K"},
                       });
}

TEST(Resolver, ScopesFollowPythonRules) {
  auto repo = index_repo({
      {"mod.py",
       "def tidy(v):\n"                 // 1
       "    return v\n"                 // 2
       "\n"                             // 3
       "class Cleaner:\n"               // 4
       "    def tidy(self, v):\n"       // 5
       "        return v\n"             // 6
       "    def run(self, v):\n"        // 7
       "        return tidy(v)\n"       // 8
       "    limit = tidy(3)\n"          // 9
       "\n"                             // 10
       "def outer(v):\n"                // 11
       "    from tools import clean\n"  // 12
       "    return clean(v)\n"          // 13
       "\n"                             // 14
       "def other(v):\n"                // 15
       "    from tools import clean\n"  // 16
       "    def clean(x):\n"            // 17
       "        return x\n"             // 18
       "    return clean(v)\n"          // 19
       "\n"                             // 20
       "def nested(v):\n"               // 21
       "    def helper(x):\n"           // 22
       "        return x\n"             // 23
       "    def inner():\n"             // 24
       "        return helper(v)\n"     // 25
       "    return inner()\n"           // 26
       "\n"                             // 27
       "def twice(v):\n"                // 28
       "    def h(x):\n"                // 29
       "        return x\n"             // 30
       "    def h(x):\n"                // 31
       "        return x\n"             // 32
       "    return h(v)\n"              // 33
       "\n"                             // 34
       "def local(v):\n"                // 35
       "    import tools as t\n"        // 36
       "    tidy = v\n"                 // 37
       "    return tidy(t.clean(v))\n"  // 38
       "\n"                             // 39
       "def shadowed(v):\n"             // 40
       "    def fix(x):\n"              // 41
       "        return x\n"             // 42
       "    fix = v\n"                  // 43
       "    return fix(v)\n"            // 44
       "\n"                             // 45
       "def enclosing(v):\n"            // 46
       "    tidy = v\n"                 // 47
       "    def inner():\n"             // 48
       "        return tidy(1)\n"       // 49
       "    return inner()\n"},         // 50
      {"tools.py", "def clean(v):\n    return v\n"},
  });
  // The class body does not enclose its methods: tidy in a method is the module's tidy.
  EXPECT_EQ(at_call(repo, "mod.py", 8, "tidy"), "function mod.py:tidy");
  EXPECT_EQ(at_call(repo, "mod.py", 9, "tidy"), "function mod.py:tidy");
  // An import inside the function body binds clean for that function's calls.
  EXPECT_EQ(at_call(repo, "mod.py", 13, "clean"), "function tools.py:clean");
  // A local import and a nested def of one name: either could be meant.
  EXPECT_EQ(at_call(repo, "mod.py", 19, "clean"), "Unresolved");
  // helper is found in the scope of the enclosing function nested.
  EXPECT_EQ(at_call(repo, "mod.py", 25, "helper"), "function mod.py:nested.helper");
  EXPECT_EQ(at_call(repo, "mod.py", 26, "inner"), "function mod.py:nested.inner");
  // Two defs of h in one function make h ambiguous.
  EXPECT_EQ(at_call(repo, "mod.py", 33, "h"), "Unresolved");
  EXPECT_EQ(at_call(repo, "mod.py", 38, "tidy"), "Unresolved");  // a local variable
  // The alias t from a local import is followed into tools.
  EXPECT_EQ(at_call(repo, "mod.py", 38, "t.clean"), "function tools.py:clean");
  // A nested def and a local variable of one name; a local of the enclosing function.
  EXPECT_EQ(at_call(repo, "mod.py", 44, "fix"), "Unresolved");
  // A plain local of the enclosing function hides the module's tidy from inner.
  EXPECT_EQ(at_call(repo, "mod.py", 49, "tidy"), "Unresolved");
}

TEST(Resolver, AttributesAreFollowedOnlyThroughModules) {
  auto repo = index_repo({
      {"main.py",
       "import os.path\n"
       "import tools\n"
       "class Color:\n"
       "    RED = 1\n"
       "    class Inner:\n"
       "        def run(self):\n"
       "            pass\n"},
      {"tools.py", "def clean(v):\n    return v\nLIMIT = 3\n"},
  });
  // Attributes of classes, nested classes and functions are not followed; only module members are.
  EXPECT_EQ(at_module_level(repo, "main.py", "Color.RED"), "Unresolved");
  EXPECT_EQ(at_module_level(repo, "main.py", "Color.Inner.run"), "Unresolved");
  EXPECT_EQ(at_module_level(repo, "main.py", "os.path.join"), "External");
  EXPECT_EQ(at_module_level(repo, "main.py", "tools.clean"), "function tools.py:clean");
  EXPECT_EQ(at_module_level(repo, "main.py", "tools.clean.cache"), "Unresolved");
  EXPECT_EQ(at_module_level(repo, "main.py", "tools.LIMIT"), "constant LIMIT@tools.py");
  Resolver resolver(repo.index);
  // An empty dotted path resolves to nothing.
  EXPECT_EQ(describe(repo.index, resolver.resolve_path(repo.file("main.py"), 0, {})), "Unresolved");
}

TEST(Resolver, EntryPointValues) {
  auto repo = index_repo({
      {"pkg/__init__.py", ""},
      {"pkg/cli.py", "def main():\n    pass\nclass App:\n    def run(self):\n        pass\n"},
      {"pkg/api.py", "from pkg.cli import main as start\n"},
  });
  Resolver resolver(repo.index);
  FunctionId main = repo.function("pkg/cli.py", "main");
  // A value has the form module:attribute, with optional [extras]. Surrounding spaces and the
  // extras are ignored, and re-exports are followed. Only a module-level function yields an id: a
  // method, a class, a missing colon or attribute, an empty string, an unknown module or leading
  // extras give nullopt.
  const std::vector<std::pair<std::string, std::optional<FunctionId>>> cases = {
      {"pkg.cli:main", main},
      {"  pkg.cli : main  ", main},
      {"pkg.cli:main [extra]", main},
      {"pkg.cli:main[a,b]", main},
      {"pkg.api:start", main},  // through a re-export
      {"pkg.cli:App.run", std::nullopt},
      {"pkg.cli:App", std::nullopt},
      {"pkg.cli", std::nullopt},
      {"main", std::nullopt},
      {"pkg.cli:", std::nullopt},
      {"", std::nullopt},
      {"pkg.missing:main", std::nullopt},
      {"[x] pkg.cli:main", std::nullopt},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(resolver.resolve_entry_point(value), expected) << value;
}

}  // namespace
}  // namespace lw
