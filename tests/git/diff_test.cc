/*
 * Tests parse_diff and rebuild_base_text. parse_diff splits git's unified diff text into FileDiff
 * sections, each with optional old and new paths, a gitlink flag and hunks holding the new-side
 * start, the count and the removed lines. rebuild_base_text undoes one section's hunks on the
 * file's current text to give back the old text. Parsing never fails: text before the first
 * section, stray lines and malformed hunk headers are passed over.
 */
#include "git/diff.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

using Lines = std::vector<std::string>;

// Expects exactly one section and returns an empty FileDiff when there is none, so the caller's
// expectations can still run.
FileDiff one_section(const std::string& diff) {
  auto sections = parse_diff(diff);
  EXPECT_EQ(sections.size(), 1u);
  return sections.empty() ? FileDiff{} : sections[0];
}

// Four sections come back: the warning before the first section is ignored, a deleted file has no
// new path, a new file has no old path, and a binary section has neither.
TEST(ParseDiff, SectionsPathsAndHunks) {
  auto sections = parse_diff(
      "warning: ignored before the first section\n"
      "diff --git a/lib.py b/lib.py\n"
      "index 1111111..2222222 100644\n"
      "--- a/lib.py\n"
      "+++ b/lib.py\n"
      "@@ -0,0 +1,2 @@\n"
      "+new 1\n"
      "+new 2\n"
      "@@ -5 +7 @@ def f():\n"
      "-old five\n"
      "+new seven\n"
      "@@ -9,2 +10,0 @@\n"
      "-gone a\n"
      "-gone b\n"
      "\\ No newline at end of file\n"
      "diff --git a/gone.py b/gone.py\n"
      "deleted file mode 100644\n"
      "--- a/gone.py\n"
      "+++ /dev/null\n"
      "@@ -1 +0,0 @@\n"
      "-x = 1\n"
      "diff --git a/new.py b/new.py\n"
      "new file mode 100644\n"
      "--- /dev/null\n"
      "+++ b/new.py\n"
      "@@ -0,0 +1 @@\n"
      "+y = 2\n"
      "diff --git a/img.png b/img.png\n"
      "Binary files a/img.png and b/img.png differ\n");
  ASSERT_EQ(sections.size(), 4u);
  const FileDiff& lib = sections[0];
  EXPECT_EQ(lib.old_path, "lib.py");
  EXPECT_EQ(lib.new_path, "lib.py");
  ASSERT_EQ(lib.hunks.size(), 3u);
  // "@@ -0,0 +1,2 @@" gives start 1 and count 2, with nothing removed.
  EXPECT_EQ(lib.hunks[0].new_start, 1u);
  EXPECT_EQ(lib.hunks[0].new_count, 2u);
  EXPECT_TRUE(lib.hunks[0].removed_lines.empty());
  // No counts: one old and one new line.
  EXPECT_EQ(lib.hunks[1].new_start, 7u);
  EXPECT_EQ(lib.hunks[1].new_count, 1u);
  EXPECT_EQ(lib.hunks[1].removed_lines, Lines{"old five"});
  EXPECT_EQ(lib.hunks[2].new_count, 0u);
  EXPECT_EQ(lib.hunks[2].removed_lines, (Lines{"gone a", "gone b"}));
  EXPECT_EQ(sections[1].old_path, "gone.py");
  EXPECT_EQ(sections[1].new_path, std::nullopt);
  EXPECT_EQ(sections[2].old_path, std::nullopt);
  EXPECT_EQ(sections[2].new_path, "new.py");
  EXPECT_EQ(sections[3].old_path, std::nullopt);
  EXPECT_EQ(sections[3].new_path, std::nullopt);
}

// Inside a hunk only a line's first character counts: "--- neg_fn()" is the removed line "--
// neg_fn()", a lone "-" is an empty removed line, and neither "-diff --git" nor "+@@" starts
// anything new.
TEST(ParseDiff, RemovedLinesThatLookLikeHeaders) {
  FileDiff d = one_section(
      "diff --git a/app.py b/app.py\n"
      "--- a/app.py\n"
      "+++ b/app.py\n"
      "@@ -2,3 +2,2 @@\n"
      "--- neg_fn()\n"
      "-\n"
      "-diff --git a/x b/x\n"
      "++++ pos_fn()\n"
      "+@@ -1 +1 @@\n");
  EXPECT_EQ(d.old_path, "app.py");
  EXPECT_EQ(d.new_path, "app.py");
  ASSERT_EQ(d.hunks.size(), 1u);
  EXPECT_EQ(d.hunks[0].removed_lines, (Lines{"-- neg_fn()", "", "diff --git a/x b/x"}));
}

// The --- path needs an a/ prefix and +++ needs b/. A quoted name has its escapes turned into the
// raw bytes, and git's trailing tab is dropped. An unclosed quote, /dev/null, the wrong prefix or
// a bare "a" give nullopt.
TEST(ParseDiff, HeaderPaths) {
  struct Case {
    const char* line;
    std::optional<std::string> path;
  } cases[] = {
      {"--- a/my file.py\t", "my file.py"},              // git's tab after a name with a blank
      {"--- \"a/t\\303\\251st.py\"", "t\xC3\xA9st.py"},  // octal bytes, as they are
      {"--- \"a/q\\\"uote\\\\back\\tslash.py\"", "q\"uote\\back\tslash.py"},
      {"--- \"a/new\\nline.py\"", "new\nline.py"},
      {"--- \"a/bad\\377.py\"", "bad\xFF.py"},  // not UTF-8: the very bytes
      {"--- \"a/unclosed.py", std::nullopt},
      {"--- /dev/null", std::nullopt},
      {"--- b/wrong_prefix.py", std::nullopt},
      {"--- a", std::nullopt},
      {"--- \"b/quoted_wrong.py\"", std::nullopt},
  };
  for (const auto& c : cases) {
    // The opener "diff --git x y" gives no paths of its own, so only the header line under test
    // sets old_path.
    FileDiff d = one_section(std::string("diff --git x y\n") + c.line + "\n");
    EXPECT_EQ(d.old_path, c.path) << c.line;
  }
  FileDiff d = one_section("diff --git x y\n+++ \"b/t\\303\\251st.py\"\n");
  EXPECT_EQ(d.new_path, "t\xC3\xA9st.py");
}

// rename from/to lines supply the paths when there are no ---/+++ lines, with blanks and quoted
// names allowed; mode 160000 marks a gitlink.
TEST(ParseDiff, RenamesAndSubmodules) {
  auto sections = parse_diff(
      "diff --git a/old.py b/new.py\n"
      "similarity index 100%\n"
      "rename from old.py\n"
      "rename to pkg/new name.py\n"
      "diff --git \"a/caf\\303\\251.py\" \"b/q\\\"x.py\"\n"
      "similarity index 80%\n"
      "rename from \"caf\\303\\251.py\"\n"
      "rename to \"q\\\"x.py\"\n"
      "index 1111111..2222222 100644\n"
      "--- \"a/caf\\303\\251.py\"\n"
      "+++ \"b/q\\\"x.py\"\n"
      "@@ -2 +2 @@\n"
      "-old\n"
      "+new\n"
      "diff --git a/ext b/ext\n"
      "new file mode 160000\n"
      "index 0000000..1111111\n"
      "--- /dev/null\n"
      "+++ b/ext\n"
      "@@ -0,0 +1 @@\n"
      "+Subproject commit 1111111111111111111111111111111111111111\n"
      "diff --git a/ext b/ext\n"
      "index 1111111..2222222 160000\n"
      "diff --git a/gone b/gone\n"
      "deleted file mode 160000\n"
      "diff --git a/mode.py b/mode.py\n"
      "old mode 100644\n"
      "new mode 100755\n"
      "index 1111111..2222222 100644\n");
  ASSERT_EQ(sections.size(), 6u);
  EXPECT_EQ(sections[0].old_path, "old.py");
  EXPECT_EQ(sections[0].new_path, "pkg/new name.py");
  EXPECT_TRUE(sections[0].hunks.empty());
  EXPECT_EQ(sections[1].old_path, "caf\xC3\xA9.py");
  EXPECT_EQ(sections[1].new_path, "q\"x.py");
  ASSERT_EQ(sections[1].hunks.size(), 1u);
  EXPECT_EQ(sections[1].hunks[0].removed_lines, Lines{"old"});
  std::vector<bool> gitlinks;
  gitlinks.reserve(sections.size());
  for (const FileDiff& d : sections) gitlinks.push_back(d.gitlink);
  // The third to fifth sections carry 160000 on a new-file line, an index line and a deleted-file
  // line respectively; a plain mode change is not a gitlink.
  EXPECT_EQ(gitlinks, (std::vector<bool>{false, false, true, true, true, false}));
}

// Removed lines before any hunk are dropped. Headers that are not numeric, lack the new range or
// hold a number too large are skipped. A hunk keeps the lines it actually has even when it
// declares five, and a trailing CR is stripped from a line.
TEST(ParseDiff, MalformedLinesNeverFail) {
  auto sections = parse_diff(
      "diff --git a/x b/x\n"
      "-a removed line before any hunk\n"
      "@@ -x +1 @@\n"
      "@@ -1,2\n"
      "@@ -99999999999 +1 @@\n"
      "@@ -1,5 +1,5 @@\n"
      "-only one of five\n"
      "diff --git a/y b/y\n"
      "-not a removed line of y\n"
      "@@ -+3,1 +4 @@\r\n"
      "-r\r\n");
  ASSERT_EQ(sections.size(), 2u);
  ASSERT_EQ(sections[0].hunks.size(), 1u);
  EXPECT_EQ(sections[0].hunks[0].removed_lines, Lines{"only one of five"});
  ASSERT_EQ(sections[1].hunks.size(), 1u);
  EXPECT_EQ(sections[1].hunks[0].new_start, 4u);
  EXPECT_EQ(sections[1].hunks[0].removed_lines, Lines{"r"});
  EXPECT_TRUE(parse_diff("").empty());
  // "diff --git" with nothing after it is shorter than the opener, so it opens no section.
  EXPECT_TRUE(parse_diff("diff --git").empty());  // shorter than the opener
}

// current is the file's text after the change and base the text rebuild_base_text must give back.
struct RebuildCase {
  const char* name;
  const char* diff;
  const char* current;
  const char* base;
};

TEST(RebuildBaseText, HunkShapes) {
  const RebuildCase cases[] = {
      {"pure insertion removes the new lines", "diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -7,0 +8,3 @@\n+8\n+9\n+10\n",
       "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n", "1\n2\n3\n4\n5\n6\n7\n11\n"},
      {"pure removal puts the lines back after new_start",
       "diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -3,2 +2,0 @@\n-x\n-y\n", "1\n2\n3\n", "1\n2\nx\ny\n3\n"},
      {"no counts replace one line", "diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -2 +2 @@\n-old\n+new\n", "1\nnew\n3\n",
       "1\nold\n3\n"},
      {"several hunks",
       "diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -0,0 +1 @@\n+top\n@@ -2 +3 @@\n-b\n+B\n@@ -4,2 +4,0 @@\n-d\n-e\n",
       "top\na\nB\nc\n", "a\nb\nc\nd\ne\n"},
      {"removal at the very start", "diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -1 +0,0 @@\n-first\n", "2\n",
       "first\n2\n"},
      {"deleted file", "diff --git a/f b/f\n--- a/f\n+++ /dev/null\n@@ -1,2 +0,0 @@\n-a\n-b\n", "", "a\nb\n"},
      {"added file", "diff --git a/f b/f\n--- /dev/null\n+++ b/f\n@@ -0,0 +1,2 @@\n+a\n+b\n", "a\nb\n", "\n"},
      {"CRLF lines come back with LF", "diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -2 +2 @@\n-old\r\n+new\r\n",
       "1\r\nnew\r\n3\r\n", "1\nold\n3\n"},
      {"no final newline",
       "diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -2 +2 @@\n-b\n\\ No newline at end of file\n+B\n\\ No newline at end "
       "of file\n",
       "a\nB", "a\nb\n"},
      {"hunks past the end are clamped",
       "diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -1 +50,3 @@\n-x\n+1\n+2\n+3\n@@ -0,0 +0,9 @@\n", "a\nb\n",
       "a\nb\nx\n"},
  };
  // Each diff must parse to exactly one section before it is undone on the current text.
  for (const auto& c : cases) {
    FileDiff d = one_section(c.diff);
    EXPECT_EQ(rebuild_base_text(d, c.current), c.base) << c.name;
  }
}

}  // namespace
}  // namespace lw
