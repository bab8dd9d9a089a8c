/*
 * Tests the rules that exempt a function from reports: is_exempt over every indexed function,
 * public-path globs, dunder and private name classes, and the resolution of entry-point strings.
 * exempt_names calls is_exempt for each FunctionId. It passes a Callers built from the index and a
 * CheckConfig holding the Config with a GlobSet of its public globs. Each test can then compare
 * one set of path:qualified-name strings.
 */
#include "checks/exempt.h"

#include <gtest/gtest.h>

#include <set>

#include "resolve/repo_fixture.h"

namespace lw {
namespace {

using test::index_repo;

// One module with a function for each exemption reason: decorators, abstract and protocol methods,
// a dunder, a keep comment with a reason, __all__, a name spelled as a string, use as a value, and
// a class passed to a call. plain, K.st, K.__init__, kept_no_reason and main_only appear in no
// expected set.
const char* kLib =
    "import abc\n"
    "import functools\n"
    "from functools import cache\n"
    "from typing import Protocol\n"
    "import registry\n"
    "\n"
    "def plain():\n    pass\n"
    "@functools.cache\ndef fcache():\n    pass\n"
    "@cache\ndef bare_cache():\n    pass\n"
    "@functools.lru_cache\ndef lru():\n    pass\n"
    "@functools.cache_info\ndef cinfo():\n    pass\n"
    "@cache\n@registry.hook\ndef two():\n    pass\n"
    "@(lambda f: f)\ndef weird():\n    pass\n"
    "class K:\n"
    "    @staticmethod\n    def st():\n        pass\n"
    "    @abc.abstractmethod\n    def ab(self):\n        pass\n"
    "    def __eq__(self, other):\n        pass\n"
    "    def __init__(self):\n        pass\n"
    "class P(Protocol):\n"
    "    def proto(self):\n        pass\n"
    "class Passed:\n"
    "    def __init__(self):\n        pass\n"
    "def kept():  # lopwick: keep used by plugins\n    pass\n"
    "def kept_no_reason():  # lopwick: keep\n    pass\n"
    "__all__ = ['listed']\n"
    "def listed():\n    pass\n"
    "def spelled():\n    pass\n"
    "def as_value():\n    pass\n"
    "def main_only():\n    pass\n"
    "handlers = [as_value]\n"
    "registry.add(Passed)\n"
    "getattr(registry, 'spelled')\n";

struct Exempted {
  test::IndexedRepo repo;
  std::set<std::string> names;
};

// The qualified names (with their file) of every function is_exempt holds for.
std::set<std::string> exempt_names(const test::IndexedRepo& repo, const Config& config) {
  Callers callers(repo.index);
  CheckConfig cfg{&config, GlobSet(config.public_)};
  std::set<std::string> out;
  for (FunctionId f = 0; f < repo.index.functions.size(); ++f) {
    if (is_exempt(callers, f, cfg)) {
      const auto& fn = repo.index.functions[f];
      // Gives for example lib.py:K.ab, the file path joined to the name qualified by its class.
      out.insert(repo.index.files[fn.file].path + ":" + qualified_name(repo.index, fn));
    }
  }
  return out;
}

TEST(Exempt, DecoratorsAgainstIgnoreDecorators) {
  auto repo = index_repo({{"lib.py", kLib}});
  // Functions exempt for reasons other than their decorators, so they stay in every configuration
  // below. weird's decorator is a lambda expression, and no ignore entry reaches it.
  const std::set<std::string> always = {
      "lib.py:weird", "lib.py:K.ab",   "lib.py:K.__eq__", "lib.py:P.proto",  "lib.py:Passed.__init__",
      "lib.py:kept",  "lib.py:listed", "lib.py:spelled",  "lib.py:as_value",
  };
  // extra is taken by value, so each call adds the always set to a fresh copy.
  auto with = [&](std::set<std::string> extra) {
    extra.insert(always.begin(), always.end());
    return extra;
  };
  Config config;
  // Without ignore-decorators every decorated function is exempt.
  EXPECT_EQ(exempt_names(repo, config),
            with({"lib.py:fcache", "lib.py:bare_cache", "lib.py:lru", "lib.py:cinfo", "lib.py:two"}));
  // Ignoring cache drops both functools.cache and a bare @cache, but not lru_cache or cache_info.
  // two stays because its registry.hook decorator is not ignored.
  config.ignore_decorators = {"cache"};
  EXPECT_EQ(exempt_names(repo, config), with({"lib.py:lru", "lib.py:cinfo", "lib.py:two"}));
  config.ignore_decorators = {"cache", "registry.hook"};
  // With registry.hook ignored as well, two has no decorator left that keeps it exempt.
  EXPECT_EQ(exempt_names(repo, config), with({"lib.py:lru", "lib.py:cinfo"}));
  // Decorators are matched as written: a bare `cache` is not `functools.cache`.
  config.ignore_decorators = {"functools.cache"};
  // Only fcache is dropped; bare_cache and two are written with a bare @cache, which this entry
  // does not match.
  EXPECT_EQ(exempt_names(repo, config), with({"lib.py:bare_cache", "lib.py:lru", "lib.py:cinfo", "lib.py:two"}));
  // An empty entry never matches the empty text of an undotted decorator.
  config.ignore_decorators = {"", "cache", "registry.hook", "lru_cache", "cache_info"};
  // Every decorator is now named, so only the always set is left, weird included.
  EXPECT_EQ(exempt_names(repo, config), with({}));
}

TEST(Exempt, FileRolesPublicPathsAndCallerSets) {
  auto repo = index_repo({
      {"tests/test_lib.py", "def helper():\n    pass\n"},
      {"docs/example.py", "def shown():\n    pass\n"},
      {"src/mypkg/api/y.py", "def api():\n    pass\n"},
      {"vendor/src/mypkg/api/x.py", "def copied():\n    pass\n"},
      {"src/mypkg/core.py", "def core():\n    pass\n"},
      {"pkg/__init__.py", "from .impl import run\n"},
      {"pkg/impl.py", "def run():\n    pass\ndef free():\n    pass\n"},
      {"tree.py",
       "class A:\n    def save(self):\n        pass\n"
       "class B(A):\n    def save(self):\n        pass\n"
       "import handlers\n"
       "def go(name):\n    return getattr(handlers, name)\n"},
      {"handlers.py", "def on_x():\n    pass\n"},
  });
  Config config;
  config.public_ = {"src/mypkg/api/**"};
  // Expected are the test and docs functions, both modules under the public glob, run (re-exported
  // by pkg/__init__.py), A.save (overridden in B) and on_x. free, core and B.save are not exempt.
  EXPECT_EQ(exempt_names(repo, config), (std::set<std::string>{
                                            "tests/test_lib.py:helper",
                                            "docs/example.py:shown",
                                            "src/mypkg/api/y.py:api",
                                            "vendor/src/mypkg/api/x.py:copied",
                                            "pkg/impl.py:run",
                                            "tree.py:A.save",
                                            "handlers.py:on_x",
                                        }));
  Config none;
  // Without public globs the api module loses its exemption.
  EXPECT_FALSE(exempt_names(repo, none).count("src/mypkg/api/y.py:api"));
}

TEST(Exempt, PublicPathGlobs) {
  GlobSet globs(std::vector<std::string>{"src/mypkg/api/**", "cli.py"});
  EXPECT_TRUE(is_public_path("src/mypkg/api/a.py", globs));
  EXPECT_TRUE(is_public_path("src/mypkg/api/deep/b.py", globs));
  // The glob also matches with a vendor/ prefix in front, and a bare cli.py matches in any
  // directory.
  EXPECT_TRUE(is_public_path("vendor/src/mypkg/api/a.py", globs));
  EXPECT_TRUE(is_public_path("tools/cli.py", globs));
  EXPECT_FALSE(is_public_path("src/mypkg/core.py", globs));
  EXPECT_FALSE(is_public_path("src/mypkg/api.py", globs));
  // An empty GlobSet matches no path.
  EXPECT_FALSE(is_public_path("a.py", GlobSet()));
}

TEST(Exempt, NameClasses) {
  struct Case {
    const char* name;
    bool dunder;
    bool private_name;
  };
  // Cases for both classes. Two or more underscores on their own count as dunder. __init__ is a
  // dunder but x__ is not. A single leading underscore makes a private name, and so do __x and
  // _repr_html_. The empty name is neither.
  const Case cases[] = {
      {"", false, false},     {"_", false, true},           {"__", true, false},   {"___", true, false},
      {"_load", false, true}, {"__x", false, true},         {"x__", false, false}, {"__init__", true, false},
      {"load", false, false}, {"_repr_html_", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_dunder(c.name), c.dunder) << c.name;
    EXPECT_EQ(is_private_name(c.name), c.private_name) << c.name;
  }
}

TEST(Exempt, EntryPointSetHoldsOnlyModuleFunctions) {
  auto repo = index_repo({
      {"pkg/__init__.py", "from pkg.cli import main as start\n"},
      {"pkg/cli.py", "def main():\n    pass\nclass App:\n    def run(self):\n        pass\nLIMIT = 3\n"},
  });
  Resolver resolver(repo.index);
  // Only pkg.cli:main and the re-export pkg:start, with its extra dropped, resolve to a
  // module-level function, and both give the same one. Methods, classes, constants, a bare module
  // and an unknown module add nothing.
  EntryPointSet set = build_entry_point_set(resolver, {"pkg.cli:main", "pkg:start [extra]", "pkg.cli:App.run",
                                                       "pkg.cli:App", "pkg.cli:LIMIT", "pkg.cli", "nowhere:main"});
  EXPECT_EQ(set, EntryPointSet{repo.function("pkg/cli.py", "main")});
}

}  // namespace
}  // namespace lw
