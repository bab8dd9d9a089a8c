#include "index/plain_calls.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "index/index_support.h"

namespace lw {
namespace {

// The callees of the calls a run holds, and for each function with a body call, which of
// them it is.
std::string held_calls(const std::string& source) {
  FileIndex f = test::must_index(source);
  drop_plain_calls_reaching_nothing(f);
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
TEST(PlainCalls, OnlyPlainCallsThatCanReachNoFunctionGo) {
  struct Case {
    const char* what;
    const char* source;
    const char* held;
  } cases[] = {
      {"builtins", "print(len(x))\nisinstance(x, int)\n", ""},
      {"a module-level function, defined after the call", "f()\ndef f(): pass\n", "Plain f"},
      {"a module-level variable or class", "g = make\ng()\nclass K: pass\nK()\n", "Plain g; Plain K"},
      {"imported names", "from m import g\nimport h\ng()\nh()\n", "Plain g; Plain h"},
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
      {"names imported in a function", "def a():\n    from m import g\n    import h\n    g()\n    h()\n", "Plain g"},
      {"a module-level name shadowed by a parameter", "def f(): pass\ndef a(f):\n    f()\n    return 1\n", ""},
      {"a name bound only off the path", "def a():\n    h = 1\ndef b():\n    h()\n    return 1\n", ""},
      {"a star import keeps every call", "from m import *\nlen(x)\nundefined()\n", "Plain len; Plain undefined"},
      {"a star import inside a function keeps every call", "def a():\n    from m import *\nlen(x)\n", "Plain len"},
      {"the calls in an argument are judged one by one", "print(f(1))\ndef f(x): pass\n", "Plain f"},
  };
  for (const auto& c : cases) EXPECT_EQ(held_calls(c.source), c.held) << c.what;
}

// A body call stays whatever it calls, and still points at its call once those before it go.
TEST(PlainCalls, BodyCallsStayAndFollowTheirCall) {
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
  EXPECT_EQ(held_calls("class C:\n"
                       "    def m(self):\n"
                       "        return helper(self)\n"),
            "Plain helper | m -> Plain helper");
}

}  // namespace
}  // namespace lw
