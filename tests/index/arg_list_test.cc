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

std::vector<std::string> show_all(ArgList::View args) {
  return show_all(std::vector<CallArg>(args.begin(), args.end()));
}

// Every argument comes back as kept, whichever parts it has: each form, with and without a
// keyword and a text, a literal whose canonical text is or is not its own, and lines that stay,
// step within the inline range and just past it, go back, and reach the type's extremes; each
// list counted from a base line at its first argument's, before it and past it.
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
  for (size_t i = 0; i < cases.size(); ++i) {
    const uint32_t first = cases[i].empty() ? 0 : cases[i].front().value.line;
    for (uint32_t base : {first, uint32_t{0}, first - 3, first + 1000, uint32_t{UINT32_MAX}}) {
      const ArgList kept = ArgList::keep(arena, cases[i], base);
      const ArgList::View args = kept.from(base);
      EXPECT_EQ(kept.size(), cases[i].size()) << i;
      EXPECT_EQ(args.size(), cases[i].size()) << i;
      EXPECT_EQ(kept.empty(), cases[i].empty()) << i;
      EXPECT_EQ(show_all(args), show_all(cases[i])) << i << " from " << base;
      for (size_t a = 0; a < cases[i].size(); ++a) EXPECT_EQ(show(args[a]), show(cases[i][a])) << i << " " << a;
    }
  }
}

// The same arguments at the same distances from their calls are one list in the arena, read
// back with each call's own lines; a change in any part or distance is a list of its own.
TEST(ArgList, SameArgumentsOfOtherCallsAreKeptOnce) {
  Arena arena;
  auto at = [](uint32_t line, int extra = 0) {
    return std::vector<CallArg>{name("self.x", line), literal("None", "None", line + extra, "default")};
  };
  const ArgList first = ArgList::keep(arena, at(10), 10);
  const size_t used = arena.used();
  const ArgList again = ArgList::keep(arena, at(250), 250);
  EXPECT_EQ(arena.used(), used);
  EXPECT_EQ(show_all(first.from(10)), show_all(at(10)));
  EXPECT_EQ(show_all(again.from(250)), show_all(at(250)));

  const std::vector<std::vector<CallArg>> different = {at(30, 1),
                                                       {name("self.y", 30), literal("None", "None", 30, "default")},
                                                       {name("self.x", 30), literal("None", "None", 30, "initial")},
                                                       {name("self.x", 30)}};
  for (const auto& args : different) {
    const size_t before = arena.used();
    const ArgList kept = ArgList::keep(arena, args, 30);
    EXPECT_GT(arena.used(), before) << show_all(args)[1 % args.size()];
    EXPECT_EQ(show_all(kept.from(30)), show_all(args));
  }
}

// The common argument, a value on the call's own line without a keyword, costs a byte and the
// text's address rather than a whole record.
TEST(ArgList, ShortPositionalArgumentsTakeAboutTheirTextsAddress) {
  std::vector<CallArg> args;
  for (int i = 0; i < 1000; ++i) args.push_back(i % 2 ? name("x", 12) : literal("1", "1", 12));
  Arena arena;
  const size_t before = arena.used();
  ArgList kept = ArgList::keep(arena, args, 12);
  EXPECT_EQ(kept.size(), args.size());
  const size_t names = 500, bytes = arena.used() - before;
  EXPECT_LE(bytes, args.size() * (1 + sizeof(void*)) + names * sizeof(void*) + 8);
  EXPECT_LT(bytes, args.size() * sizeof(CallArg) / 2);
}

}  // namespace
}  // namespace lw
