#include "base/text.h"

#include <gtest/gtest.h>

namespace lw {

TEST(Text, Utf8Validation) {
  EXPECT_TRUE(is_valid_utf8("plain"));
  EXPECT_TRUE(is_valid_utf8("t\xC3\xA9st"));
  EXPECT_FALSE(is_valid_utf8("\xFF"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(is_valid_utf8("\xC3"));          // truncated
  EXPECT_EQ(decode_lossy("a\xFF"
                         "b"),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(Text, Utf8ValidationAtEveryOffsetOfLongAsciiRuns) {
  // Runs of ASCII are checked several bytes at a time: a bad or a multi-byte sequence must be
  // seen wherever it falls, including across the boundary of such a block and at the very end.
  for (size_t at = 0; at < 24; ++at) {
    auto text = [at](std::string_view bytes, size_t tail) {
      std::string out(at, 'a');
      out += bytes;
      out.append(tail, 'b');
      return out;
    };
    EXPECT_FALSE(is_valid_utf8(text("\xFF", 11))) << at;
    EXPECT_FALSE(is_valid_utf8(text("\xE2\x80", 11))) << at;  // truncated by ASCII
    EXPECT_FALSE(is_valid_utf8(text("\xE2\x80", 0))) << at;   // truncated by the end
    EXPECT_TRUE(is_valid_utf8(text("\xE2\x80\x94", 11))) << at;
    EXPECT_TRUE(is_valid_utf8(text("\xF0\x9F\x98\x80", 0))) << at;
  }
}

TEST(Text, Identifiers) {
  EXPECT_TRUE(is_identifier("_x1"));
  EXPECT_TRUE(is_identifier("t\xC3\xA9st"));
  EXPECT_FALSE(is_identifier("2fa"));
  EXPECT_FALSE(is_identifier(""));
  EXPECT_FALSE(is_identifier("a-b"));
}

TEST(Text, SplitLines) {
  auto lines = split_lines("a\r\nb\n\nc");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "c");
  EXPECT_EQ(split_lines("a\n").size(), 1u);
  EXPECT_TRUE(split_lines("").empty());
}

TEST(Text, WordBoundaries) {
  WordSet w;
  // Non-ASCII digits continue a word but do not start one; a byte that is not UTF-8 ends one.
  scan_words(
      "foo_bar2 _x 2fa x-y caf\xC3\xA9 \xE2\x80\x94 a\xD9\xA3 \xD9\xA3"
      "b p\xFF"
      "q",
      w);
  EXPECT_EQ(w, (WordSet{"foo_bar2", "_x", "x", "y", "caf\xC3\xA9", "a\xD9\xA3", "p", "q"}));
}

TEST(Text, Trim) {
  EXPECT_EQ(trim("  a b \t\n"), "a b");
  EXPECT_EQ(trim("\xC2\xA0x\xE3\x80\x80"), "x");
  EXPECT_EQ(trim("   "), "");
}

// One "/" between the two, never two: a root given as "/" or with its own trailing slash.
TEST(Text, JoinPath) {
  EXPECT_EQ(join_path("/repo", "a/b.py"), "/repo/a/b.py");
  EXPECT_EQ(join_path("/repo/", "a.py"), "/repo/a.py");
  EXPECT_EQ(join_path("/", "a.py"), "/a.py");
  EXPECT_EQ(join_path("", "a.py"), "/a.py");
}

}  // namespace lw
