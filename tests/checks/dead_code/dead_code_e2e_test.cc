// End-to-end: the dead-code check on small repositories, through the real binary.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace lw::test {
namespace {

// Config that turns off the other three checks, so every expected report holds only dead-code
// blocks.
const char* const kOnlyDeadCode =
    "[tool.lopwick]\n"
    "disable = [\"one-impl\", \"const-param\", \"pass-through\"]\n";

using Files = std::map<std::string, std::string>;

void write_all(const TempRepo& repo, const Files& files) {
  // Each path is written as its own file, in the map's key order. No file here depends on another
  // being written first.
  for (const auto& [path, text] : files) repo.write(path, text);
}

// Runs `lopwick --all` plus `extra` and compares the whole result: nothing on standard
// error, and status 1 exactly when something is reported.
void expect_report(const TempRepo& repo, const std::string& expected, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args{"--all"};
  args.insert(args.end(), extra.begin(), extra.end());
  // The repository is reused as written; no files change between writing and running.
  RunResult r = repo.lopwick(args);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, expected);
  // Status 1 exactly when a report is expected, so an empty expectation also asserts a clean exit.
  EXPECT_EQ(r.status, expected.empty() ? 0 : 1);
}

// Unused, test-only in one file, test-only across files, and recursion only.
Files mention_counting_repo() {
  // _unused is mentioned nowhere. _one_test is called twice, both in tests/test_a.py. _two_tests
  // is imported and called in tests/helpers.py and called in tests/test_a.py. _recurse is called
  // only inside its own body. used is called from pkg/app.py, so it never appears in a report.
  return {
      {"pyproject.toml", kOnlyDeadCode},
      {"pkg/__init__.py", ""},
      {"pkg/util.py",
       "def _unused():\n"
       "    return None\n"
       "\n"
       "\n"
       "def _one_test(x):\n"
       "    return x\n"
       "\n"
       "\n"
       "def _two_tests():\n"
       "    return 2\n"
       "\n"
       "\n"
       "def _recurse(n):\n"
       "    return _recurse(n - 1) if n else 0\n"
       "\n"
       "\n"
       "def used():\n"
       "    return 1\n"},
      {"pkg/app.py",
       "from pkg.util import used\n"
       "\n"
       "VALUE = used()\n"},
      {"tests/test_a.py",
       "from pkg import util\n"
       "\n"
       "\n"
       "def test_one():\n"
       "    assert util._one_test(1) == 1\n"
       "    assert util._one_test(2) == 2\n"
       "\n"
       "\n"
       "def test_two():\n"
       "    assert util._two_tests() == 2\n"},
      {"tests/helpers.py",
       "from pkg.util import _two_tests\n"
       "\n"
       "TWO = _two_tests()\n"},
  };
}

TEST(DeadCodeE2E, UnusedTestOnlyAndRecursion) {
  TempRepo repo;
  write_all(repo, mention_counting_repo());
  // _two_tests lists three test mentions, and the import line tests/helpers.py:1 counts as one.
  // Because its mentions span two files, the suggestion says "a test helper". _one_test's mentions
  // all sit in tests/test_a.py, so its suggestion names that file. _recurse shows 0 calls, because
  // its self call is not counted.
  expect_report(repo,
                "dead-code pkg/util.py:1 _unused\n"
                "  calls: 0 prod, 0 test\n"
                "  suggest: delete _unused\n"
                "dead-code pkg/util.py:5 _one_test\n"
                "  calls: 0 prod, 2 test\n"
                "  tests: tests/test_a.py:5, tests/test_a.py:6\n"
                "  suggest: delete _one_test and the tests that only exercise it, or move it into "
                "tests/test_a.py if they use it as setup\n"
                "dead-code pkg/util.py:9 _two_tests\n"
                "  calls: 0 prod, 3 test\n"
                "  tests: tests/helpers.py:1, tests/helpers.py:3, tests/test_a.py:10\n"
                "  suggest: delete _two_tests and the tests that only exercise it, or move it into "
                "a test helper if they use it as setup\n"
                "dead-code pkg/util.py:13 _recurse\n"
                "  calls: 0 prod, 0 test\n"
                "  suggest: delete _recurse\n");
}

TEST(DeadCodeE2E, JsonReport) {
  TempRepo repo;
  Files files = mention_counting_repo();
  // util.py is cut down to the two functions, and _unused gains a keep comment with no reason.
  files["pkg/util.py"] =
      "def _unused():  # lopwick: keep\n"
      "    return None\n"
      "\n"
      "\n"
      "def _one_test(x):\n"
      "    return x\n";
  // With helpers.py gone and test_a.py reduced, _one_test has exactly one test mention, at
  // tests/test_a.py:5.
  files.erase("tests/helpers.py");
  files["tests/test_a.py"] =
      "from pkg import util\n"
      "\n"
      "\n"
      "def test_one():\n"
      "    assert util._one_test(1) == 1\n";
  // app.py is emptied because util.py no longer defines used, the name it imports.
  files["pkg/app.py"] = "";
  write_all(repo, files);
  // A bare keep comment does not silence _unused: it is still reported, with
  // "keep_missing_reason": true. The "tests" field is an empty array when there are no test
  // mentions.
  expect_report(repo,
                "[\n"
                "  {\n"
                "    \"check\": \"dead-code\",\n"
                "    \"path\": \"pkg/util.py\",\n"
                "    \"line\": 1,\n"
                "    \"name\": \"_unused\",\n"
                "    \"form\": \"unused\",\n"
                "    \"calls\": {\n"
                "      \"prod\": 0,\n"
                "      \"test\": 0\n"
                "    },\n"
                "    \"tests\": [],\n"
                "    \"keep_missing_reason\": true,\n"
                "    \"suggest\": \"delete _unused\"\n"
                "  },\n"
                "  {\n"
                "    \"check\": \"dead-code\",\n"
                "    \"path\": \"pkg/util.py\",\n"
                "    \"line\": 5,\n"
                "    \"name\": \"_one_test\",\n"
                "    \"form\": \"test-only\",\n"
                "    \"calls\": {\n"
                "      \"prod\": 0,\n"
                "      \"test\": 1\n"
                "    },\n"
                "    \"tests\": [\n"
                "      \"tests/test_a.py:5\"\n"
                "    ],\n"
                "    \"keep_missing_reason\": false,\n"
                "    \"suggest\": \"delete _one_test and the tests that only exercise it, or move it into "
                "tests/test_a.py if they use it as setup\"\n"
                "  }\n"
                "]\n",
                {"--format", "json"});
}

// A Markdown word and an example module keep a function; nested functions, dunders and
// display hooks are never candidates.
TEST(DeadCodeE2E, MentionsOutsideProductionCodeAndNeverReportedNames) {
  // documented is named only in README.md, and shown is called only from examples/demo.py, yet
  // neither is reported. inner is nested, __init__ and __len__ are dunders, and _repr_html_ is a
  // display hook. _repr_ is also expected to stay out of the report.
  TempRepo repo;
  write_all(repo, {
                      {"pyproject.toml", kOnlyDeadCode},
                      {"pkg/__init__.py", ""},
                      {"pkg/tools.py",
                       "def documented():\n"
                       "    return 1\n"
                       "\n"
                       "\n"
                       "def shown():\n"
                       "    return 2\n"
                       "\n"
                       "\n"
                       "def outer():\n"
                       "    def inner():\n"
                       "        return 3\n"
                       "\n"
                       "    return 4\n"
                       "\n"
                       "\n"
                       "class Frame:\n"
                       "    def __init__(self):\n"
                       "        self.rows = []\n"
                       "\n"
                       "    def __len__(self):\n"
                       "        return 0\n"
                       "\n"
                       "    def _repr_html_(self):\n"
                       "        return \"<table/>\"\n"
                       "\n"
                       "    def _repr_(self):\n"
                       "        return \"\"\n"
                       "\n"
                       "    def _stale(self):\n"
                       "        return None\n"},
                      {"README.md", "Call `documented` for the details.\n"},
                      {"examples/demo.py",
                       "from pkg.tools import shown\n"
                       "\n"
                       "shown()\n"},
                  });
  expect_report(repo,
                "dead-code pkg/tools.py:9 outer\n"
                "  calls: 0 prod, 0 test\n"
                "  suggest: delete outer\n"
                "dead-code pkg/tools.py:29 Frame._stale\n"
                "  calls: 0 prod, 0 test\n"
                "  suggest: delete Frame._stale\n");
}

TEST(DeadCodeE2E, AlembicStepsNeedBothRevisionNames) {
  const std::string steps =
      "\n"
      "\n"
      "def upgrade():\n"
      "    return \"up\"\n"
      "\n"
      "\n"
      "def downgrade():\n"
      "    return \"down\"\n";
  struct Case {
    std::string header;
    std::string expected;
  };
  // The first two cases, with plain and annotated assignments of both names, expect an empty
  // report. Only the header without down_revision expects both steps reported.
  const Case cases[] = {
      {"revision = \"a1\"\ndown_revision = None\n", ""},
      {"revision: str = \"a1\"\ndown_revision: str | None = None\n", ""},
      {"revision = \"a1\"\n",
       "dead-code migrations/versions/a1.py:4 upgrade\n"
       "  calls: 0 prod, 0 test\n"
       "  suggest: delete upgrade\n"
       "dead-code migrations/versions/a1.py:8 downgrade\n"
       "  calls: 0 prod, 0 test\n"
       "  suggest: delete downgrade\n"},
  };
  for (const Case& c : cases) {
    // Puts the header in any failure message, so a failing case can be told apart within the loop.
    SCOPED_TRACE(c.header);
    // A fresh repository for each case, so one case's migration file never affects the next.
    TempRepo repo;
    write_all(repo, {{"pyproject.toml", kOnlyDeadCode}, {"migrations/versions/a1.py", c.header + steps}});
    // The header is one line shorter without down_revision; the expected lines assume that.
    expect_report(repo, c.expected);
  }
}

// pkg holds py.typed, so its public public_fn is kept and only _private_fn is reported. lib has no
// py.typed, so its public loose_fn is reported. lib/mod.py's block comes first because blocks are
// ordered by path.
TEST(DeadCodeE2E, TypedPackageKeepsOnlyPublicNames) {
  TempRepo repo;
  write_all(repo, {
                      {"pyproject.toml", kOnlyDeadCode},
                      {"pkg/__init__.py", ""},
                      {"pkg/py.typed", ""},
                      {"pkg/api.py",
                       "def public_fn():\n"
                       "    return 1\n"
                       "\n"
                       "\n"
                       "def _private_fn():\n"
                       "    return 2\n"},
                      {"lib/__init__.py", ""},
                      {"lib/mod.py",
                       "def loose_fn():\n"
                       "    return 3\n"},
                  });
  expect_report(repo,
                "dead-code lib/mod.py:1 loose_fn\n"
                "  calls: 0 prod, 0 test\n"
                "  suggest: delete loose_fn\n"
                "dead-code pkg/api.py:5 _private_fn\n"
                "  calls: 0 prod, 0 test\n"
                "  suggest: delete _private_fn\n");
}

// Each silent method would otherwise be test-only or unused: only the override rules keep
// it. The overriding and overridden definitions live in test files so that their def lines
// are test mentions, not production ones.
TEST(DeadCodeE2E, OverridesAndOutsideBases) {
  TempRepo repo;
  // Shape.draw is overridden by Square in tests/test_shapes.py. Circle.outline overrides
  // tests/support.BaseShape.outline. Session.fetch_all sits on a requests.Session base.
  write_all(repo, {
                      {"pyproject.toml", kOnlyDeadCode},
                      {"pkg/__init__.py", ""},
                      {"pkg/shapes.py",
                       "import requests\n"
                       "\n"
                       "from tests.support import BaseShape\n"
                       "\n"
                       "\n"
                       "class Shape:\n"
                       "    def draw(self):\n"
                       "        return None\n"
                       "\n"
                       "\n"
                       "class Circle(BaseShape):\n"
                       "    def outline(self):\n"
                       "        return \"o\"\n"
                       "\n"
                       "\n"
                       "class Session(requests.Session):\n"
                       "    def fetch_all(self):\n"
                       "        return []\n"
                       "\n"
                       "\n"
                       "class Lonely(object):\n"
                       "    def wander(self):\n"
                       "        return None\n"},
                      {"tests/support.py",
                       "class BaseShape:\n"
                       "    def outline(self):\n"
                       "        return None\n"},
                      {"tests/test_shapes.py",
                       "from pkg.shapes import Shape\n"
                       "\n"
                       "\n"
                       "class Square(Shape):\n"
                       "    def draw(self):\n"
                       "        return \"[]\"\n"},
                  });
  // Lonely's only base is object, which does not keep wander; it is reported at pkg/shapes.py:22,
  // its def line.
  expect_report(repo,
                "dead-code pkg/shapes.py:22 Lonely.wander\n"
                "  calls: 0 prod, 0 test\n"
                "  suggest: delete Lonely.wander\n");
}

// An entry-point string names its function, so the pyproject.toml's own words keep it
// alive anyway; a pyproject.toml beyond the word-scan size limit shows the entry-point rule
// on its own.
TEST(DeadCodeE2E, ProjectScriptsAreEntryPoints) {
  const std::string cli =
      "def main():\n"
      "    return 0\n"
      "\n"
      "\n"
      "def helper():\n"
      "    return 1\n";
  const std::string helper_only =
      "dead-code pkg/cli.py:5 helper\n"
      "  calls: 0 prod, 0 test\n"
      "  suggest: delete helper\n";
  const std::string both =
      "dead-code pkg/cli.py:1 main\n"
      "  calls: 0 prod, 0 test\n"
      "  suggest: delete main\n" +
      helper_only;
  const std::string scripts = "[project]\nname = \"demo\"\n\n[project.scripts]\ndemo = \"pkg.cli:main\"\n\n";
  // The padding line is 2 + 2,097,168 + 1 = 2,097,171 bytes. It goes last, after the
  // [tool.lopwick] table, so the config is still read while the file exceeds the word-scan limit.
  const std::string padding = "# " + std::string(2 * 1024 * 1024 + 16, 'x') + "\n";
  struct Case {
    const char* what;
    std::string pyproject;
    std::string expected;
  };
  const Case cases[] = {
      {"scripts", scripts + kOnlyDeadCode, helper_only},
      {"scripts, too large to scan for words", scripts + kOnlyDeadCode + padding, helper_only},
      {"no scripts, too large to scan for words", std::string(kOnlyDeadCode) + padding, both},
  };
  for (const Case& c : cases) {
    // Names the case in any failure message, since all three run in one test.
    SCOPED_TRACE(c.what);
    // Each case builds a separate repository, with its own pyproject.toml and pkg/cli.py.
    TempRepo repo;
    write_all(repo, {{"pyproject.toml", c.pyproject}, {"pkg/__init__.py", ""}, {"pkg/cli.py", cli}});
    expect_report(repo, c.expected);
  }
}

TEST(DeadCodeE2E, KeepCommentWithAndWithoutReason) {
  TempRepo repo;
  write_all(repo, {
                      {"pyproject.toml", kOnlyDeadCode},
                      {"pkg/__init__.py", ""},
                      {"pkg/hooks.py",
                       "def kept():  # lopwick: keep called by the plugin loader\n"
                       "    return 1\n"
                       "\n"
                       "\n"
                       "def bare():  # lopwick: keep\n"
                       "    return 2\n"},
                  });
  // kept carries a reason after "keep" and is silent. bare is still reported, with a "keep:
  // missing reason" line between calls and suggest.
  expect_report(repo,
                "dead-code pkg/hooks.py:5 bare\n"
                "  calls: 0 prod, 0 test\n"
                "  keep: missing reason\n"
                "  suggest: delete bare\n");
}

// The report block of a function nothing mentions.
std::string unused(const std::string& where, const std::string& name) {
  // For example, unused("pkg/events.py:5", "stop") gives "dead-code pkg/events.py:5 stop", then "
  // calls: 0 prod, 0 test", then "  suggest: delete stop". A method passes in as "Class.method"
  // and is printed as given.
  return "dead-code " + where + " " + name + "\n  calls: 0 prod, 0 test\n  suggest: delete " + name + "\n";
}

TEST(DeadCodeE2E, NamesBuiltForReflectionAreUsed) {
  TempRepo repo;
  // fire and visit are called from pkg/app.py and are not reported. Blocks come out with
  // pkg/events.py before pkg/visitor.py, and by line within a file.
  write_all(repo, {
                      {"pyproject.toml", kOnlyDeadCode},
                      {"pkg/__init__.py", ""},
                      {"pkg/visitor.py",
                       "class Visitor:\n"
                       "    def visit(self, node):\n"
                       "        return getattr(self, \"visit_\" + type(node).__name__)(node)\n"
                       "\n"
                       "    def generic(self, node):\n"
                       "        return node\n"
                       "\n"
                       "\n"
                       "class NameVisitor(Visitor):\n"
                       "    def visit_Name(self, node):\n"
                       "        return node\n"
                       "\n"
                       "\n"
                       "class Unrelated:\n"
                       "    def visit_Call(self, node):\n"
                       "        return node\n"},
                      {"pkg/events.py",
                       "def on_start():\n"
                       "    return 1\n"
                       "\n"
                       "\n"
                       "def stop():\n"
                       "    return 2\n"
                       "\n"
                       "\n"
                       "def fire(handlers, event):\n"
                       "    name = \"on_%s\" % event\n"
                       "    return getattr(handlers, name)()\n"},
                      {"pkg/app.py",
                       "from pkg.events import fire\n"
                       "from pkg.visitor import NameVisitor\n"
                       "\n"
                       "fire(None, \"start\")\n"
                       "NameVisitor().visit(1)\n"},
                  });
  // visit_Name is reached through its base's dispatch, on_start through any receiver's;
  // visit_Call is outside the dispatching class's family, generic and stop have no prefix.
  expect_report(repo, unused("pkg/events.py:5", "stop") + unused("pkg/visitor.py:5", "Visitor.generic") +
                          unused("pkg/visitor.py:15", "Unrelated.visit_Call"));
}

TEST(DeadCodeE2E, ADefinitionIsNoMentionOfItsNamesakes) {
  TempRepo repo;
  write_all(repo, {
                      {"pyproject.toml", kOnlyDeadCode},
                      {"pkg/__init__.py", ""},
                      {"pkg/jobs.py",
                       "def cleanup():\n"
                       "    return 0\n"
                       "\n"
                       "\n"
                       "def reset():\n"
                       "    return 1\n"
                       "\n"
                       "\n"
                       "def check(x):\n"
                       "    return x\n"},
                      {"pkg/tasks.py",
                       "def cleanup():\n"
                       "    return 1\n"},
                      {"pkg/app.py",
                       "from pkg.jobs import reset\n"
                       "\n"
                       "VALUE = reset()\n"},
                      {"tests/test_jobs.py",
                       "def check():\n"
                       "    return True\n"
                       "\n"
                       "\n"
                       "def test_it():\n"
                       "    assert check()\n"},
                  });
  // The two cleanup functions no longer keep each other alive, and the test's own check is
  // cited only where it is called.
  expect_report(repo, unused("pkg/jobs.py:1", "cleanup") +
                          "dead-code pkg/jobs.py:9 check\n"
                          "  calls: 0 prod, 1 test\n"
                          "  tests: tests/test_jobs.py:6\n"
                          "  suggest: delete check and the tests that only exercise it, or move it into "
                          "tests/test_jobs.py if they use it as setup\n" +
                          unused("pkg/tasks.py:1", "cleanup"));
}

TEST(DeadCodeE2E, HooksTestRunnersCallByName) {
  TempRepo repo;
  write_all(repo, {
                      {"pyproject.toml", kOnlyDeadCode},
                      {"pkg/__init__.py", ""},
                      {"pkg/plugin.py",
                       "def pytest_addoption(parser):\n"
                       "    return parser\n"
                       "\n"
                       "\n"
                       "def add_marker(config):\n"
                       "    return config\n"
                       "\n"
                       "\n"
                       "def setup_module():\n"
                       "    return 1\n"
                       "\n"
                       "\n"
                       "def tearDown():\n"
                       "    return 2\n"
                       "\n"
                       "\n"
                       "class Checks:\n"
                       "    def setUp(self):\n"
                       "        return 3\n"
                       "\n"
                       "    def asyncTearDown(self):\n"
                       "        return 4\n"
                       "\n"
                       "    def pytest_collect_file(self, path):\n"
                       "        return path\n"
                       "\n"
                       "    def setup_function(self):\n"
                       "        return 5\n"
                       "\n"
                       "    def prepare(self):\n"
                       "        return 6\n"},
                  });
  // tearDown as a function and setup_function as a method are no hooks.
  expect_report(repo, unused("pkg/plugin.py:5", "add_marker") + unused("pkg/plugin.py:13", "tearDown") +
                          unused("pkg/plugin.py:27", "Checks.setup_function") +
                          unused("pkg/plugin.py:30", "Checks.prepare"));
}

TEST(DeadCodeE2E, PublicMethodsOfAClassInAllAreItsApi) {
  TempRepo repo;
  // pkg/__init__.py star-imports pkg.api, whose __all__ names only Client.
  write_all(repo, {
                      {"pyproject.toml", kOnlyDeadCode},
                      {"pkg/__init__.py", "from pkg.api import *\n"},
                      {"pkg/api.py",
                       "__all__ = [\"Client\"]\n"
                       "\n"
                       "\n"
                       "class Client:\n"
                       "    def fetch(self):\n"
                       "        return 1\n"
                       "\n"
                       "    def _retry(self):\n"
                       "        return 2\n"
                       "\n"
                       "\n"
                       "class Internal:\n"
                       "    def fetch_all(self):\n"
                       "        return 3\n"},
                  });
  // Client.fetch is kept as a public method of a class in __all__, while its private _retry is
  // reported. Internal is not in __all__, so even its public fetch_all is reported.
  expect_report(repo, unused("pkg/api.py:8", "Client._retry") + unused("pkg/api.py:13", "Internal.fetch_all"));
}

}  // namespace
}  // namespace lw::test
