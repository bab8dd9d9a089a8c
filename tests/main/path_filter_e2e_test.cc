// End-to-end tests of PATH arguments and --select: the real binary on small repositories.
#include <gtest/gtest.h>

#include "main/guide.h"
#include "support/e2e.h"

namespace lw {
namespace {

using test::dead;
using test::expect_run;
using test::RunResult;
using test::TempRepo;

// One unused function per file; "pkg2" shares a prefix with "pkg" and "guide" a name with the
// subcommand.
void write_tree(const TempRepo& repo) {
  repo.write("pkg/a.py", "def a_fn():\n    return 1\n");
  repo.write("pkg/sub/b.py", "def b_fn():\n    return 2\n");
  repo.write("pkg2/c.py", "def c_fn():\n    return 3\n");
  repo.write("guide/d.py", "def d_fn():\n    return 4\n");
  repo.write("top.py", "def top_fn():\n    return 5\n");
  // Commits the tree, so diff mode sees no change and the tests need --all to report these
  // findings.
  repo.init_git_and_commit();
}

TEST(PathArguments, ReportOnlyFindingsInOrBelowThePaths) {
  TempRepo repo;
  write_tree(repo);
  // The expected finding for each file's one unused function.
  const std::string a = dead("pkg/a.py:1", "a_fn"), b = dead("pkg/sub/b.py:1", "b_fn"), c = dead("pkg2/c.py:1", "c_fn"),
                    d = dead("guide/d.py:1", "d_fn"), top = dead("top.py:1", "top_fn");
  struct Case {
    std::vector<std::string> args;
    std::string subdir;
    std::string out;
  } cases[] = {
      {{"--all", "pkg"}, "", a + b},
      {{"--all", "pkg/"}, "", a + b},
      {{"--all", "pkg/sub/b.py"}, "", b},
      {{"--all", "top.py", "pkg2"}, "", c + top},
      {{"--all", "."}, "", d + a + b + c + top},
      {{"--all", "./guide"}, "", d},  // a path, not the subcommand
      {{"--all", "sub"}, "pkg", b},   // relative to the current directory
      {{"--all", "."}, "pkg", a + b},
      {{"--all", "../top.py"}, "pkg", top},
      {{"--all", "pkg/a.py/../sub"}, "", b},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& arg : c.args) shown += arg + " ";
    SCOPED_TRACE(shown + "in '" + c.subdir + "'");
    // Each case runs from its own directory; relative paths, "." and "../top.py" are resolved from
    // there.
    expect_run(repo.lopwick(c.args, c.subdir), c.out.empty() ? 0 : 1, c.out);
  }
  // Nothing in the path: no output, status 0. The whole repository was still indexed: the
  // caller in top.py keeps a_fn alive.
  repo.write("top.py", "from pkg.a import a_fn\n\n\ndef top_fn():\n    return a_fn()\n\n\ntop_fn()\n");
  expect_run(repo.lopwick({"--all", "pkg/a.py"}), 0, "");
  // An absolute path inside the repository.
  expect_run(repo.lopwick({"--all", repo.path("pkg2")}), 1, c);
}

TEST(PathArguments, FilterTheFindingsOfDiffModeToo) {
  TempRepo repo;
  write_tree(repo);
  // Uncommitted edits that add one unused function to each of two files.
  repo.write("pkg/a.py", "def a_fn():\n    return 1\n\n\ndef a_new():\n    return 6\n");
  repo.write("pkg2/c.py", "def c_fn():\n    return 3\n\n\ndef c_new():\n    return 7\n");
  expect_run(repo.lopwick({}), 1, dead("pkg/a.py:5", "a_new") + dead("pkg2/c.py:5", "c_new"));
  expect_run(repo.lopwick({"pkg2"}), 1, dead("pkg2/c.py:5", "c_new"));
  // Paths may follow an option's value and still filter the findings.
  expect_run(repo.lopwick({"--base", "HEAD", "pkg"}), 1, dead("pkg/a.py:5", "a_new"));
  // When the filter leaves nothing, json prints an empty array and the status is 0.
  expect_run(repo.lopwick({"pkg/sub", "--format", "json"}), 0, "[]\n");
}

TEST(PathArguments, SubcommandNamesAreSubcommands) {
  TempRepo repo;
  write_tree(repo);
  // "guide" as the first word runs the subcommand, even though a guide/ directory exists.
  expect_run(repo.lopwick({"guide", "tune"}), 0, guide_text(GuideTopic::Tune));
  EXPECT_EQ(repo.lopwick({"help"}).out, repo.lopwick({"--help"}).out);
  // After "--", every word is a path, so guide/ is filtered to instead.
  expect_run(repo.lopwick({"--all", "--", "guide"}), 1, dead("guide/d.py:1", "d_fn"));
}

TEST(PathArguments, PathsOutsideTheRepositoryOrMissingAreUsageErrors) {
  TempRepo repo;
  write_tree(repo);
  // The same usage tail follows every path error, each with status 2 and nothing on stdout.
  const std::string usage = "\n\nUsage: lopwick [OPTIONS] [PATH]... [COMMAND]\n\nFor more information, try '--help'.\n";
  expect_run(repo.lopwick({"--all", ".."}), 2, "",
             "error: path '..' lies outside the repository at '" + repo.root() + "'" + usage);
  expect_run(repo.lopwick({"--all", "pkg", "/"}), 2, "",
             "error: path '/' lies outside the repository at '" + repo.root() + "'" + usage);
  expect_run(repo.lopwick({"--all", "nope.py"}), 2, "", "error: path 'nope.py' does not exist" + usage);
  // A control character in the path is shown escaped in the message.
  expect_run(repo.lopwick({"nope\x1b.py"}), 2, "", "error: path 'nope\\u{1b}.py' does not exist" + usage);
}

TEST(Select, RunsOnlyTheNamedChecksEvenDisabledOnes) {
  TempRepo repo;
  repo.write("pyproject.toml", "[tool.lopwick]\ndisable = [\"dead-code\"]\n");
  repo.write("lib.py",
             "def unused_fn():\n    return 1\n\n\ndef run(job, retries=3):\n    return job\n\n\nrun(1)\nrun(2)\n");
  repo.init_git_and_commit();
  const std::string param =
      "const-param lib.py:5 run\n  calls: 2 prod, 0 test\n  retries: default 3 never overridden\n"
      "  suggest: drop retries, use 3 inline\n";
  // dead-code is disabled in the config, so a plain run reports only the constant parameter.
  expect_run(repo.lopwick({"--all"}), 1, param);
  // --select runs a check even when the config disables it.
  expect_run(repo.lopwick({"--all", "--select", "dead-code"}), 1, dead("lib.py:1", "unused_fn"));
  expect_run(repo.lopwick({"--all", "--select", "one-impl"}), 0, "");
  expect_run(repo.lopwick({"--all", "--select", "dead-code,const-param"}), 1, dead("lib.py:1", "unused_fn") + param);
  // Repeated --select options add up, and a path argument still filters the findings.
  expect_run(repo.lopwick({"--all", "--select", "const-param", "--select", "dead-code", "lib.py"}), 1,
             dead("lib.py:1", "unused_fn") + param);
}

TEST(ExtendTestPaths, CodeUnderTheAddedGlobsCountsAsTests) {
  TempRepo repo;
  repo.write("lib.py", "def helper_fn():\n    return 1\n");
  repo.write("qa/check_lib.py", "from lib import helper_fn\n\n\ndef check_helper():\n    assert helper_fn() == 1\n");
  repo.write("tests/test_other.py", "def test_nothing():\n    pass\n");
  // The added glob makes qa/ test code, and the default test paths still hold.
  repo.write("pyproject.toml", "[tool.lopwick]\nextend-test-paths = [\"qa/**\"]\n");
  repo.init_git_and_commit();
  // qa/ is test code now, and tests/ still is (the default stays).
  expect_run(repo.lopwick({"--all"}), 1,
             "dead-code lib.py:1 helper_fn\n  calls: 0 prod, 2 test\n  tests: qa/check_lib.py:1, qa/check_lib.py:5\n"
             "  suggest: delete helper_fn and the tests that only exercise it, or move it into qa/check_lib.py if "
             "they use it as setup\n");
  // Without the key, qa/ is production code: it uses the helper, and its own function is dead.
  repo.write("pyproject.toml", "[tool.lopwick]\n");
  // Without the key, qa/ is production code: helper_fn has a production caller, and check_helper,
  // which nothing calls, is dead.
  expect_run(repo.lopwick({"--all"}), 1, dead("qa/check_lib.py:4", "check_helper"));
}

}  // namespace
}  // namespace lw
