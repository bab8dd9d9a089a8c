#include "index/call_filter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "index/index_support.h"

namespace lw {
namespace {

// The callees of the calls a run holds, and for each function with a body call, which of
// them it is.
// The snippet is mod.py in a repository that also holds pkg/, local.py and ns/sub/mod.py.
std::string held_calls(const std::string& source) {
  static const ModuleSet modules({"mod.py", "pkg/__init__.py", "pkg/helpers.py", "local.py", "ns/sub/mod.py"}, {""});
  FileIndex f = test::must_index(source);
  drop_calls_reaching_nothing(f, modules);
  std::string out;
  for (const CallSite& c : f.calls) out += (out.empty() ? "" : "; ") + test::show(c.callee);
  for (const FunctionDef& fn : f.functions) {
    if (fn.body_call) out += " | " + std::string(fn.name) + " -> " + test::show(f.calls[*fn.body_call].callee);
  }
  return out;
}

// A plain call goes when nothing on its scope's path binds the name, or when the function that
// does binds it as a parameter, a variable, a class or a module; whatever might reach a
// function of the repository stays.
TEST(CallFilter, OnlyPlainCallsThatCanReachNoFunctionGo) {
  struct Case {
    const char* what;
    const char* source;
    const char* held;
  } cases[] = {
      {"builtins", "print(len(x))\nisinstance(x, int)\n", ""},
      {"a module-level function, defined after the call", "f()\ndef f(): pass\n", "Plain f"},
      {"a module-level variable or class", "g = make\ng()\nclass K: pass\nK()\n", "Plain g; Plain K"},
      {"imported names", "from pkg.helpers import g\nimport pkg\ng()\npkg()\n", "Plain g"},
      {"attribute calls", "os.path.join(a)\nx.m()\n", "Dotted os.path join; Dotted x m"},
      {"a parameter", "def a(cb):\n    cb()\n    return 1\n", ""},
      {"a nested function", "def a():\n    def inner(): pass\n    inner()\n", "Plain inner"},
      {"a nested function defined twice", "def a(x):\n    def inner(): pass\n    def inner(): pass\n    inner()\n", ""},
      {"a nested function also assigned", "def a():\n    def inner(): pass\n    inner = wrap(inner)\n    inner()\n",
       ""},
      {"a name of an enclosing function", "def a():\n    h = 1\n    def b():\n        h()\n        return 1\n", ""},
      {"a nested function of an enclosing function",
       "def a():\n    def h(): pass\n    def b():\n        h()\n        return 1\n", "Plain h"},
      {"a class body is passed over",
       "def h(): pass\nclass C:\n    h = 1\n    def m(self):\n        h()\n        return 1\n", "Plain h"},
      {"a class defined in a function", "def a():\n    class K: pass\n    K()\n", ""},
      {"names imported in a function",
       "def a():\n    from pkg.helpers import g\n    import pkg\n    g()\n    pkg()\n    return 1\n", "Plain g"},
      {"a module-level name shadowed by a parameter", "def f(): pass\ndef a(f):\n    f()\n    return 1\n", ""},
      {"a name bound only off the path", "def a():\n    h = 1\ndef b():\n    h()\n    return 1\n", ""},
      {"a star import keeps every call", "from m import *\nlen(x)\nundefined()\n", "Plain len; Plain undefined"},
      {"a star import inside a function keeps every call", "def a():\n    from m import *\nlen(x)\n", "Plain len"},
      {"the calls in an argument are judged one by one", "print(f(1))\ndef f(x): pass\n", "Plain f"},
  };
  for (const auto& c : cases) EXPECT_EQ(held_calls(c.source), c.held) << c.what;
}

// A call goes when its name, or its receiver's first name, is a module or a name imported from
// a module that the repository cannot hold, unless the checks know that module by name; a
// module of the repository, a package above one, and any name the file binds otherwise keep it.
TEST(CallFilter, CallsIntoModulesOutsideTheRepositoryGo) {
  struct Case {
    const char* what;
    const char* source;
    const char* held;
  } cases[] = {
      {"modules and names from outside",
       "import os\nimport os.path as osp\nfrom json import dumps\nos.path.join(a)\n"
       "osp.join(a)\ndumps(v)\nos.getcwd()\ndumps.x.y()\n",
       ""},
      {"imports in a function", "def a():\n    import json\n    json.dumps(1)\n    return 1\n", ""},
      {"the repository's modules",
       "import pkg\nimport pkg.helpers as h\nfrom pkg import helpers\nfrom local import f\n"
       "pkg.helpers.g()\nh.g()\nhelpers.g()\nf()\n",
       "Dotted pkg.helpers g; Dotted h g; Dotted helpers g; Plain f"},
      {"a package known only from a module below it", "import ns\nfrom ns import sub\nns.sub.mod.f()\nsub.mod.f()\n",
       "Dotted ns.sub.mod f; Dotted sub.mod f"},
      {"a relative import of the repository", "from . import local\nfrom .local import f\nlocal.f()\nf()\n",
       "Dotted local f; Plain f"},
      {"modules the checks know by name", "import abc\nimport typing\nabc.ABC.register(C)\ntyping.cast(x, y)\n",
       "Dotted abc.ABC register; Dotted typing cast"},
      {"a definition hides an import", "from json import dumps\ndef dumps(v): pass\ndumps(1)\n", "Plain dumps"},
      {"a parameter named like a module", "import os\ndef a(os):\n    os.m()\n    return 1\n", "Dotted os m"},
      {"a star import keeps every call", "from m import *\nimport os\nos.getcwd()\n", "Dotted os getcwd"},
  };
  for (const auto& c : cases) EXPECT_EQ(held_calls(c.source), c.held) << c.what;
}

// The modules a repository may hold, from its files' paths under its source roots.
TEST(ModuleSet, HoldsEveryModuleAndPackageOfThePaths) {
  const ModuleSet modules({"src/app/core.py", "src/app/__init__.py", "tools/run.py", "setup.py", "bad-name/x.py"},
                          {"", "src/"});
  for (const char* held : {"app", "app.core", "src", "src.app", "src.app.core", "tools", "tools.run", "setup"})
    EXPECT_TRUE(modules.may_hold(held)) << held;
  for (const char* outside : {"ap", "app.cor", "core", "run", "x", "bad-name", "os", ""})
    EXPECT_FALSE(modules.may_hold(outside)) << outside;
}

// A body call stays whatever it calls, and still points at its call once those before it go.
TEST(CallFilter, BodyCallsStayAndFollowTheirCall) {
  EXPECT_EQ(held_calls("print(1)\n"
                       "def wrap(x):\n"
                       "    return len(x)\n"
                       "print(2)\n"
                       "def other(y):\n"
                       "    return go(y)\n"
                       "def go(y): pass\n"
                       "def apply(cb, y):\n"
                       "    return cb(y)\n"),
            "Plain len; Plain go; Plain cb | wrap -> Plain len | other -> Plain go | apply -> Plain cb");
  EXPECT_EQ(held_calls("import os\n"
                       "def join(p):\n"
                       "    return os.path.join(p)\n"
                       "os.getcwd()\n"),
            "Dotted os.path join | join -> Dotted os.path join");
  EXPECT_EQ(held_calls("class C:\n"
                       "    def m(self):\n"
                       "        return helper(self)\n"),
            "Plain helper | m -> Plain helper");
}

}  // namespace
}  // namespace lw
