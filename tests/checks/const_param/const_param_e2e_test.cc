// const-param end to end: small repositories, the real binary, the whole report.
#include <gtest/gtest.h>

#include <map>

#include "support/e2e.h"

namespace lw {
namespace {

// Config that turns off the other three checks, so every report below holds only const-param
// blocks and output from another check cannot break these expectations.
const char* kOnlyConstParam = R"toml([tool.lopwick]
disable = ["one-impl", "pass-through", "dead-code"]
)toml";

// Writes the files (plus a pyproject.toml that runs const-param alone) and runs lopwick --all.
test::RunResult run_on(const std::map<std::string, std::string>& files, const std::vector<std::string>& extra = {}) {
  test::TempRepo repo;
  // The const-param-only config is written before the caller's files, so a test never has to
  // supply its own pyproject.toml.
  repo.write("pyproject.toml", kOnlyConstParam);
  for (const auto& [path, text] : files) repo.write(path, text);
  std::vector<std::string> args{"--all"};
  // Extra arguments go after "--all". For example, {"--format", "json"} gives the argument list
  // {"--all", "--format", "json"}.
  args.insert(args.end(), extra.begin(), extra.end());
  return repo.lopwick(args);
}

// Compares the whole standard output at once, so an extra block, a reordered line or a changed
// wording fails the test, not just a missing finding.
void expect_report(const test::RunResult& r, const std::string& out) {
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, "");
  // The exit status is 1 exactly when something is expected in the report. A test expecting ""
  // therefore also checks that the run succeeds with status 0.
  EXPECT_EQ(r.status, out.empty() ? 0 : 1);
}

// Each function here gives one wording. insert_history never gets duration_s. connect gets
// retries=3 at both calls. ping gets tries=2 at one of its two calls. send gets level=1 once in
// app.py and once in docs/usage.py.
const std::map<std::string, std::string> kDefaults = {
    {"lib.py", R"py(def insert_history(entry, duration_s=None):
    return (entry, duration_s)


def connect(host, retries=3):
    return (host, retries)


def ping(host, tries=2):
    return (host, tries)


def send(msg, level=1):
    return (msg, level)
)py"},
    {"app.py", R"py(from lib import connect, insert_history, ping, send

insert_history({"id": 1})
insert_history({"id": 2})
connect("a", retries=3)
connect("b", retries=3)
ping("a", tries=2)
ping("b")
send("x", level=1)
)py"},
    {"docs/usage.py", R"py(from lib import send

send("y", level=1)
)py"},
};

// The three wordings of a default nobody overrides: no site, every call a site, some calls
// sites (a docs example is a site without being counted).
TEST(ConstParamE2E, NeverOverriddenWordings) {
  expect_report(run_on(kDefaults), R"(const-param lib.py:1 insert_history
  calls: 2 prod, 0 test
  duration_s: default None never overridden
  suggest: drop duration_s, use None inline
const-param lib.py:5 connect
  calls: 2 prod, 0 test
  retries: always 3 (= default), passed explicitly at 2 sites
  suggest: drop retries (and the argument at app.py:5, app.py:6), use 3 inline
const-param lib.py:9 ping
  calls: 2 prod, 0 test
  tries: default 2 never overridden, passed explicitly at 1 site
  suggest: drop tries (and the argument at app.py:7), use 2 inline
const-param lib.py:13 send
  calls: 1 prod, 0 test
  level: default 1 never overridden, passed explicitly at 2 sites
  suggest: drop level (and the argument at app.py:9, docs/usage.py:3), use 1 inline
)");
}

// Parameters of run that are absent from the expected report: delay, because tests patch
// config.DELAY; shade, because Color.BLUE is an enum member; size, because n is a variable.
// Parameters that are present: mode, timeout, color and style.
const std::map<std::string, std::string> kValues = {
    {"config.py", R"py(import enum

DEFAULT_TIMEOUT = 30
DELAY = 5


class Color(enum.Enum):
    RED = 1
    BLUE = 2


def run(job, mode="slow", timeout=10, delay=0, color=Color.RED, shade=None, size=0, style=None):
    return (job, mode, timeout, delay, color, shade, size, style)
)py"},
    {"app.py", R"py(import config
from config import DEFAULT_TIMEOUT, DELAY, Color, run


def go(n):
    run("a", mode='fast', timeout=DEFAULT_TIMEOUT, delay=DELAY, shade=Color.BLUE, size=n, style="x")
    run(
        "b",
        mode="fast",
        timeout=config.DEFAULT_TIMEOUT,
        delay=config.DELAY,
        shade=Color.BLUE,
        size=n,
        style='x',
    )
)py"},
    {"tests/test_config.py", R"py(from unittest.mock import patch


def test_delay():
    with patch("config.DELAY", 0):
        pass
)py"},
};

// Literals compare across quoting styles; a constant compares by definition whatever the
// spelling, unless a test patches it; enum members and variables never compare; a default
// that cannot be compared still counts when nobody passes the parameter. Sites are the
// lines of the arguments, not of the calls.
TEST(ConstParamE2E, WhichValuesCompare) {
  expect_report(run_on(kValues), R"(const-param config.py:12 run
  calls: 2 prod, 0 test
  mode: always 'fast'
  timeout: always DEFAULT_TIMEOUT
  color: default Color.RED never overridden
  style: always "x"
  suggest: drop mode (and the argument at app.py:6, app.py:9), use 'fast' inline; drop timeout (and the argument at app.py:6, app.py:10), use DEFAULT_TIMEOUT inline; drop color, use Color.RED inline; drop style (and the argument at app.py:6, app.py:14), use "x" inline
)");
}

// The same kValues repository as above, but with JSON output instead of the text report.
TEST(ConstParamE2E, SameLiteralJson) {
  // JSON gives one object per parameter. All of run's objects share "group": "config.py:12", and
  // each "suggest" names only its own parameter rather than the joined text suggestion. timeout is
  // also tagged "same-literal" even though its value is a constant.
  expect_report(run_on(kValues, {"--format", "json"}), R"([
  {
    "check": "const-param",
    "path": "config.py",
    "line": 12,
    "name": "run",
    "group": "config.py:12",
    "param": "mode",
    "value": "'fast'",
    "form": "same-literal",
    "calls": {
      "prod": 2,
      "test": 0
    },
    "sites": [
      "app.py:6",
      "app.py:9"
    ],
    "keep_missing_reason": false,
    "suggest": "drop mode (and the argument at app.py:6, app.py:9), use 'fast' inline"
  },
  {
    "check": "const-param",
    "path": "config.py",
    "line": 12,
    "name": "run",
    "group": "config.py:12",
    "param": "timeout",
    "value": "DEFAULT_TIMEOUT",
    "form": "same-literal",
    "calls": {
      "prod": 2,
      "test": 0
    },
    "sites": [
      "app.py:6",
      "app.py:10"
    ],
    "keep_missing_reason": false,
    "suggest": "drop timeout (and the argument at app.py:6, app.py:10), use DEFAULT_TIMEOUT inline"
  },
  {
    "check": "const-param",
    "path": "config.py",
    "line": 12,
    "name": "run",
    "group": "config.py:12",
    "param": "color",
    "value": "Color.RED",
    "form": "never-overridden",
    "calls": {
      "prod": 2,
      "test": 0
    },
    "sites": [],
    "keep_missing_reason": false,
    "suggest": "drop color, use Color.RED inline"
  },
  {
    "check": "const-param",
    "path": "config.py",
    "line": 12,
    "name": "run",
    "group": "config.py:12",
    "param": "style",
    "value": "\"x\"",
    "form": "same-literal",
    "calls": {
      "prod": 2,
      "test": 0
    },
    "sites": [
      "app.py:6",
      "app.py:14"
    ],
    "keep_missing_reason": false,
    "suggest": "drop style (and the argument at app.py:6, app.py:14), use \"x\" inline"
  }
]
)");
}

// A splat at one call hides the whole function; a class call binds past self; calls under
// the main guard or only from tests are not enough to judge.
TEST(ConstParamE2E, CallsThatDecideWhetherToJudge) {
  expect_report(run_on({
                    {"lib.py", R"py(def emit(event, sink=None):
    return (event, sink)


def start(port=8080):
    return port


def parse(text, strict=False):
    return (text, strict)


class Klass:
    def __init__(self, size, flag=False, mode="r"):
        self.size = size
        self.flag = flag
        self.mode = mode
)py"},
                    {"app.py", R"py(from lib import Klass, emit, start

extra = ("x",)
emit("a")
emit(*extra)
Klass(1, flag=True)
Klass(2, flag=True)

if __name__ == "__main__":
    start()
)py"},
                    {"tests/test_lib.py", R"py(from lib import parse


def test_parse():
    assert parse("x")
)py"},
                }),
                R"(const-param lib.py:14 Klass.__init__
  calls: 2 prod, 0 test
  flag: always True
  mode: default "r" never overridden
  suggest: drop flag (and the argument at app.py:6, app.py:7), use True inline; drop mode, use "r" inline
)");
}

// An unresolved obj.render(y, fmt="text") binds to Page.render and passes another value, so
// fmt varies; obj.draw(a, b, c) cannot bind to Chart.draw and reaches something else.
TEST(ConstParamE2E, ByNameCalls) {
  // Chart.draw's single prod call is self.draw(data) inside Chart.show. Page.render is not
  // reported: self.render(1) keeps "html", while obj.render passes "text".
  expect_report(run_on({
                    {"views.py", R"py(class Page:
    def render(self, x, fmt="html"):
        return (x, fmt)

    def show(self):
        return self.render(1)


class Chart:
    def draw(self, data, fmt="svg"):
        return (data, fmt)

    def show(self, data):
        return self.draw(data)
)py"},
                    {"app.py", R"py(def use(obj, y, a, b, c):
    obj.render(y, fmt="text")
    obj.draw(a, b, c)
)py"},
                }),
                R"(const-param views.py:10 Chart.draw
  calls: 1 prod, 0 test
  fmt: default "svg" never overridden
  suggest: drop fmt, use "svg" inline
)");
}

const std::map<std::string, std::string> kManySites = {
    {"lib.py", R"py(def fetch(url, a=None, b=None, c=0, retries=2):
    return (url, a, b, c, retries)
)py"},
    {"app.py", R"py(from lib import fetch

fetch("u1", retries=2)
# padding
# padding
# padding
# padding
# padding
# padding
fetch("u2", retries=2)
)py"},
    {"other.py", R"py(from lib import fetch

fetch("u3", retries=2)
fetch("u4", retries=2)
fetch(
    "u5",
    retries=2,
)
)py"},
};

// Sites sort by path then numeric line and the list stops after three; parameters with the
// same value share one "drop ..., use ... inline".
TEST(ConstParamE2E, ManySitesAndGroupedSuggestion) {
  // a and b share None, so they are joined into one "drop a, b". The five retries sites are
  // sorted, and the first three are printed: app.py:3, app.py:10 and other.py:3. The remaining
  // other.py:4 and other.py:7 become "+2 more".
  expect_report(run_on(kManySites), R"(const-param lib.py:1 fetch
  calls: 5 prod, 0 test
  a: default None never overridden
  b: default None never overridden
  c: default 0 never overridden
  retries: always 2 (= default), passed explicitly at 5 sites
  suggest: drop a, b, use None inline; drop c, use 0 inline; drop retries (and the argument at app.py:3, app.py:10, other.py:3, +2 more), use 2 inline
)");
}

// The same kManySites repository as above, but with JSON output instead of the text report.
TEST(ConstParamE2E, NeverOverriddenJson) {
  // In JSON, retries is tagged "never-overridden" even though the text says "always 2 (=
  // default)". Its "sites" array lists all five, with no three-site cut. a and b each get their
  // own object, and each "suggest" names only its own parameter.
  expect_report(run_on(kManySites, {"--format", "json"}), R"([
  {
    "check": "const-param",
    "path": "lib.py",
    "line": 1,
    "name": "fetch",
    "group": "lib.py:1",
    "param": "a",
    "value": "None",
    "form": "never-overridden",
    "calls": {
      "prod": 5,
      "test": 0
    },
    "sites": [],
    "keep_missing_reason": false,
    "suggest": "drop a, use None inline"
  },
  {
    "check": "const-param",
    "path": "lib.py",
    "line": 1,
    "name": "fetch",
    "group": "lib.py:1",
    "param": "b",
    "value": "None",
    "form": "never-overridden",
    "calls": {
      "prod": 5,
      "test": 0
    },
    "sites": [],
    "keep_missing_reason": false,
    "suggest": "drop b, use None inline"
  },
  {
    "check": "const-param",
    "path": "lib.py",
    "line": 1,
    "name": "fetch",
    "group": "lib.py:1",
    "param": "c",
    "value": "0",
    "form": "never-overridden",
    "calls": {
      "prod": 5,
      "test": 0
    },
    "sites": [],
    "keep_missing_reason": false,
    "suggest": "drop c, use 0 inline"
  },
  {
    "check": "const-param",
    "path": "lib.py",
    "line": 1,
    "name": "fetch",
    "group": "lib.py:1",
    "param": "retries",
    "value": "2",
    "form": "never-overridden",
    "calls": {
      "prod": 5,
      "test": 0
    },
    "sites": [
      "app.py:3",
      "app.py:10",
      "other.py:3",
      "other.py:4",
      "other.py:7"
    ],
    "keep_missing_reason": false,
    "suggest": "drop retries (and the argument at app.py:3, app.py:10, other.py:3, +2 more), use 2 inline"
  }
]
)");
}

// pull is reported at tools.py:5, its def line. fetch stays silent because the call through api
// passes timeout=30 against the default 10.
TEST(ConstParamE2E, StarReexportsAreFollowed) {
  // jobs.py reaches tools through a module that star-imports it, app.py imports tools
  // directly: fetch is called with two values, pull only ever with its default.
  expect_report(run_on({
                    {"tools.py",
                     "def fetch(url, timeout=10):\n"
                     "    return url\n"
                     "\n"
                     "\n"
                     "def pull(url, retries=2):\n"
                     "    return url\n"},
                    {"api.py", "from tools import *\n"},
                    {"app.py", "from tools import fetch, pull\n\nfetch(\"a\")\npull(\"a\")\n"},
                    {"jobs.py", "import api\n\napi.fetch(\"b\", timeout=30)\napi.pull(\"b\")\n"},
                }),
                "const-param tools.py:5 pull\n"
                "  calls: 2 prod, 0 test\n"
                "  retries: default 2 never overridden\n"
                "  suggest: drop retries, use 2 inline\n");
}

}  // namespace
}  // namespace lw
