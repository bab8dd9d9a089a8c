#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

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

  BaseTexts read(const std::string& ref = "HEAD") {
    auto texts = read_base_texts(repo.root(), ref);
    EXPECT_TRUE(texts.ok()) << texts.error().chain();
    return texts.ok() ? std::move(texts).value() : BaseTexts{};
  }
  std::string failure(const std::string& ref) {
    auto texts = read_base_texts(repo.root(), ref);
    EXPECT_FALSE(texts.ok());
    return texts.ok() ? "" : texts.error().chain();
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
  repo.write("caf\xE9.py", "e = 1\n");       // a name that is not UTF-8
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
  test::ScopedEnv user({{"GIT_CONFIG_COUNT", "1"}, {"GIT_CONFIG_KEY_0", "core.quotePath"}, {"GIT_CONFIG_VALUE_0", "false"}});
  EXPECT_EQ(read(), expected);
}

TEST_F(BaseTextsTest, RenamesAreDeletionPlusAddition) {
  repo.write("old.py", "def f():\n    return 1\n");
  repo.init_git_and_commit();
  repo.git({"mv", "old.py", "new.py"});
  EXPECT_EQ(read(), (BaseTexts{{"new.py", "\n"}, {"old.py", "def f():\n    return 1\n"}}));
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
  test::ScopedEnv user({{"GIT_CONFIG_COUNT", "1"}, {"GIT_CONFIG_KEY_0", "core.quotePath"}, {"GIT_CONFIG_VALUE_0", "false"}});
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
}

TEST_F(BaseTextsTest, UnreadableChangedFile) {
  repo.write("a.py", "x = 1\n");
  repo.write("b.py", "x = 1\n");
  repo.init_git_and_commit();
  repo.write("a.py", "x = '\xFF'\n");
  EXPECT_EQ(failure("HEAD"), "cannot read a.py: invalid UTF-8");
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
