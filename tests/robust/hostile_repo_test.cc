// Repositories built to break a run: links that loop or leave the tree, a FIFO, unreadable
// entries, huge, binary and NUL-holding files, names no terminal should see raw, very many
// files, deeply nested code. Every run ends in time with its report and warnings, or with one
// "lopwick: ..." line and status 2 where the walk cannot go on; never a crash, a hang or a
// partial report.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "support/e2e.h"

namespace lw {
namespace {

namespace fs = std::filesystem;
using test::RunLimits;
using test::RunResult;
using test::TempRepo;

// Generous, for the sanitizer build on a machine shared with other work; a hang still fails.
constexpr unsigned kTimeoutSeconds = 600;

const RunLimits kTimed{kTimeoutSeconds, false};
// Unreadable entries must be unreadable to the program: as root it runs as another user (the
// repository must be given to that user first).
const RunLimits kUnprivileged{kTimeoutSeconds, true};

// The bytes of a string literal that may hold NULs, without its terminator.
template <size_t N>
std::string bytes_of(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

void expect_finished(const RunResult& r) {
  EXPECT_FALSE(r.timed_out) << "killed after " << kTimeoutSeconds << " s";
  EXPECT_LT(r.status, 128) << "killed by signal " << r.status - 128 << "\n" << r.err;
}

// The hostile names: blanks, quotes, a backslash, a newline, non-ASCII text and bytes that are
// not UTF-8. Each file defines one function nothing calls, so each shows up in the report.
struct Named {
  std::string file;      // below names/
  std::string function;  // its only definition
  std::string shown;     // the path as the text report shows it
};
const Named kNames[] = {
    {"back\\slash.py", "in_backslash", "names/back\\slash.py"},
    {"caf\xC3\xA9.py", "in_cafe", "names/caf\xC3\xA9.py"},
    {"caf\xE9.py", "in_latin1", "names/caf\xEF\xBF\xBD.py"},
    {"it's.py", "in_single_quote", "names/it's.py"},
    {"new\nline.py", "in_newline", "names/new\\u{a}line.py"},
    {"quote\"s.py", "in_double_quote", "names/quote\"s.py"},
    {"with space.py", "in_space", "names/with space.py"},
    {"\xE6\x97\xA5\xE6\x9C\xAC.py", "in_kanji", "names/\xE6\x97\xA5\xE6\x9C\xAC.py"},
};

// A file whose name holds an escape sequence and whose text does not parse: its warning names it.
const char* const kEscapeName = "names/esc\x1B[31m.py";

std::string unused_block(const std::string& shown_path, uint32_t line, const std::string& name) {
  return "dead-code " + shown_path + ":" + std::to_string(line) + " " + name +
         "\n  calls: 0 prod, 0 test\n  suggest: delete " + name + "\n";
}

// 30 MB: comment lines, then one function.
constexpr size_t kBigLines = 400000;
std::string big_file() {
  std::string line = "# " + repeat("padding ", 9) + "\n";  // 75 bytes
  return repeat(line, kBigLines) + "def big_tail():\n    return 0\n";
}

// 2^`doublings` identifiers that all have one 32-bit FNV-1a hash, the hash interned texts
// once had: each is "n_" and a block from each of `doublings` pairs, the two blocks of a pair
// taking the hash from the same state to the same state (found by a birthday search).
uint32_t fnv1a_step(uint32_t h, std::string_view s) {
  for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}
constexpr uint32_t kFnvStart = 2166136261u;

std::vector<std::string> fnv_colliding_names(int doublings) {
  auto step = fnv1a_step;
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
  std::mt19937_64 random(16);
  std::vector<std::string> names{"n_"};
  uint32_t state = step(kFnvStart, "n_");
  for (int d = 0; d < doublings; ++d) {
    std::unordered_map<uint32_t, std::string> seen;
    std::string block(6, ' '), twin;
    for (;;) {
      for (char& c : block) c = kAlphabet[random() % (sizeof kAlphabet - 1)];
      auto [at, inserted] = seen.emplace(step(state, block), block);
      if (!inserted && at->second != block) {
        twin = at->second;
        break;
      }
    }
    state = step(state, block);
    std::vector<std::string> doubled;
    for (const std::string& n : names) {
      doubled.push_back(n + block);
      doubled.push_back(n + twin);
    }
    names.swap(doubled);
  }
  return names;
}

// A module assigning each colliding name, then reading them all in one call.
std::string colliding_module(int doublings) {
  std::string text, args;
  for (const std::string& n : fnv_colliding_names(doublings)) {
    text += n + " = 1\n";
    args += n + ", ";
  }
  return text + "print(" + args + ")\n";
}

// Writes everything of the run-completing repository that git tracks.
void write_tracked(const TempRepo& repo) {
  repo.write("pyproject.toml", "[project]\nname = \"hostile\"\n");
  repo.write("sub/pyproject.toml", "[project]\nname = \"caf\xE9\"\n");  // Latin-1: not UTF-8
  for (const Named& n : kNames) repo.write("names/" + n.file, "def " + n.function + "():\n    return 1\n");
  repo.write(kEscapeName, "def broken(:\n");
  repo.write("nul.py", bytes_of("value = 1\0\n"));
  repo.write("y.py", bytes_of("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\xFF\xD8\xFF\xE0"));
  repo.write("big.py", big_file());
  repo.write("deep.py", "nested = " + repeat("(", 100000) + "1" + repeat(")", 100000) + "\n");
  repo.write("sum.py", "total = 1" + repeat(" + 1", 1000000) + "\n");
  repo.write("collide.py", colliding_module(15));
  for (int i = 0; i < 20000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "many/m%05d.py", i);
    repo.write(name, "");
  }
}

// What git cannot hold or must not see: links, a FIFO, an unreadable file.
void write_untracked(const TempRepo& repo, const std::string& outside) {
  fs::create_directories(outside);
  std::ofstream(outside + "/ext.py") << "def outside_fn():\n    return 2\n";
  fs::create_symlink(outside + "/ext.py", repo.path("link_out.py"));  // a file outside: read
  fs::create_directory_symlink(outside, repo.path("outside_dir"));    // a directory outside: not entered
  fs::create_directory_symlink(".", repo.path("names/self"));         // loops back: not entered
  // FIFOs where Python files and ignore files are looked for; opening one to read would wait
  // for a writer forever.
  ASSERT_EQ(mkfifo(repo.path("x.py").c_str(), 0644), 0);
  fs::create_symlink("x.py", repo.path("fifo_link.py"));
  ASSERT_EQ(mkfifo(repo.path(".ignore").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(repo.path("many/.gitignore").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(repo.path("README.md").c_str(), 0644), 0);
  fs::create_symlink("README.md", repo.path("notes.txt"));
  fs::create_directories(repo.path("piped"));
  ASSERT_EQ(mkfifo(repo.path("piped/pyproject.toml").c_str(), 0644), 0);
  repo.write("secret.py", "def hidden():\n    return 3\n");
}

class HostileRepo : public ::testing::Test {
 protected:
  TempRepo repo;
};

TEST_F(HostileRepo, EveryHazardAtOnce) {
  write_tracked(repo);
  repo.init_git_and_commit();
  std::string outside = fs::path(repo.root()).parent_path().string() + "/outside";
  write_untracked(repo, outside);
  // Changed in the working tree: every hostile name gets a second unused function.
  for (const Named& n : kNames) {
    repo.write("names/" + n.file,
               "def " + n.function + "():\n    return 1\n\n\ndef new_" + n.function + "():\n    return 2\n");
  }
  repo.give_to_unprivileged_user();
  fs::permissions(repo.path("secret.py"), fs::perms::none);

  const std::string warnings =
      "lopwick: skipped entry points: invalid sub/pyproject.toml: invalid UTF-8\n"
      "lopwick: skipped: names/esc\\u{1b}[31m.py: syntax error\n"
      "lopwick: skipped: nul.py: syntax error\n"
      "lopwick: skipped: cannot read secret.py: Permission denied\n"
      "lopwick: skipped: cannot read y.py: stream did not contain valid UTF-8\n";

  std::string all = unused_block("big.py", kBigLines + 1, "big_tail") + unused_block("link_out.py", 1, "outside_fn");
  std::string introduced;
  for (const Named& n : kNames) {
    all += unused_block(n.shown, 1, n.function) + unused_block(n.shown, 5, "new_" + n.function);
    introduced += unused_block(n.shown, 5, "new_" + n.function);
  }

  RunResult r = repo.lopwick({"--all"}, kUnprivileged);
  expect_finished(r);
  EXPECT_EQ(r.err, warnings);
  EXPECT_EQ(r.out, all);
  EXPECT_EQ(r.status, 1);

  r = repo.lopwick({}, kUnprivileged);
  expect_finished(r);
  EXPECT_EQ(r.err, warnings);
  EXPECT_EQ(r.out, introduced);
  EXPECT_EQ(r.status, 1);
}

// Names that collided under the hash interned texts once had (32-bit FNV-1a, no seed) took time
// quadratic in their number to intern and to look up: 65536 of them took 35 s. The hash is
// seeded now; the same file takes well under a second.
TEST_F(HostileRepo, CollidingNamesIndexInLinearTime) {
  const std::vector<std::string> names = fnv_colliding_names(3);
  ASSERT_EQ(names.size(), 8u);
  for (size_t i = 1; i < names.size(); ++i) {
    ASSERT_NE(names[i], names[0]);
    ASSERT_EQ(fnv1a_step(kFnvStart, names[i]), fnv1a_step(kFnvStart, names[0]));
  }
  repo.write("collide.py", colliding_module(16));
  repo.write("use.py", "def unused():\n    return 1\n");
  RunResult r = repo.lopwick({"--all", "--no-cache"}, RunLimits{20, false});
  expect_finished(r);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, unused_block("use.py", 1, "unused"));
  EXPECT_EQ(r.status, 1);
}

// Where the walk cannot go on, the run ends with the walker's error, in both modes, and
// prints no report.
TEST_F(HostileRepo, WalkErrorsEndTheRun) {
  struct Case {
    const char* what;
    std::function<void(const TempRepo&)> make;
    std::string error;  // after the root and "/"
  } cases[] = {
      {"a link to itself", [](const TempRepo& r) { fs::create_symlink("loop.py", r.path("loop.py")); },
       "loop.py: Too many levels of symbolic links"},
      {"two links to each other",
       [](const TempRepo& r) {
         fs::create_symlink("pong", r.path("pkg/ping"));
         fs::create_symlink("ping", r.path("pkg/pong"));
       },
       "pkg/ping: Too many levels of symbolic links"},
      {"an unreadable directory",
       [](const TempRepo& r) {
         r.write("locked/inner.py", "def inner():\n    return 1\n");
         fs::permissions(r.path("locked"), fs::perms::none);
       },
       "locked: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempRepo repo;
    repo.write("pkg/app.py", "def app():\n    return 1\n");
    repo.init_git_and_commit();
    repo.write("pkg/app.py", "def app():\n    return 2\n");  // a change, so that diff mode walks
    repo.give_to_unprivileged_user();
    c.make(repo);
    for (const auto& args : {std::vector<std::string>{"--all"}, std::vector<std::string>{}}) {
      RunResult r = repo.lopwick(args, kUnprivileged);
      expect_finished(r);
      EXPECT_EQ(r.err, "lopwick: error walking directory: " + repo.root() + "/" + c.error + "\n");
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.status, 2);
    }
  }
}

// The root's pyproject.toml is read before anything else; one that cannot be read as text ends
// the run at once, without waiting on a FIFO.
TEST_F(HostileRepo, UnreadableRootConfiguration) {
  repo.write("app.py", "def app():\n    return 1\n");
  repo.write("pyproject.toml", "[project]\nname = \"caf\xE9\"\n");
  RunResult r = repo.lopwick({"--all"}, kTimed);
  expect_finished(r);
  EXPECT_EQ(r.err, "lopwick: failed to read " + repo.path("pyproject.toml") + ": the file is not valid UTF-8\n");
  EXPECT_EQ(r.status, 2);

  repo.remove("pyproject.toml");
  ASSERT_EQ(mkfifo(repo.path("pyproject.toml").c_str(), 0644), 0);
  r = repo.lopwick({"--all"}, kTimed);
  expect_finished(r);
  EXPECT_EQ(r.err, "lopwick: failed to read " + repo.path("pyproject.toml") + ": not a regular file\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 2);
}

// Git cannot hash a tracked file that became a FIFO: diff mode fails with git's reason, and
// --all, which needs no git, reports as usual.
TEST_F(HostileRepo, TrackedFileReplacedByAFifo) {
  repo.write("app.py", "def app():\n    return 1\n");
  repo.write("pipe.py", "def piped():\n    return 1\n");
  repo.init_git_and_commit();
  repo.remove("pipe.py");
  ASSERT_EQ(mkfifo(repo.path("pipe.py").c_str(), 0644), 0);
  RunResult r = repo.lopwick({}, kTimed);
  expect_finished(r);
  EXPECT_EQ(r.err, "lopwick: git diff HEAD failed: error: pipe.py: unsupported file type\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 2);

  r = repo.lopwick({"--all"}, kTimed);
  expect_finished(r);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, unused_block("app.py", 1, "app"));
  EXPECT_EQ(r.status, 1);
}

// Warnings name files of the repository: their control characters are shown escaped, so that
// each warning stays one line and no escape sequence reaches the terminal.
TEST_F(HostileRepo, WarningsEscapeControlCharacters) {
  repo.write("ok.py", "def fine():\n    return 1\n");
  repo.write("a\nb.py", "def broken(:\n");
  repo.write("bell\x07\x1B]0;title\x07.py", "x = (\n");
  repo.write("dir\r\xC2\x9B/pyproject.toml", "name = \"caf\xE9\"\n");
  RunResult r = repo.lopwick({"--all"}, kTimed);
  expect_finished(r);
  EXPECT_EQ(r.err,
            "lopwick: skipped entry points: invalid dir\\u{d}\\u{9b}/pyproject.toml: invalid UTF-8\n"
            "lopwick: skipped: a\\u{a}b.py: syntax error\n"
            "lopwick: skipped: bell\\u{7}\\u{1b}]0;title\\u{7}.py: syntax error\n");
  EXPECT_EQ(r.out, unused_block("ok.py", 1, "fine"));
  EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace lw
