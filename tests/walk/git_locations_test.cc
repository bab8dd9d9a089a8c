/*
 * Checks the helpers that locate git's files. git_config_value reads one key from a config text
 * with git's syntax. global_excludes_file picks the excludes file from the XDG config,
 * ~/.gitconfig and the repository config, with later files winning. find_work_tree_top and
 * common_git_dir find a work tree's top and its shared git directory. Each test builds its files
 * in a TempRepo whose home folder sits beside the repository root.
 */
#include "walk/git_locations.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/e2e.h"

namespace lw {
namespace {

// Each case pairs a config text with the expected core.excludesfile value, or nullopt. Section and
// key match without case, and the last assignment wins. A subsection or a dotted section name is
// not plain [core]. Quotes, escapes and backslash line continuations are undone, and ; or # ends
// the value. A bare key, commented-out lines and an unclosed header give nothing.
TEST(GitConfig, ValueOfCoreExcludesFile) {
  struct Case {
    const char* text;
    std::optional<std::string> value;
  } cases[] = {
      {"[core]\n\texcludesFile = ~/ignore\n", "~/ignore"},
      {"[Core]\nEXCLUDESFILE=/x\n", "/x"},
      {"[core]\nexcludesfile = /a\n[core]\nexcludesfile = /b\n", "/b"},
      {"[core \"sub\"]\nexcludesfile = /a\n", std::nullopt},
      {"[core.sub]\nexcludesfile = /a\n", std::nullopt},
      {"[user]\nexcludesfile = /a\n", std::nullopt},
      {"[core] excludesfile = /same/line\n", "/same/line"},
      {"[core]\nexcludesfile = \"/with space\" ; comment\n", "/with space"},
      {"[core]\nexcludesfile = /a # comment\n", "/a"},
      {"[core]\nexcludesfile = /a\\\n/b\n", "/a/b"},
      {"[core]\nexcludesfile = \"q\\\"uote\"\n", "q\"uote"},
      {"[core]\nexcludesfile\n", std::nullopt},
      {"# [core]\n; excludesfile = x\n", std::nullopt},
      {"[core\nexcludesfile = x\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(git_config_value(c.text, "core", "excludesfile"), c.value) << c.text;
}

TEST(GitLocations, GlobalExcludesFileFoundAsGitDoes) {
  test::TempRepo repo;
  const std::string& home = repo.home();
  const std::string& top = repo.root();
  std::string git_dir = repo.path(".git");
  std::filesystem::create_directories(git_dir);
  // An empty second member puts the default below HOME; a non-empty one, as in {home, "/xdg"},
  // moves it under that folder.
  UserDirs user{home, ""};
  // Nothing configured: the XDG default below HOME.
  EXPECT_EQ(global_excludes_file(user, top, git_dir), home + "/.config/git/ignore");
  EXPECT_EQ(global_excludes_file({home, "/xdg"}, top, git_dir), "/xdg/git/ignore");
  // The XDG config, then ~/.gitconfig, then the repository's config: later ones win.
  std::filesystem::create_directories(home + "/.config/git");
  // repo.write paths are relative to the root, so ../home reaches the home folder, and ~/ in the
  // value expands to it.
  repo.write("../home/.config/git/config", "[core]\nexcludesFile = ~/from-xdg\n");
  EXPECT_EQ(global_excludes_file(user, top, git_dir), home + "/from-xdg");
  repo.write("../home/.gitconfig", "[core]\nexcludesFile = relative/name\n");
  // A relative excludesFile resolves against the work tree top, not against HOME or the folder of
  // the config file naming it.
  EXPECT_EQ(global_excludes_file(user, top, git_dir), top + "/relative/name");
  repo.write(".git/config", "[core]\nexcludesFile = /abs/name\n");
  EXPECT_EQ(global_excludes_file(user, top, git_dir), "/abs/name");
}

TEST(GitLocations, WorkTreeTopAndGitDir) {
  test::TempRepo repo;
  // Before any .git exists, the upward search finds no top.
  EXPECT_EQ(find_work_tree_top(repo.path("a/b")), std::nullopt);
  std::filesystem::create_directories(repo.path("a/b"));
  std::filesystem::create_directories(repo.path(".git"));
  EXPECT_EQ(find_work_tree_top(repo.path("a/b")), repo.root());
  // A trailing slash on the start path still gives the top spelled without one.
  EXPECT_EQ(find_work_tree_top(repo.root() + "/"), repo.root());
  EXPECT_EQ(common_git_dir(repo.root()), repo.root() + "/.git");
  // A linked work tree: ".git" is a file naming its git dir, whose "commondir" leads home.
  repo.write("linked/.git", "gitdir: ../.git/worktrees/linked\n");
  repo.write(".git/worktrees/linked/commondir", "../..\n");
  // The result is the joined path, left unnormalised: linked's gitdir followed by commondir's
  // ../.., so the comparison must use this exact spelling.
  EXPECT_EQ(common_git_dir(repo.path("linked")), repo.root() + "/linked/../.git/worktrees/linked/../..");
}

}  // namespace
}  // namespace lw
