// Inputs built to break an indexer: deep nesting, long chains, huge files. Each file must be
// indexed or skipped with its error, in bounded time and memory, never crash.
#include <string>

#include <gtest/gtest.h>

#include "index/index_support.h"

namespace lw {
namespace {

using test::index_snippet;
using test::must_index;

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

constexpr size_t kDeep = 100000;

TEST(Robustness, DeeplyNestedBrackets) {
  for (const auto& [open, close] : {std::pair{"(", ")"}, {"[", "]"}, {"{", "}"}, {"f(", ")"}, {"[(", ",)]"}}) {
    std::string text = "x = " + repeat(open, kDeep) + "1" + repeat(close, kDeep) + "\n";
    FileOutcome out = index_snippet(text);
    if (auto* e = std::get_if<IndexFailure>(&out)) {
      EXPECT_EQ(e->error.chain(), "mod.py: syntax error") << open;
      continue;
    }
    const FileIndex* f = std::get_if<FileIndex>(&out);
    ASSERT_NE(f, nullptr) << open;
    ASSERT_EQ(f->top_level.size(), 1u) << open;
    EXPECT_EQ(f->top_level[0].name, "x");
  }
}

TEST(Robustness, NestedCallsKeepTextsBounded) {
  // Each call's argument is the rest of the chain: full texts would keep a copy per level.
  const std::string chain = repeat("f(", kDeep) + "1" + repeat(")", kDeep);
  std::string text = "def w():\n    return " + chain + "\n";
  FileIndex f = must_index(text);
  ASSERT_EQ(f.calls.size(), kDeep);
  size_t kept = 0;
  for (const auto& c : f.calls) {
    ASSERT_EQ(c.args().size(), 1u);
    kept += c.args()[0].value.text.size();
  }
  EXPECT_LT(kept, 64 * text.size());  // not one copy per level
  // The outermost call, the function's body, keeps its argument's full text; the first call
  // recorded is the innermost, whose argument is a literal.
  EXPECT_EQ(f.calls.back().args()[0].value.text, chain.substr(2, chain.size() - 3));
  EXPECT_EQ(f.calls.front().args()[0].value.text, "1");
  EXPECT_TRUE(f.calls[kDeep / 2].args()[0].value.text.empty());
}

TEST(Robustness, MillionTermSum) {
  std::string text = "x = 1" + repeat(" + 1", 1000000) + "\nuse(x)\n";
  FileIndex f = must_index(text);
  ASSERT_EQ(f.top_level.size(), 1u);
  EXPECT_EQ(f.top_level[0].kind, TopLevelKind::Variable);
  ASSERT_EQ(f.calls.size(), 1u);
  EXPECT_EQ(f.calls[0].line, 2u);
}

TEST(Robustness, LongAttributeChains) {
  // Every link asks whether the rest of the chain is a dotted name.
  std::string text = "a" + repeat(".register", kDeep) + "\n" + "f(b" + repeat(".c", kDeep) + ")\n";
  FileIndex f = must_index(text);
  EXPECT_EQ(f.registered_names.size(), kDeep);
  EXPECT_EQ(f.registered_names.back(), "a");
  ASSERT_EQ(f.calls.size(), 1u);
  const CallArg arg = f.calls[0].args()[0];
  const auto* name = std::get_if<value_form::Name>(&arg.value.form);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->name.size(), kDeep + 1);
  // A chain broken by a call at its root is no dotted name at any link.
  FileIndex g = must_index("make()" + repeat(".register", kDeep) + "\n");
  EXPECT_TRUE(g.registered_names.empty());
}

TEST(Robustness, DeeplyNestedLiterals) {
  std::string tuple = repeat("(", kDeep) + "1" + repeat(",)", kDeep);
  FileIndex f = must_index("def f(x=" + tuple + "): pass\n__all__ = " + repeat("[", kDeep) + "'deep'" +
                           repeat("]", kDeep) + "\n");
  ASSERT_EQ(f.functions.size(), 1u);
  const auto* lit = std::get_if<value_form::Literal>(&f.functions[0].params[0].default_value->form);
  ASSERT_NE(lit, nullptr);
  EXPECT_EQ(lit->canonical, repeat("(", kDeep) + "1" + repeat(")", kDeep));
  EXPECT_EQ(test::texts(f.all_names), std::vector<std::string>{"deep"});
}

TEST(Robustness, DeeplyNestedDefinitions) {
  constexpr size_t kLevels = 300;
  std::string text;
  for (size_t i = 0; i < kLevels; ++i) text += std::string(i, ' ') + (i % 2 ? "class C:\n" : "def f():\n");
  text += std::string(kLevels, ' ') + "g()\n";
  FileOutcome out = index_snippet(text);
  if (auto* e = std::get_if<IndexFailure>(&out)) {
    EXPECT_EQ(e->error.chain(), "mod.py: syntax error");
    return;
  }
  const FileIndex* f = std::get_if<FileIndex>(&out);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->functions.size() + f->classes.size(), kLevels);
  EXPECT_EQ(f->scopes.size(), kLevels + 1);
  ASSERT_EQ(f->calls.size(), 1u);
  EXPECT_EQ(f->calls[0].scope, kLevels);
}

TEST(Robustness, FiftyMegabytesOfStatements) {
  const std::string line = "name_" + std::string(84, 'x') + " = 'value'\n";  // 100 bytes
  const size_t lines = size_t{50} * 1000 * 1000 / line.size();
  std::string text;
  text.reserve(line.size() * lines + 16);
  for (size_t i = 0; i < lines; ++i) text += line;
  text += "done()\n";
  FileIndex f = must_index(text, {"test_big.py"});  // a test file keeps every word's lines
  EXPECT_EQ(f.top_level.size(), lines);
  const auto mentioned = mention_lines(f.mentions, "name_" + std::string(84, 'x'));
  EXPECT_EQ(mentioned.size(), lines);
  EXPECT_EQ(std::vector<uint32_t>(mentioned.begin(), mentioned.end()).back(), lines);
  ASSERT_EQ(f.calls.size(), 1u);
  EXPECT_EQ(f.calls[0].line, lines + 1);
}

TEST(Robustness, NulBytesAndInvalidUtf8) {
  std::string nul = std::string("x = 1\n", 6) + std::string(1, '\0') + "y = 2\n";
  FileOutcome with_nul = index_snippet(nul);
  auto* e = std::get_if<IndexFailure>(&with_nul);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->error.chain(), "mod.py: syntax error");
  std::string in_string = std::string("x = '", 5) + std::string(1, '\0') + "'\n";
  FileOutcome in_string_out = index_snippet(in_string);
  auto* in_string_error = std::get_if<IndexFailure>(&in_string_out);
  ASSERT_NE(in_string_error, nullptr);
  EXPECT_EQ(in_string_error->error.chain(), "mod.py: syntax error");
  for (std::string bad : {"\xc3\x28", "\xed\xa0\x80", "\xf8\x88\x80\x80\x80", "x = '\xe9t\xe9'\n"}) {
    FileOutcome o = index_snippet(bad);
    auto* fail = std::get_if<IndexFailure>(&o);
    ASSERT_NE(fail, nullptr);
    EXPECT_EQ(fail->error.message, "cannot read mod.py");
  }
}

}  // namespace
}  // namespace lw
