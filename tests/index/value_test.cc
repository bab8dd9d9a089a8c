// Values of defaults and arguments: literals in canonical form, dotted names, the rest.
#include <string>

#include <gtest/gtest.h>

#include "index/index_support.h"
#include "index/value.h"

namespace lw {
namespace {

using test::must_index;
using test::show;

// The value of the single argument of `f(...)`.
std::string arg_value(const std::string& arg) {
  // The argument is wrapped in a one-line call to `f` so that the last call the indexer records is
  // the one to inspect. For example, the source "- 1" is indexed as `f(- 1)`.
  FileIndex f = must_index("f(" + arg + ")\n");
  // This returns a sentinel rather than indexing out of range when the text split into zero or
  // several arguments, as "1, 2" would. The sentinel matches no expected form, so the failing case
  // shows it.
  if (f.calls.empty() || f.calls.back().args().size() != 1) return "<no single argument>";
  return show(f.calls.back().args()[0].value.form);
}

// Each source text is paired with the form `show` prints for it. A space after a unary sign is
// dropped ("- 1" gives "Literal -1"). A doubled sign is Other. Prefix letters are lowercased
// ("B'x'" gives b"x"). Tuples of up to four items stay literal, even when nested. Subscripts
// vanish inside a dotted name ("a[0].b" gives "a.b"), but a bare subscript or a parenthesised name
// is Other.
TEST(Value, CanonicalLiterals) {
  struct Case {
    const char* source;
    const char* form;
  } cases[] = {
      {"1", "Literal 1"},
      {"0x10", "Literal 0x10"},
      {"1_000", "Literal 1_000"},
      {"2.5e3", "Literal 2.5e3"},
      {"True", "Literal True"},
      {"False", "Literal False"},
      {"None", "Literal None"},
      {"-1", "Literal -1"},
      {"- 1", "Literal -1"},
      {"+2.5", "Literal +2.5"},
      {"~0", "Literal ~0"},
      {"-x", "Other"},
      {"--1", "Other"},
      {"'a'", "Literal \"a\""},
      {"\"a\"", "Literal \"a\""},
      {"'''a'''", "Literal \"a\""},
      {"''", "Literal \"\""},
      {"'say \"hi\"'", "Literal \"say \\\"hi\\\"\""},
      {"'it\\'s'", "Literal \"it\\\\'s\""},
      {"'a\\nb'", "Literal \"a\\\\nb\""},
      {"'''two\nlines'''", "Literal \"two\\nlines\""},
      {"'tab\there'", "Literal \"tab\\there\""},
      {"B'x'", "Literal b\"x\""},
      {"Rb'\\d'", "Literal rb\"\\\\d\""},
      {"f'plain'", "Literal f\"plain\""},
      {"f'{x}'", "Other"},
      {"'a' 'b'", "Other"},
      {"u'é'", "Literal u\"é\""},
      {"(1, 'a')", "Literal (1,\"a\")"},
      {"()", "Literal ()"},
      {"(1,)", "Literal (1)"},
      {"((1, 2), -3)", "Literal ((1,2),-3)"},
      {"(1, 2, 3, 4)", "Literal (1,2,3,4)"},
      {"(1, 2, 3, 4, 5)", "Other"},
      {"(1, x)", "Other"},
      {"((1, 2, 3, 4, 5),)", "Other"},
      {"[1]", "Other"},
      {"{}", "Other"},
      {"DEFAULT", "Name DEFAULT"},
      {"mod.CONST", "Name mod.CONST"},
      {"Color.RED", "Name Color.RED"},
      {"a[0].b", "Name a.b"},
      {"a[0]", "Other"},
      {"g()", "Other"},
      {"g().x", "Other"},
      {"lambda: 0", "Other"},
      {"x + 1", "Other"},
      {"(x)", "Other"},
  };
  // The source is streamed into the failure message so that a failing case names its input.
  for (const auto& c : cases) {
    EXPECT_EQ(arg_value(c.source), c.form) << c.source;
  }
}

// A default and an argument written with different quotes and spacing must print the same form, so
// a default and an argument can be compared by form alone.
TEST(Value, QuotingStylesCompareEqual) {
  FileIndex f = must_index("def f(mode='fast', n=(1, 'x')): pass\nf(mode=\"fast\", n=(1,\"x\"))\n");
  ASSERT_EQ(f.calls.size(), 1u);
  const auto& params = f.functions[0].params;
  EXPECT_EQ(show(params[0].default_value->form), show(f.calls[0].args()[0].value.form));
  EXPECT_EQ(show(params[1].default_value->form), show(f.calls[0].args()[1].value.form));
  // The text stays as written.
  EXPECT_EQ(params[0].default_value->text, "'fast'");
  EXPECT_EQ(f.calls[0].args()[0].value.text, "\"fast\"");
}

TEST(Value, QuoteCanonicalEscapes) {
  EXPECT_EQ(quote_canonical("plain"), "\"plain\"");
  EXPECT_EQ(quote_canonical("a\"b\\c"), "\"a\\\"b\\\\c\"");
  // The length 9 is given explicitly so the embedded NUL is kept. Building the string from the
  // char pointer alone would stop at the NUL.
  EXPECT_EQ(quote_canonical(std::string("t\tr\rn\nz\0e", 9)), "\"t\\tr\\rn\\nz\\0e\"");
  EXPECT_EQ(quote_canonical("\x1b[0m"), "\"\\u{1b}[0m\"");
  EXPECT_EQ(quote_canonical("\x7f"), "\"\\u{7f}\"");
  EXPECT_EQ(quote_canonical("\xc2\x85"), "\"\\u{85}\"");
  EXPECT_EQ(quote_canonical("it's é"), "\"it's é\"");
}

// A function's whole-body call keeps every argument's text; any other call only those of its
// literals and names, the texts a finding can show.
TEST(Value, TextAndLine) {
  const std::string call = "f(\n    a.b,\n    k=[1,\n       2],\n  )\n";
  FileIndex f = must_index("def w():\n  return " + call + call);
  // The first call is `w`'s whole body, returned as it stands. The second is at module level.
  ASSERT_EQ(f.calls.size(), 2u);
  ASSERT_EQ(f.calls[0].args().size(), 2u);
  EXPECT_EQ(show(f.calls[0].args()[0]), "Name a.b `a.b` @3");
  // The whole-body call keeps the list's text exactly as written, with its newline and
  // indentation.
  EXPECT_EQ(show(f.calls[0].args()[1]), "k=Other `[1,\n       2]` @4");
  ASSERT_EQ(f.calls[1].args().size(), 2u);
  EXPECT_EQ(show(f.calls[1].args()[0]), "Name a.b `a.b` @8");
  // At module level the list is neither a literal nor a name, so its text is empty, but its line
  // is still recorded.
  EXPECT_EQ(show(f.calls[1].args()[1]), "k=Other `` @9");
}

}  // namespace
}  // namespace lw
