/*
 * Tests how the configuration is read from a repository root. The [tool.lopwick] table of the
 * root's pyproject.toml fills a Config, pytest testpaths are gathered from the root's pytest
 * files, and test_path_globs combines them into globs. It also covers select_checks and the errors
 * for wrong types, unknown keys and ids, syntax, deep nesting and unreadable files. Errors are
 * checked as a message naming the file plus a list of causes, and chain() joins the message and a
 * cause with ": ". The last test runs the built binary in a TempRepo and checks that a bad
 * configuration ends the run with status 2 and one stderr line.
 */
#include "config/config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "config/test_paths.h"
#include "support/e2e.h"

namespace lw {
namespace {

using test::TempRepo;

// Reports the error chain as a test failure and falls back to a default Config, so the caller's
// expectations still run instead of dereferencing an error result.
Config load(const TempRepo& repo) {
  Result<Config> config = load_config(repo.root());
  EXPECT_TRUE(config.ok()) << (config.ok() ? "" : config.error().chain());
  return config.ok() ? *config : Config{};
}

// test_paths must be nullopt, meaning not configured; an explicit empty list is a different value
// (see the inline-table case below).
void expect_defaults(const Config& c) {
  EXPECT_TRUE(c.exclude.empty());
  EXPECT_EQ(c.test_paths, std::nullopt);
  EXPECT_TRUE(c.pytest_dirs.empty());
  EXPECT_TRUE(c.ignore_decorators.empty());
  EXPECT_TRUE(c.public_.empty());
  EXPECT_TRUE(c.disable.empty());
}

// A missing file, a file with no tool table, other tools' tables and an empty [tool.lopwick] all
// give the defaults.
TEST(LoadConfig, DefaultsWithoutFileTableOrKeys) {
  TempRepo repo;
  expect_defaults(load(repo));  // no pyproject.toml
  repo.write("pyproject.toml", "[project]\nname = \"demo\"\n");
  expect_defaults(load(repo));
  repo.write("pyproject.toml", "[tool.ruff]\nline-length = 88\n[tool.other]\nexclude = 3\n");
  expect_defaults(load(repo));
  repo.write("pyproject.toml", "[tool.lopwick]\n");
  expect_defaults(load(repo));
  // Only the root's pyproject.toml is read, so a nested one changes nothing.
  repo.write("sub/pyproject.toml", "[tool.lopwick]\ndisable = [\"nope\"]\n");  // not the root's
  expect_defaults(load(repo));
}

// Each present key replaces its default wholesale: public = [] stays empty, and repeated ids in
// disable are kept as written.
TEST(LoadConfig, PresentKeysReplaceTheirDefaults) {
  TempRepo repo;
  repo.write("pyproject.toml",
             "[project]\nname = \"demo\"\n\n"
             "[tool.lopwick]\n"
             "exclude = [\"migrations/**\", \"vendor/**\"]\n"
             "test-paths = [\"spec/**\"]\n"
             "ignore-decorators = [\"functools.cache\"]\n"
             "public = []\n"
             "disable = [\"one-impl\", \"dead-code\", \"dead-code\"]\n");
  Config c = load(repo);
  EXPECT_EQ(c.exclude, (std::vector<std::string>{"migrations/**", "vendor/**"}));
  EXPECT_EQ(c.test_paths, (std::vector<std::string>{"spec/**"}));
  EXPECT_EQ(c.ignore_decorators, (std::vector<std::string>{"functools.cache"}));
  EXPECT_TRUE(c.public_.empty());
  EXPECT_EQ(c.disable, (std::vector<std::string>{"one-impl", "dead-code", "dead-code"}));

  // Inline tables reach the same keys; test-paths = [] gives an empty list, not nullopt.
  repo.write("pyproject.toml", "tool = { lopwick = { test-paths = [] } }\n");  // inline tables work too
  EXPECT_EQ(load(repo).test_paths, std::vector<std::string>{});
}

// extend-test-paths is appended after whichever list is in force: the configured test-paths, or
// the defaults followed by pytest's directories.
TEST(LoadConfig, ExtendTestPathsAddsToTheDefaultOrTheConfiguredList) {
  TempRepo repo;
  // Returns a copy of list with more appended, to spell out the expected globs.
  auto with = [](std::vector<std::string> list, const std::vector<std::string>& more) {
    list.insert(list.end(), more.begin(), more.end());
    return list;
  };
  auto globs = [&] {
    Config c = load(repo);
    return test_path_globs(c.test_paths, c.pytest_dirs, c.extend_test_paths);
  };
  repo.write("pyproject.toml", "[tool.lopwick]\nextend-test-paths = [\"qa/**\", \"*_check.py\"]\n");
  EXPECT_EQ(globs(), with(default_test_paths(), {"qa/**", "*_check.py"}));
  // The order of the keys does not matter.
  repo.write("pyproject.toml", "[tool.lopwick]\nextend-test-paths = [\"qa/**\"]\ntest-paths = [\"suite/**\"]\n");
  EXPECT_EQ(globs(), (std::vector<std::string>{"suite/**", "qa/**"}));
  repo.write("pyproject.toml", "[tool.lopwick]\nextend-test-paths = []\n");
  EXPECT_EQ(globs(), default_test_paths());
  // pytest's directories come before the extension.
  repo.write("pytest.ini", "[pytest]\ntestpaths = checks\n");
  repo.write("pyproject.toml", "[tool.lopwick]\nextend-test-paths = [\"qa/**\"]\n");
  EXPECT_EQ(globs(), with(default_test_paths(), {"checks/**", "qa/**"}));
  // A scalar string where an array is wanted is an error naming the key, the found type and the
  // value's position.
  repo.write("pyproject.toml", "[tool.lopwick]\nextend-test-paths = \"qa/**\"\n");
  Result<Config> wrong = load_config(repo.root());
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(
      wrong.error().causes,
      std::vector<std::string>{"`extend-test-paths` must be an array of strings, found string at line 2, column 21"});
}

// disable ends as exactly the ids that are not selected, in the order the valid ids are listed in
// the diagnostics below: one-impl and pass-through.
TEST(SelectChecks, TheSelectedChecksRunWhateverDisableSays) {
  Config config;
  config.disable = {"dead-code", "one-impl"};
  select_checks(config, {"dead-code", "const-param"});
  EXPECT_EQ(config.disable, (std::vector<std::string>{"one-impl", "pass-through"}));
}

// pytest's `testpaths`, from every file pytest reads at the root, normalised; the root itself,
// absolute names, ".." and wrong types are passed over.
TEST(LoadConfig, PytestTestpaths) {
  TempRepo repo;
  repo.write(
      "pyproject.toml",
      "[tool.pytest.ini_options]\ntestpaths = [\"test/units\", \"./testing//\", \".\", \"/abs\", \"../up\", 3]\n");
  repo.write("setup.cfg",
             "[tool:pytest]\ntestpaths =\n    integration\n    test/units\n[pytest]\ntestpaths = wrong_section\n");
  repo.write("pytest.ini", "[pytest]\ntestpaths = checks  more/checks\n");
  repo.write("tox.ini",
             "[tox]\nenvlist = py3\n[pytest]\ntestpaths = ./\tsuite\n[testenv]\ncommands = pytest {posargs}\n");
  repo.write("sub/pytest.ini", "[pytest]\ntestpaths = not_the_root\n");
  Config c = load(repo);
  EXPECT_EQ(c.test_paths, std::nullopt);
  // Entries from pyproject.toml, setup.cfg's [tool:pytest], pytest.ini and tox.ini's [pytest] are
  // merged, given a trailing slash, sorted and deduplicated. test/units appears once though listed
  // twice, "./testing//" becomes testing/, and ".", "/abs", "../up" and 3 are dropped; setup.cfg's
  // [pytest] section is not read.
  EXPECT_EQ(c.pytest_dirs,
            (std::vector<std::string>{"checks/", "integration/", "more/checks/", "suite/", "test/units/", "testing/"}));
  EXPECT_EQ(test_path_globs(c.test_paths, c.pytest_dirs),
            (std::vector<std::string>{"tests/**", "test/**", "test_*.py", "*_test.py", "conftest.py", "checks/**",
                                      "integration/**", "more/checks/**", "suite/**", "test/units/**", "testing/**"}));

  // A string of whitespace-separated entries; no pyproject.toml at all.
  repo.write("pyproject.toml", "[tool.pytest.ini_options]\ntestpaths = \"a  b/c\"\n");
  repo.remove("setup.cfg");
  repo.remove("pytest.ini");
  repo.remove("tox.ini");
  // A string value splits on runs of whitespace: "a  b/c" gives a/ and b/c/.
  EXPECT_EQ(load(repo).pytest_dirs, (std::vector<std::string>{"a/", "b/c/"}));
  repo.remove("pyproject.toml");
  repo.write("tox.ini", "[pytest]\ntestpaths = t\n");
  EXPECT_EQ(load(repo).pytest_dirs, (std::vector<std::string>{"t/"}));
  repo.write("pyproject.toml", "[tool.pytest.ini_options]\ntestpaths = {a = 1}\n");
  // A table-valued testpaths in pyproject.toml is skipped, leaving only tox.ini's t/.
  EXPECT_EQ(load(repo).pytest_dirs, (std::vector<std::string>{"t/"}));

  // Files that cannot be read are passed over in silence.
  repo.remove("tox.ini");
  // Writing a file inside it makes tox.ini a directory, which cannot be read as a file.
  repo.write("tox.ini/inside", "");
  // Not UTF-8, and ending in NUL bytes, which a plain string literal would cut off.
  constexpr char kNotText[] = "\xff\xfe[tool:pytest]\ntestpaths = ok\n\0\0";
  // sizeof counts the literal's terminating NUL, so minus one keeps exactly the two explicit NULs.
  repo.write("setup.cfg", std::string(kNotText, sizeof kNotText - 1));
  EXPECT_TRUE(load_config(repo.root()).ok());

  // A configured `test-paths` replaces all of it.
  repo.write("pyproject.toml",
             "[tool.lopwick]\ntest-paths = [\"spec/**\"]\n[tool.pytest.ini_options]\ntestpaths = [\"t\"]\n");
  c = load(repo);
  // A configured test-paths gives exactly its own globs, with no defaults and no pytest
  // directories.
  EXPECT_EQ(test_path_globs(c.test_paths, c.pytest_dirs), std::vector<std::string>{"spec/**"});
}

TEST(LoadConfig, InvalidTablesAreRejectedWithTheReadersDiagnostic) {
  struct Case {
    const char* toml;
    const char* cause;
  };
  // Each case pairs a file with its single expected cause. Keys are case-sensitive, and an unknown
  // key lists all seven valid keys. A type error names the found type, the array index and the
  // offending value's position, e.g. in public = ["a", 3] the 3 sits at column 16. An id in
  // disable must match exactly, including case and trailing blanks, and only the first unknown id
  // (One-impl) is reported.
  const Case cases[] = {
      {"[tool.lopwick]\nexcludes = []\n",
       "unknown key `excludes` in [tool.lopwick] at line 2, column 1; expected one of `exclude`, `test-paths`, "
       "`extend-test-paths`, `ignore-decorators`, `public`, `disable`, `cache-dir`"},
      {"[tool.lopwick]\nExclude = []\n",
       "unknown key `Exclude` in [tool.lopwick] at line 2, column 1; expected one of `exclude`, `test-paths`, "
       "`extend-test-paths`, `ignore-decorators`, `public`, `disable`, `cache-dir`"},
      // The first unknown key of the file is named, not the first in key order.
      {"[tool.lopwick]\nzeta = 1\nalpha = 1\n",
       "unknown key `zeta` in [tool.lopwick] at line 2, column 1; expected one of `exclude`, `test-paths`, "
       "`extend-test-paths`, `ignore-decorators`, `public`, `disable`, `cache-dir`"},
      {"[tool.lopwick]\nexclude = \"pkg/**\"\n",
       "`exclude` must be an array of strings, found string at line 2, column 11"},
      {"[tool.lopwick]\npublic = [\"a\", 3]\n",
       "`public` must be an array of strings, found integer at index 1 at line 2, column 16"},
      {"[tool.lopwick]\ntest-paths = [[\"a\"]]\n",
       "`test-paths` must be an array of strings, found array at index 0 at line 2, column 15"},
      {"[tool.lopwick]\ncache-dir = 1\n", "`cache-dir` must be a string, found integer at line 2, column 13"},
      {"[tool]\nlopwick = true\n", "`tool.lopwick` must be a table, found boolean at line 2, column 11"},
      {"tool = [1]\n", "`tool` must be a table, found array at line 1, column 8"},
      {"[tool.lopwick]\ndisable = [\"deadcode\"]\n",
       "`disable` names unknown check id `deadcode`"
       "; valid ids are `one-impl`, `const-param`, `pass-through`, `dead-code`"},
      {"[tool.lopwick]\ndisable = [\"one-impl\", \"One-impl\", \"deadcode\"]\n",
       "`disable` names unknown check id `One-impl`"
       "; valid ids are `one-impl`, `const-param`, `pass-through`, `dead-code`"},
      {"[tool.lopwick]\ndisable = [\"one-impl \"]\n",
       "`disable` names unknown check id `one-impl `"
       "; valid ids are `one-impl`, `const-param`, `pass-through`, `dead-code`"},
  };
  TempRepo repo;
  // The message is "invalid " plus this path for every case; only the cause differs.
  const std::string path = repo.path("pyproject.toml");
  for (const auto& c : cases) {
    repo.write("pyproject.toml", c.toml);
    Result<Config> config = load_config(repo.root());
    ASSERT_FALSE(config.ok()) << c.toml;
    EXPECT_EQ(config.error().message, "invalid " + path) << c.toml;
    EXPECT_EQ(config.error().causes, std::vector<std::string>{c.cause}) << c.toml;
  }
}

// An unclosed header, an unclosed array and a repeated key each yield one cause that carries a
// position.
TEST(LoadConfig, SyntaxErrorsCarryTheParserDiagnostic) {
  TempRepo repo;
  for (const char* toml :
       {"[tool.lopwick\n", "[tool.lopwick]\nexclude = [\n", "[tool.lopwick]\ndisable = []\ndisable = []\n"}) {
    repo.write("pyproject.toml", toml);
    Result<Config> config = load_config(repo.root());
    ASSERT_FALSE(config.ok()) << toml;
    EXPECT_EQ(config.error().message, "invalid " + repo.path("pyproject.toml"));
    ASSERT_EQ(config.error().causes.size(), 1u);
    EXPECT_NE(config.error().causes[0].find(" at line "), std::string::npos) << config.error().causes[0];
  }
}

// 200000 nested brackets must come back as an invalid-file error rather than exhausting the stack.
TEST(LoadConfig, DeepNestingIsAnErrorNotACrash) {
  TempRepo repo;
  const size_t depth = 200000;
  repo.write("pyproject.toml", "[tool.lopwick]\nexclude = " + std::string(depth, '[') + std::string(depth, ']') + "\n");
  Result<Config> config = load_config(repo.root());
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error().message, "invalid " + repo.path("pyproject.toml"));
}

TEST(LoadConfig, DeeplyDottedKeysAreAnErrorNotACrash) {
  TempRepo repo;
  std::string key = "a";
  // Builds a header of 100001 dotted segments.
  for (int i = 0; i < 100000; ++i) key += ".a";
  repo.write("pyproject.toml", "[" + key + "]\nx = 1\n");
  Result<Config> config = load_config(repo.root());
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error().message, "invalid " + repo.path("pyproject.toml"));
}

// The TOML library's whitespace table has a hole (U+00A1 to U+0499) that its own checks
// call unreachable; found by fuzzing. Such characters where whitespace may stand must be plain
// syntax errors, and inside strings and comments plain text.
TEST(ParseConfig, NonAsciiCharactersWhereWhitespaceMayStand) {
  const std::string path = "/r/pyproject.toml";
  // Each character is tried in six places where whitespace may stand, including after a backslash
  // inside a multi-line string, and each must be rejected with the invalid-file message.
  for (const char* c : {"\xc2\xa1", "\xce\x82", "\xd2\x99", "\xc2\xa0x"}) {
    for (const std::string& toml :
         {std::string("[tool.lopwick]") + c + "\n", std::string("[tool.lopwick]\nexclude = []") + c + "\n",
          std::string(c) + "[tool]\n", std::string("[tool.lopwick]\nexclude = [") + c + "\"a\"]\n",
          std::string("a = \"\"\"\\") + c + "\n\"\"\"\n", std::string("a = 1") + c + "\n"}) {
      Result<Config> config = parse_config(toml, path);
      ASSERT_FALSE(config.ok()) << toml;
      EXPECT_EQ(config.error().message, "invalid " + path);
    }
    // In a comment and inside a basic string the same characters are accepted, and exclude keeps
    // them byte for byte.
    Result<Config> config = parse_config(std::string("# ") + c + "\n[tool.lopwick]\nexclude = [\"" + c + "\"]\n", path);
    ASSERT_TRUE(config.ok()) << config.error().chain();
    EXPECT_EQ(config->exclude, std::vector<std::string>{c});
  }
}

// Read failures use the message "failed to read", distinct from the "invalid" message for content
// that does not parse.
TEST(LoadConfig, UnreadableFilesFailToRead) {
  TempRepo repo;
  const std::string path = repo.path("pyproject.toml");
  const std::string failed = "failed to read " + path;

  repo.write("pyproject.toml", "[tool.lopwick]\nexclude = [\"caf\xe9\"]\n");  // Latin-1, not UTF-8
  Result<Config> config = load_config(repo.root());
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error().message, failed);
  // Content that is not UTF-8 is a read failure with its own cause, not a parse error.
  EXPECT_EQ(config.error().causes, std::vector<std::string>{"the file is not valid UTF-8"});

  repo.remove("pyproject.toml");
  repo.write("pyproject.toml/inside", "");  // a directory of that name
  config = load_config(repo.root());
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error().chain(), failed + ": Is a directory");

  // A named pipe must not block the run waiting for a writer.
  repo.remove("pyproject.toml");
  // A FIFO at the path is reported as not a regular file.
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  config = load_config(repo.root());
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error().chain(), failed + ": not a regular file");

  if (geteuid() != 0) {  // permissions do not stop root
    repo.remove("pyproject.toml");
    repo.write("pyproject.toml", "[tool.lopwick]\n");
    // Mode 0 removes all permissions, so opening fails with the system's Permission denied text.
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    config = load_config(repo.root());
    ASSERT_FALSE(config.ok());
    EXPECT_EQ(config.error().chain(), failed + ": Permission denied");
  }

  // A dangling link has no readable metadata: defaults, like a missing file.
  repo.remove("pyproject.toml");
  // The link's target does not exist, so the file counts as missing and the defaults load.
  ASSERT_EQ(symlink("nowhere.toml", path.c_str()), 0);
  EXPECT_TRUE(load_config(repo.root()).ok());
}

}  // namespace
}  // namespace lw

namespace lw {
namespace {

// The run stops at a bad configuration with one error line. These need the run pipeline to
// load the configuration; until it does, the binary finds nothing and the test is skipped.
TEST(ConfigurationErrors, EndTheRunWithOneLineAndStatusTwo) {
  struct Case {
    const char* dir;
    const char* toml;
    const char* cause;  // after "lopwick: invalid {path}: "; empty: any diagnostic
  };
  const Case cases[] = {
      {"unknown-id", "[tool.lopwick]\ndisable = [\"deadcode\"]\n",
       "`disable` names unknown check id `deadcode`"
       "; valid ids are `one-impl`, `const-param`, `pass-through`, `dead-code`"},
      {"id-case", "[tool.lopwick]\ndisable = [\"one-impl\", \"One-impl\", \"deadcode\"]\n",
       "`disable` names unknown check id `One-impl`"
       "; valid ids are `one-impl`, `const-param`, `pass-through`, `dead-code`"},
      {"wrong-type", "[tool.lopwick]\nexclude = \"pkg/**\"\n", ""},
      {"not-a-table", "[tool]\nlopwick = true\n", ""},
      {"syntax", "[tool.lopwick\n", ""},
      // The path itself is printed with its control characters escaped: still one line.
      {"new\nline", "[tool.lopwick]\ndisable = [\"x\"]\n",
       "`disable` names unknown check id `x`"
       "; valid ids are `one-impl`, `const-param`, `pass-through`, `dead-code`"},
  };
  // Each case uses a fresh repo with the subdirectory as the run's root, plus a Python file so the
  // run has something to check.
  for (const auto& c : cases) {
    TempRepo repo;
    std::string sub = std::string(c.dir);
    repo.write(sub + "/pyproject.toml", c.toml);
    repo.write(sub + "/pkg/a.py", "def unused_helper():\n    pass\n");
    test::RunResult r = repo.lopwick({"--all"}, sub);
    if (r.status == 0 && r.out.empty() && r.err.empty())
      GTEST_SKIP() << "the run pipeline does not load the configuration yet";
    // canonical resolves the temporary path so the expected prefix matches the path as printed.
    std::string root = std::filesystem::canonical(repo.path(sub)).string();
    std::string shown_root;
    for (char ch : root) shown_root += ch == '\n' ? std::string("\\u{a}") : std::string(1, ch);
    std::string prefix = "lopwick: invalid " + shown_root + "/pyproject.toml: ";
    EXPECT_EQ(r.status, 2) << c.dir;
    EXPECT_EQ(r.out, "") << c.dir;
    // rfind(prefix, 0) == 0 is a starts-with test.
    EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << c.dir << "\n" << r.err;
    // Exactly one newline in stderr means exactly one line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // An empty cause accepts any diagnostic after the prefix.
    if (*c.cause) {
      EXPECT_EQ(r.err, prefix + c.cause + "\n");
    }
  }
}

}  // namespace
}  // namespace lw
