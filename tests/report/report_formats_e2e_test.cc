// End-to-end tests of the report formats beside text and JSON, colour, the summary line and
// --exit-zero: the real binary on a small repository.
#include <fstream>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "report/finding.h"
#include "report/styled_text.h"
#include "support/e2e.h"

namespace lw {
namespace {

using test::expect_run;
using test::RunResult;
using test::TempRepo;

// Two findings in one module, one of them with a '%' in its evidence, and one in a file whose
// name needs escaping in a workflow command and percent-encoding in a URI.
constexpr const char* kOddPath = "odd dir/a,b:c%.py";

void write_fixture(const TempRepo& repo) {
  repo.write("pkg/core.py",
             "def unused_helper():\n    pass\n\n\ndef render(text, pattern=\"100%\"):\n    return text\n\n\n"
             "render(\"a\")\nrender(\"b\")\n");
  repo.write(kOddPath, "def stray_fn():\n    return 1\n");
  repo.init_git_and_commit();
}

// Each finding becomes a single ::warning line. In the file= property ',', ':' and '%' are encoded
// (a,b:c%.py gives a%2Cb%3Ac%25.py), while the message encodes only '%' and turns each evidence
// newline into %0A. That keeps a multi-line finding on one line. A report with findings exits 1.
TEST(ReportFormats, GithubIsOneEscapedWorkflowCommandPerFinding) {
  TempRepo repo;
  write_fixture(repo);
  expect_run(repo.lopwick({"--all", "--format", "github"}), 1,
             "::warning file=odd dir/a%2Cb%3Ac%25.py,line=1,title=lopwick dead-code::dead-code odd dir/a,b:c%25.py:1 "
             "stray_fn%0A  calls: 0 prod, 0 test%0A  suggest: delete stray_fn\n"
             "::warning file=pkg/core.py,line=1,title=lopwick dead-code::dead-code pkg/core.py:1 unused_helper%0A"
             "  calls: 0 prod, 0 test%0A  suggest: delete unused_helper\n"
             "::warning file=pkg/core.py,line=5,title=lopwick const-param::const-param pkg/core.py:5 render%0A"
             "  calls: 2 prod, 0 test%0A  pattern: default \"100%25\" never overridden%0A"
             "  suggest: drop pattern, use \"100%25\" inline\n");
}

// Concise keeps the calls line and the suggestion, joined by "; ", but leaves out render's
// "pattern: default" evidence line. '%' is written as is here, unlike the github format.
TEST(ReportFormats, ConciseIsOneLinePerFindingWithEvidenceAndSuggestion) {
  TempRepo repo;
  write_fixture(repo);
  expect_run(repo.lopwick({"--all", "--format", "concise"}), 1,
             "odd dir/a,b:c%.py:1: dead-code stray_fn: calls: 0 prod, 0 test; suggest: delete stray_fn\n"
             "pkg/core.py:1: dead-code unused_helper: calls: 0 prod, 0 test; suggest: delete unused_helper\n"
             "pkg/core.py:5: const-param render: calls: 2 prod, 0 test; suggest: drop pattern, use \"100%\" inline\n");
}

// Each parameter of a const-param group is a finding of its own in the one-per-finding formats.
TEST(ReportFormats, ConstParamGroupsSplitIntoOneLinePerParameter) {
  TempRepo repo;
  repo.write("lib.py", "def run(job, retries=3, verbose=False):\n    return job\n\n\nrun(1)\nrun(2)\n");
  repo.init_git_and_commit();
  expect_run(repo.lopwick({"--all", "--format", "concise"}), 1,
             "lib.py:1: const-param run: calls: 2 prod, 0 test; suggest: drop retries, use 3 inline\n"
             "lib.py:1: const-param run: calls: 2 prod, 0 test; suggest: drop verbose, use False inline\n");
}

// Validates a SARIF log against the pinned SARIF 2.1.0 JSON schema with Debian's jsonschema.
// Returns the validator's complaints; empty when the log is valid.
std::string schema_errors(const TempRepo& repo, const std::string& log) {
  // The log is written under the repository's home so that python3 can read it by path.
  const std::string file = repo.home() + "/report.sarif";
  std::ofstream(file, std::ios::binary) << log;
  // The validator class comes from the schema itself, so the draft it declares decides the rules.
  // Each error prints its JSON path and message, and 'checked' is printed last.
  const char* script =
      "import json, sys, jsonschema\n"
      "schema = json.load(open(sys.argv[1]))\n"
      "log = json.load(open(sys.argv[2]))\n"
      "validator = jsonschema.validators.validator_for(schema)(schema)\n"
      "for e in validator.iter_errors(log): print(list(e.absolute_path), e.message)\n"
      "print('checked')\n";
  RunResult r = test::run_program("/usr/bin/python3", {"-c", script, LOPWICK_SARIF_SCHEMA, file}, repo.root());
  // A non-zero status means python3 or jsonschema itself failed. The prefix keeps that from
  // reading as an empty, passing result.
  if (r.status != 0) return "validator failed: " + r.err;
  // Only the exact output "checked\n" counts as valid; any error line before it is returned whole.
  return r.out == "checked\n" ? "" : r.out;
}

TEST(ReportFormats, SarifIsAValidLogWithPercentEncodedUris) {
  std::ifstream schema(LOPWICK_SARIF_SCHEMA);
  // The check stops here, because without the schema every later validation would report only a
  // validator failure.
  ASSERT_TRUE(schema.good()) << "the SARIF schema is missing; run scripts/setup: " << LOPWICK_SARIF_SCHEMA;
  TempRepo repo;
  write_fixture(repo);
  RunResult r = repo.lopwick({"--all", "--format", "sarif"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(schema_errors(repo, r.out), "");
  // These substrings depend on the exact pretty-printed indentation of the log. In the URI the
  // space becomes %20, unlike the github format. The tool version is spliced in by literal
  // concatenation.
  for (const char* part :
       {"\"uri\": \"odd%20dir/a%2Cb%3Ac%25.py\",\n", "\"uriBaseId\": \"%SRCROOT%\"",
        "\"ruleId\": \"const-param\",\n          \"ruleIndex\": 1,\n",
        "\"text\": \"dead-code pkg/core.py:1 unused_helper\\n  calls: 0 prod, 0 test\\n  suggest: "
        "delete unused_helper\"\n",
        "\"startLine\": 5\n", "\"name\": \"lopwick\",\n          \"version\": \"" LOPWICK_VERSION "\""}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  }
  // No findings still gives a complete log, one code scanning accepts as "nothing found".
  TempRepo clean;
  clean.write("lib.py", "x = 1\n");
  clean.init_git_and_commit();
  // A repository with nothing to report exits 0 and still yields a schema-valid log whose results
  // array is empty.
  RunResult empty = clean.lopwick({"--all", "--format", "sarif"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_NE(empty.out.find("\"results\": []"), std::string::npos) << empty.out;
  EXPECT_EQ(schema_errors(clean, empty.out), "");
}

// (startLine, fingerprint) of every result, in order.
std::vector<std::pair<std::string, std::string>> lines_and_fingerprints(const std::string& log) {
  // The startLine closes a result's location block, and partialFingerprints must follow it
  // directly. That pairs each line with its own 16-hex-digit key, but only while the emitted key
  // order stays the same.
  static const std::regex pattern(
      "\"startLine\": ([0-9]+)\\s*\\}\\s*\\}\\s*\\}\\s*\\],\\s*\"partialFingerprints\": \\{\\s*"
      "\"lopwickFindingKey/v1\": \"([0-9a-f]{16})\"");
  std::vector<std::pair<std::string, std::string>> out;
  // Matches arrive in document order, so index i is the i-th result of the log.
  for (std::sregex_iterator it(log.begin(), log.end(), pattern), end; it != end; ++it) {
    out.emplace_back((*it)[1], (*it)[2]);
  }
  return out;
}

TEST(ReportFormats, SarifFingerprintsFollowAFindingWhenItsLineMoves) {
  TempRepo repo;
  write_fixture(repo);
  auto before = lines_and_fingerprints(repo.lopwick({"--all", "--format", "sarif"}).out);
  // Three results, and three different keys, so no two findings share a fingerprint.
  ASSERT_EQ(before.size(), 3u);
  std::set<std::string> distinct;
  for (const auto& [line, fingerprint] : before) distinct.insert(fingerprint);
  EXPECT_EQ(distinct.size(), 3u);

  repo.write("pkg/core.py", "import os\n\n\n" + repo.read("pkg/core.py") + "\n\nos.getcwd()\n");
  auto after = lines_and_fingerprints(repo.lopwick({"--all", "--format", "sarif"}).out);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[1].first, "4");
  EXPECT_EQ(after[2].first, "8");
  // Matching keys at every index show that the key does not depend on the line number.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(after[i].second, before[i].second) << i;

  // A renamed function is another finding.
  repo.write("pkg/core.py", "def unused_helper2():\n    pass\n");
  auto renamed = lines_and_fingerprints(repo.lopwick({"--all", "--format", "sarif"}).out);
  ASSERT_EQ(renamed.size(), 2u);
  EXPECT_EQ(renamed[1].first, "1");
  EXPECT_NE(renamed[1].second, before[1].second);
}

// The styled report: the check name, the function name and each evidence line are wrapped in an
// escape sequence and reset. The suggestion is unstyled, and a blank line and the summary close
// the report.
const char* kColored =
    "\x1b[1;33mdead-code\x1b[0m odd dir/a,b:c%.py:1 \x1b[1mstray_fn\x1b[0m\n"
    "\x1b[2m  calls: 0 prod, 0 test\x1b[0m\n"
    "  suggest: delete stray_fn\n"
    "\x1b[1;33mdead-code\x1b[0m pkg/core.py:1 \x1b[1munused_helper\x1b[0m\n"
    "\x1b[2m  calls: 0 prod, 0 test\x1b[0m\n"
    "  suggest: delete unused_helper\n"
    "\x1b[1;33mconst-param\x1b[0m pkg/core.py:5 \x1b[1mrender\x1b[0m\n"
    "\x1b[2m  calls: 2 prod, 0 test\x1b[0m\n"
    "\x1b[2m  pattern: default \"100%\" never overridden\x1b[0m\n"
    "  suggest: drop pattern, use \"100%\" inline\n"
    "\n"
    "3 findings: 2 dead-code, 1 const-param\n";

// The same findings without any escape sequences and without the summary line, which is what piped
// output gets.
const char* kPlain =
    "dead-code odd dir/a,b:c%.py:1 stray_fn\n"
    "  calls: 0 prod, 0 test\n"
    "  suggest: delete stray_fn\n"
    "dead-code pkg/core.py:1 unused_helper\n"
    "  calls: 0 prod, 0 test\n"
    "  suggest: delete unused_helper\n"
    "const-param pkg/core.py:5 render\n"
    "  calls: 2 prod, 0 test\n"
    "  pattern: default \"100%\" never overridden\n"
    "  suggest: drop pattern, use \"100%\" inline\n";

TEST(ReportFormats, ColourOnlyWhenAskedForOrOnATerminal) {
  TempRepo repo;
  write_fixture(repo);
  // Standard output is a pipe here: auto and never are the plain report, NO_COLOR or not.
  expect_run(repo.lopwick({"--all"}), 1, kPlain);
  expect_run(repo.lopwick({"--all", "--color", "auto"}), 1, kPlain);
  expect_run(repo.lopwick({"--all", "--color", "never"}), 1, kPlain);
  expect_run(repo.lopwick({"--all", "--color", "always"}), 1, kColored);
  auto env = test::test_env(repo.home());
  env["NO_COLOR"] = "1";
  // run_program is called directly so that the environment can carry NO_COLOR. It also uses the
  // joined --color=always form of the option.
  RunResult always = test::run_program(LOPWICK_BINARY, {"--all", "--color=always"}, repo.root(), env);
  EXPECT_EQ(always.out, kColored);  // the explicit choice wins over the variable
  // Colour never changes the JSON report.
  EXPECT_EQ(repo.lopwick({"--all", "--format", "json", "--color", "always"}).out,
            repo.lopwick({"--all", "--format", "json"}).out);
}

// Runs lopwick on a pseudo-terminal (script(1) gives it one); the terminal turns "\n" into "\r\n".
std::string on_terminal(const TempRepo& repo, const std::string& no_color) {
  // The test environment is reused with NO_COLOR set to the given value; "" sets it present but
  // empty.
  auto env = test::test_env(repo.home());
  env["NO_COLOR"] = no_color;
  RunResult r =
      test::run_program("script", {"-qec", std::string(LOPWICK_BINARY) + " --all", "/dev/null"}, repo.root(), env);
  // Status 1 reaches here only because -e passes lopwick's status through script.
  EXPECT_EQ(r.status, 1) << r.err;
  return std::regex_replace(r.out, std::regex("\r\n"), "\n");
}

TEST(ReportFormats, ATerminalGetsColourAndTheSummaryUnlessNoColorIsSet) {
  TempRepo repo;
  write_fixture(repo);
  // An empty NO_COLOR still gives colour on a terminal.
  EXPECT_EQ(on_terminal(repo, ""), kColored);
  // NO_COLOR=1 removes the styling but keeps the blank line and the summary, so the summary
  // follows the terminal, not the colour.
  EXPECT_EQ(on_terminal(repo, "1"), std::string(kPlain) + "\n3 findings: 2 dead-code, 1 const-param\n");
}

TEST(ReportFormats, ExitZeroKeepsTheReportButNotTheStatus) {
  TempRepo repo;
  write_fixture(repo);
  // The plain report is unchanged; only the status drops from 1 to 0.
  expect_run(repo.lopwick({"--all", "--exit-zero"}), 0, kPlain);
  RunResult json = repo.lopwick({"--all", "--exit-zero", "--format", "json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out, repo.lopwick({"--all", "--format", "json"}).out);
  // Errors still give 2.
  repo.write("pyproject.toml", "[tool.lopwick]\ndisable = [\"nope\"]\n");
  RunResult error = repo.lopwick({"--all", "--exit-zero"});
  EXPECT_EQ(error.status, 2);
  EXPECT_EQ(error.out, "");
}

// One finding is "1 finding", more are "N findings". Checks are listed by count, highest first:
// two const-param come before one dead-code whatever the input order.
TEST(SummaryLine, CountsPerCheckMostFirst) {
  DeadCode dead;
  ConstParam param;
  OneImpl one;
  EXPECT_EQ(summary_line({dead}), "1 finding: 1 dead-code");
  EXPECT_EQ(summary_line({param, dead, param}), "3 findings: 2 const-param, 1 dead-code");
  // Ties keep the checks' order.
  EXPECT_EQ(summary_line({dead, one}), "2 findings: 1 one-impl, 1 dead-code");
}

}  // namespace
}  // namespace lw
