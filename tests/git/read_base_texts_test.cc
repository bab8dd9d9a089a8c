#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "git/diff.h"
#include "support/e2e.h"
#include "support/scoped_env.h"

namespace lw {
namespace {
namespace fs = std::filesystem;

// Real git in a temporary repository; git inherits this process's environment, pointed at
// the repository's empty home.
class BaseTextsTest : public ::testing::Test {
 protected:
  test::TempRepo repo;
  test::ScopedEnv env{test::test_env(repo.home())};

  BaseChanges changes(const std::string& ref = "HEAD") {
    auto read = read_base_changes(repo.root(), ref);
    EXPECT_TRUE(read.ok()) << read.error().chain();
    return read.ok() ? std::move(read).value() : BaseChanges{};
  }
  BaseTexts read(const std::string& ref = "HEAD") {
    BaseChanges c = changes(ref);
    EXPECT_TRUE(c.renames.empty());
    EXPECT_TRUE(c.unreadable.empty());
    return c.texts;
  }
  std::string failure(const std::string& ref) {
    auto read = read_base_changes(repo.root(), ref);
    EXPECT_FALSE(read.ok());
    return read.ok() ? "" : read.error().chain();
  }
};

TEST_F(BaseTextsTest, CleanTreeIsEmpty) {
  repo.write("a.py", "x = 1\n");
  repo.write("untracked_later.py", "");
  repo.init_git_and_commit();
  repo.write("untracked.py", "y = 2\n");  // untracked files are not part of the diff
  EXPECT_TRUE(read().empty());
}

TEST_F(BaseTextsTest, ModifiedDeletedAndIntentToAdd) {
  repo.write("lib.py", "def a():\n    return 1\n\n\ndef b():\n    return 2\n");
  repo.write("pkg/gone.py", "import os\nprint(os.sep)\n");
  repo.write("crlf.py", "a = 1\r\nb = 2\r\n");
  repo.write("same.py", "unchanged = True\n");
  repo.init_git_and_commit();
  repo.write("lib.py", "def top():\n    pass\n\n\ndef a():\n    return 11\n");
  repo.remove("pkg/gone.py");
  repo.write("crlf.py", "a = 1\r\nb = 3\r\n");
  repo.write("intent.py", "z = 3\n");
  repo.git({"add", "-N", "intent.py"});
  BaseTexts texts = read();
  EXPECT_EQ(texts, (BaseTexts{
                       {"crlf.py", "a = 1\nb = 2\n"},
                       {"intent.py", "\n"},
                       {"lib.py", "def a():\n    return 1\n\n\ndef b():\n    return 2\n"},
                       {"pkg/gone.py", "import os\nprint(os.sep)\n"},
                   }));
}

TEST_F(BaseTextsTest, StagedChangesAndOtherRefs) {
  repo.write("lib.py", "v = 1\n");
  repo.init_git_and_commit();
  repo.write("lib.py", "v = 2\n");
  repo.git({"commit", "-qam", "two"});
  repo.write("lib.py", "v = 3\n");
  repo.git({"add", "lib.py"});
  EXPECT_EQ(read(), (BaseTexts{{"lib.py", "v = 2\n"}}));
  EXPECT_EQ(read("HEAD~1"), (BaseTexts{{"lib.py", "v = 1\n"}}));
}

TEST_F(BaseTextsTest, NamesGitQuotes) {
  repo.write("t\xC3\xA9st.py", "a = 1\n");
  repo.write("my file.py", "b = 1\n");
  repo.write("q\"uote.py", "c = 1\n");
  repo.write("a b\xC3\xA9.py", "d = 1\n");  // quoted, and a tab after the quotes
  repo.write("caf\xE9.py", "e = 1\n");      // a name that is not UTF-8
  repo.init_git_and_commit();
  repo.write("t\xC3\xA9st.py", "a = 2\n");
  repo.write("my file.py", "b = 2\n");
  repo.write("q\"uote.py", "c = 2\n");
  repo.write("a b\xC3\xA9.py", "d = 2\n");
  repo.write("caf\xE9.py", "e = 2\n");
  const BaseTexts expected{{"a b\xC3\xA9.py", "d = 1\n"},
                           {"caf\xE9.py", "e = 1\n"},
                           {"my file.py", "b = 1\n"},
                           {"q\"uote.py", "c = 1\n"},
                           {"t\xC3\xA9st.py", "a = 1\n"}};
  EXPECT_EQ(read(), expected);
  // Names keep their bytes when the user's settings would leave them unquoted too.
  test::ScopedEnv user(
      {{"GIT_CONFIG_COUNT", "1"}, {"GIT_CONFIG_KEY_0", "core.quotePath"}, {"GIT_CONFIG_VALUE_0", "false"}});
  EXPECT_EQ(read(), expected);
}

using Renames = std::map<std::string, std::string>;

// A renamed file's base text is rebuilt from its new file and listed under its old path.
TEST_F(BaseTextsTest, Renames) {
  repo.write("old.py", "def f():\n    return 1\n");
  repo.write("edited.py", "def g():\n    return 1\n\n\ndef h():\n    return 2\n\n\ndef k():\n    return 3\n");
  repo.write("caf\xC3\xA9 old.py", "x = 1\n");
  repo.write("stays.py", "y = 1\n");
  repo.init_git_and_commit();
  std::filesystem::create_directories(repo.path("pkg"));
  repo.git({"mv", "old.py", "pkg/new.py"});
  repo.git({"mv", "edited.py", "edits.py"});
  repo.write("edits.py", "def g():\n    return 1\n\n\ndef h():\n    return 22\n\n\ndef k():\n    return 3\n");
  repo.git({"mv", "caf\xC3\xA9 old.py", "q\"uote new.py"});  // both names quoted by git
  // Copies are not looked for: a new file like an unchanged one is just new.
  repo.write("copy.py", "y = 1\n");
  repo.git({"add", "-N", "copy.py"});
  BaseChanges c = changes();
  EXPECT_EQ(c.texts,
            (BaseTexts{
                {"caf\xC3\xA9 old.py", "x = 1\n"},
                {"copy.py", "\n"},
                {"edited.py", "def g():\n    return 1\n\n\ndef h():\n    return 2\n\n\ndef k():\n    return 3\n"},
                {"old.py", "def f():\n    return 1\n"},
            }));
  EXPECT_EQ(c.renames,
            (Renames{{"caf\xC3\xA9 old.py", "q\"uote new.py"}, {"edited.py", "edits.py"}, {"old.py", "pkg/new.py"}}));
  EXPECT_TRUE(c.unreadable.empty());
}

// Submodules and whatever else is a directory now have no text of their own; the files of
// the repository beside them still count.
TEST_F(BaseTextsTest, SubmodulesAndDirectories) {
  test::TempRepo other;
  other.write("lib.py", "v = 1\n");
  other.init_git_and_commit();
  repo.write("app.py", "a = 1\n");
  repo.write("was_file.py", "w = 1\n");
  repo.init_git_and_commit();
  // Added.
  repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", other.root(), "ext"});
  repo.write("app.py", "a = 2\n");
  BaseChanges c = changes();
  EXPECT_EQ(c.texts, (BaseTexts{{".gitmodules", "\n"}, {"app.py", "a = 1\n"}}));
  repo.git({"commit", "-qam", "submodule"});
  // Moved to another commit.
  other.write("lib.py", "v = 2\n");
  other.git({"commit", "-qam", "two"});
  test::RunResult pull = test::run_program("git", {"pull", "-q"}, repo.path("ext"), test::test_env(repo.home()));
  ASSERT_EQ(pull.status, 0) << pull.err;
  EXPECT_TRUE(read().empty());
  // Moved to another path.
  repo.git({"mv", "ext", "vendor_ext"});
  EXPECT_EQ(read(), (BaseTexts{{".gitmodules", "[submodule \"ext\"]\n\tpath = ext\n\turl = " + other.root() + "\n"}}));
  // Removed; and a file that became a link to a directory.
  repo.git({"reset", "-q", "--hard"});
  repo.git({"rm", "-q", "ext"});
  repo.remove("was_file.py");
  std::filesystem::create_symlink("ext_dir", repo.path("was_file.py"));
  std::filesystem::create_directories(repo.path("ext_dir"));
  repo.git({"add", "was_file.py"});
  c = changes();
  EXPECT_EQ(c.texts.count("ext"), 0u);
  // The file it was is gone: its text takes part in the base run.
  EXPECT_EQ(c.texts.at("was_file.py"), "w = 1\n");
  EXPECT_TRUE(c.unreadable.empty());
}

// Whatever cannot be read now is listed as such, with no base text, and the reader goes on.
TEST_F(BaseTextsTest, UnreadableChangedFiles) {
  repo.write("latin.py", "# -*- coding: latin-1 -*-\nx = 1\n");
  repo.write("link.py", "l = 1\n");
  repo.write("to_fifo.py", "f = 1\n");
  repo.write("notes.txt", "n\n");
  repo.write("moved.py", "a = 1\nb = 2\nc = 3\nd = 4\n");
  repo.write("fine.py", "ok = 1\n");
  repo.init_git_and_commit();
  repo.write("latin.py", "# -*- coding: latin-1 -*-\nx = '\xE9'\n");
  repo.remove("link.py");
  std::filesystem::create_symlink("missing.py", repo.path("link.py"));  // a type change
  repo.remove("to_fifo.py");
  ASSERT_EQ(mkfifo(repo.path("fifo").c_str(), 0644), 0);
  std::filesystem::create_symlink("fifo", repo.path("to_fifo.py"));
  repo.write("notes.txt", "caf\xE9\n");
  repo.git({"mv", "moved.py", "renamed.py"});
  repo.write("renamed.py", "a = 1\nb = 2\nc = 3\nd = '\xE9'\n");  // still a rename to git
  repo.write("fine.py", "ok = 2\n");
  BaseChanges c = changes();
  EXPECT_EQ(c.texts, (BaseTexts{{"fine.py", "ok = 1\n"}}));
  EXPECT_TRUE(c.renames.empty());
  EXPECT_EQ(c.unreadable,
            (std::set<std::string>{"latin.py", "link.py", "moved.py", "notes.txt", "renamed.py", "to_fifo.py"}));
}

// A branch without a commit yet: every staged or tracked file is new; untracked ones stay out.
TEST_F(BaseTextsTest, UnbornBranchComparesWithTheEmptyTree) {
  repo.git({"init", "-q", "-b", "main"});
  repo.write("a.py", "x = 1\n");
  repo.write("pkg/b.py", "y = 1\n");
  repo.write("untracked.py", "z = 1\n");
  repo.git({"add", "a.py", "pkg/b.py"});
  EXPECT_EQ(read(), (BaseTexts{{"a.py", "\n"}, {"pkg/b.py", "\n"}}));
  EXPECT_EQ(read(), read("HEAD"));
  // Any other ref that does not resolve keeps git's own error, the branch's name included.
  EXPECT_EQ(failure("main"), "git diff main failed: fatal: bad revision 'main'");
}

TEST_F(BaseTextsTest, BinaryAndModeOnlyChangesAreSkipped) {
  repo.write("img.bin", std::string("\0\1\2", 3));
  repo.write("run.py", "print(1)\n");
  repo.init_git_and_commit();
  repo.write("img.bin", std::string("\0\1\3", 3));
  fs::permissions(repo.path("run.py"), fs::perms::owner_exec, fs::perm_options::add);
  EXPECT_TRUE(read().empty());
}

TEST_F(BaseTextsTest, DiffDriversAreNotApplied) {
  repo.write(".gitattributes", "*.py diff=upper\n");
  repo.write("lib.py", "import os\n");
  repo.init_git_and_commit();
  repo.git({"config", "diff.upper.textconv", "tr a-z A-Z"});
  repo.write("lib.py", "import sys\n");
  EXPECT_EQ(read(), (BaseTexts{{"lib.py", "import os\n"}}));
}

// Settings of the user or the repository that change prefixes or fuse hunks with context
// would silently lose every change or garble base texts.
TEST_F(BaseTextsTest, DiffShapeSettingsAreOverridden) {
  repo.write("lib.py", "a\nb\nc\nd\ne\n");
  repo.write("t\xC3\xA9st.py", "x\n");
  repo.init_git_and_commit();
  repo.git({"config", "diff.noprefix", "true"});
  repo.git({"config", "diff.interHunkContext", "5"});
  repo.write("lib.py", "A\nb\nc\nd\nE\n");
  repo.write("t\xC3\xA9st.py", "y\n");
  BaseTexts expected{{"lib.py", "a\nb\nc\nd\ne\n"}, {"t\xC3\xA9st.py", "x\n"}};
  EXPECT_EQ(read(), expected);
  repo.git({"config", "--unset", "diff.noprefix"});
  repo.git({"config", "diff.mnemonicPrefix", "true"});
  EXPECT_EQ(read(), expected);
  // Settings the user passes through the environment are kept, and the pinned ones still win
  // (here: names stay quoted).
  test::ScopedEnv user(
      {{"GIT_CONFIG_COUNT", "1"}, {"GIT_CONFIG_KEY_0", "core.quotePath"}, {"GIT_CONFIG_VALUE_0", "false"}});
  EXPECT_EQ(read(), expected);
}

TEST_F(BaseTextsTest, LargeDiffsDoNotDeadlock) {
  std::string before, after;
  for (int i = 0; i < 200000; ++i) {
    before += "old_line_" + std::to_string(i) + "\n";
    after += "new_line_" + std::to_string(i) + "\n";
  }
  repo.write("big.txt", before);
  repo.init_git_and_commit();
  repo.write("big.txt", after);
  BaseTexts texts = read();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts["big.txt"], before);
}

TEST_F(BaseTextsTest, Failures) {
  repo.write("a.py", "x = 1\n");
  repo.init_git_and_commit();
  EXPECT_EQ(failure("nosuchref"), "git diff nosuchref failed: fatal: bad revision 'nosuchref'");
  // A ref that git would read as an option is refused before git runs.
  EXPECT_EQ(failure("--output=x"), "invalid ref --output=x: a ref cannot begin with '-'");
  EXPECT_FALSE(fs::exists(repo.path("x")));
  EXPECT_EQ(failure("-R"), "invalid ref -R: a ref cannot begin with '-'");
  // What "$(git merge-base …)" gives in a clone too shallow to hold the commit.
  EXPECT_EQ(failure(""), "invalid ref '': a ref cannot be empty");
}

// A relative PATH entry is resolved against the repository; a file there named git must not
// be what runs.
TEST_F(BaseTextsTest, GitIsNeverTakenFromARelativePathEntry) {
  repo.init_git_and_commit();
  repo.write("git", "#!/bin/sh\ntouch planted-git-ran\nexit 1\n");
  fs::permissions(repo.path("git"), fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  test::ScopedEnv env_path({{"PATH", std::string(".:bin:") + (path ? path : "/usr/bin")}});
  read();
  EXPECT_FALSE(fs::exists(repo.path("planted-git-ran")));
}

TEST_F(BaseTextsTest, NotARepository) {
  repo.write("pyproject.toml", "");
  EXPECT_EQ(failure("HEAD"), "git diff HEAD failed: not a git repository (use --all to analyse without git)");
}

TEST_F(BaseTextsTest, GitThatCannotStart) {
  test::ScopedEnv no_path({{"PATH", repo.home()}});
  EXPECT_EQ(failure("HEAD"), "failed to run git: No such file or directory");
}

}  // namespace
}  // namespace lw
