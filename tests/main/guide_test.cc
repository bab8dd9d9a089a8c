/*
 * Checks the text of each guide topic and how the `guide` subcommand picks a topic when none is
 * named. The text tests split guide_text's output into lines and check the layout every topic
 * shares: a header line, a blank line, a level-one heading, prose wrapped at 80 columns outside
 * fenced blocks, and a final "next:" line. They then pin each topic's fenced examples and section
 * labels. The detection tests run the real binary in a fresh TempRepo, from a chosen directory,
 * and compare the start of stdout with the expected header and heading.
 */
#include "main/guide.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/text.h"
#include "support/e2e.h"

namespace lw {
namespace {

using test::TempRepo;

// Copies each piece that split_lines yields into its own std::string, so the tests can index,
// compare and search lines with plain string equality.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (auto l : split_lines(text)) lines.emplace_back(l);
  return lines;
}

// Matches a whole line exactly, not a prefix; the prefix checks below use rfind(x, 0) == 0
// instead.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The lines between "```{tag}" and the next "```", or empty when there is no such block.
std::vector<std::string> fenced_block(const std::vector<std::string>& lines, const std::string& tag) {
  // With an empty tag this looks for a bare "```" line, which is also how a closing fence reads,
  // so it finds the first untagged fence only if no tagged block comes before it.
  auto open = std::find(lines.begin(), lines.end(), "```" + tag);
  if (open == lines.end()) return {};
  // With no closing fence, close is end() and the block runs to the last line.
  auto close = std::find(open + 1, lines.end(), "```");
  return {open + 1, close};
}

// Each call to next_code_point moves pos past one code point, so n counts code points, not bytes:
// the three-byte UTF-8 arrow in the triage example counts as one column.
size_t columns(const std::string& line) {
  size_t n = 0, pos = 0;
  while (pos < line.size()) {
    next_code_point(line, pos);
    ++n;
  }
  return n;
}

TEST(GuideText, EveryDocumentIsWellFormed) {
  // Every topic must pass the same checks on shared layout before its own test checks its content.
  for (auto topic : {GuideTopic::Setup, GuideTopic::Triage, GuideTopic::Tune}) {
    std::string text = guide_text(topic);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // A second '\n' before the last one would leave an empty final line.
    EXPECT_NE(text[text.size() - 2], '\n') << "exactly one final newline";
    auto lines = lines_of(text);
    // Four lines at least, so that lines[1], lines[2] and lines.back() below refer to distinct
    // lines.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(lines[1].empty());
    // rfind with start 0 can match only at offset 0, which makes it a prefix test.
    EXPECT_EQ(lines[2].rfind("# ", 0), 0u) << "a level-one heading starts the document";
    EXPECT_EQ(lines.back().rfind("next: run `lopwick", 0), 0u);
    // Prose is hard-wrapped at 80 columns; fenced blocks are exempt.
    bool fenced = false;
    for (const auto& line : lines) {
      // Opening and closing fences both start with "```", so each such line flips the state,
      // whatever tag follows it.
      if (line.rfind("```", 0) == 0) {
        fenced = !fenced;
      } else if (!fenced) {
        EXPECT_LE(columns(line), 80u) << line;
      }
    }
    // Still inside a fence after the last line means there was an odd number of fence lines.
    EXPECT_FALSE(fenced) << "every fence is closed";
  }
}

TEST(GuideText, Setup) {
  auto lines = lines_of(guide_text(GuideTopic::Setup));
  EXPECT_EQ(lines[0], "# lopwick guide: setup");
  EXPECT_EQ(lines[2], "# Setup lopwick in this repository");
  EXPECT_TRUE(lines[3].empty());
  EXPECT_EQ(fenced_block(lines, "bash"), std::vector<std::string>{"uv add --dev lopwick"});
  EXPECT_EQ(fenced_block(lines, "toml"), std::vector<std::string>{"[tool.lopwick]"});
  std::string text = guide_text(GuideTopic::Setup);
  // Searching for "\n" + step requires each step label to start a line, not just to appear
  // somewhere in the text.
  const char* steps[] = {"**1. Install.**", "**2. Configure.**", "**3. Run it on your changes.**",
                         "**4. Exit codes.**"};
  // Each offset must be greater than the one before, so the four steps must appear in this order;
  // starting at 0 is fine because the header always comes first.
  size_t last = 0;
  for (const char* step : steps) {
    size_t at = text.find(std::string("\n") + step);
    ASSERT_NE(at, std::string::npos) << step;
    EXPECT_GT(at, last) << step << " is in order";
    last = at;
  }
  EXPECT_EQ(lines.back(), "next: run `lopwick`");
}

TEST(GuideText, Triage) {
  auto lines = lines_of(guide_text(GuideTopic::Triage));
  EXPECT_EQ(lines[0], "# lopwick guide: triage");
  EXPECT_EQ(lines[2], "# Triage a lopwick finding");
  // The empty tag selects the untagged sample of output, which shows one finding of each kind:
  // const-param, pass-through and dead-code.
  EXPECT_EQ(fenced_block(lines, ""),
            (std::vector<std::string>{
                "const-param src/db.py:209 insert_history",
                "  calls: 2 prod, 0 test",
                "  duration_s: default None never overridden",
                "  suggest: drop duration_s, use None inline",
                "pass-through src/entries.py:474 resolve_relation",
                "  form: forward \u2192 src/entries.py:459 resolve_entry; calls: 1 prod, 0 test",
                "  suggest: call resolve_entry directly at src/entries.py:492, delete resolve_relation",
                "dead-code src/report.py:543 _fetch_cost_rows",
                "  calls: 0 prod, 2 test",
                "  tests: tests/test_report.py:30, tests/test_report.py:41",
                // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line, too long for a line here
                "  suggest: delete _fetch_cost_rows and the tests that only exercise it, or move it into "
                "tests/test_report.py if they use it as setup",
            }));
  // These labels must stand alone on their lines, with nothing after them.
  EXPECT_TRUE(has_line(lines, "**For each finding:**"));
  EXPECT_TRUE(has_line(lines, "**Known misses** (it stays silent, by design):"));
  EXPECT_EQ(lines.back(), "next: run `lopwick`");
}

TEST(GuideText, Tune) {
  auto lines = lines_of(guide_text(GuideTopic::Tune));
  EXPECT_EQ(lines[0], "# lopwick guide: tune");
  EXPECT_EQ(lines[2], "# Tune lopwick");
  // The one toml block must show all five keys, in this order, with these exact values.
  EXPECT_EQ(fenced_block(lines, "toml"),
            (std::vector<std::string>{
                "[tool.lopwick]",
                "exclude = [\"migrations/**\"]",
                "test-paths = [\"tests/**\", \"test_*.py\", \"*_test.py\", \"conftest.py\"]",
                "ignore-decorators = [\"functools.cache\"]",
                "public = [\"src/mypkg/api/**\"]",
                "disable = [\"one-impl\"]",
            }));
  // Each key needs a bullet line that starts with it; where that line sits in the text does not
  // matter.
  for (const char* key : {"- `exclude`:", "- `test-paths`:", "- `ignore-decorators`:", "- `public`:", "- `disable`:"}) {
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(key, 0) == 0; }))
        << key;
  }
  std::string text = guide_text(GuideTopic::Tune);
  // The leading "\n\n" requires these two paragraphs to follow a blank line.
  EXPECT_NE(text.find("\n\n**Suppression**"), std::string::npos);
  EXPECT_NE(text.find("\n\n**Always exempt**"), std::string::npos);
  // Unlike the other two topics, tune ends by suggesting `--all`.
  EXPECT_EQ(lines.back(), "next: run `lopwick --all`");
}

// Detection looks only at ./pyproject.toml, and every problem with it means "not configured".
TEST(GuideDetection, ChoosesFromTheCurrentDirectory) {
  // When detection picks the topic, the header line states the reason and the topic. The blank
  // line and the heading that follow come from the chosen document.
  const std::string setup = "# lopwick guide: not configured here -> setup\n\n# Setup lopwick in this repository\n";
  const std::string triage = "# lopwick guide: configured via [tool.lopwick] -> triage\n\n# Triage a lopwick finding\n";
  struct Case {
    const char* name;
    std::optional<std::string> pyproject;
    // A reference to one of the two locals above, which outlive the cases array.
    const std::string& expected;
  };
  // Only a lopwick entry inside a tool table counts, whatever its value, even false or an empty
  // table; everything else, including a file that cannot be read as TOML, selects setup.
  const Case cases[] = {
      {"no pyproject.toml", std::nullopt, setup},
      {"empty [tool.lopwick]", "[tool.lopwick]\n", triage},
      {"lopwick with any value", "[tool]\nlopwick = false\n", triage},
      {"inline tool table", "tool = { lopwick = { disable = [\"nope\"] } }\n", triage},
      {"other tools only", "[tool.ruff]\nline-length = 88\n", setup},
      {"tool is not a table", "tool = \"lopwick\"\n", setup},
      {"lopwick at the top level", "lopwick = {}\n", setup},
      {"invalid TOML", "[tool.lopwick\n", setup},
      {"not UTF-8", "[tool.lopwick]\nx = \"\xff\"\n", setup},
      {"empty file", "", setup},
  };
  for (const auto& c : cases) {
    // A fresh repository for each case, so no pyproject.toml is left over from the case before.
    TempRepo repo;
    if (c.pyproject) repo.write("pyproject.toml", *c.pyproject);
    auto r = repo.lopwick({"guide"});
    // A bad or unreadable file is not an error: the status stays 0 and nothing is written to
    // stderr.
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    // Only the prefix is compared; the rest of stdout is the document body, which the text tests
    // cover.
    EXPECT_EQ(r.out.substr(0, c.expected.size()), c.expected) << c.name;
  }
}

TEST(GuideDetection, SubdirectoriesAndOddFiles) {
  TempRepo repo;
  repo.write("pyproject.toml", "[tool.lopwick]\n");
  repo.write("pkg/a.py", "");
  repo.git({"init", "-q"});
  // Run from pkg/, the configured pyproject.toml at the repository root is not consulted, even in
  // a git repository, so the choice is setup.
  auto r = repo.lopwick({"guide"}, "pkg");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("# lopwick guide: not configured here -> setup\n\n", 0), 0u) << r.out;

  // A pyproject.toml in the current directory itself switches the choice to triage.
  repo.write("pkg/pyproject.toml", "[tool.lopwick]\n");
  r = repo.lopwick({"guide"}, "pkg");
  EXPECT_EQ(r.out.rfind("# lopwick guide: configured via [tool.lopwick] -> triage\n\n", 0), 0u) << r.out;

  // A directory or a named pipe called pyproject.toml: not configured, and no hang.
  repo.write("dir/pyproject.toml/x", "");
  r = repo.lopwick({"guide"}, "dir");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("# lopwick guide: not configured here -> setup\n\n", 0), 0u);
  // mkfifo does not create parent directories, so a placeholder file creates fifo/ first.
  repo.write("fifo/keep", "");
  // Opening a FIFO for reading blocks while no writer has it open, so this case checks that
  // detection still returns.
  ASSERT_EQ(mkfifo(repo.path("fifo/pyproject.toml").c_str(), 0644), 0);
  r = repo.lopwick({"guide"}, "fifo");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("# lopwick guide: not configured here -> setup\n\n", 0), 0u);
}

TEST(GuideDetection, ExplicitTopicsIgnoreTheFileAndPrintTheWholeDocument) {
  TempRepo repo;
  repo.write("pyproject.toml", "[tool.lopwick]\n");
  for (auto [name, topic] : {std::pair{"setup", GuideTopic::Setup}, std::pair{"triage", GuideTopic::Triage},
                             std::pair{"tune", GuideTopic::Tune}}) {
    auto r = repo.lopwick({"guide", name});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // A named topic prints guide_text exactly, with its own header, even though this
    // pyproject.toml would select triage.
    EXPECT_EQ(r.out, guide_text(topic));
  }
  auto detected = repo.lopwick({"guide"});
  std::string triage = guide_text(GuideTopic::Triage);
  // Detection keeps the document from its first newline on and puts the detection header in place
  // of its first line: "# lopwick guide: triage\n\n# Triage…" becomes "# lopwick guide: configured
  // via [tool.lopwick] -> triage\n\n# Triage…".
  EXPECT_EQ(detected.out,
            "# lopwick guide: configured via [tool.lopwick] -> triage" + triage.substr(triage.find('\n')));
}

}  // namespace
}  // namespace lw
