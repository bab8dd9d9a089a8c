#include "main/guide.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/file_text.h"
#include "base/text.h"
#include "base/toml_guard.h"

namespace lw {
namespace {

// The documents are Markdown for coding agents. Prose is hard-wrapped at 80 columns; the
// example report of `triage` keeps its long lines, exactly as lopwick prints them.

constexpr std::string_view kSetup = R"doc(# Setup lopwick in this repository

lopwick is not configured in this repository yet. Run everything below at the
repository root.

**1. Install.** lopwick is a single executable shipped as a Python wheel. It
never imports or runs your code.

```bash
uv add --dev lopwick
```

**2. Configure.** Add an empty table to `pyproject.toml`. It is enough to start
with, and it is also what makes `lopwick guide` switch to triage.

```toml
[tool.lopwick]
```

**3. Run it on your changes.** With no flags, `lopwick` reports only what the
working tree introduced against `HEAD`. `lopwick --base <REF>` compares against
another ref instead, and `lopwick --all` audits the whole repository.

**4. Exit codes.** `0` and no output when there is nothing to report, `1` when
findings were printed, `2` on a usage or internal error.

next: run `lopwick`
)doc";

constexpr std::string_view kTriage = R"doc(# Triage a lopwick finding

Each finding is a deletion candidate: an abstraction with a single user, or
none.

```
const-param src/db.py:209 insert_history
  calls: 2 prod, 0 test
  duration_s: default None never overridden
  suggest: drop duration_s, use None inline
pass-through src/entries.py:474 resolve_relation
  form: forward → src/entries.py:459 resolve_entry; calls: 1 prod, 0 test
  suggest: call resolve_entry directly at src/entries.py:492, delete resolve_relation
dead-code src/report.py:543 _fetch_cost_rows
  calls: 0 prod, 2 test
  tests: tests/test_report.py:30, tests/test_report.py:41
  suggest: delete _fetch_cost_rows and the tests that only exercise it, or move it into tests/test_report.py if they use it as setup
```

The first line of a finding is the check id and the definition (path, line,
name); the indented lines are the evidence and the fix. `one-impl` names the
single implementation of an ABC or Protocol, which may be structural (it matches
the methods without inheriting). `const-param` has a line per parameter: the
default that is never overridden, `always <value>`, or
`passed explicitly at N sites` when callers write the default out. The
`pass-through` forms are `forward` (it only calls a repository function, binding
at most short literals or one constant), `rename` (it renames an outside call
for 2 callers) and `single-use` (a private one-liner with one call). For
`dead-code` no production code mentions the name, and `tests:` lists the test
lines that do.

**For each finding:**

1. Read the evidence and ask whether it is a seam the counts cannot see and that
   the project wants to keep: a plugin point, a public API, a knob that a caller
   outside the repository turns.
2. If not, apply the `suggest:` line, then run the tests:
   - `const-param`: remove the parameter, use the value in the body, delete
     every branch the value makes dead, then update the calls.
   - `pass-through`: replace each listed call with the call the suggestion
     writes (`forward`, `rename`) or with the body (`single-use`), then delete
     the wrapper.
   - `dead-code`: delete it, and delete or rewrite the listed tests with it.
3. If the project needs it, suppress it with a reason on any line of its header
   (a decorator through the closing `:`) using `# lopwick: keep <reason>`.
   Without a reason it is still reported, with a `keep: missing reason` line.

**Known misses** (it stays silent, by design):

- `one-impl` misses a test implementation, a base or subclass it cannot resolve,
  and a plain base class (no `ABC`, no abstract methods) with one subclass.
- Calls count only when resolved (`f()`, `mod.f()`, `self.m()`, `Class()`, a
  name from `from m import *` that m exports); a call on a variable
  (`tr.done()`) that could bind to the function silences the counters.
- All checks are silent for functions used as values, decorated functions,
  overrides, overridden methods, and methods of a class whose base comes from
  outside the repository.
- For `const-param` a variable or an enum member is never "the same value".
- For `pass-through` any test caller vetoes the finding, as do a forward whose
  target lies outside the repository, a public wrapper of a private function,
  `*args`, and a body of more than one statement.
- `dead-code` misses callers that are themselves dead, a name mentioned only in
  prose or in `__all__`, a name shared with another method (a method's `def`
  line is a mention, a function's or class's is not), and public names in a
  `py.typed` package.
- A name built for `getattr`, `setattr` or `hasattr` from a literal lead
  (`"visit_" + kind`) silences every function of the repository whose name
  starts with that lead, or, when the receiver is `self` or `cls`, every such
  method of the class, its bases and its subclasses.
- Files with syntax errors are skipped.
- Diff mode ignores untracked files (`git add -N` includes them).

`lopwick guide tune` lists the config keys that exempt whole paths.

next: run `lopwick`
)doc";

constexpr std::string_view kTune = R"doc(# Tune lopwick

All configuration lives in `[tool.lopwick]` in `pyproject.toml`:

```toml
[tool.lopwick]
exclude = ["migrations/**"]
test-paths = ["tests/**", "test_*.py", "*_test.py", "conftest.py"]
ignore-decorators = ["functools.cache"]
public = ["src/mypkg/api/**"]
disable = ["one-impl"]
```

- `exclude`: files never indexed, meant for code copied in from elsewhere or
  broken code; their calls do not count. `examples/**`, `example/**`,
  `docs/**`, `doc/**` and `**/test/resources/**` are different whatever
  `exclude` says: they are indexed, so their calls vary a parameter and make a
  wrapper documented API, but they are never reported, since there the explicit
  parameter is the lesson. Virtual environments and installed packages
  (`site-packages`, `__pypackages__`, `node_modules`) are never read at all.
- `test-paths`: files whose code is counted as tests, never as targets. Unset,
  it is `tests/**`, `test/**`, `test_*.py`, `*_test.py` and `conftest.py`,
  plus `D/**` for each directory `D` of pytest's `testpaths` (in
  `pyproject.toml`, `setup.cfg`, `pytest.ini` or `tox.ini`).
- `ignore-decorators`: decorators that no longer exempt a function from
  `const-param`, forward `pass-through` or `dead-code`, by dotted name or by
  suffix (`cache` covers `functools.cache`).
- `public`: globs of files treated as public API and exempt.
- `disable`: check ids to skip.

**Suppression** is per definition: put `# lopwick: keep <reason>` on any line of
its header (the decorators through the closing `:`). The reason is mandatory.

**Always exempt**, whatever the configuration: test code; generated files
(`Do not edit` or `DO NOT EDIT` in the first 5 lines); names in `__all__`, and
the public methods of a class named there; names re-exported from an
`__init__.py`; dunder methods (`const-param` does check `__init__`); ABCs passed
to `X.register(...)`; any name passed as a string to `getattr`, `setattr`,
`hasattr`, `patch` or `patch.object` (a dotted path counts by its last part) or
used as a string key in a registry dict such as `{"csv": CsvExporter}`; and the
functions a name built for `getattr`, `setattr` or `hasattr` can reach: its
literal lead (`"visit_" + kind`, `"_key_%s" % k`, `f"_on_{event}"`, also through
a variable assigned so in the same function), when at least 3 characters long
and ending in `_`, starts their names; with `self` or `cls` as the receiver only
methods of that class, its bases and its subclasses count. Docstrings and string
type annotations do not count.

All checks but `one-impl` also exempt decorated functions (unless
`ignore-decorators` lists every decorator), functions used as a value anywhere
(`register(f)`, `x.f` without a call), overrides, abstract and Protocol methods,
functions called only under `if __name__ == "__main__":`, and every function of
a module or class that `getattr` reads a computed name from. `const-param` also
exempts constants that a test patches. `pass-through` also exempts functions
named in `[project.scripts]` or `[project.entry-points]` of any
`pyproject.toml`, anything a test calls, and any private name that a test spells
as a whole string (`"_load"`). A wrapper the project wants to keep is suppressed
with `keep`, or by listing `pass-through` in `disable`.

`dead-code` counts mentions, not calls: any identifier or attribute with the
name, a string holding it, or the word in any file that is not `.py` (a
template, TOML, Markdown), `docs/` and `examples/` included. The name a `class`
or a function `def` introduces is no mention; a method's `def` is. It also
exempts entry points, Alembic `upgrade`/`downgrade`, `_repr_*_` hooks, pytest
hooks (`pytest_*`), the setup and teardown methods (`setUp`, `tearDown`,
`setUpClass`, `tearDownClass`, `asyncSetUp`, `asyncTearDown`, `setup_method`,
`teardown_method`, `setup_class`, `teardown_class`) and functions
(`setUpModule`, `tearDownModule`, `setup_module`, `teardown_module`,
`setup_function`, `teardown_function`) that test runners call, and public names
in a package that ships `py.typed`.

A library's public functions are called from outside the repository, so their
modules belong in `public` rather than a `keep` on each one.

next: run `lopwick --all`
)doc";

const char* topic_name(GuideTopic topic) {
  switch (topic) {
    case GuideTopic::Setup: return "setup";
    case GuideTopic::Triage: return "triage";
    case GuideTopic::Tune: return "tune";
  }
  return "setup";
}

std::string_view document(GuideTopic topic) {
  switch (topic) {
    case GuideTopic::Setup: return kSetup;
    case GuideTopic::Triage: return kTriage;
    case GuideTopic::Tune: return kTune;
  }
  return kSetup;
}

// True when ./pyproject.toml has a `tool` table holding the key `lopwick`, whatever its
// value. Anything that goes wrong (no current directory, no file, not UTF-8, not TOML) just
// means "not configured": the guide is for people and agents who have not set anything up.
bool current_directory_configured() {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return false;
  Result<std::string> text = read_file_bytes((cwd / "pyproject.toml").string());
  if (!text || !is_valid_utf8(*text)) return false;
  Result<toml::table> document = parse_toml(*text);
  if (!document) return false;
  const toml::table* tool = (*document)["tool"].as_table();
  return tool != nullptr && tool->contains("lopwick");
}

}  // namespace

std::string guide_text(std::optional<GuideTopic> topic) {
  std::string first;
  GuideTopic chosen;
  if (topic) {
    chosen = *topic;
    first = std::string("# lopwick guide: ") + topic_name(chosen);
  } else if (current_directory_configured()) {
    chosen = GuideTopic::Triage;
    first = "# lopwick guide: configured via [tool.lopwick] -> triage";
  } else {
    chosen = GuideTopic::Setup;
    first = "# lopwick guide: not configured here -> setup";
  }
  std::string_view doc = document(chosen);
  std::string out;
  out.reserve(first.size() + 2 + doc.size());
  out += first;
  out += "\n\n";
  out += doc;
  return out;
}

Status print_guide(std::optional<GuideTopic> topic, Writer& out) { return out.write(guide_text(topic)); }

}  // namespace lw
