/*
 * Tests bind_arguments, which maps a call's arguments onto a Python parameter list, or gives
 * nothing when the call would be rejected or cannot be bound from what the call shows. signature()
 * and call() turn short Python-like strings into Params and a CallSite. describe() prints the
 * resulting binding in parameter order, so each case is one line of text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "checks/shared.h"
#include "support/atoms.h"

namespace lw {
namespace {

// Splits on commas and trims only leading spaces. Empty items are dropped, so "" gives no items,
// which is how empty signatures and argument lists are written.
std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    item.erase(0, item.find_first_not_of(' '));
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

// A signature written as Python writes it: "a, /, b=1, *rest, k=2, **kw" or "*, mode=1".
std::vector<Param> signature(const std::string& text) {
  // "/" turns every parameter seen so far positional-only. "*" or "*rest" makes all later plain
  // parameters keyword-only. For example, "a, /, b=1, *rest, k=2, **kw" gives a positional-only, b
  // positional-or-keyword with a default, rest var-positional, k keyword-only and kw var-keyword.
  std::vector<Param> params;
  bool keyword_only = false;
  for (const auto& item : split_list(text)) {
    if (item == "/") {
      for (auto& p : params) p.kind = ParamKind::PositionalOnly;
      continue;
    }
    if (item == "*") {
      keyword_only = true;
      continue;
    }
    Param p;
    // rfind from position 0 is a prefix test, so "**" is checked before the single "*" branch.
    if (item.rfind("**", 0) == 0) {
      p.name = test::atom(item.substr(2));
      p.kind = ParamKind::VarKeyword;
    } else if (item[0] == '*') {
      p.name = test::atom(item.substr(1));
      p.kind = ParamKind::VarPositional;
      keyword_only = true;
    } else {
      auto eq = item.find('=');
      p.name = test::atom(item.substr(0, eq));
      if (eq != std::string::npos) {
        Atom value = test::atom(item.substr(eq + 1));
        p.default_value = test::test_arena().keep_one(ExprValue{value_form::Literal{value}, value, 1});
      }
      p.kind = keyword_only ? ParamKind::KeywordOnly : ParamKind::PositionalOrKeyword;
    }
    params.push_back(p);
  }
  return params;
}

// A call's argument list: "1, 2, k=3"; "*x" or "**x" is a splat.
CallSite call(const std::string& text) {
  CallSite c;
  c.callee = callee::Plain{test::atom("f")};
  std::vector<CallArg> args;
  for (const auto& item : split_list(text)) {
    // "*xs" and "**kw" both only set has_splat and add no argument, so "1, *xs" yields one
    // argument plus the flag.
    if (item[0] == '*') {
      c.has_splat = true;
      continue;
    }
    CallArg arg;
    auto eq = item.find('=');
    Atom value = test::atom(eq == std::string::npos ? item : item.substr(eq + 1));
    if (eq != std::string::npos) arg.keyword = test::atom(item.substr(0, eq));
    arg.value = ExprValue{value_form::Literal{value}, value, 1};
    args.push_back(arg);
  }
  c.arg_list = test::kept(args, c.line);
  return c;
}

// "a=1 b=2" in parameter order, or "none".
std::string describe(const std::vector<Param>& params, const std::optional<ArgumentBindings>& bound) {
  // "none" means no binding at all, while an empty binding prints "". This separates "*args, **kw"
  // called with nothing (success) from a failure.
  if (!bound) return "none";
  std::string out;
  for (const auto& p : params) {
    auto it = bound->find(p.name);
    // Parameters left to their defaults, and *rest or **kw collectors, are absent from the
    // binding. So "a, b, c=3" with "1, 2" prints "a=1 b=2".
    if (it == bound->end()) continue;
    if (!out.empty()) out += " ";
    out += p.name + "=" + it->second.text;
  }
  return out;
}

struct Case {
  const char* what;
  const char* params;
  const char* args;
  // When bound is true the first parameter is the receiver and is filled implicitly: it is never
  // required and cannot be named again.
  bool bound;
  const char* expected;
};

TEST(BindArguments, FollowsPythonBinding) {
  const Case cases[] = {
      {"positional fill in order", "a, b, c=3", "1, 2", false, "a=1 b=2"},
      {"keyword fills a later parameter", "a, b=2, c=3", "1, c=9", false, "a=1 c=9"},
      {"keyword-only by keyword", "path, *, mode=r", "x, mode=w", false, "path=x mode=w"},
      {"keyword-only cannot take a positional", "path, *, mode=r", "x, w", false, "none"},
      {"too many positionals", "x, y=1", "1, 2, 3", false, "none"},
      {"extra positionals go to *rest", "first, *rest, sep=s", "x, y, z", false, "first=x"},
      {"unknown keyword without **kw", "a, b=1", "1, c=2", false, "none"},
      {"unknown keyword goes to **kw", "a, **kw", "1, c=2", false, "a=1"},
      {"positional-only named by keyword goes to **kw", "a, /, b=2, **kw", "1, a=5", false, "a=1"},
      {"positional-only named by keyword without **kw", "a, /, b=2", "1, a=5", false, "none"},
      {"the same parameter twice", "x, y=0", "1, x=2", false, "none"},
      {"the same keyword twice", "x=0", "x=1, x=2", false, "none"},
      {"missing required parameter", "x, y, z=0", "1", false, "none"},
      {"required keyword-only missing", "*, k", "", false, "none"},
      {"*args and **kw need nothing", "*args, **kw", "", false, ""},
      {"a splat at the call", "a, b=1", "1, *xs", false, "none"},
      {"a double splat at the call", "a, b=1", "1, **kw", false, "none"},
      {"bound: positionals start after the receiver", "self, x, y=1", "1, 2", true, "x=1 y=2"},
      {"bound: the receiver is never required", "self, x=1", "", true, ""},
      {"bound: one positional too many", "self, n", "a, b", true, "none"},
      {"bound: the receiver cannot be named again", "self, n=1", "self=2", true, "none"},
      {"bound: a function without parameters", "", "", true, ""},
      {"not bound: the first parameter is filled explicitly", "self, n=1", "t, 5", false, "self=t n=5"},
      {"a signature that repeats a name", "a, a=1", "1", false, "none"},
  };
  for (const auto& c : cases) {
    const auto params = signature(c.params);
    const CallSite site = call(c.args);
    EXPECT_EQ(describe(params, bind_arguments(params, site, c.bound)), c.expected) << c.what;
  }
}

TEST(BindArguments, CarriesTheCallsOwnValues) {
  const auto params = signature("a, b=1, c=2");
  CallSite site;
  site.callee = callee::Plain{test::atom("f")};
  site.line = 6;  // the call's line: its arguments are on lines 7 and 9
  site.arg_list = test::kept(
      std::vector<CallArg>{
          {ExprValue{value_form::Name{test::dotted("x.y")}, test::atom("x.y"), 7}, Atom()},
          {ExprValue{value_form::Literal{test::atom("'s'")}, test::atom("\"s\""), 9}, test::atom("c")},
      },
      site.line);
  auto bound = bind_arguments(params, site, false);
  ASSERT_TRUE(bound);
  // b gets only its default, so it has no entry in the binding.
  ASSERT_EQ(bound->count("b"), 0u);
  const ExprValue& a = bound->at("a");
  const ExprValue& c = bound->at("c");
  EXPECT_EQ(a.text, "x.y");
  EXPECT_EQ(a.line, 7u);
  ASSERT_TRUE(std::holds_alternative<value_form::Name>(a.form));
  EXPECT_EQ(join_dotted(std::get<value_form::Name>(a.form).name), "x.y");
  EXPECT_EQ(c.text, "\"s\"");
  EXPECT_EQ(c.line, 9u);
  ASSERT_TRUE(std::holds_alternative<value_form::Literal>(c.form));
  // The literal's canonical form ('s') differs from its source text ("s"); both must come through
  // from the call unchanged.
  EXPECT_EQ(std::get<value_form::Literal>(c.form).canonical, "'s'");
}

}  // namespace
}  // namespace lw
