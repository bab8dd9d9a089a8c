#include "main/pipeline.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "report/render.h"
#include "support/e2e.h"

namespace lw {
namespace {

// `text` with every "{n}" replaced by `n`.
std::string numbered(std::string text, const std::string& n) {
  for (size_t at = text.find("{n}"); at != std::string::npos; at = text.find("{n}", at + n.size())) {
    text.replace(at, 3, n);
  }
  return text;
}

using test::dead;
using test::expect_run;
using test::RunResult;
using test::TempRepo;

TEST(PipelineDiff, CleanTreeReadsNothing) {
  TempRepo repo;
  repo.write("lib.py", "def stale_fn():\n    return 1\n");
  repo.write("broken.py", "print(\n");
  repo.init_git_and_commit();
  // Neither the unused function nor the file that does not parse is looked at.
  expect_run(repo.lopwick({}), 0, "");
  expect_run(repo.lopwick({"--all"}), 1, dead("lib.py:1", "stale_fn"), "lopwick: skipped: broken.py: syntax error\n");
}

TEST(PipelineDiff, RemovingTheLastCallerIntroducesAFinding) {
  TempRepo repo;
  repo.write("lib.py", "def helper_fn():\n    return 1\n");
  repo.write("app.py", "from lib import helper_fn\nhelper_fn()\n");
  repo.write("stale.py", "def stale_fn():\n    return 2\n");
  repo.init_git_and_commit();
  repo.write("app.py", "print('no caller left')\n");
  expect_run(repo.lopwick({}), 1, dead("lib.py:1", "helper_fn"));
}

TEST(PipelineDiff, MovedFunctionsAreNotNewWithinTheirFile) {
  TempRepo repo;
  repo.write("lib.py", "def orphan_fn():\n    return 1\n\n\ndef used_fn():\n    return 2\n");
  repo.write("tools.py", "def wanderer_fn():\n    return 3\n\n\ndef tool_fn():\n    return 4\n");
  repo.write("helpers.py", "def helper_fn():\n    return 5\n");
  repo.write("app.py",
             "from lib import used_fn\nfrom tools import tool_fn\nfrom helpers import helper_fn\n"
             "used_fn()\ntool_fn()\nhelper_fn()\n");
  repo.init_git_and_commit();
  repo.write("lib.py", "def used_fn():\n    return 2\n\n\ndef orphan_fn():\n    return 1\n");
  repo.write("tools.py", "def tool_fn():\n    return 4\n");
  repo.write("helpers.py", "def helper_fn():\n    return 5\n\n\ndef wanderer_fn():\n    return 3\n");
  expect_run(repo.lopwick({}), 1, dead("helpers.py:5", "wanderer_fn"));
}

// A changed file sorting before the unchanged ones still resolves through them in both states:
// the wrapper it adds forwards to one unchanged file and is called from another.
TEST(PipelineDiff, ChangedFilesSeeTheUnchangedOnes) {
  TempRepo repo;
  repo.write("lib.py", "def work(x):\n    print(x)\n    return x * 2\n");
  repo.write("a.py", "from lib import work\n\n\ndef run(x):\n    return work(x) + 1\n");
  repo.write("main.py", "from a import run\n\nrun(1)\nrun(2)\n");
  repo.init_git_and_commit();
  expect_run(repo.lopwick({}), 0, "");
  repo.write("a.py", "from lib import work\n\n\ndef run(x):\n    return work(x)\n");
  expect_run(repo.lopwick({}), 1,
             "pass-through a.py:4 run\n"
             "  form: forward \u2192 lib.py:1 work; calls: 2 prod, 0 test\n"
             "  suggest: call work directly at main.py:3, main.py:4, delete run\n");
}

// A file git sees renamed keeps the findings it had; what the edits add is still new.
TEST(PipelineDiff, RenamedFilesKeepTheirFindings) {
  TempRepo repo;
  const std::string tools =
      "def stale_fn():\n    return 1\n\n\ndef tool_fn():\n    return 2\n\n\n"
      "def other_fn(x):\n    return x + 1\n";
  repo.write("pkg/__init__.py", "");
  repo.write("pkg/tools.py", tools);
  repo.write("app.py", "import sys\nfrom pkg.tools import tool_fn, other_fn\ntool_fn()\nother_fn(sys.argv)\n");
  repo.write("old_name.py", "def lone_fn():\n    return 3\n");
  repo.init_git_and_commit();
  // Renamed as they are, the importer following the module's new name.
  repo.git({"mv", "pkg/tools.py", "pkg/helpers.py"});
  repo.git({"mv", "old_name.py", "new name.py"});
  repo.write("app.py", "import sys\nfrom pkg.helpers import tool_fn, other_fn\ntool_fn()\nother_fn(sys.argv)\n");
  expect_run(repo.lopwick({}), 0, "");
  // Renamed with an unused function added.
  repo.write("pkg/helpers.py", tools + "\n\ndef added_fn():\n    return 4\n");
  expect_run(repo.lopwick({}), 1, dead("pkg/helpers.py:13", "added_fn"));
  expect_run(
      repo.lopwick({"--all"}), 1,
      dead("new name.py:1", "lone_fn") + dead("pkg/helpers.py:1", "stale_fn") + dead("pkg/helpers.py:13", "added_fn"));
}

// Before the first commit everything staged is new; files not yet added stay out.
TEST(PipelineDiff, FirstCommit) {
  TempRepo repo;
  repo.git({"init", "-q", "-b", "main"});
  repo.write("lib.py", "def first_fn():\n    return 1\n\n\ndef used_fn():\n    return 2\n");
  repo.write("app.py", "from lib import used_fn\nused_fn()\n");
  repo.write("scratch.py", "def scratch_fn():\n    return 3\n");
  expect_run(repo.lopwick({}), 0, "");
  repo.git({"add", "lib.py", "app.py"});
  expect_run(repo.lopwick({}), 1, dead("lib.py:1", "first_fn"));
  expect_run(repo.lopwick({"--base", "HEAD"}), 1, dead("lib.py:1", "first_fn"));
  RunResult other = repo.lopwick({"--base", "main"});
  EXPECT_EQ(other.status, 2);
  EXPECT_EQ(other.err, "lopwick: git diff main failed: fatal: bad revision 'main'\n");
}

// A submodule added, moved to another commit or removed is not a file of the repository;
// the Python changes beside it are judged as ever.
TEST(PipelineDiff, Submodules) {
  TempRepo other;
  other.write("lib.py", "def sub_fn():\n    return 1\n");
  other.init_git_and_commit();
  TempRepo repo;
  repo.write("app.py", "def app_fn():\n    return 1\n\n\napp_fn()\n");
  repo.init_git_and_commit();
  repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", other.root(), "ext"});
  expect_run(repo.lopwick({}), 0, "");
  repo.write("app.py", "def app_fn():\n    return 1\n\n\napp_fn()\n\n\ndef beside_fn():\n    return 2\n");
  expect_run(repo.lopwick({}), 1, dead("app.py:8", "beside_fn"));
  repo.git({"commit", "-qam", "submodule"});

  other.write("lib.py", "def sub_fn():\n    return 2\n");
  other.git({"commit", "-qam", "two"});
  RunResult pull = test::run_program("git", {"pull", "-q"}, repo.path("ext"), test::test_env(repo.home()));
  ASSERT_EQ(pull.status, 0) << pull.err;
  expect_run(repo.lopwick({}), 0, "");
  repo.git({"commit", "-qam", "bump"});

  repo.git({"rm", "-q", "ext"});
  repo.write("app.py", "def app_fn():\n    return 1\n\n\napp_fn()\n");
  expect_run(repo.lopwick({}), 0, "");
}

// A changed file that cannot be read is skipped as --all skips it, with the same line or with
// none, and takes part in neither run.
TEST(PipelineDiff, UnreadableChangedFiles) {
  TempRepo repo;
  repo.write("lib.py", "def helper_fn():\n    return 1\n\n\ndef kept_fn():\n    return 2\n");
  repo.write("latin.py", "# -*- coding: latin-1 -*-\nfrom lib import helper_fn\nhelper_fn()\n");
  repo.write("secret.py", "from lib import kept_fn\nkept_fn()\n");
  repo.write("typed.py", "t = 1\n");
  repo.write("linked.py", "k = 1\n");
  repo.write("notes.txt", "notes\n");
  repo.write("app.py", "a = 1\n");
  repo.init_git_and_commit();
  repo.write("latin.py", "# -*- coding: latin-1 -*-\nfrom lib import helper_fn\nhelper_fn()\nname = 'caf\xE9'\n");
  repo.write("secret.py", "from lib import kept_fn\nkept_fn()\nkept_fn()\n");
  repo.remove("typed.py");
  std::filesystem::create_symlink("missing.py", repo.path("typed.py"));  // a type change
  repo.remove("linked.py");
  ASSERT_EQ(mkfifo(repo.path("fifo").c_str(), 0644), 0);
  std::filesystem::create_symlink("fifo", repo.path("linked.py"));
  repo.write("notes.txt", "caf\xE9\n");
  // Git reads a file whose status it cannot tell from its metadata, and fails on one it cannot
  // open; this one it can: only size and modification time count, and the time is not recent.
  repo.git({"config", "core.checkStat", "minimal"});
  std::filesystem::last_write_time(repo.path("secret.py"),
                                   std::filesystem::last_write_time(repo.path("secret.py")) - std::chrono::hours(1));
  repo.git({"add", "-A"});
  repo.give_to_unprivileged_user();
  std::filesystem::permissions(repo.path("secret.py"), std::filesystem::perms::none);
  const test::RunLimits unprivileged{60, true};
  const std::string skipped =
      "lopwick: skipped: cannot read latin.py: stream did not contain valid UTF-8\n"
      "lopwick: skipped: cannot read secret.py: Permission denied\n";
  RunResult all = repo.lopwick({"--all"}, unprivileged);
  EXPECT_EQ(all.err, skipped);
  EXPECT_EQ(all.status, 1);
  // Neither file's calls count in the base run either, so nothing is introduced.
  expect_run(repo.lopwick({}, unprivileged), 0, "", skipped);
  repo.write("app.py", "a = 1\n\n\ndef new_fn():\n    return 3\n");
  expect_run(repo.lopwick({}, unprivileged), 1, dead("app.py:4", "new_fn"), skipped);
}

// An empty ref, as "$(git merge-base …)" gives in a clone too shallow to hold the commit, is
// refused before git runs (here it would say that there is no repository).
TEST(PipelineDiff, EmptyBaseIsRefused) {
  TempRepo repo;
  repo.write("lib.py", "def stale_fn():\n    return 1\n");
  expect_run(repo.lopwick({"--base", ""}), 2, "", "lopwick: invalid ref '': a ref cannot be empty\n");
}

TEST(PipelineDiff, UntrackedFilesCountOnlyOnceAdded) {
  TempRepo repo;
  repo.write("lib.py", "def lib_fn():\n    return 1\n");
  repo.write("app.py", "from lib import lib_fn\nlib_fn()\n");
  repo.init_git_and_commit();
  repo.write("app.py", "from lib import lib_fn\nlib_fn()\nlib_fn()\n");
  repo.write("new.py", "def new_fn():\n    return 1\n");
  // Untracked: new.py is in both runs, so its finding is not introduced.
  expect_run(repo.lopwick({}), 0, "");
  repo.git({"add", "-N", "new.py"});
  expect_run(repo.lopwick({}), 1, dead("new.py:1", "new_fn"));
}

TEST(PipelineDiff, DeletedFilesTakePartInTheBaseRun) {
  TempRepo repo;
  repo.write("pkg/lib.py", "def shared_fn():\n    return 1\n\n\ndef stale_fn():\n    return 2\n");
  repo.write("pkg/caller.py", "from pkg.lib import shared_fn\n\n\ndef caller_own():\n    return shared_fn()\n");
  repo.init_git_and_commit();
  repo.remove("pkg/caller.py");
  expect_run(repo.lopwick({}), 1, dead("pkg/lib.py:1", "shared_fn"));
}

TEST(PipelineDiff, ChangedFilesTheWalkSkipsStayOutOfTheBaseRun) {
  TempRepo repo;
  repo.write("pyproject.toml", "[tool.lopwick]\nexclude = [\"vendor/**\"]\n");
  repo.write(".gitignore", "build/\n");
  repo.write("lib.py",
             "def hidden_fn():\n    return 1\n\n\ndef ignored_fn():\n    return 2\n\n\n"
             "def excluded_fn():\n    return 3\n\n\ndef visible_fn():\n    return 4\n");
  repo.write(".github/scripts/run.py", "from lib import hidden_fn\nhidden_fn()\n");
  repo.write("build/gen.py", "from lib import ignored_fn\nignored_fn()\n");
  repo.write("vendor/x.py", "from lib import excluded_fn\nexcluded_fn()\n");
  repo.write("tools/run.py", "from lib import visible_fn\nvisible_fn()\n");
  repo.init_git_and_commit();
  repo.git({"add", "-f", "build/gen.py"});
  repo.git({"commit", "-q", "-m", "generated"});
  // Every caller goes away; only the one the walk can see was ever counted.
  for (const char* path : {".github/scripts/run.py", "build/gen.py", "vendor/x.py", "tools/run.py"}) {
    repo.write(path, "print('gone')\n");
  }
  expect_run(repo.lopwick({}), 1, dead("lib.py:13", "visible_fn"));
}

TEST(PipelineDiff, EachConstantParameterIsItsOwnFinding) {
  TempRepo repo;
  repo.write("lib.py", "def scale(x, a=1):\n    return x * a\n");
  repo.write("app.py", "import sys\nfrom lib import scale\nscale(sys.argv)\n");
  repo.init_git_and_commit();
  repo.write("lib.py", "def scale(x, a=1, b=2):\n    return x * a * b\n");
  expect_run(repo.lopwick({}), 1,
             "const-param lib.py:1 scale\n"
             "  calls: 1 prod, 0 test\n"
             "  b: default 2 never overridden\n"
             "  suggest: drop b, use 2 inline\n");
}

TEST(PipelineDiff, ParseFailuresWarnOnlyForTheCurrentTree) {
  TempRepo repo;
  repo.write("mod.py", "def via_mod():\n    return 1\n");
  repo.write("gone.py", "def revived():\n    return 1\n");
  repo.write("lib.py", "from mod import via_mod\nvia_mod()\n");
  repo.init_git_and_commit();
  repo.write("mod.py", "def via_mod():\n    return 1\nprint(\n");
  repo.write("gone.py", "print(\n");
  repo.write("lib.py", "from mod import via_mod\nvia_mod()\n\n\ndef added_fn():\n    return 3\n");
  expect_run(repo.lopwick({}), 1, dead("lib.py:5", "added_fn"),
             "lopwick: skipped: gone.py: syntax error\nlopwick: skipped: mod.py: syntax error\n");
}

TEST(PipelineDiff, OutsideGitOnlyAllWorks) {
  TempRepo repo;
  repo.write("pyproject.toml", "[project]\nname = 'x'\n");
  repo.write("lib.py", "def stale_fn():\n    return 1\n");
  RunResult r = repo.lopwick({});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("lopwick: git diff HEAD failed: ", 0), 0u) << r.err;
  expect_run(repo.lopwick({"--all"}), 1, dead("lib.py:1", "stale_fn"));
}

// Warnings come in walk order however the files were spread over the workers.
TEST(PipelineAll, WarningsInWalkOrder) {
  TempRepo repo;
  std::string expected;
  for (char c = 'a'; c <= 'p'; ++c) {
    std::string path = std::string("m/") + c + ".py";
    repo.write(path, "x = (\n");
    expected += "lopwick: skipped: " + path + ": syntax error\n";
  }
  expect_run(repo.lopwick({"--all"}), 0, "", expected);
}

// The ignore files above the repository: `.ignore` ones always, `.gitignore` ones never (the
// repository's top is the work tree's top).
TEST(PipelineAll, IgnoreFilesAboveTheRepository) {
  TempRepo repo;
  repo.write("../.ignore", "vendored_*.py\n");
  repo.write("../.gitignore", "generated_*.py\n");
  repo.write("vendored_lib.py", "def vendored_fn():\n    return 1\n");
  repo.write("generated_lib.py", "def generated_fn():\n    return 2\n");
  const std::string expected = dead("generated_lib.py:1", "generated_fn");
  expect_run(repo.lopwick({"--all"}), 1, expected);
  repo.init_git_and_commit();
  expect_run(repo.lopwick({"--all"}), 1, expected);
}

// With one worker the base and the current state are merged one after the other, moving the
// records; with more they are merged side by side, sharing them. Both give the same report.
TEST(Pipeline, SameFindingsWithOneOrManyWorkers) {
  TempRepo repo;
  std::string app = "import sys\n";
  std::string changed_app = app;
  for (int i = 0; i < 48; ++i) {
    const std::string n = std::to_string(i);
    repo.write(numbered("pkg/mod{n}.py", n), numbered("from pkg.base import Base\n\n\n"
                                                      "def unused_{n}():\n    return 1\n\n\n"
                                                      "def _wrap_{n}(x, mode='a'):\n    return target_{n}(x)\n\n\n"
                                                      "def target_{n}(x):\n    return x\n\n\n"
                                                      "class Impl{n}(Base):\n    def run(self):\n        return {n}\n",
                                                      n));
    const std::string call = numbered("from pkg.mod{n} import _wrap_{n}\n_wrap_{n}(sys.argv)\n", n);
    app += call;
    if (i % 2 == 0) changed_app += call;
  }
  repo.write("pkg/__init__.py", "");
  repo.write("pkg/base.py",
             "from abc import ABC, abstractmethod\n\n\nclass Base(ABC):\n    @abstractmethod\n    def run(self):\n     "
             "   ...\n");
  repo.write("app.py", app);
  repo.init_git_and_commit();
  // Half the wrappers lose their only caller.
  repo.write("app.py", changed_app);
  for (bool all : {true, false}) {
    SCOPED_TRACE(all ? "--all" : "diff mode");
    Cli cli;
    cli.all = all;
    auto one = run_pipeline(cli, repo.root(), PipelineOptions{1});
    auto many = run_pipeline(cli, repo.root(), PipelineOptions{8});
    ASSERT_TRUE(one.ok()) << one.error().chain();
    ASSERT_TRUE(many.ok()) << many.error().chain();
    ASSERT_GE(one->findings.size(), all ? 48u * 2 : 24u);
    EXPECT_EQ(render_text(one->findings), render_text(many->findings));
    EXPECT_EQ(render_json(one->findings), render_json(many->findings));
  }
}

}  // namespace
}  // namespace lw
