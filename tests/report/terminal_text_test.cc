#include "report/terminal_text.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(TerminalText, EscapesControlCharactersOnly) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain text: a/b.py:3 (x, y) \\n stays", "plain text: a/b.py:3 (x, y) \\n stays"},
      {"tab\tkept", "tab\tkept"},
      {std::string(1, '\0'), "\\u{0}"},
      {"\x01\x0a\x0d\x1b\x1f", "\\u{1}\\u{a}\\u{d}\\u{1b}\\u{1f}"},
      {"\x7f", "\\u{7f}"},
      {"\xc2\x80\xc2\x9b\xc2\x9f", "\\u{80}\\u{9b}\\u{9f}"},             // C1 controls
      {"\xc2\xa0\xc3\xa9\xe2\x86\x92", "\xc2\xa0\xc3\xa9\xe2\x86\x92"},  // U+00A0 and above kept
      {"a\x9b"
       "b\xff",
       "a\xef\xbf\xbd"
       "b\xef\xbf\xbd"},  // stray bytes: U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(terminal_safe(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace lw
