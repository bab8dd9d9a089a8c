// pass-through end to end: small repositories, the real binary, the whole report.
#include <gtest/gtest.h>

#include <map>

#include "support/e2e.h"

namespace lw {
namespace {

const char* kOnlyPassThrough = R"toml([tool.lopwick]
disable = ["one-impl", "const-param", "dead-code"]
)toml";

// Writes the files (with a pyproject.toml that runs pass-through alone unless the files bring
// their own) and runs lopwick --all.
test::RunResult run_on(const std::map<std::string, std::string>& files, const std::vector<std::string>& extra = {}) {
  test::TempRepo repo;
  if (!files.count("pyproject.toml")) repo.write("pyproject.toml", kOnlyPassThrough);
  for (const auto& [path, text] : files) repo.write(path, text);
  std::vector<std::string> args{"--all"};
  args.insert(args.end(), extra.begin(), extra.end());
  return repo.lopwick(args);
}

void expect_report(const test::RunResult& r, const std::string& out) {
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, out.empty() ? 0 : 1);
}

const std::map<std::string, std::string> kForwards = {
    {"entries.py", R"py(def resolve_entry(rel, strict=False):
    return {"rel": rel, "strict": strict}


def resolve_relation(rel):  # lopwick: keep
    return resolve_entry(rel)


def resolve_strict(rel):
    return resolve_entry(rel, strict=True)


def resolve_long(rel):
    return resolve_entry(rel, "a string longer than twenty")


def resolve_listed(rel):
    return resolve_entry(rel, [1])
)py"},
    {"app.py", R"py(from entries import resolve_listed, resolve_long, resolve_relation, resolve_strict

resolve_relation("a")
resolve_strict("b")
resolve_long("c")
resolve_listed("d")
)py"},
};

// A forward that hands on its parameters is replaced by the target's bare name; one that adds
// a short literal by the call written out. A long literal or a list is more than forwarding.
TEST(PassThroughE2E, ForwardWithAndWithoutExtraLiterals) {
  expect_report(run_on(kForwards), R"(pass-through entries.py:5 resolve_relation
  form: forward → entries.py:1 resolve_entry; calls: 1 prod, 0 test
  keep: missing reason
  suggest: call resolve_entry directly at app.py:3, delete resolve_relation
pass-through entries.py:9 resolve_strict
  form: forward → entries.py:1 resolve_entry; calls: 1 prod, 0 test
  suggest: call resolve_entry(rel, strict=True) directly at app.py:4, delete resolve_strict
)");
}

TEST(PassThroughE2E, ForwardJson) {
  expect_report(run_on(kForwards, {"--format", "json"}), R"([
  {
    "check": "pass-through",
    "path": "entries.py",
    "line": 5,
    "name": "resolve_relation",
    "form": "forward",
    "target": {
      "name": "resolve_entry",
      "at": "entries.py:1"
    },
    "calls": {
      "prod": 1,
      "test": 0
    },
    "sites": [
      "app.py:3"
    ],
    "keep_missing_reason": true,
    "suggest": "call resolve_entry directly at app.py:3, delete resolve_relation"
  },
  {
    "check": "pass-through",
    "path": "entries.py",
    "line": 9,
    "name": "resolve_strict",
    "form": "forward",
    "target": {
      "name": "resolve_entry",
      "at": "entries.py:1"
    },
    "calls": {
      "prod": 1,
      "test": 0
    },
    "sites": [
      "app.py:4"
    ],
    "keep_missing_reason": false,
    "suggest": "call resolve_entry(rel, strict=True) directly at app.py:4, delete resolve_strict"
  }
]
)");
}

// A private wrapper may pin one constant while it has at most two callers; a public one may
// not pin a constant at all.
TEST(PassThroughE2E, ConstantBindingWrapper) {
  expect_report(run_on({
                    {"store.py", R"py(MODE = "rb"


def read(p, mode):
    return (p, mode)


def _load(p):
    return read(p, MODE)


def _load_all(p):
    return read(p, MODE)


def load(p):
    return read(p, MODE)
)py"},
                    {"app.py", R"py(from store import _load, _load_all, load

_load("a")
_load("b")
_load_all("c")
_load_all("d")
_load_all("e")
load("f")
)py"},
                }),
                R"(pass-through store.py:8 _load
  form: forward → store.py:4 read; calls: 2 prod, 0 test
  suggest: call read(p, MODE) directly at app.py:3, app.py:4, delete _load
)");
}

// A super delegation is reported although it overrides; a public wrapper of a private method
// is not a forward; an async wrapper of a plain function must drop its await.
TEST(PassThroughE2E, MethodsAndAsync) {
  expect_report(run_on({
                    {"models.py", R"py(class Base:
    def save(self, x):
        return [x]


class Child(Base):
    def save(self, x):
        return super().save(x)

    def store(self, x):
        return self.save(x)


class Store:
    def _get(self):
        return self.rows

    def get(self):
        return self._get()

    def work(self):
        return self.get()
)py"},
                    {"net.py", R"py(def client_get(u):
    return u


async def async_get(u):
    return u


async def fetch(u):
    return await client_get(u)


async def fetch_async(u):
    return await async_get(u)


async def main():
    await fetch("a")
    await fetch_async("b")
)py"},
                }),
                R"(pass-through models.py:7 Child.save
  form: forward → models.py:2 Base.save; calls: 1 prod, 0 test
  suggest: delete Child.save, Base.save is inherited
pass-through models.py:15 Store._get
  form: single-use; calls: 1 prod, 0 test
  suggest: inline at models.py:19, delete Store._get
pass-through net.py:9 fetch
  form: forward → net.py:1 client_get; calls: 1 prod, 0 test
  suggest: call client_get directly at net.py:18 (drop the await), delete fetch
pass-through net.py:13 fetch_async
  form: forward → net.py:5 async_get; calls: 1 prod, 0 test
  suggest: call async_get directly at net.py:19, delete fetch_async
)");
}

const std::map<std::string, std::string> kOneLiners = {
    {"pyproject.toml", R"toml([tool.lopwick]
disable = ["one-impl", "const-param", "dead-code"]
ignore-decorators = ["deco"]
)toml"},
    {"clock.py", R"py(import os
import time
from typing import Any


def _now():
    return time.time()


def _stamp():
    return time.time()


def _later():
    return time.monotonic()


def _join(a, b):
    return os.path.join(a, b)


def _ok(x) -> bool:
    return bool(x)


def _wrap(x: Any):
    return str(x)


def outer(x):
    def _inner(y):
        return abs(y)

    return _inner(x)


def deco(f):
    return f


@deco
def _dec(x):
    return [x]
)py"},
    {"app.py", R"py(from clock import _dec, _join, _later, _now, _ok, _stamp, _wrap, outer

_now()
_now()
_stamp()
_later()
_later()
_later()
_join("a", "b")
_join("c", "d")
_ok(1)
_ok(2)
_wrap(1)
outer(1)
_dec(1)
)py"},
};

// Two callers of a private rename of an outside call: rename; one caller: single-use; three:
// nothing. A bool return, an Any parameter, nesting or a decorator (even an ignored one)
// disqualify a one-liner.
TEST(PassThroughE2E, RenameAndSingleUse) {
  expect_report(run_on(kOneLiners), R"(pass-through clock.py:6 _now
  form: rename; calls: 2 prod, 0 test
  suggest: call time.time() directly at app.py:3, app.py:4, delete _now
pass-through clock.py:10 _stamp
  form: single-use; calls: 1 prod, 0 test
  suggest: inline at app.py:5, delete _stamp
pass-through clock.py:18 _join
  form: rename; calls: 2 prod, 0 test
  suggest: call os.path.join(a, b) directly at app.py:9, app.py:10, delete _join
)");
}

TEST(PassThroughE2E, RenameAndSingleUseJson) {
  expect_report(run_on(kOneLiners, {"--format", "json"}), R"([
  {
    "check": "pass-through",
    "path": "clock.py",
    "line": 6,
    "name": "_now",
    "form": "rename",
    "target": null,
    "calls": {
      "prod": 2,
      "test": 0
    },
    "sites": [
      "app.py:3",
      "app.py:4"
    ],
    "keep_missing_reason": false,
    "suggest": "call time.time() directly at app.py:3, app.py:4, delete _now"
  },
  {
    "check": "pass-through",
    "path": "clock.py",
    "line": 10,
    "name": "_stamp",
    "form": "single-use",
    "target": null,
    "calls": {
      "prod": 1,
      "test": 0
    },
    "sites": [
      "app.py:5"
    ],
    "keep_missing_reason": false,
    "suggest": "inline at app.py:5, delete _stamp"
  },
  {
    "check": "pass-through",
    "path": "clock.py",
    "line": 18,
    "name": "_join",
    "form": "rename",
    "target": null,
    "calls": {
      "prod": 2,
      "test": 0
    },
    "sites": [
      "app.py:9",
      "app.py:10"
    ],
    "keep_missing_reason": false,
    "suggest": "call os.path.join(a, b) directly at app.py:9, app.py:10, delete _join"
  }
]
)");
}

// Callers the check cannot see through: a test caller, a test spelling the name, an
// unresolved call that binds, a caller where the target's name means something else, and
// a function named in [project.scripts]. _fmt2 and start are the controls.
TEST(PassThroughE2E, Vetoes) {
  expect_report(run_on({
                    {"pyproject.toml", R"toml([project]
name = "demo"
version = "0.1.0"

[project.scripts]
demo = "lib:main"

[tool.lopwick]
disable = ["one-impl", "const-param", "dead-code"]
)toml"},
                    {"lib.py", R"py(def run():
    return 0


def read(p):
    return [p]


def _tested():
    return run()


def _spelled():
    return run()


def _fmt(x):
    return str(x)


def _fmt2(x):
    return str(x)


def _read(p):
    return read(p)


def main():
    return run()


def start():
    return run()
)py"},
                    {"app.py", R"py(from lib import _fmt, _fmt2, _read, _spelled, _tested, main, start

_tested()
_spelled()
_fmt(1)
_fmt2(1)
main()
start()


def handler(p):
    read = p
    return _read(read)


def use(obj, a, b, c):
    obj._fmt(a)
    return obj._fmt2(a, b, c)
)py"},
                    {"tests/test_lib.py", R"py(from lib import _tested

PRIVATE = ["_spelled"]


def test_tested():
    assert _tested() == 0
)py"},
                }),
                R"(pass-through lib.py:21 _fmt2
  form: single-use; calls: 1 prod, 0 test
  suggest: inline at app.py:6, delete _fmt2
pass-through lib.py:33 start
  form: forward → lib.py:1 run; calls: 1 prod, 0 test
  suggest: call run directly at app.py:8, delete start
)");
}

}  // namespace
}  // namespace lw
