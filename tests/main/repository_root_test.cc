#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "main/pipeline.h"
#include "support/e2e.h"

namespace lw {
namespace {

namespace fs = std::filesystem;

// Runs find_repository_root from `dir`, restoring the test's own current directory after.
Result<RepositoryRoot> root_seen_from(const std::string& dir) {
  fs::path saved = fs::current_path();
  fs::current_path(dir);
  Result<RepositoryRoot> root = find_repository_root();
  fs::current_path(saved);
  return root;
}

TEST(RepositoryRoot, NearestGitThenNearestPyprojectThenTheCurrentDirectory) {
  test::TempRepo repo;
  const std::string top = fs::canonical(repo.root()).string();
  repo.write("a/b/c/keep", "");
  repo.write("a/pyproject.toml", "");
  repo.write("a/b/pyproject.toml", "");

  // No ".git" anywhere: the nearest pyproject.toml, else the directory itself.
  EXPECT_EQ(*root_seen_from(top + "/a/b/c"), top + "/a/b");
  EXPECT_EQ(*root_seen_from(top + "/a"), top + "/a");
  EXPECT_EQ(*root_seen_from(top), top);

  // ".git" wins over a nearer pyproject.toml, as a directory or as a file.
  repo.write(".git/HEAD", "");
  EXPECT_EQ(*root_seen_from(top + "/a/b/c"), top);
  repo.write("a/.git", "gitdir: ../elsewhere\n");
  EXPECT_EQ(*root_seen_from(top + "/a/b/c"), top + "/a");
}

}  // namespace
}  // namespace lw
