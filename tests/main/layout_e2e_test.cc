// End-to-end: where a project keeps its packages, its tests and its installed code, through
// the real binary on small repositories.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace lw::test {
namespace {

using Files = std::map<std::string, std::string>;

// The map is ordered by path, so files are written in sorted order, and a later call overwrites
// any path already written.
void write_all(const TempRepo& repo, const Files& files) {
  for (const auto& [path, text] : files) repo.write(path, text);
}

// Stderr must be empty and stdout exact. The status is derived from the output: 1 when there is
// any finding, 0 when there is none.
void expect_run(const RunResult& r, const std::string& expected) {
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, expected.empty() ? 0 : 1);
}

// A package under lib/: the tests import it as `pkg`, which resolves only once lib/ is a
// source root. Their call varies both parameters of `scale`; nothing varies `area`'s.
Files lib_layout() {
  return {
      {"lib/pkg/__init__.py", ""},
      {"lib/pkg/core.py",
       "def scale(x, factor=2):\n"
       "    return x * factor\n"
       "\n"
       "\n"
       "def area(w, h=1):\n"
       "    return w * h\n"},
      {"lib/pkg/app.py",
       "from .core import area, scale\n"
       "\n"
       "SCALED = scale(1)\n"
       "AREA = area(2)\n"},
      {"tests/test_core.py",
       "from pkg.core import scale\n"
       "\n"
       "\n"
       "def test_scale():\n"
       "    assert scale(5, factor=3) == 15\n"},
  };
}

// Reported in every case: no test calls area, and the one call, area(2) at app.py:4, fixes w and
// never passes h.
const char* const kAreaFinding =
    "const-param lib/pkg/core.py:5 area\n"
    "  calls: 1 prod, 0 test\n"
    "  w: always 2\n"
    "  h: default 1 never overridden\n"
    "  suggest: drop w (and the argument at lib/pkg/app.py:4), use 2 inline; drop h, use 1 inline\n";

// Reported only when the tests' `pkg.core` import fails to resolve. Then scale(5, factor=3) is not
// counted, and the lone call scale(1) fixes both parameters. Once lib/ is a root, x and factor
// each take two values, so there is no finding.
const char* const kScaleFinding =
    "const-param lib/pkg/core.py:1 scale\n"
    "  calls: 1 prod, 0 test\n"
    "  x: always 1\n"
    "  factor: default 2 never overridden\n"
    "  suggest: drop x (and the argument at lib/pkg/app.py:3), use 1 inline; drop factor, use 2 inline\n";

TEST(LayoutE2E, DeclaredPackageRootsResolveTheTestsImports) {
  // A pyproject.toml with only a build-system table, which declares no package root.
  const std::string build = "[build-system]\nrequires = [\"setuptools\"]\n";
  struct Case {
    const char* what;
    Files metadata;
    // Whether the metadata should make lib/ a source root, which decides whether the scale finding
    // disappears.
    bool declared;
  } cases[] = {
      {"setuptools where", {{"pyproject.toml", "[tool.setuptools.packages.find]\nwhere = [\"lib\"]\n"}}, true},
      {"setuptools where, a string",
       {{"pyproject.toml", "[tool.setuptools.packages.find]\nwhere = \"./lib/\"\n"}},
       true},
      {"setuptools package-dir", {{"pyproject.toml", "[tool.setuptools.package-dir]\npkg = \"lib/pkg\"\n"}}, true},
      {"hatch packages", {{"pyproject.toml", "[tool.hatch.build.targets.wheel]\npackages = [\"lib/pkg\"]\n"}}, true},
      {"poetry from", {{"pyproject.toml", "[tool.poetry]\npackages = [{include = \"pkg\", from = \"lib\"}]\n"}}, true},
      {"pdm package-dir", {{"pyproject.toml", "[tool.pdm.build]\npackage-dir = \"lib\"\n"}}, true},
      {"pytest pythonpath", {{"pyproject.toml", "[tool.pytest.ini_options]\npythonpath = \"lib\"\n"}}, true},
      {"setup.cfg package_dir",
       {{"pyproject.toml", build}, {"setup.cfg", "[options]\npackage_dir =\n    = lib\n"}},
       true},
      {"setup.cfg where", {{"pyproject.toml", build}, {"setup.cfg", "[options.packages.find]\nwhere = lib\n"}}, true},
      {"no declaration", {{"pyproject.toml", build}}, false},
      {"setup.cfg without a pyproject.toml", {{"setup.cfg", "[options.packages.find]\nwhere = lib\n"}}, false},
      {"a package-dir whose path does not end in the package",
       {{"pyproject.toml", "[tool.setuptools.package-dir]\npkg = \"lib/other\"\n"}},
       false},
      {"absolute and parent names",
       {{"pyproject.toml", "[tool.setuptools.packages.find]\nwhere = [\"/lib\", \"../lib\"]\n"}},
       false},
      {"a value of the wrong type",
       {{"pyproject.toml", "[tool.setuptools.packages.find]\nwhere = {dir = \"lib\"}\n"}},
       false},
  };
  // A fresh repository per case; the layout goes in first, then the case's metadata files.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempRepo repo;
    write_all(repo, lib_layout());
    write_all(repo, c.metadata);
    expect_run(repo.lopwick({"--all"}),
               c.declared ? std::string(kAreaFinding) : std::string(kScaleFinding) + kAreaFinding);
  }
}

// A declared root applies to the project that declares it, and only where it holds code.
TEST(LayoutE2E, DeclaredRootsOfANestedProject) {
  TempRepo repo;
  // The whole layout sits under libs/one/, so each path in the findings carries that prefix.
  for (const auto& [path, text] : lib_layout()) repo.write("libs/one/" + path, text);
  // Both entries are relative to libs/one. The expected output has no scale finding, so "lib"
  // resolves as a root and the "missing" entry, with no directory behind it, does not get in the
  // way.
  repo.write("libs/one/pyproject.toml", "[tool.setuptools.packages.find]\nwhere = [\"lib\", \"missing\"]\n");
  const std::string expected =
      "const-param libs/one/lib/pkg/core.py:5 area\n"
      "  calls: 1 prod, 0 test\n"
      "  w: always 2\n"
      "  h: default 1 never overridden\n"
      "  suggest: drop w (and the argument at libs/one/lib/pkg/app.py:4), use 2 inline; drop h, use 1 inline\n";
  expect_run(repo.lopwick({"--all"}), expected);
}

// Test helpers outside tests/: a pytest `testpaths` directory and test/; and docs under doc/.
// None is a target any more; the production finding next to them stays.
Files test_layout() {
  // Expected results for this layout: render is called by shout without width and by the test with
  // width=1, so it never appears in a finding, and shout is reached only from a test. greet in
  // doc/ has its default never overridden, yet no case below reports it.
  return {
      {"pkg/__init__.py", ""},
      {"pkg/core.py",
       "def render(text, width=80):\n"
       "    return text[:width]\n"
       "\n"
       "\n"
       "def shout(text):\n"
       "    return render(text).upper()\n"},
      {"testing/support.py",
       "def make_user(name, admin=False):\n"
       "    return (name, admin)\n"},
      {"testing/test_users.py",
       "from pkg.core import render, shout\n"
       "from testing.support import make_user\n"
       "\n"
       "\n"
       "def test_users():\n"
       "    assert make_user(\"a\") != make_user(\"b\")\n"
       "    assert shout(render(\"x\", width=1))\n"},
      {"test/helpers.py",
       "def make_group(name, size=3):\n"
       "    return [name] * size\n"
       "\n"
       "\n"
       "GROUPS = [make_group(\"a\"), make_group(\"b\")]\n"},
      {"doc/walkthrough.py",
       "def greet(name, punctuation=\"!\"):\n"
       "    return name + punctuation\n"
       "\n"
       "\n"
       "greet(\"a\")\n"
       "greet(\"b\")\n"},
  };
}

const char* const kShoutFinding =
    "dead-code pkg/core.py:5 shout\n"
    "  calls: 0 prod, 2 test\n"
    "  tests: testing/test_users.py:1, testing/test_users.py:7\n"
    "  suggest: delete shout and the tests that only exercise it, or move it into testing/test_users.py if they use "
    "it as setup\n";

// Expected only when test-paths is configured: then test/helpers.py matches neither glob, so it is
// production code and its two module-level calls count as production calls.
const char* const kMakeGroupFinding =
    "const-param test/helpers.py:1 make_group\n"
    "  calls: 2 prod, 0 test\n"
    "  size: default 3 never overridden\n"
    "  suggest: drop size, use 3 inline\n";

// Expected whenever testing/ is not a test directory: make_user then counts as production code,
// and its only callers, the import and the call, are in a test file.
const char* const kMakeUserFinding =
    "dead-code testing/support.py:1 make_user\n"
    "  calls: 0 prod, 2 test\n"
    "  tests: testing/test_users.py:2, testing/test_users.py:6\n"
    "  suggest: delete make_user and the tests that only exercise it, or move it into testing/test_users.py if they "
    "use it as setup\n";

TEST(LayoutE2E, PytestTestpathsTestAndDocTrees) {
  struct Case {
    const char* what;
    Files settings;
    std::string expected;
  } cases[] = {
      {"pyproject.toml", {{"pyproject.toml", "[tool.pytest.ini_options]\ntestpaths = [\"testing\"]\n"}}, kShoutFinding},
      {"a string in pyproject.toml",
       {{"pyproject.toml", "[tool.pytest.ini_options]\ntestpaths = \"docs testing\"\n"}},
       kShoutFinding},
      {"setup.cfg", {{"setup.cfg", "[tool:pytest]\ntestpaths =\n    ./testing/\n"}}, kShoutFinding},
      {"pytest.ini", {{"pytest.ini", "[pytest]\ntestpaths = testing\n"}}, kShoutFinding},
      {"tox.ini", {{"tox.ini", "[tox]\nenvlist = py3\n\n[pytest]\ntestpaths = testing\n"}}, kShoutFinding},
      {"no testpaths", {}, std::string(kShoutFinding) + kMakeUserFinding},
      {"the root itself", {{"pytest.ini", "[pytest]\ntestpaths = .\n"}}, std::string(kShoutFinding) + kMakeUserFinding},
      {"another section",
       {{"tox.ini", "[testenv]\ntestpaths = testing\n"}},
       std::string(kShoutFinding) + kMakeUserFinding},
      // A configured list replaces the default and pytest's directories alike.
      {"a configured test-paths",
       {{"pyproject.toml",
         "[tool.lopwick]\ntest-paths = [\"tests/**\", \"test_*.py\"]\n"
         "[tool.pytest.ini_options]\ntestpaths = [\"testing\"]\n"}},
       std::string(kShoutFinding) + kMakeGroupFinding + kMakeUserFinding},
  };
  // Each case starts from a fresh repository with the same layout; only the settings files differ.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempRepo repo;
    write_all(repo, test_layout());
    write_all(repo, c.settings);
    expect_run(repo.lopwick({"--all"}), c.expected);
  }
}

// Installed code below the root is never read: not as targets, not as callers.
TEST(LayoutE2E, EnvironmentsAndInstalledPackagesAreNotTheProject) {
  TempRepo repo;
  // Each tree below is marked as installed code in its own way: pyvenv.cfg, conda-meta,
  // node_modules or __pypackages__. None of their functions is reported.
  write_all(repo, {
                      {"pkg/__init__.py", ""},
                      {"pkg/core.py", "def orphan():\n    return 1\n\n\ndef helper():\n    return 2\n"},
                      {"env/pyvenv.cfg", "home = /usr/bin\n"},
                      {"env/lib/python3.11/site-packages/dep/mod.py",
                       "from pkg.core import helper\n\n\ndef dep_unused():\n    return helper()\n"},
                      {"conda/conda-meta/history.json", "{}\n"},
                      {"conda/lib/site.py", "def conda_unused():\n    return 3\n"},
                      {"web/node_modules/tool/build.py", "def node_unused():\n    return 4\n"},
                      {"pkg/__pypackages__/3.11/lib/x.py", "def pep582_unused():\n    return 5\n"},
                  });
  // `helper` is called only by installed code: dead in the project.
  expect_run(repo.lopwick({"--all"}),
             "dead-code pkg/core.py:1 orphan\n  calls: 0 prod, 0 test\n  suggest: delete orphan\n"
             "dead-code pkg/core.py:5 helper\n  calls: 0 prod, 0 test\n  suggest: delete helper\n");
}

// Diff mode: a committed environment's changed files stay out of the base run too, so losing a
// caller there introduces nothing; losing a real caller does.
TEST(LayoutE2E, ChangedFilesInAnEnvironmentStayOutOfTheBaseRun) {
  TempRepo repo;
  // Both functions are used only by callers that the edits below remove.
  repo.write("lib.py", "def env_only_fn():\n    return 1\n\n\ndef visible_fn():\n    return 2\n");
  // pyvenv.cfg marks env/ as an environment, just as in the test above.
  repo.write("env/pyvenv.cfg", "home = /usr/bin\n");
  repo.write("env/lib/site-packages/dep.py", "from lib import env_only_fn\nenv_only_fn()\n");
  repo.write("tools/node_modules/x.py", "from lib import env_only_fn\nenv_only_fn()\n");
  repo.write("tools/run.py", "from lib import visible_fn\nvisible_fn()\n");
  // Committing makes the state before the edits the base for diff mode.
  repo.init_git_and_commit();
  for (const char* path : {"env/lib/site-packages/dep.py", "tools/node_modules/x.py", "tools/run.py"}) {
    // Every caller of both functions is removed.
    repo.write(path, "print('gone')\n");
  }
  // No arguments means diff mode. env_only_fn's callers were never counted in the base run either,
  // so losing them introduces nothing; only visible_fn lost a counted caller.
  expect_run(repo.lopwick({}),
             "dead-code lib.py:5 visible_fn\n  calls: 0 prod, 0 test\n  suggest: delete visible_fn\n");
}

}  // namespace
}  // namespace lw::test
