/*
 * Tests the helpers that judge whether a call hands a wrapper function's own parameters straight
 * on. wrapper_shape turns a FunctionDef into a receiver name plus its remaining parameters.
 * passes_through and same_arguments test call arguments against that shape, and is_short_literal,
 * is_constant_name and argument_text classify or print single arguments. The local builders make
 * ExprValue, FunctionDef and CallSite values from plain strings through the test atoms and arena,
 * so each case reads like source text.
 */
#include <gtest/gtest.h>

#include "checks/pass_through/wrapper.h"
#include "support/atoms.h"

namespace lw {
namespace {

using test::atom;
using test::kept;

// Interns each part, keeps the dotted name in the test arena, and uses its join_dotted form as the
// value's text, so name({"self", "conn"}) carries the two parts joined.
ExprValue name(std::initializer_list<std::string_view> parts) {
  std::vector<Atom> atoms;
  for (auto p : parts) atoms.push_back(atom(p));
  DottedName dotted = DottedName::keep(test::test_arena(), atoms);
  return ExprValue{value_form::Name{dotted}, atom(join_dotted(dotted)), 1};
}
// The same atom serves as the literal's form and as its text; is_short_literal measures that text.
ExprValue literal(const std::string& text) { return ExprValue{value_form::Literal{atom(text)}, atom(text), 1}; }
// Other carries no form data, only text, which is what argument_text prints for it.
ExprValue other(const std::string& text) { return ExprValue{value_form::Other{}, atom(text), 1}; }

// Every parameter is positional-or-keyword with a null first field, so the tests vary only the
// method kind and the names.
FunctionDef function(MethodKind kind, const std::vector<std::string>& names) {
  FunctionDef f;
  f.method_kind = kind;
  std::vector<Param> params;
  params.reserve(names.size());
  for (const auto& p : names) params.push_back(Param{nullptr, atom(p), ParamKind::PositionalOrKeyword});
  f.params = kept(params);
  return f;
}

// The callee is always the plain name g; only the argument list matters to the functions under
// test, and it is kept with the call's line.
CallSite call(const std::vector<CallArg>& args) {
  CallSite c;
  c.callee = callee::Plain{atom("g")};
  c.arg_list = kept(args, c.line);
  return c;
}

// A positional argument has an empty keyword atom; kw fills it, and same_arguments matches by that
// name.
CallArg pos(ExprValue v) { return CallArg{v, Atom()}; }
CallArg kw(const std::string& k, ExprValue v) { return CallArg{v, atom(k)}; }

// The first parameter becomes self_name only for Instance and ClassMethod and is then left out of
// own_params; a static method keeps every parameter, and an instance method with no parameters has
// no self_name.
TEST(Wrapper, SelfNameOnlyForInstanceAndClassMethods) {
  EXPECT_EQ(wrapper_shape(function(MethodKind::Instance, {"this", "x"})).self_name, "this");
  EXPECT_EQ(wrapper_shape(function(MethodKind::ClassMethod, {"cls"})).own_params, std::vector<std::string>{});
  EXPECT_FALSE(wrapper_shape(function(MethodKind::StaticMethod, {"a", "b"})).self_name);
  EXPECT_EQ(wrapper_shape(function(MethodKind::StaticMethod, {"a", "b"})).own_params,
            (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(wrapper_shape(function(MethodKind::Instance, {})).self_name);
}

// For an instance method a bare parameter, self, or self with exactly one attribute passes
// through; a longer chain, an attribute of an ordinary parameter, an unknown name or a literal
// does not.
TEST(Wrapper, WhatPassesThrough) {
  const WrapperShape method = wrapper_shape(function(MethodKind::Instance, {"self", "x"}));
  EXPECT_TRUE(passes_through(name({"x"}), method));
  EXPECT_TRUE(passes_through(name({"self"}), method));
  EXPECT_TRUE(passes_through(name({"self", "conn"}), method));
  EXPECT_FALSE(passes_through(name({"self", "conn", "db"}), method));
  EXPECT_FALSE(passes_through(name({"x", "y"}), method));
  EXPECT_FALSE(passes_through(name({"y"}), method));
  EXPECT_FALSE(passes_through(literal("1"), method));
  // With MethodKind::Plain there is no receiver, so self.conn is just an attribute of an ordinary
  // parameter.
  const WrapperShape plain = wrapper_shape(function(MethodKind::Plain, {"self"}));
  EXPECT_TRUE(passes_through(name({"self"}), plain));  // an ordinary parameter named self
  EXPECT_FALSE(passes_through(name({"self", "conn"}), plain));
}

// The limit is the literal's source text: 20 characters are short and 21 are not, and a multi-line
// triple-quoted string is never short; non-literal forms are rejected outright.
TEST(Wrapper, ShortLiteralsAndConstantNames) {
  EXPECT_TRUE(is_short_literal(literal("\"eighteen chars..\"")));
  EXPECT_TRUE(is_short_literal(literal(std::string(20, '1'))));
  EXPECT_FALSE(is_short_literal(literal(std::string(21, '1'))));
  EXPECT_FALSE(is_short_literal(literal("\"\"\"a\nb\"\"\"")));
  EXPECT_FALSE(is_short_literal(other("[1]")));
  EXPECT_FALSE(is_short_literal(name({"MODE"})));

  // A constant name is one segment of at least two characters, uppercase letters, digits and
  // underscores, with at least one letter; a dotted name such as cfg.MODE or a string literal is
  // not one.
  EXPECT_TRUE(is_constant_name(name({"DEFAULT_PORT"})));
  EXPECT_TRUE(is_constant_name(name({"MAX_2"})));
  EXPECT_TRUE(is_constant_name(name({"_X"})));
  EXPECT_FALSE(is_constant_name(name({"X"})));   // too short
  EXPECT_FALSE(is_constant_name(name({"__"})));  // no letter
  EXPECT_FALSE(is_constant_name(name({"_2"})));
  EXPECT_FALSE(is_constant_name(name({"Mode"})));
  EXPECT_FALSE(is_constant_name(name({"cfg", "MODE"})));
  EXPECT_FALSE(is_constant_name(literal("\"MODE\"")));
}

// Every own parameter must be handed on exactly once: positionals in order, keywords under their
// own name in any order. A swap, a drop, a repeat, a rename or a literal fails.
TEST(Wrapper, SameArguments) {
  const WrapperShape shape = wrapper_shape(function(MethodKind::Plain, {"a", "b"}));
  EXPECT_TRUE(same_arguments(call({pos(name({"a"})), pos(name({"b"}))}), shape));
  EXPECT_TRUE(same_arguments(call({pos(name({"a"})), kw("b", name({"b"}))}), shape));
  EXPECT_TRUE(same_arguments(call({kw("b", name({"b"})), kw("a", name({"a"}))}), shape));
  EXPECT_FALSE(same_arguments(call({pos(name({"b"})), pos(name({"a"}))}), shape));      // swapped
  EXPECT_FALSE(same_arguments(call({pos(name({"a"}))}), shape));                        // b dropped
  EXPECT_FALSE(same_arguments(call({pos(name({"a"})), kw("a", name({"a"}))}), shape));  // b never handed on
  EXPECT_FALSE(same_arguments(call({pos(name({"a"})), kw("c", name({"b"}))}), shape));  // renamed
  EXPECT_FALSE(same_arguments(call({pos(name({"a"})), pos(literal("1"))}), shape));
  // With only self, an empty call matches; self.conn as an argument fails here, even though
  // passes_through accepts it.
  const WrapperShape method = wrapper_shape(function(MethodKind::Instance, {"self"}));
  EXPECT_TRUE(same_arguments(call({}), method));
  EXPECT_FALSE(same_arguments(call({pos(name({"self", "conn"}))}), method));
}

// Arguments are joined with ", " and keywords shown as name=text; an empty call gives an empty
// string.
TEST(Wrapper, ArgumentText) {
  EXPECT_EQ(argument_text(call({})), "");
  EXPECT_EQ(argument_text(call({pos(name({"rel"})), kw("strict", literal("True")), pos(other("f(x)"))})),
            "rel, strict=True, f(x)");
}

}  // namespace
}  // namespace lw
