// The index cache end to end: a run with a warm cache reports exactly what a run without one
// does, through random edits of a real repository and whatever happens to the cache file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/e2e.h"

namespace lw {
namespace {

namespace fs = std::filesystem;
using test::RunLimits;
using test::RunResult;
using test::TempRepo;

const std::string kCache = ".lopwick_cache";
const std::string kCacheFile = ".lopwick_cache/index";

// Files changed this long before a run starts are recorded by their stamps (stat), and later
// found by them without being read.
void let_files_settle() { std::this_thread::sleep_for(std::chrono::milliseconds(2100)); }

std::string shown(const RunResult& r) { return "status " + std::to_string(r.status) + "\n" + r.err + "\n" + r.out; }

// Runs with the cache and without it; both must agree in every byte and status.
void expect_same_as_uncached(const TempRepo& repo, std::vector<std::string> args, const std::string& what) {
  RunResult warm = repo.lopwick(args);
  args.push_back("--no-cache");
  RunResult cold = repo.lopwick(args);
  EXPECT_EQ(shown(warm), shown(cold)) << what;
  EXPECT_LT(warm.status, 2) << what << "\n" << warm.err;
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A small repository of real code: some standard library packages when this machine has them,
// else generated modules that call each other.
void write_corpus(const TempRepo& repo) {
  const fs::path stdlib = "/usr/lib/python3.11";
  size_t copied = 0;
  for (const char* package : {"json", "email", "concurrent", "importlib", "logging", "wsgiref", "xmlrpc", "urllib"}) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(stdlib / package, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file() || it->path().extension() != ".py") continue;
      std::string rel = "lib/" + fs::relative(it->path(), stdlib).string();
      repo.write(rel, read_bytes(it->path()));
      ++copied;
    }
  }
  if (copied >= 20) return;
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    const std::string next = std::to_string((i + 1) % 40);
    std::string text = "from lib.pkg import mod";
    text += next;
    text += "\n\n\nclass Base" + n;
    text += ":\n    def run(self, x, mode=1):\n        return mod" + next;
    text += ".helper" + next;
    text += "(x, mode=1)\n\n\ndef helper" + n;
    text += "(x, mode=1):\n    return x\n\n\ndef unused" + n;
    text += "():\n    return Base" + n;
    text += "().run(1)\n";
    repo.write("lib/pkg/mod" + n + ".py", text);
  }
}

std::vector<std::string> python_files(const TempRepo& repo) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(repo.root()); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename().string()[0] == '.' && it->is_directory()) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && it->path().extension() == ".py") {
      out.push_back(fs::relative(it->path(), repo.root()).string());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// One random change of the kinds a working tree sees; returns what it did.
std::string random_edit(const TempRepo& repo, std::mt19937& random, int round) {
  std::vector<std::string> files = python_files(repo);
  auto pick = [&]() -> const std::string& { return files[random() % files.size()]; };
  const std::string n = std::to_string(round);
  switch (random() % 7) {
    case 0: {  // a new function calling an existing one
      const std::string& f = pick();
      repo.write(f, repo.read(f) + "\n\ndef added_" + n + "(value, flag=True):\n    return helper(value, flag=True)\n");
      return "appended to " + f;
    }
    case 1: {  // a line removed: may well break the syntax
      const std::string& f = pick();
      std::string text = repo.read(f);
      size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
      if (lines < 2) return "nothing";
      size_t drop = random() % lines, start = 0;
      for (size_t i = 0; i < drop; ++i) start = text.find('\n', start) + 1;
      text.erase(start, text.find('\n', start) + 1 - start);
      repo.write(f, text);
      return "removed line " + std::to_string(drop + 1) + " of " + f;
    }
    case 2: {  // a new module
      std::string f = "lib/new_" + n + ".py";
      repo.write(f,
                 "import json\n\n\ndef helper(value, flag=True):\n    return json.dumps(value)\n\n\n"
                 "class Only" +
                     n + ":\n    def go(self):\n        return helper(1, flag=True)\n");
      return "added " + f;
    }
    case 3: {
      const std::string& f = pick();
      repo.remove(f);
      return "deleted " + f;
    }
    case 4: {  // renamed, possibly into a new folder
      const std::string& f = pick();
      std::string to = "lib/moved_" + n + "/" + fs::path(f).filename().string();
      repo.write(to, repo.read(f));
      repo.remove(f);
      return "renamed " + f + " to " + to;
    }
    case 5: {  // the configuration: test paths, and a project folder that adds a source root
      static const char* const kTestPaths[] = {"[\"lib/email/**\"]", "[\"tests/**\"]",
                                               "[\"**/mod1*.py\", \"lib/json/*\"]"};
      repo.write("pyproject.toml", std::string("[tool.lopwick]\ntest-paths = ") + kTestPaths[random() % 3] + "\n");
      return "changed pyproject.toml";
    }
    default: {
      std::string dir = "lib/proj_" + n;
      repo.write(dir + "/pyproject.toml", "[project]\nname = \"p" + n + "\"\n");
      repo.write(dir + "/src/p" + n + "/__init__.py", "from .core import run\n");
      repo.write(dir + "/src/p" + n + "/core.py",
                 "def run(x=1):\n    return x\n\n\ndef unused():\n    return run(x=1)\n");
      return "added project " + dir;
    }
  }
}

TEST(IndexCache, RandomEditsReportWhatAnUncachedRunReports) {
  TempRepo repo;
  write_corpus(repo);
  repo.write("pyproject.toml", "[tool.lopwick]\n");
  repo.init_git_and_commit();
  expect_same_as_uncached(repo, {"--all", "--format", "json"}, "first run");
  ASSERT_TRUE(fs::is_regular_file(repo.path(kCacheFile)));
  EXPECT_EQ(repo.read(kCache + "/.gitignore"), "*\n");
  EXPECT_TRUE(fs::is_regular_file(repo.path(kCache + "/CACHEDIR.TAG")));
  EXPECT_EQ(repo.git({"status", "--porcelain"}).out, "");  // the cache ignores itself

  std::mt19937 random(2026);
  for (int round = 0; round < 24; ++round) {
    std::string what = random_edit(repo, random, round);
    SCOPED_TRACE("round " + std::to_string(round) + ": " + what);
    expect_same_as_uncached(repo, {"--all", "--format", "json"}, what);
    expect_same_as_uncached(repo, {}, what + " (diff mode)");
    if (round % 6 == 5) {
      repo.git({"add", "-A"});
      repo.git({"commit", "-q", "-m", "round " + std::to_string(round)});
    }
  }
}

// A run that changes nothing leaves the cache file alone; one that does replaces it.
TEST(IndexCache, RewrittenOnlyWhenSomethingChanged) {
  TempRepo repo;
  repo.write("a.py", "def a():\n    return 1\n");
  repo.write("b.py", "def b():\n    return 2\n");
  // Else the first run, too soon after the files were written, could not record their stamps,
  // and a second run later than that would, rewriting the cache.
  let_files_settle();
  ASSERT_EQ(repo.lopwick({"--all"}).status, 1);
  struct stat first {
  }, second{};
  ASSERT_EQ(stat(repo.path(kCacheFile).c_str(), &first), 0);
  ASSERT_EQ(repo.lopwick({"--all"}).status, 1);
  ASSERT_EQ(stat(repo.path(kCacheFile).c_str(), &second), 0);
  EXPECT_EQ(first.st_ino, second.st_ino);

  repo.remove("b.py");  // a file gone: its entry is dropped
  RunResult r = repo.lopwick({"--all"});
  EXPECT_EQ(r.out, "dead-code a.py:1 a\n  calls: 0 prod, 0 test\n  suggest: delete a\n");
  ASSERT_EQ(stat(repo.path(kCacheFile).c_str(), &second), 0);
  EXPECT_NE(first.st_ino, second.st_ino);
  EXPECT_LT(second.st_size, first.st_size);
}

// An edit that keeps the file's size and sets its mtime back is still seen: by its ctime, by its
// inode, or (made right after a run) because a file read so soon after a change is not trusted
// by its stamp.
TEST(IndexCache, EditsKeepingSizeAndMtimeAreSeen) {
  TempRepo repo;
  repo.write("a.py", "def used_one():\n    return 1\n\n\ndef used_two():\n    return 2\n");
  repo.write("b.py", "from a import used_one\n\nprint(used_one())\n");
  auto mtime_of = [&](const std::string& rel) {
    struct stat st {};
    EXPECT_EQ(stat(repo.path(rel).c_str(), &st), 0);
    return st.st_mtim;
  };
  auto set_mtime = [&](const std::string& rel, timespec mtime) {  // as os.utime or touch -d do
    const timespec times[2] = {mtime, mtime};
    EXPECT_EQ(utimensat(AT_FDCWD, repo.path(rel).c_str(), times, 0), 0);
  };
  // The same number of bytes, calling the other function.
  auto toggled = [&] {
    std::string text = repo.read("b.py");
    return text.find("used_one()") != std::string::npos ? "from a import used_two\n\nprint(used_two())\n"
                                                        : "from a import used_one\n\nprint(used_one())\n";
  };
  struct Case {
    const char* what;
    bool settled;  // the cached run comes well after the last change
    std::function<void()> edit;
  };
  const Case cases[] = {
      {"rewritten in place, mtime set back", true,
       [&] {
         timespec old = mtime_of("b.py");
         repo.write("b.py", toggled());
         set_mtime("b.py", old);
       }},
      {"replaced by a renamed file with the old mtime", true,
       [&] {
         timespec old = mtime_of("b.py");
         repo.write("b.new", toggled());
         set_mtime("b.new", old);
         ASSERT_EQ(rename(repo.path("b.new").c_str(), repo.path("b.py").c_str()), 0);
       }},
      {"rewritten in place right after a run, mtime set back", false,
       [&] {
         timespec old = mtime_of("b.py");
         repo.write("b.py", toggled());
         set_mtime("b.py", old);
       }},
  };
  for (const Case& c : cases) {
    if (c.settled) let_files_settle();
    RunResult before = repo.lopwick({"--all"});
    c.edit();
    EXPECT_NE(repo.lopwick({"--all", "--no-cache"}).out, before.out) << c.what << ": the edit changes the findings";
    expect_same_as_uncached(repo, {"--all"}, c.what);
  }
}

// Whatever became of the cache, the run is correct; a cache it cannot use is rebuilt, and a
// place it cannot write to costs one warning line.
TEST(IndexCache, DamagedOrUnusableCachesGiveCorrectRuns) {
  struct Case {
    const char* what;
    std::function<void(const TempRepo&)> damage;
    bool unwritable;  // the run cannot save a cache there
  };
  auto flip = [](size_t at_from_start, bool from_end) {
    return [=](const TempRepo& r) {
      std::string bytes = read_bytes(r.path(kCacheFile));
      size_t at = from_end ? bytes.size() - 1 - at_from_start : at_from_start;
      bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
      write_bytes(r.path(kCacheFile), bytes);
    };
  };
  const Case cases[] = {
      {"truncated",
       [](const TempRepo& r) { fs::resize_file(r.path(kCacheFile), fs::file_size(r.path(kCacheFile)) / 2); }, false},
      {"zero length", [](const TempRepo& r) { write_bytes(r.path(kCacheFile), ""); }, false},
      {"a bit flipped in the header", flip(20, false), false},
      {"a bit flipped in the table", flip(60, false), false},
      {"a bit flipped in the last entry", flip(3, true), false},
      {"another format version", flip(8, false), false},
      {"foreign bytes",
       [](const TempRepo& r) { write_bytes(r.path(kCacheFile), std::string(4096, 'x') + "def f(): pass\n"); }, false},
      {"a pipe where the file goes",
       [](const TempRepo& r) {
         fs::remove(r.path(kCacheFile));
         ASSERT_EQ(::mkfifo(r.path(kCacheFile).c_str(), 0644), 0);
       },
       false},
      {"a folder where the file goes",
       [](const TempRepo& r) {
         fs::remove(r.path(kCacheFile));
         r.write(kCacheFile + "/inner", "x");
       },
       true},
      {"a file where the folder goes",
       [](const TempRepo& r) {
         fs::remove_all(r.path(kCache));
         r.write(kCache, "not a folder\n");
       },
       true},
      {"a read-only folder holding a truncated file",
       [](const TempRepo& r) {
         fs::resize_file(r.path(kCacheFile), 100);
         fs::permissions(r.path(kCache), fs::perms::owner_read | fs::perms::owner_exec);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempRepo repo;
    repo.write("pkg/a.py", "from pkg.b import helper\n\n\ndef run():\n    return helper(1, flag=True)\n");
    repo.write("pkg/b.py", "def helper(x, flag=False):\n    return x if flag else -x\n");
    repo.write("broken.py", "def broken(:\n");
    repo.give_to_unprivileged_user();
    const RunLimits as_user{600, true};
    RunResult cold = repo.lopwick({"--all", "--no-cache"}, as_user);
    ASSERT_EQ(repo.lopwick({"--all"}, as_user).out, cold.out);
    ASSERT_TRUE(fs::exists(repo.path(kCacheFile)));
    c.damage(repo);
    for (int run = 0; run < 2; ++run) {
      RunResult r = repo.lopwick({"--all"}, as_user);
      EXPECT_EQ(r.out, cold.out) << "run " << run;
      EXPECT_EQ(r.status, cold.status);
      if (c.unwritable) {
        ASSERT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), std::count(cold.err.begin(), cold.err.end(), '\n') + 1)
            << r.err;
        EXPECT_EQ(r.err.rfind(cold.err, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find("lopwick: index cache not saved in " + repo.path(kCache) + ": ", cold.err.size()),
                  cold.err.size())
            << r.err;
      } else {
        EXPECT_EQ(r.err, cold.err) << "run " << run;
      }
    }
  }
}

// LOPWICK_CACHE_DIR and the `cache-dir` key move the cache; --no-cache writes none.
TEST(IndexCache, LocationFollowsTheVariableTheKeyAndTheFlag) {
  TempRepo repo;
  repo.write("a.py", "def a():\n    return 1\n");
  RunResult r = repo.lopwick({"--all", "--no-cache"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(repo.path(kCache)));

  repo.write("pyproject.toml", "[tool.lopwick]\ncache-dir = \"build/lw\"\n");
  EXPECT_EQ(repo.lopwick({"--all"}).out, r.out);
  EXPECT_TRUE(fs::is_regular_file(repo.path("build/lw/index")));
  EXPECT_TRUE(fs::is_regular_file(repo.path("build/lw/CACHEDIR.TAG")));
  EXPECT_FALSE(fs::exists(repo.path(kCache)));
  // Outside git too, the walk does not read the folder: the words of its tag mention nothing.
  EXPECT_EQ(repo.lopwick({"--all"}).out, r.out);

  const std::string elsewhere = repo.home() + "/cache";
  auto env = test::test_env(repo.home());
  env["LOPWICK_CACHE_DIR"] = elsewhere;
  RunResult moved = test::run_program(LOPWICK_BINARY, {"--all"}, repo.root(), env);
  EXPECT_EQ(moved.out, r.out);
  EXPECT_EQ(moved.err, "");
  EXPECT_TRUE(fs::is_regular_file(elsewhere + "/index"));

  repo.write("pyproject.toml", "[tool.lopwick]\ncache-dir = [\"x\"]\n");
  RunResult bad = repo.lopwick({"--all"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "lopwick: invalid " + repo.path("pyproject.toml") +
                         ": `cache-dir` must be a string, found array at line 2, column 13\n");
}

// Runs at the same time, each rewriting the cache after an edit, never read half a file.
TEST(IndexCache, ConcurrentRunsAgree) {
  TempRepo repo;
  for (int i = 0; i < 30; ++i) {
    repo.write("m" + std::to_string(i) + ".py",
               "def f" + std::to_string(i) + "(x=1):\n    return x\n\n\nf" + std::to_string(i) + "(x=1)\n");
  }
  for (int round = 0; round < 4; ++round) {
    repo.write("m" + std::to_string(round) + ".py",
               "def g(y=2):\n    return y\n\n\ng(y=" + std::to_string(round) + ")\n");
    RunResult expected = repo.lopwick({"--all", "--no-cache"});
    // The outputs go outside the repository, where the walk would read their words.
    auto out = [&](const char* stream, int k) { return repo.home() + "/" + stream + std::to_string(k); };
    std::string script;
    for (int k = 0; k < 4; ++k) {
      script += "'" + std::string(LOPWICK_BINARY) + "' --all >'" + out("out", k) + "' 2>'" + out("err", k) + "' & ";
    }
    script += "wait";
    RunResult all = test::run_program("sh", {"-c", script}, repo.root(), test::test_env(repo.home()));
    ASSERT_EQ(all.status, 0) << all.err;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(read_bytes(out("out", k)), expected.out) << "round " << round << " run " << k;
      EXPECT_EQ(read_bytes(out("err", k)), expected.err) << "round " << round << " run " << k;
    }
  }
}

}  // namespace
}  // namespace lw
