// End-to-end tests of the command line: the real binary, its statuses and both outputs.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "main/guide.h"
#include "support/e2e.h"

namespace lw {
namespace {

using test::RunResult;
using test::TempRepo;

// This is the description `--help` must start with, followed by a blank line and the usage line.
// `-h` prints a one-line summary in its place.
constexpr const char* kLongAbout =
    "lopwick reports abstractions with a single user \u2014 an ABC or Protocol with one implementation, a "
    "function with one caller, a parameter nobody varies \u2014 as deletion candidates, each with its evidence and "
    "a concrete simplification.\n"
    "\n"
    "By default it reports only what the working tree's changes (staged plus unstaged, against HEAD) introduced. "
    "The whole repository is always indexed, because counting users needs it.\n";

// `--help` must end with exactly this text, because `ends_with` requires it as the tail. The
// leading newline is the blank line that separates it from the options.
constexpr const char* kAfterHelp =
    "\n`lopwick guide` prints agent-facing instructions: `setup` until pyproject.toml has a [tool.lopwick] table, "
    "`triage` after; `tune` only when asked for.\n"
    "\n"
    "Exit codes:\n"
    "\n"
    "  0  no findings (and no output)\n"
    "  1  findings reported\n"
    "  2  usage or internal error\n"
    "\n"
    "With --exit-zero, 0 replaces 1. With no findings, JSON is `[]` and SARIF a log without results.\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The size check comes first so `compare` is never given a position before the start. For example,
// text "ab" with tail "xab" returns false without comparing.
bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The short help starts with the summary and the usage line, and lists each option on one line
// with its possible values inline. Exit codes and the long description belong only to `--help`.
TEST(CommandLine, ShortHelpIsASummary) {
  TempRepo repo;
  RunResult r = repo.lopwick({"-h"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // `rfind` with position 0 only tries a match at the start. It returns 0 exactly when the output
  // begins with the expected text, and npos otherwise.
  EXPECT_EQ(r.out.rfind("Finds Python abstractions that have not earned their keep.\n\nUsage: lopwick [OPTIONS] "
                        "[PATH]... [COMMAND]\n",
                        0),
            0u)
      << r.out;
  // The leading spaces are part of each expected part, so a change to the column layout also fails
  // here.
  for (const char* part :
       {"  guide  Print agent-facing instructions\n",
        "      --base <REF>       Report findings introduced since <REF> instead of since HEAD\n",
        "      --all              Report every finding in the repository, not only those a diff introduced\n",
        "      --format <FORMAT>  Output format [default: text] [possible values: text, json, github, "
        "sarif, concise]\n",
        "      --select <ID>      Run only these checks (comma-separated or repeated), even those the "
        "configuration's `disable` lists [possible values: one-impl, const-param, pass-through, "
        "dead-code]\n",
        "      --color <WHEN>", "      --exit-zero", "  [PATH]...  Report only findings", "  -V, --version"}) {
    EXPECT_TRUE(contains(r.out, part)) << part << "\n" << r.out;
  }
  EXPECT_FALSE(contains(r.out, "Exit codes"));
  EXPECT_FALSE(contains(r.out, "lopwick reports abstractions"));
}

// In the long help, possible values are listed one per line with a description ("- text: ..."),
// instead of inline.
TEST(CommandLine, LongHelpHasTheLongDescriptionPossibleValuesAndExitCodes) {
  TempRepo repo;
  RunResult r = repo.lopwick({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind(std::string(kLongAbout) + "\nUsage: lopwick [OPTIONS] [PATH]... [COMMAND]\n", 0), 0u) << r.out;
  EXPECT_TRUE(ends_with(r.out, kAfterHelp)) << r.out;
  for (const char* part : {"- text:    One block per finding, sorted by path then line\n",
                           "- json:    The same content, machine-readable\n", "Print agent-facing instructions",
                           "- concise: One line per finding: path:line: check name: summary\n",
                           "- dead-code:    A definition no production code uses\n", "- never:  Plain text\n",
                           "[default: auto]\n", "Report findings introduced since <REF> instead of since HEAD\n"}) {
    EXPECT_TRUE(contains(r.out, part)) << part;
  }
  EXPECT_FALSE(contains(r.out, "Finds Python abstractions that have not earned their keep."));
  // The help subcommand shows the same page.
  EXPECT_EQ(repo.lopwick({"help"}).out, r.out);
}

// `guide -h` shows the topic's possible values inline, while `guide --help` describes each topic
// on its own line. `help guide` must print the same page as `guide --help`.
TEST(CommandLine, GuideHelpListsTheTopics) {
  TempRepo repo;
  RunResult summary = repo.lopwick({"guide", "-h"});
  EXPECT_EQ(summary.status, 0);
  EXPECT_TRUE(contains(summary.out, "Usage: lopwick guide [TOPIC]\n"));
  EXPECT_TRUE(contains(summary.out,
                       "  [TOPIC]  Which instructions to print; detected from ./pyproject.toml if omitted "
                       "[possible values: setup, triage, tune]\n"))
      << summary.out;
  RunResult full = repo.lopwick({"guide", "--help"});
  EXPECT_EQ(full.status, 0);
  for (const char* part :
       {"- setup:  lopwick is not configured in this repository yet\n",
        "- triage: lopwick reported findings; what to do with them\n", "- tune:   Config keys and suppression\n"}) {
    EXPECT_TRUE(contains(full.out, part)) << part << full.out;
  }
  EXPECT_EQ(repo.lopwick({"help", "guide"}).out, full.out);
}

TEST(CommandLine, Version) {
  TempRepo repo;
  for (const char* flag : {"--version", "-V"}) {
    RunResult r = repo.lopwick({flag});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "lopwick 0.1.1\n");
    EXPECT_EQ(r.err, "");
  }
}

// The usage line names the program as it was invoked, here through a symlink called "lw". The
// version line keeps the fixed program name.
TEST(CommandLine, UsageNamesTheInvokedFile) {
  TempRepo repo;
  std::filesystem::create_symlink(LOPWICK_BINARY, repo.path("lw"));
  // `run_program` is called directly rather than through `repo.lopwick`, so the child's argv[0] is
  // the link's path.
  RunResult r = test::run_program(repo.path("lw"), {"--nope"}, repo.root(), test::test_env(repo.home()));
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(contains(r.err, "Usage: lw [OPTIONS] [PATH]... [COMMAND]\n")) << r.err;
  EXPECT_EQ(test::run_program(repo.path("lw"), {"-V"}, repo.root(), test::test_env(repo.home())).out,
            "lopwick 0.1.1\n");
}

// Every bad command line must exit with status 2, print nothing on standard output, and start
// standard error with the diagnostic followed later by a usage line. Diagnostics are matched as
// prefixes, so the ".." case checks only the text before the temporary repository's path.
TEST(CommandLine, UsageErrorsExitWithStatusTwoAndNothingOnStandardOutput) {
  struct Case {
    std::vector<std::string> args;
    const char* diagnostic;
  };
  // Format values are case-sensitive. A comma list reports its first bad item. `--base` and
  // `--all` conflict in either order. Options placed after `guide` are refused.
  const Case cases[] = {
      {{"--format", "JSON"},
       "error: --format: invalid value 'JSON' (possible values: text, json, github, sarif, concise)\n"},
      {{"--format=yaml"},
       "error: --format: invalid value 'yaml' (possible values: text, json, github, sarif, concise)\n"},
      {{"--color", "yes"}, "error: --color: invalid value 'yes' (possible values: auto, always, never)\n"},
      {{"--select", "dead-code,deadcode"},
       "error: --select: invalid value 'deadcode' (possible values: one-impl, const-param, pass-through, "
       "dead-code)\n"},
      {{"--select"}, "error: --select: 1 required ID missing\n"},
      {{"--format"}, "error: --format: 1 required FORMAT missing\n"},
      {{"--base"}, "error: --base: 1 required REF missing\n"},
      {{"--base", "HEAD", "--all"}, "error: --base excludes --all\n"},
      {{"--all", "--base", "main"}, "error: --base excludes --all\n"},
      {{"--ALL"}, "error: The following argument was not expected: --ALL\n"},
      {{"stray"}, "error: path 'stray' does not exist\n"},
      {{"--all", ".."}, "error: path '..' lies outside the repository at '"},
      {{"guide", "--all"}, "error: The following argument was not expected: --all\n"},
      {{"guide", "--format=json"}, "error: The following argument was not expected: --format=json\n"},
      {{"guide", "Setup"}, "error: TOPIC: invalid value 'Setup' (possible values: setup, triage, tune)\n"},
      {{"guide", "setup", "tune"}, "error: The following argument was not expected: tune\n"},
      {{"help", "nope"}, "error: COMMAND: invalid value 'nope' (possible values: guide, help)\n"},
  };
  TempRepo repo;
  for (const auto& c : cases) {
    RunResult r = repo.lopwick(c.args);
    std::string shown;
    for (const auto& a : c.args) shown.append(a).append(" ");
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(r.err.rfind(c.diagnostic, 0), 0u) << shown << "\n" << r.err;
    EXPECT_TRUE(contains(r.err, "\nUsage: lopwick ")) << shown;
  }
  // An error inside `guide` shows the subcommand's own usage line, not the top-level one.
  EXPECT_TRUE(contains(repo.lopwick({"guide", "--all"}).err, "\nUsage: lopwick guide [TOPIC]\n"));
}

// Top-level options given before `guide` are still parsed, yet the output must equal
// `guide_text(GuideTopic::Tune)` byte for byte.
TEST(CommandLine, TopLevelOptionsBeforeGuideAreAcceptedAndIgnored) {
  TempRepo repo;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--all", "guide", "tune"},
        std::vector<std::string>{"--format", "json", "--base", "x", "guide", "tune"}}) {
    RunResult r = repo.lopwick(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, guide_text(GuideTopic::Tune));
  }
}

// An empty JSON document would not parse: no findings is an empty array there, and nothing
// in the formats that print a line or block per finding.
TEST(CommandLine, NoFindingsIsAnEmptyJsonArrayAndNothingElsewhere) {
  TempRepo repo;
  repo.write("pyproject.toml", "[project]\nname = \"demo\"\n");
  // The commit gives diff mode a HEAD to compare against, so the run without `--all` sees no
  // changes at all.
  repo.init_git_and_commit();
  struct Case {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {{"--all"}, ""},
      {{}, ""},
      {{"--all", "--format", "json"}, "[]\n"},
      {{"--format", "json"}, "[]\n"},  // diff mode with nothing changed
      {{"--all", "--format", "github"}, ""},
      {{"--all", "--format", "concise"}, ""},
      {{"--all", "--color", "always"}, ""},
  };
  for (const auto& c : cases) {
    RunResult r = repo.lopwick(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// With every check turned off nothing is analysed, so no format prints a report, not even an
// empty JSON array or SARIF log; --select turning one back on brings the report back.
TEST(CommandLine, NoCheckEnabledPrintsNoReport) {
  TempRepo repo;
  repo.write("pyproject.toml",
             "[tool.lopwick]\ndisable = [\"one-impl\", \"const-param\", \"pass-through\", \"dead-code\"]\n");
  repo.write("app.py", "def unused():\n    return 1\n");
  // Every format must print nothing, even JSON and SARIF, which otherwise print an empty document
  // when there are no findings.
  for (const char* format : {"text", "json", "sarif", "github", "concise"}) {
    RunResult r = repo.lopwick({"--all", "--format", format});
    EXPECT_EQ(r.status, 0) << format;
    EXPECT_EQ(r.out, "") << format;
    EXPECT_EQ(r.err, "") << format;
  }
  // `--select` re-enables a check the configuration disables. `one-impl` finds nothing in this
  // repository, so the result is "[]" with status 0.
  RunResult selected = repo.lopwick({"--all", "--format", "json", "--select", "one-impl"});
  EXPECT_EQ(selected.status, 0);
  EXPECT_EQ(selected.out, "[]\n");
  // With `dead-code` selected, the unused function is reported, so the status becomes 1.
  RunResult dead = repo.lopwick({"--all", "--format", "concise", "--select", "dead-code"});
  EXPECT_EQ(dead.status, 1);
  EXPECT_NE(dead.out.find("app.py:1: dead-code unused"), std::string::npos) << dead.out;
}

TEST(CommandLine, AnUnreadableCurrentDirectoryIsOneErrorLine) {
  TempRepo repo;
  // The script makes a directory, enters it, removes it and then execs the binary, passed as $0
  // after the script. The binary therefore starts in a deleted working directory.
  RunResult r =
      test::run_program("sh", {"-c", "mkdir gone && cd gone && rmdir ../gone && exec \"$0\" --all", LOPWICK_BINARY},
                        repo.root(), test::test_env(repo.home()));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "lopwick: cannot read the current directory: No such file or directory\n");
}

// Runs the binary with standard output either closed (`>&-`) or a pipe whose reader has
// already gone, SIGPIPE at its default disposition as a shell would leave it.
RunResult run_with_dead_stdout(const std::vector<std::string>& args, bool closed) {
  RunResult result;
  int err_pipe[2], out_pipe[2];
  // Closing the only read end before the fork means no process can ever read the output pipe, so a
  // write to it fails with EPIPE.
  if (pipe(err_pipe) != 0 || pipe(out_pipe) != 0) return result;
  close(out_pipe[0]);  // nobody will ever read
  std::vector<std::string> argv_strings{LOPWICK_BINARY};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(argv_strings.size() + 1);
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Ignored signal dispositions survive exec. Resetting here makes the binary meet the default
    // SIGPIPE action, which would kill it unless it handles the failed write itself.
    signal(SIGPIPE, SIG_DFL);
    dup2(err_pipe[1], 2);
    // Closing fd 1 makes writes fail with EBADF. Otherwise fd 1 becomes the pipe that has no
    // reader.
    if (closed) close(1);
    else dup2(out_pipe[1], 1);
    close(err_pipe[0]);
    close(err_pipe[1]);
    close(out_pipe[1]);
    // Statuses 126 and 127 mark a failed chdir or exec, so a setup failure cannot be mistaken for
    // the binary's own status of 2.
    if (chdir("/") != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent must drop its write ends. While `err_pipe[1]` stays open here, the read loop never
  // sees end of file.
  close(err_pipe[1]);
  close(out_pipe[1]);
  char buf[4096];
  for (ssize_t n; (n = read(err_pipe[0], buf, sizeof buf)) > 0;) result.err.append(buf, static_cast<size_t>(n));
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal is mapped as a shell would. SIGPIPE, 13 on Linux, gives 141, which the test
  // tells apart from an exit status of 2.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Each command writes to standard output. It must exit with 2 and report the errno text: "Bad file
// descriptor" when fd 1 is closed, and "Broken pipe" when the reader is gone.
TEST(CommandLine, AFailedWriteToStandardOutputIsAnErrorNotADeathBySignal) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"guide", "tune"}, std::vector<std::string>{"--version"},
        std::vector<std::string>{"--help"}}) {
    RunResult closed = run_with_dead_stdout(args, true);
    EXPECT_EQ(closed.status, 2) << args[0];
    EXPECT_EQ(closed.err, "lopwick: failed to write to standard output: Bad file descriptor\n") << args[0];
    RunResult broken = run_with_dead_stdout(args, false);
    EXPECT_EQ(broken.status, 2) << args[0];
    EXPECT_EQ(broken.err, "lopwick: failed to write to standard output: Broken pipe\n") << args[0];
  }
  // Usage errors go to standard error only, so a closed standard output changes nothing.
  RunResult usage = run_with_dead_stdout({"--format", "JSON"}, true);
  // A usage error writes only to standard error, so it still exits with 2 and prints its
  // diagnostic even with fd 1 closed.
  EXPECT_EQ(usage.status, 2);
  EXPECT_TRUE(contains(usage.err, "invalid value 'JSON'"));
}

}  // namespace
}  // namespace lw
