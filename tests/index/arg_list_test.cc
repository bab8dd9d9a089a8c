#include "index/arg_list.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "index/records.h"
#include "support/atoms.h"

namespace lw {
namespace {

using test::atom;
using test::dotted;

CallArg literal(std::string_view text, std::string_view canonical, uint32_t line, std::string_view keyword = "") {
  return {ExprValue{value_form::Literal{atom(canonical)}, atom(text), line}, atom(keyword)};
}
CallArg name(std::string_view text, uint32_t line, std::string_view keyword = "") {
  return {ExprValue{value_form::Name{dotted(text)}, atom(text), line}, atom(keyword)};
}
CallArg other(std::string_view text, uint32_t line, std::string_view keyword = "") {
  return {ExprValue{value_form::Other{}, atom(text), line}, atom(keyword)};
}

std::string show(const CallArg& arg) {
  std::string out = arg.positional() ? "" : arg.keyword + "=";
  if (const auto* l = std::get_if<value_form::Literal>(&arg.value.form)) out += "Literal(" + l->canonical + ")";
  if (const auto* n = std::get_if<value_form::Name>(&arg.value.form)) out += "Name(" + join_dotted(n->name) + ")";
  if (std::holds_alternative<value_form::Other>(arg.value.form)) out += "Other";
  return out + " `" + arg.value.text + "` @" + std::to_string(arg.value.line);
}

std::vector<std::string> show_all(const std::vector<CallArg>& args) {
  std::vector<std::string> out;
  for (const CallArg& arg : args) out.push_back(show(arg));
  return out;
}

// Every argument comes back as kept, whichever parts it has: each form, with and without a
// keyword and a text, a literal whose canonical text is or is not its own, and lines that stay,
// step within the inline range and just past it, go back, and reach the type's extremes.
TEST(ArgList, KeepsEveryArgumentExactly) {
  const std::vector<std::vector<CallArg>> cases = {
      {},
      {other("", 1)},
      {other("[1, 2]", 5, "k"), other("", 5, "j")},
      {literal("1", "1", 3), literal("'a'", "\"a\"", 3, "s"), literal("", "0x10", 3)},
      {name("a", 10), name("a.b.c", 10, "k"), name("", 10)},
      {other("x", 100), other("y", 103), other("z", 100), other("w", 104), other("v", 99)},
      {other("x", 0), other("y", UINT32_MAX), other("z", 0)},
      {literal("True", "True", 4000000000u, "flag"), name("self.x", 4000000001u)},
  };
  Arena arena;
  std::vector<ArgList> kept;
  for (const auto& args : cases) kept.push_back(ArgList::keep(arena, args));
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(kept[i].size(), cases[i].size()) << i;
    EXPECT_EQ(kept[i].empty(), cases[i].empty()) << i;
    EXPECT_EQ(show_all(std::vector<CallArg>(kept[i].begin(), kept[i].end())), show_all(cases[i])) << i;
    for (size_t a = 0; a < cases[i].size(); ++a) EXPECT_EQ(show(kept[i][a]), show(cases[i][a])) << i << " " << a;
  }
}

// The common argument, a value on the call's own line without a keyword, costs a byte and the
// text's address rather than a whole record.
TEST(ArgList, ShortPositionalArgumentsTakeAboutTheirTextsAddress) {
  std::vector<CallArg> args;
  for (int i = 0; i < 1000; ++i) args.push_back(i % 2 ? name("x", 12) : literal("1", "1", 12));
  Arena arena;
  const size_t before = arena.used();
  ArgList kept = ArgList::keep(arena, args);
  EXPECT_EQ(kept.size(), args.size());
  const size_t names = 500, bytes = arena.used() - before;
  EXPECT_LE(bytes, args.size() * (1 + sizeof(void*)) + names * sizeof(void*) + 8);
  EXPECT_LT(bytes, args.size() * sizeof(CallArg) / 2);
}

}  // namespace
}  // namespace lw
