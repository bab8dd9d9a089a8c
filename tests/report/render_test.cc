/*
 * Tests the text and JSON renderers for findings, and their output through a Writer. Each helper
 * builds one fixed finding of a variant and changes only what a test needs, so the expected output
 * can be written out in full. The text tests cover one block per finding, the merging of adjacent
 * const-param findings into one block with one composed suggestion, and the escaping of repository
 * text. The JSON tests fix each variant's key order and its string escaping.
 */
#include "report/render.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "checks/shared.h"

namespace lw {
namespace {

// Builds a ConstParam on insert_history at src/db.py:209 with 2 prod and 0 test calls by default.
// dropped is filled the way the check fills it, so with sites {"y.py:7"} it reads "b (and the
// argument at y.py:7)". suggest holds a marker that the text tests never expect to see.
ConstParam param(std::string group, std::string name, std::string value, ConstParamForm form,
                 std::vector<std::string> sites = {}, CallCounts calls = {2, 0}) {
  ConstParam p;
  p.path = "src/db.py";
  p.line = 209;
  p.name = "insert_history";
  p.group = std::move(group);
  p.param = std::move(name);
  p.value = std::move(value);
  p.form = form;
  p.calls = calls;
  // What the check builds: the text report prints it, it does not rebuild it.
  p.dropped = sites.empty() ? p.param : p.param + " (and the argument at " + site_list(sites) + ")";
  p.sites = std::move(sites);
  p.suggest = "the check's own suggestion, never printed in text";
  return p;
}

// Builds a OneImpl of Store with the single implementation SqlStore. kind and members drive the
// header's parenthesis: Abc with 3 gives "(ABC, 3 abstract methods)", and Protocol with 1 gives
// "(Protocol, 1 methods)".
OneImpl one_impl(InterfaceKind kind, uint32_t members) {
  OneImpl f;
  f.path = "src/store.py";
  f.line = 12;
  f.name = "Store";
  f.kind = kind;
  f.members = members;
  f.impl = {"src/sql_store.py", 8, "SqlStore"};
  f.suggest = "inline SqlStore into Store";
  return f;
}

// A target makes the finding the Forward form and no target makes it SingleUse. This changes the
// text "form:" line and makes the JSON "target" field null when there is no target.
PassThrough pass_through(std::optional<TargetRef> target) {
  PassThrough f;
  f.path = "src/entries.py";
  f.line = 474;
  f.name = "resolve_relation";
  f.form = target ? PassThroughForm::Forward : PassThroughForm::SingleUse;
  f.target = std::move(target);
  f.calls = {1, 0};
  f.sites = {"src/entries.py:492"};
  f.suggest = "call resolve_entry directly at src/entries.py:492, delete resolve_relation";
  return f;
}

// The form and the test-call count follow the given test sites. No sites gives Unused with calls
// {0, 0}. Two sites give TestOnly with {0, 2} and add a "tests:" line.
DeadCode dead_code(std::vector<std::string> tests) {
  DeadCode f;
  f.path = "src/report.py";
  f.line = 543;
  f.name = "_fetch_cost_rows";
  f.form = tests.empty() ? DeadCodeForm::Unused : DeadCodeForm::TestOnly;
  f.calls = {0, static_cast<uint32_t>(tests.size())};
  f.tests = std::move(tests);
  f.suggest = "delete _fetch_cost_rows";
  return f;
}

// Each block is a header "check path:line name", then evidence lines indented by two spaces, then
// a suggest line. The const-param block prints a suggestion built from param and value, not the
// helper's suggest text.
TEST(RenderText, OneBlockPerVariant) {
  std::vector<Finding> findings{
      one_impl(InterfaceKind::Abc, 3),
      one_impl(InterfaceKind::Protocol, 1),
      param("g1", "duration_s", "None", ConstParamForm::NeverOverridden),
      pass_through(TargetRef{"resolve_entry", "src/entries.py:459"}),
      pass_through(std::nullopt),
      dead_code({"tests/test_report.py:30", "tests/test_report.py:41"}),
      dead_code({}),
  };
  EXPECT_EQ(render_text(findings),
            "one-impl src/store.py:12 Store (ABC, 3 abstract methods)\n"
            "  impl: src/sql_store.py:8 SqlStore\n"
            "  suggest: inline SqlStore into Store\n"
            "one-impl src/store.py:12 Store (Protocol, 1 methods)\n"
            "  impl: src/sql_store.py:8 SqlStore\n"
            "  suggest: inline SqlStore into Store\n"
            "const-param src/db.py:209 insert_history\n"
            "  calls: 2 prod, 0 test\n"
            "  duration_s: default None never overridden\n"
            "  suggest: drop duration_s, use None inline\n"
            "pass-through src/entries.py:474 resolve_relation\n"
            "  form: forward \u2192 src/entries.py:459 resolve_entry; calls: 1 prod, 0 test\n"
            "  suggest: call resolve_entry directly at src/entries.py:492, delete resolve_relation\n"
            "pass-through src/entries.py:474 resolve_relation\n"
            "  form: single-use; calls: 1 prod, 0 test\n"
            "  suggest: call resolve_entry directly at src/entries.py:492, delete resolve_relation\n"
            "dead-code src/report.py:543 _fetch_cost_rows\n"
            "  calls: 0 prod, 2 test\n"
            "  tests: tests/test_report.py:30, tests/test_report.py:41\n"
            "  suggest: delete _fetch_cost_rows\n"
            "dead-code src/report.py:543 _fetch_cost_rows\n"
            "  calls: 0 prod, 0 test\n"
            "  suggest: delete _fetch_cost_rows\n");
}

// "keep: missing reason" comes just before "suggest:". A const-param block shows it when only its
// first member is flagged, and the two members' suggestions are joined with "; ".
TEST(RenderText, KeepMissingReasonLineComesBeforeTheSuggestion) {
  DeadCode dead = dead_code({});
  dead.keep_missing_reason = true;
  ConstParam first = param("g", "a", "1", ConstParamForm::SameLiteral);
  first.keep_missing_reason = true;
  ConstParam second = param("g", "b", "2", ConstParamForm::SameLiteral);  // only the first member's flag counts
  EXPECT_EQ(render_text({dead, first, second}),
            "dead-code src/report.py:543 _fetch_cost_rows\n"
            "  calls: 0 prod, 0 test\n"
            "  keep: missing reason\n"
            "  suggest: delete _fetch_cost_rows\n"
            "const-param src/db.py:209 insert_history\n"
            "  calls: 2 prod, 0 test\n"
            "  a: always 1\n"
            "  b: always 2\n"
            "  keep: missing reason\n"
            "  suggest: drop a, use 1 inline; drop b, use 2 inline\n");
}

// The expected wordings for never-overridden are as follows. With 3 sites against 2 prod + 1 test
// calls, or 1 site against 1 + 0, it reads "always ... (= default)". With fewer sites than calls
// it keeps "never overridden" and gives the site count. One site is written as "1 site".
TEST(RenderText, ConstParamEvidenceWordings) {
  // never-overridden: no sites / every caller writes the default / some callers do.
  std::vector<Finding> findings{
      param("g", "none", "None", ConstParamForm::NeverOverridden, {}, {2, 1}),
      param("g", "all", "0", ConstParamForm::NeverOverridden, {"a.py:1", "b.py:2", "t.py:3"}, {2, 1}),
      param("g", "one", "0", ConstParamForm::NeverOverridden, {"a.py:1"}, {2, 1}),
      param("g", "two", "0", ConstParamForm::NeverOverridden, {"a.py:1", "b.py:2"}, {2, 1}),
      param("g", "just", "0", ConstParamForm::NeverOverridden, {"a.py:1"}, {1, 0}),
      param("g", "lit", "'x'", ConstParamForm::SameLiteral, {"a.py:1", "b.py:2", "t.py:3"}, {2, 1}),
  };
  // All six findings share a group and a function, so they render as one block. Each line is
  // checked with find, so the order of the lines is not fixed here.
  std::string text = render_text(findings);
  EXPECT_NE(text.find("  none: default None never overridden\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  all: always 0 (= default), passed explicitly at 3 sites\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  one: default 0 never overridden, passed explicitly at 1 site\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  two: default 0 never overridden, passed explicitly at 2 sites\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  just: always 0 (= default), passed explicitly at 1 site\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  lit: always 'x'\n"), std::string::npos) << text;
  // The counts line is taken from the first member only, once.
  EXPECT_EQ(text.find("  calls: 2 prod, 1 test\n"), text.rfind("  calls:"));
}

// Values are grouped in the order they are first seen: a and b share None, and c and d share 0,
// though b comes after c in the input. A site list longer than three is cut short: five sites give
// "x.py:1, x.py:2, x.py:3, +2 more".
TEST(RenderText, ConstParamGroupComposesOneSuggestionPartitionedByValue) {
  std::vector<Finding> findings{
      param("g", "a", "None", ConstParamForm::NeverOverridden),
      param("g", "c", "0", ConstParamForm::SameLiteral, {"x.py:1", "x.py:2", "x.py:3", "x.py:4", "x.py:5"}, {5, 0}),
      param("g", "b", "None", ConstParamForm::NeverOverridden, {"y.py:7"}, {5, 0}),
      param("g", "d", "0", ConstParamForm::SameLiteral, {"z.py:1", "z.py:2", "z.py:3"}, {5, 0}),
  };
  std::string text = render_text(findings);
  EXPECT_EQ(text.rfind("  suggest: "), text.find("  suggest: "));  // one block, one suggestion
  EXPECT_NE(text.find("  suggest: drop a, b (and the argument at y.py:7), use None inline; "
                      "drop c (and the argument at x.py:1, x.py:2, x.py:3, +2 more), "
                      "d (and the argument at z.py:1, z.py:2, z.py:3), use 0 inline\n"),
            std::string::npos)
      << text;
}

// With no sites, every evidence line reads "never overridden" in input order. The suggestion
// merges a and b because they share the value None.
TEST(RenderText, ThreeParametersOfOneFunction) {
  std::vector<Finding> findings{param("g", "a", "None", ConstParamForm::NeverOverridden),
                                param("g", "b", "None", ConstParamForm::NeverOverridden),
                                param("g", "c", "0", ConstParamForm::NeverOverridden)};
  EXPECT_EQ(render_text(findings),
            "const-param src/db.py:209 insert_history\n"
            "  calls: 2 prod, 0 test\n"
            "  a: default None never overridden\n"
            "  b: default None never overridden\n"
            "  c: default 0 never overridden\n"
            "  suggest: drop a, b, use None inline; drop c, use 0 inline\n");
}

// Only adjacent findings merge. other breaks the run, so again opens a third block with its own
// header, calls line and suggestion, even though it has the same function and group as the first
// finding.
TEST(RenderText, AdjacentConstParamsOfDifferentFunctionsFormTwoBlocks) {
  ConstParam other = param("g2", "b", "1", ConstParamForm::SameLiteral);
  other.name = "other";
  ConstParam again = param("g1", "c", "2", ConstParamForm::SameLiteral);  // same group, but not adjacent
  std::string text = render_text({param("g1", "a", "None", ConstParamForm::NeverOverridden), other, again});
  EXPECT_EQ(text,
            "const-param src/db.py:209 insert_history\n"
            "  calls: 2 prod, 0 test\n"
            "  a: default None never overridden\n"
            "  suggest: drop a, use None inline\n"
            "const-param src/db.py:209 other\n"
            "  calls: 2 prod, 0 test\n"
            "  b: always 1\n"
            "  suggest: drop b, use 1 inline\n"
            "const-param src/db.py:209 insert_history\n"
            "  calls: 2 prod, 0 test\n"
            "  c: always 2\n"
            "  suggest: drop c, use 2 inline\n");
}

// Texts from the analysed repository never reach the terminal as control characters:
// C0 (tab excepted), DEL and C1 become \u{hex}; invalid UTF-8 becomes U+FFFD.
TEST(RenderText, ControlCharactersFromTheRepositoryAreEscaped) {
  DeadCode dead = dead_code({"tests/t\x1b[2J.py:1"});
  dead.path = "src/a\nb.py";
  dead.name = "f\x07\x7f";
  dead.suggest =
      "delete \xc2\x9b"
      "31m f\tnow \xff";
  ConstParam p = param("g", "x\r", "'\x1b]0;title\x07'", ConstParamForm::SameLiteral, {"s\x01.py:1"});
  PassThrough pass = pass_through(TargetRef{"t\x1b", "at\n"});
  EXPECT_EQ(render_text({dead, p, pass}),
            "dead-code src/a\\u{a}b.py:543 f\\u{7}\\u{7f}\n"
            "  calls: 0 prod, 1 test\n"
            "  tests: tests/t\\u{1b}[2J.py:1\n"
            "  suggest: delete \\u{9b}31m f\tnow \xef\xbf\xbd\n"
            "const-param src/db.py:209 insert_history\n"
            "  calls: 2 prod, 0 test\n"
            "  x\\u{d}: always '\\u{1b}]0;title\\u{7}'\n"
            "  suggest: drop x\\u{d} (and the argument at s\\u{1}.py:1), use '\\u{1b}]0;title\\u{7}' inline\n"
            "pass-through src/entries.py:474 resolve_relation\n"
            "  form: forward \u2192 at\\u{a} t\\u{1b}; calls: 1 prod, 0 test\n"
            "  suggest: call resolve_entry directly at src/entries.py:492, delete resolve_relation\n");
}

// Only control characters are escaped. UTF-8 sequences of two, three and four bytes pass through
// unchanged.
TEST(RenderText, NonAsciiTextIsKept) {
  DeadCode dead = dead_code({});
  dead.name = "caf\xc3\xa9_\xe2\x80\x94_\xf0\x9f\x98\x80";  // U+00A0 and above are printable
  EXPECT_NE(render_text({dead}).find(" caf\xc3\xa9_\xe2\x80\x94_\xf0\x9f\x98\x80\n"), std::string::npos);
}

// Unlike the text output, each const-param member stays its own object and keeps its own suggest.
// calls, sites and keep_missing_reason appear on every object, and sites is written as [] when
// empty. keep_missing_reason and suggest come last in every variant.
TEST(RenderJson, EveryVariantInItsKeyOrder) {
  ConstParam a = param("src/db.py:insert_history", "a", "None", ConstParamForm::NeverOverridden, {"x.py:1", "x.py:2"});
  a.suggest = "drop a";
  ConstParam b = param("src/db.py:insert_history", "b", "0", ConstParamForm::SameLiteral);
  b.suggest = "drop b";
  b.keep_missing_reason = true;
  std::vector<Finding> findings{one_impl(InterfaceKind::Protocol, 1),
                                a,
                                b,
                                pass_through(TargetRef{"resolve_entry", "src/entries.py:459"}),
                                pass_through(std::nullopt),
                                dead_code({"tests/t.py:3"})};
  EXPECT_EQ(render_json(findings), R"([
  {
    "check": "one-impl",
    "path": "src/store.py",
    "line": 12,
    "name": "Store",
    "kind": "Protocol",
    "members": 1,
    "impl": {
      "path": "src/sql_store.py",
      "line": 8,
      "name": "SqlStore"
    },
    "keep_missing_reason": false,
    "suggest": "inline SqlStore into Store"
  },
  {
    "check": "const-param",
    "path": "src/db.py",
    "line": 209,
    "name": "insert_history",
    "group": "src/db.py:insert_history",
    "param": "a",
    "value": "None",
    "form": "never-overridden",
    "calls": {
      "prod": 2,
      "test": 0
    },
    "sites": [
      "x.py:1",
      "x.py:2"
    ],
    "keep_missing_reason": false,
    "suggest": "drop a"
  },
  {
    "check": "const-param",
    "path": "src/db.py",
    "line": 209,
    "name": "insert_history",
    "group": "src/db.py:insert_history",
    "param": "b",
    "value": "0",
    "form": "same-literal",
    "calls": {
      "prod": 2,
      "test": 0
    },
    "sites": [],
    "keep_missing_reason": true,
    "suggest": "drop b"
  },
  {
    "check": "pass-through",
    "path": "src/entries.py",
    "line": 474,
    "name": "resolve_relation",
    "form": "forward",
    "target": {
      "name": "resolve_entry",
      "at": "src/entries.py:459"
    },
    "calls": {
      "prod": 1,
      "test": 0
    },
    "sites": [
      "src/entries.py:492"
    ],
    "keep_missing_reason": false,
    "suggest": "call resolve_entry directly at src/entries.py:492, delete resolve_relation"
  },
  {
    "check": "pass-through",
    "path": "src/entries.py",
    "line": 474,
    "name": "resolve_relation",
    "form": "single-use",
    "target": null,
    "calls": {
      "prod": 1,
      "test": 0
    },
    "sites": [
      "src/entries.py:492"
    ],
    "keep_missing_reason": false,
    "suggest": "call resolve_entry directly at src/entries.py:492, delete resolve_relation"
  },
  {
    "check": "dead-code",
    "path": "src/report.py",
    "line": 543,
    "name": "_fetch_cost_rows",
    "form": "test-only",
    "calls": {
      "prod": 0,
      "test": 1
    },
    "tests": [
      "tests/t.py:3"
    ],
    "keep_missing_reason": false,
    "suggest": "delete _fetch_cost_rows"
  }
]
)");
}

TEST(RenderJson, StringEscaping) {
  DeadCode dead = dead_code({});
  // The NUL byte is appended separately because a std::string built from a char pointer stops at
  // the first NUL. In the expected output, DEL is kept raw, é is kept, and 0xFF becomes U+FFFD.
  dead.name = std::string("q\"b\\s\bf\fn\nr\rt\tu\x01z\x1f") + std::string(1, '\0') + "\x7f\xc3\xa9\xff\x1b";
  std::string json = render_json({dead});
  EXPECT_NE(json.find(R"("name": "q\"b\\s\bf\fn\nr\rt\tu\u0001z\u001f\u0000)"
                      "\x7f\xc3\xa9\xef\xbf\xbd"
                      R"(\u001b",)"),
            std::string::npos)
      << json;
}

// A file name need not be UTF-8; the JSON report must be, or no parser takes any of it.
TEST(RenderJson, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  // A lone 0xE9 byte begins a three-byte UTF-8 sequence but is followed by '.', so it is invalid.
  // It becomes U+FFFD in path, tests and suggest alike.
  DeadCode dead = dead_code({"tests/t\xe9.py:3"});
  dead.path = "src/caf\xe9.py";
  dead.suggest = "delete f from src/caf\xe9.py";
  std::string json = render_json({dead});
  EXPECT_NE(json.find("\"path\": \"src/caf\xef\xbf\xbd.py\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"tests/t\xef\xbf\xbd.py:3\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"suggest\": \"delete f from src/caf\xef\xbf\xbd.py\""), std::string::npos) << json;
}

TEST(RenderJson, TabQuoteAndControlByte) {
  DeadCode dead = dead_code({});
  dead.suggest = "a\tb\"c\x01";
  EXPECT_NE(render_json({dead}).find(R"("suggest": "a\tb\"c\u0001")"), std::string::npos);
}

TEST(RenderWriter, WritesThroughTheWriterAndReportsFailures) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    // The Writer is destroyed at the end of this scope, before the write end is closed. The read
    // loop below sees end of file only once that write end is closed.
    Writer out(fds[1]);
    ASSERT_TRUE(render_text({dead_code({})}, out).ok());
    ASSERT_TRUE(render_json({dead_code({})}, out).ok());
    ASSERT_TRUE(out.flush().ok());
  }
  close(fds[1]);
  std::string got;
  char buf[4096];
  // read returns 0 at end of file and -1 on error, and either one ends the loop. Each read appends
  // only the n bytes it returned.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  EXPECT_EQ(got, render_text({dead_code({})}) + render_json({dead_code({})}));

  Writer closed(-1, 16);  // every write fails
  std::vector<Finding> many(10, dead_code({}));
  // The write failure comes back as the Status that render_text returns, not just from a later
  // flush.
  Status s = render_text(many, closed);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message, "failed to write to standard output");
}

}  // namespace
}  // namespace lw
