// Call sites: callee forms, arguments, reflection names, getattr sites, `.register`.
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "index/index_support.h"

namespace lw {
namespace {

using test::must_index;
using test::show;

std::vector<std::string> calls(const FileIndex& f) {
  std::vector<std::string> out;
  for (const auto& c : f.calls) out.push_back(show(c));
  return out;
}

// The callee of the last call recorded in `body`, indented into a method of class C
// (class id 0), so that self names apply.
std::string callee_in_method(const std::string& statement) {
  FileIndex f = must_index("class C:\n    def m(self):\n        " + statement + "\n");
  if (f.calls.empty()) return "<none>";
  return show(f.calls.back().callee);
}

TEST(CallSite, CalleeForms) {
  struct Case {
    const char* statement;
    const char* callee;
  } cases[] = {
      {"f()", "Plain f"},
      {"mod.f()", "Dotted mod f"},
      {"a.b.C()", "Dotted a.b C"},
      {"obj.items.save()", "Dotted obj.items save"},
      {"self.load()", "Self 0 load"},
      {"self.a.load()", "Dotted self.a load"},
      {"super().__init__()", "Super 0 __init__"},
      {"super(C, self).m()", "Super 0 m"},
      {"self()", "Any __init__"},
      {"self.__class__()", "Any __init__"},
      {"f()()", "Any __init__"},
      {"items[0].save()", "Any save"},
      {"f().m()", "Any m"},
      {"x[0][1].m()", "Any m"},
      {"(lambda: 0)()", "<none>"},
      {"x[0]()", "<none>"},
      {"(f)()", "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(callee_in_method(c.statement), c.callee) << c.statement;

  // Outside a method there is no self name.
  FileIndex f = must_index(
      "super().m()\n"
      "self.m()\n"
      "cls()\n"
      "class C:\n"
      "    @classmethod\n"
      "    def make(cls):\n"
      "        cls()\n"
      "        def inner():\n"
      "            cls.other()\n"
      "        return cls.build()\n");
  EXPECT_EQ(calls(f), (std::vector<std::string>{"Plain super()", "Any m()", "Dotted self m()", "Plain cls()",
                                                "Any __init__()", "Dotted cls other()", "Self 0 build()"}));
}

TEST(CallSite, SelfAndSuperUseTheMethodsClass) {
  FileIndex f = must_index(
      "class A:\n"
      "    pass\n"
      "class B(A):\n"
      "    def m(self):\n"
      "        super().m()\n"
      "        self.n()\n");
  // `super()` itself is a plain call, recorded before the call made through it.
  EXPECT_EQ(calls(f), (std::vector<std::string>{"Plain super()", "Super 1 m()", "Self 1 n()"}));
  EXPECT_EQ(f.calls[1].scope, 3u);
}

TEST(CallSite, Arguments) {
  FileIndex f = must_index(
      "f(1, x, k=\"a\")\n"
      "f(*args)\n"
      "f(**opts, k=1)\n"
      "f(a,  # why\n"
      "  *rest, b=2)\n");
  ASSERT_EQ(f.calls.size(), 4u);
  EXPECT_EQ(show(f.calls[0]), "Plain f(Literal 1 `1` @1, Name x `x` @1, k=Literal \"a\" `\"a\"` @1)");
  EXPECT_FALSE(f.calls[0].has_splat);
  EXPECT_EQ(show(f.calls[1]), "Plain f()");
  EXPECT_TRUE(f.calls[1].has_splat);
  EXPECT_EQ(show(f.calls[2]), "Plain f(k=Literal 1 `1` @3)");
  EXPECT_TRUE(f.calls[2].has_splat);
  EXPECT_EQ(show(f.calls[3]), "Plain f(Name a `a` @4, b=Literal 2 `2` @5)");
  EXPECT_TRUE(f.calls[3].has_splat);
  EXPECT_EQ(f.calls[3].line, 4u);
  // Splatted names are walked, keyword names are not.
  EXPECT_EQ(test::texts(f.value_uses), (std::vector<std::string>{"x", "args", "opts", "a", "rest"}));
}

TEST(CallSite, GeneratorArgumentIsOneValue) {
  FileIndex f = must_index("total(x * 2 for x in data)\n");
  ASSERT_EQ(f.calls.size(), 1u);
  EXPECT_EQ(show(f.calls[0]), "Plain total(Other `` @1)");
  EXPECT_TRUE(f.top_level.empty());  // the loop variable is not a module-level name
  EXPECT_EQ(test::texts(f.value_uses), (std::vector<std::string>{"x", "data"}));
}

TEST(CallSite, NestedCallsAreRecordedBeforeTheirCaller) {
  FileIndex f = must_index("outer(inner(deep()), other())\n");
  EXPECT_EQ(calls(f), (std::vector<std::string>{"Plain deep()", "Plain inner(Other `` @1)", "Plain other()",
                                                "Plain outer(Other `` @1, Other `` @1)"}));
}

// Only the call that is a function's whole body keeps the text of arguments that are neither
// literals nor names: a wrapper finding shows them. Elsewhere they would be a second copy of
// most of the source.
TEST(CallSite, OtherTextsAreKeptOnlyForABodyCall) {
  FileIndex f = must_index(
      "def wrap(a):\n"
      "    return total(x * 2 for x in a)\n"
      "def keyed(a):\n"
      "    return g(a + 1, key=[a], name=a, flag=True)\n"
      "def longer(a):\n"
      "    g(a + 1)\n"
      "    return g(a + 1)\n"
      "g(h(a + 1), key=[a])\n");
  EXPECT_EQ(calls(f),
            (std::vector<std::string>{
                "Plain total(Other `(x * 2 for x in a)` @2)",
                "Plain g(Other `a + 1` @4, key=Other `[a]` @4, name=Name a `a` @4, flag=Literal True `True` @4)",
                "Plain g(Other `` @6)",
                "Plain g(Other `` @7)",
                "Plain h(Other `` @8)",
                "Plain g(Other `` @8, key=Other `` @8)",
            }));
}

// `prefix_00_call(prefix_01_call(... prefix_<n-1>_call('yyy…') ...))`, a 70-byte literal
// inside n calls.
const std::string kLongLiteral = "'" + std::string(68, 'y') + "'";
std::string call_chain(const std::string& prefix, int n) {
  std::string text;
  for (int level = 0; level < n; ++level) {
    text += prefix + "_" + (level < 10 ? "0" : "") + std::to_string(level) + "_call(";
  }
  return text + kLongLiteral + std::string(static_cast<size_t>(n), ')');
}

// An argument's text is kept whole unless its call lies inside 32 or more open values (the
// calls and parameter defaults around it); it is then cut to 64 bytes and an ellipsis. Each
// call and default closes what it opened, so chains after the first are cut from the same
// depth: the literal inside 32 calls (31 around its own) whole, inside 33 cut.
TEST(CallSite, ArgumentTextsAreCutOnlyInsideDeepNesting) {
  const int n = 40;
  const std::string after = call_chain("whole", 32) + "\n" + call_chain("cut_s", 33) + "\n";
  const std::string cut = kLongLiteral.substr(0, 64) + "\u2026";
  for (const std::string& first : {call_chain("first", n) + "\n", "def h(a=" + call_chain("first", n) + "): pass\n",
                                   "f(k=" + call_chain("first", n) + ")\n"}) {
    FileIndex f = must_index(first + after);
    std::map<std::string, std::string> innermost;  // chain -> the literal's text
    for (const CallSite& call : f.calls) {
      std::string callee = show(call.callee);  // "Plain first_07_call"
      if (callee.find("_call") == std::string::npos || call.args().size() != 1) continue;
      const ExprValue& arg = call.args()[0].value;
      if (std::holds_alternative<value_form::Literal>(arg.form)) {
        innermost[callee.substr(6, 5)] = std::string(arg.text);
      } else {
        EXPECT_TRUE(arg.text.empty()) << callee;  // a call, in a call that is no function's body
      }
    }
    EXPECT_EQ(innermost, (std::map<std::string, std::string>{{"first", cut}, {"whole", kLongLiteral}, {"cut_s", cut}}))
        << first.substr(0, 20);
  }
}

TEST(CallSite, UnrecordedCalleesAreStillWalked) {
  FileIndex f = must_index("(lambda: g(y))()\nhandlers[key](arg)\n");
  EXPECT_EQ(calls(f), (std::vector<std::string>{"Plain g(Name y `y` @1)"}));
  EXPECT_EQ(test::texts(f.value_uses), (std::vector<std::string>{"y", "handlers", "key", "arg"}));
}

TEST(CallSite, ReflectionNames) {
  FileIndex f = must_index(
      "patch('pkg.mod.load')\n"
      "mock.patch(\"pkg.mod.Reader\", new=1)\n"
      "patch.object(Cls, 'meth')\n"
      "getattr(obj, 'name', 'fallback value')\n"
      "setattr(obj, 'attr', 1)\n"
      "hasattr(obj, 'probe')\n"
      "getattr(obj, name='kw')\n"
      "other(obj, 'ignored')\n"
      "patch('trailing.')\n"
      "patch(f'{x}.y')\n");
  EXPECT_EQ(test::texts(f.string_names), (std::vector<std::string>{"load", "Reader", "meth", "name", "attr", "probe"}));
}

TEST(CallSite, ComputedGetattrSites) {
  FileIndex f = must_index(
      "getattr(mod, name)\n"
      "getattr(mod, 'x')\n"
      "getattr(a.b, f'{x}')\n"
      "getattr(a[0].b, name)\n"
      "getattr(make(), name)\n"
      "getattr(mod)\n"
      "getattr(mod, name=n)\n"
      "def f(o):\n"
      "    return getattr(o, n, None)\n");
  ASSERT_EQ(f.getattr_sites.size(), 4u);
  EXPECT_EQ(show(f.getattr_sites[0].target), "mod");
  EXPECT_EQ(show(f.getattr_sites[1].target), "a.b");
  EXPECT_EQ(show(f.getattr_sites[2].target), "a.b");
  EXPECT_EQ(show(f.getattr_sites[3].target), "o");
  EXPECT_EQ(f.getattr_sites[0].scope, 0u);
  EXPECT_EQ(f.getattr_sites[3].scope, 1u);
  EXPECT_EQ(test::texts(f.string_names), std::vector<std::string>{"x"});
}

TEST(CallSite, RegisterReceivers) {
  FileIndex f = must_index(
      "Registry.register(Impl)\n"
      "plugins.hooks.register\n"
      "items[0].register(x)\n"
      "make().register(y)\n"
      "@codecs.register\n"
      "def search(name): pass\n");
  EXPECT_EQ(test::texts(f.registered_names), (std::vector<std::string>{"Registry", "hooks", "items", "codecs"}));
  // `register` is a value use only where it is read without a call; each name is listed once.
  size_t registers = 0;
  for (const auto& u : f.value_uses) registers += u == "register";
  EXPECT_EQ(registers, 1u);
  FileIndex called = must_index("Registry.register(Impl)\nitems[0].register(x)\n");
  for (const auto& u : called.value_uses) EXPECT_NE(u, "register");
}

TEST(CallSite, MainGuardAndScopeOfCalls) {
  FileIndex f = must_index(
      "def main():\n"
      "    run()\n"
      "if __name__ == '__main__':\n"
      "    main()\n");
  ASSERT_EQ(f.calls.size(), 2u);
  EXPECT_EQ(f.calls[0].scope, 1u);
  EXPECT_FALSE(f.calls[0].in_main_guard);
  EXPECT_EQ(f.calls[1].scope, 0u);
  EXPECT_TRUE(f.calls[1].in_main_guard);
  EXPECT_EQ(f.calls[1].line, 4u);
}

}  // namespace
}  // namespace lw
