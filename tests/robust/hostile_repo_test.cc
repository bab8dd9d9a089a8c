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
#include <string>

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

// Unreadable entries must be unreadable to the program: as root it runs as another user.
const RunLimits kLimits{kTimeoutSeconds, true};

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
  return "dead-code " + shown_path + ":" + std::to_string(line) + " " + name + "\n  calls: 0 prod, 0 test\n  suggest: delete " +
         name + "\n";
}

// 30 MB: comment lines, then one function.
constexpr size_t kBigLines = 400000;
std::string big_file() {
  std::string line = "# " + repeat("padding ", 9) + "\n";  // 75 bytes
  return repeat(line, kBigLines) + "def big_tail():\n    return 0\n";
}

// Writes everything of the run-completing repository that git tracks.
void write_tracked(const TempRepo& repo) {
  repo.write("pyproject.toml", "[project]\nname = \"hostile\"\n");
  repo.write("sub/pyproject.toml", "[project]\nname = \"caf\xE9\"\n");  // Latin-1: not UTF-8
  for (const Named& n : kNames) repo.write("names/" + n.file, "def " + n.function + "():\n    return 1\n");
  repo.write(kEscapeName, "def broken(:\n");
  repo.write("nul.py", std::string("value = 1\0\n", 11));
  repo.write("y.py", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\xFF\xD8\xFF\xE0", 24));
  repo.write("big.py", big_file());
  repo.write("deep.py", "nested = " + repeat("(", 100000) + "1" + repeat(")", 100000) + "\n");
  repo.write("sum.py", "total = 1" + repeat(" + 1", 1000000) + "\n");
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
  fs::create_directory_symlink(outside, repo.path("outside_dir"));     // a directory outside: not entered
  fs::create_directory_symlink(".", repo.path("names/self"));          // loops back: not entered
  ASSERT_EQ(mkfifo(repo.path("x.py").c_str(), 0644), 0);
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
    repo.write("names/" + n.file, "def " + n.function + "():\n    return 1\n\n\ndef new_" + n.function + "():\n    return 2\n");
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

  RunResult r = repo.lopwick({"--all"}, kLimits);
  expect_finished(r);
  EXPECT_EQ(r.err, warnings);
  EXPECT_EQ(r.out, all);
  EXPECT_EQ(r.status, 1);

  r = repo.lopwick({}, kLimits);
  expect_finished(r);
  EXPECT_EQ(r.err, warnings);
  EXPECT_EQ(r.out, introduced);
  EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace lw
