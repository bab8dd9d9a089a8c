/*
 * Tests IgnoreRules and parse_ignore_file against git's ignore-file syntax. A table of cases feeds
 * .gitignore and .ignore texts per directory into rules built for a temporary root, then checks
 * probes against them. Other tests check that .gitignore counts only inside a work tree, and that
 * parent-directory files and .git/info/exclude reach a root below the top. They also check that
 * .ignore files above the root apply in git or not. Each IgnoreRules comes from for_root and then
 * takes directories through add_directory, parents before children.
 */
#include "walk/ignore.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/e2e.h"
#include "support/scoped_env.h"

namespace lw {
namespace {

// One question to the rules: a path relative to the root, whether it names a directory, and the
// expected answer. Trailing-slash patterns match only when is_dir is true.
struct Probe {
  const char* path;
  bool is_dir;
  bool ignored;
};

// Directory keys end in a slash, and a file's anchored patterns are matched relative to that
// directory.
struct IgnoreCase {
  const char* name;
  // Ignore files by directory ("" or "a/"): .gitignore texts, then .ignore texts.
  std::vector<std::pair<std::string, std::string>> gitignore;
  std::vector<std::pair<std::string, std::string>> ignore;
  std::vector<Probe> probes;
};

const bool kDir = true, kFile = false;

// A pattern with no inner slash matches a basename at any depth, while a leading or inner slash
// anchors it. ** spans path parts only when it stands alone between slashes. A later line
// overrides an earlier one, and a deeper file overrides a shallower one. Within one directory
// .ignore outranks .gitignore: keep.gen is kept though *.gen matches it.
const IgnoreCase kCases[] = {
    {"basename at any depth",
     {{"", "*.log\n"}},
     {},
     {{"a.log", kFile, true}, {"d/e/a.log", kFile, true}, {"a.logx", kFile, false}}},
    {"leading slash anchors", {{"", "/build\n"}}, {}, {{"build", kDir, true}, {"src/build", kDir, false}}},
    {"trailing slash: directories only",
     {{"", "build/\n"}},
     {},
     {{"build", kDir, true}, {"build", kFile, false}, {"x/build", kDir, true}}},
    {"inner slash anchors",
     {{"", "doc/frotz/\nfoo/bar\n"}},
     {},
     {{"doc/frotz", kDir, true}, {"a/doc/frotz", kDir, false}, {"foo/bar", kFile, true}, {"x/foo/bar", kFile, false}}},
    {"leading **",
     {{"", "**/foo\n**/a/b\n"}},
     {},
     {{"foo", kFile, true},
      {"x/y/foo", kDir, true},
      {"a/b", kFile, true},
      {"q/a/b", kFile, true},
      {"a/x/b", kFile, false}}},
    {"trailing **", {{"", "abc/**\n"}}, {}, {{"abc/x", kFile, true}, {"abc/x/y", kFile, true}, {"abc", kDir, false}}},
    {"inner **", {{"", "a/**/b\n"}}, {}, {{"a/b", kFile, true}, {"a/x/y/b", kFile, true}, {"a/xb", kFile, false}}},
    {"other stars are single", {{"", "x**y\n"}}, {}, {{"xzzy", kFile, true}, {"x/y", kFile, false}}},
    {"wildcards",
     {{"", "a?c\n[0-9].txt\n[!a-z].md\n"}},
     {},
     {{"abc", kFile, true},
      {"a/c", kFile, false},
      {"5.txt", kFile, true},
      {"a.txt", kFile, false},
      {"A.md", kFile, true},
      {"b.md", kFile, false}}},
    {"negation and later lines",
     {{"", "*.py\n!keep.py\n!late.py\nlate.py\n"}},
     {},
     {{"x.py", kFile, true}, {"keep.py", kFile, false}, {"d/keep.py", kFile, false}, {"late.py", kFile, true}}},
    {"comments, escapes, blanks",
     {{"", "# a comment\n\n\\#hash\n\\!bang\n   \n"}},
     {},
     {{"# a comment", kFile, false}, {"#hash", kFile, true}, {"!bang", kFile, true}}},
    {"trailing spaces trimmed unless escaped",
     {{"", "trail   \nspace\\ \n"}},
     {},
     {{"trail", kFile, true}, {"trail   ", kFile, false}, {"space ", kFile, true}, {"space", kFile, false}}},
    {"CRLF lines and a byte order mark",
     {{"",
       "\xEF\xBB\xBF"
       "first\r\nsecond\r\n"}},
     {},
     {{"first", kFile, true}, {"second", kFile, true}}},
    {"deeper files win",
     {{"", "*.tmp\n"}, {"sub/", "!keep.tmp\n"}},
     {},
     {{"keep.tmp", kFile, true},
      {"sub/keep.tmp", kFile, false},
      {"sub/x.tmp", kFile, true},
      {"sub/deeper/keep.tmp", kFile, false}}},
    {"anchoring is relative to the file's directory",
     {{"sub/", "/only\nin/here\n"}},
     {},
     {{"sub/only", kFile, true},
      {"only", kFile, false},
      {"sub/x/only", kFile, false},
      {"sub/in/here", kFile, true},
      {"in/here", kFile, false}}},
    {".ignore outranks .gitignore",
     {{"", "*.gen\n"}, {"sub/", "!a.py\n"}},
     {{"", "!keep.gen\na.py\n"}},
     {{"x.gen", kFile, true}, {"keep.gen", kFile, false}, {"sub/a.py", kFile, true}}},
    {"a lone ** ignores everything", {{"", "**\n"}}, {}, {{"a", kFile, true}, {"a/b/c", kDir, true}}},
};

// Each test gets a fresh temporary repository, and its environment points at that repository's
// home so user-level lookups resolve there.
class IgnoreTable : public ::testing::Test {
 protected:
  test::TempRepo repo;
  test::ScopedEnv env{test::test_env(repo.home())};
};

TEST_F(IgnoreTable, Patterns) {
  // With .git present the root lies in a work tree, so the .gitignore texts take effect.
  std::filesystem::create_directories(repo.path(".git"));
  for (const auto& c : kCases) {
    // Fresh rules for each case keep one case's patterns out of the next.
    IgnoreRules rules = IgnoreRules::for_root(repo.root());
    ASSERT_TRUE(rules.in_git());
    // std::map orders keys so that "" and every parent sort before their children. One entry
    // carries both texts for a directory, and a kind that is absent stays a null pointer.
    std::map<std::string, std::pair<const std::string*, const std::string*>> dirs;
    for (const auto& [dir, text] : c.gitignore) dirs[dir].first = &text;
    for (const auto& [dir, text] : c.ignore) dirs[dir].second = &text;
    // Parents first, as the walk meets them.
    for (const auto& [dir, texts] : dirs) rules.add_directory(dir, texts.first, texts.second);
    for (const auto& p : c.probes) {
      EXPECT_EQ(rules.ignored(p.path, p.is_dir), p.ignored) << c.name << ": " << p.path;
    }
  }
}

// Without .git, add_directory still receives the .gitignore text, but only the .ignore text
// changes the answers.
TEST_F(IgnoreTable, GitignoreNeedsAWorkTree) {
  IgnoreRules rules = IgnoreRules::for_root(repo.root());
  ASSERT_FALSE(rules.in_git());
  std::string gitignore = "a.py\n", ignore = "b.py\n";
  rules.add_directory("", &gitignore, &ignore);
  EXPECT_FALSE(rules.ignored("a.py", false));
  EXPECT_TRUE(rules.ignored("b.py", false));
}

TEST_F(IgnoreTable, ParentFilesUpToTheWorkTreeTop) {
  std::filesystem::create_directories(repo.path(".git/info"));
  repo.write(".gitignore", "*.gen.py\nsub/skip.py\n/top_only.py\n");
  repo.write("sub/.ignore", "");
  // Patterns in info/exclude act like a top-level .gitignore, so local.py is matched at any depth.
  repo.write(".git/info/exclude", "local.py\n");
  // Probes are relative to sub. The top's sub/skip.py therefore matches skip.py, while
  // /top_only.py, anchored at the top, reaches nothing inside sub.
  IgnoreRules rules = IgnoreRules::for_root(repo.path("sub"));
  EXPECT_TRUE(rules.ignored("x.gen.py", false));
  EXPECT_TRUE(rules.ignored("skip.py", false));
  EXPECT_TRUE(rules.ignored("deep/local.py", false));
  EXPECT_FALSE(rules.ignored("top_only.py", false));
  EXPECT_FALSE(rules.ignored("keep.py", false));
}

// `.ignore` files apply from every directory above the root, in git or not; `.gitignore` files
// only from inside the work tree.
TEST_F(IgnoreTable, ParentFilesUpToTheFilesystemRoot) {
  // The repository's folder sits in the temporary directory, beside `home`.
  repo.write("../.ignore", "*.skip.py\n/repo/anchored.py\n");
  // This .gitignore lies outside any work tree in both passes, so a.gen.py is never ignored.
  repo.write("../.gitignore", "*.gen.py\n");
  repo.write("sub/.gitignore", "*.tmp.py\n");
  for (bool in_git : {false, true}) {
    SCOPED_TRACE(in_git ? "in git" : "outside git");
    // The second pass adds .git, making the repository root a work tree top. The folder then stays
    // for the rest of the test.
    if (in_git) std::filesystem::create_directories(repo.path(".git"));
    for (const std::string& root : {repo.root(), repo.path("sub")}) {
      SCOPED_TRACE(root);
      IgnoreRules rules = IgnoreRules::for_root(root);
      EXPECT_EQ(rules.in_git(), in_git);
      EXPECT_TRUE(rules.ignored("a.skip.py", false));
      EXPECT_TRUE(rules.ignored("deep/a.skip.py", false));
      EXPECT_FALSE(rules.ignored("a.gen.py", false));
      EXPECT_FALSE(rules.ignored("keep.py", false));
    }
    // The anchored pattern names the repository folder from its parent, so it matches anchored.py
    // only when the root is that folder.
    EXPECT_TRUE(IgnoreRules::for_root(repo.root()).ignored("anchored.py", false));
    EXPECT_FALSE(IgnoreRules::for_root(repo.path("sub")).ignored("anchored.py", false));
    // From sub/deeper, sub/.gitignore is a parent file, and it counts only in the git pass.
    EXPECT_EQ(IgnoreRules::for_root(repo.path("sub/deeper")).ignored("x.tmp.py", false), in_git);
  }
}

TEST(IgnoreParse, LinesThatAreNoRules) {
  // Comments, blank and whitespace-only lines, a bare ! and a bare / leave no pattern, so none
  // yields a rule.
  EXPECT_TRUE(parse_ignore_file("# c\n\n   \n!\n/\n").empty());
  // The ! sets negated and the trailing slash sets dir_only; the remaining slash makes it a path
  // pattern rather than a basename one.
  auto rules = parse_ignore_file("!/a/\n");
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_TRUE(rules[0].negated);
  EXPECT_TRUE(rules[0].dir_only);
  EXPECT_FALSE(rules[0].basename);
}

}  // namespace
}  // namespace lw
