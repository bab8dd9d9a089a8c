/*
 * Runs walk_repository over temporary trees and checks the WalkOutput it builds. That output holds
 * the Python files, words from text files, typed, project and declared package directories, entry
 * points, environments and warnings, and the errors that end a walk. would_walk answers from that
 * output and an exclude GlobSet whether a path, existing or not, would be walked. source_roots
 * derives import roots from RepositoryFacts alone. WalkTest's helper fails the test on an error
 * but returns an empty output, so the later checks still run.
 */
#include "walk/walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>

#include "support/e2e.h"
#include "support/scoped_env.h"

namespace lw {
namespace {
namespace fs = std::filesystem;

class WalkTest : public ::testing::Test {
 protected:
  test::TempRepo repo;
  test::ScopedEnv env{test::test_env(repo.home())};

  WalkOutput walk(const std::vector<std::string>& exclude = {}, unsigned workers = 0) {
    auto out = walk_repository(repo.root(), GlobSet(exclude), workers);
    EXPECT_TRUE(out.ok()) << out.error().chain();
    return out.ok() ? std::move(out).value() : WalkOutput{};
  }
  // Collects the relative paths in the order the walk stored them; the expectations below show
  // that order sorted by bytes.
  static std::vector<std::string> paths(const WalkOutput& w) {
    std::vector<std::string> out;
    for (const auto& f : w.facts.python_files) out.push_back(f.path);
    return out;
  }
  static bool has_word(const WalkOutput& w, const std::string& word) { return w.facts.text_words.count(word) > 0; }
};

using Paths = std::vector<std::string>;

TEST_F(WalkTest, ClassifiesFiles) {
  repo.write("z.py", "");
  repo.write("a.py", "");
  repo.write("pkg/b.py", "");
  repo.write("pkg/a_b.py", "");
  repo.write("pkg-x.py", "");
  repo.write("tool.PY", "upper_ext_fn\n");
  repo.write("lib.pyi", "stub_fn\n");
  repo.write("pkg/.py", "");
  repo.write("README.md",
             "call build_report, then render-page; 2fa_setup \xC3\xBC"
             "ber_fn\n");
  repo.write("Makefile", "make_target:\n");
  repo.write("py.typed", "typed_word\n");
  repo.write("src/pkg/py.typed", "");
  repo.write("src/pkg/mod.py", "");
  repo.write("pyproject.toml", "[project]\nname = \"root_project\"\n");
  repo.write("libs/a/pyproject.toml", "");
  WalkOutput w = walk();
  // '-' sorts before '/', so pkg-x.py precedes pkg/. Only a .py suffix counts, which leaves out
  // tool.PY, lib.pyi and the hidden name .py, though the first two still give words.
  EXPECT_EQ(paths(w), (Paths{"a.py", "pkg-x.py", "pkg/a_b.py", "pkg/b.py", "src/pkg/mod.py", "z.py"}));
  EXPECT_EQ(full_path(w.facts, w.facts.python_files[0]), repo.root() + "/a.py");
  // Each directory holding a py.typed is listed with a trailing slash, the root as "". Its own
  // text is not scanned, as typed_word shows.
  EXPECT_EQ(w.facts.typed_dirs, (Paths{"", "src/pkg/"}));
  // A pyproject.toml marks its directory even when empty.
  EXPECT_EQ(w.facts.project_dirs, (Paths{"", "libs/a/"}));
  // Hyphens split render-page into two words, and the root pyproject.toml's text is scanned too,
  // giving name and root_project.
  for (const char* word : {"upper_ext_fn", "stub_fn", "build_report", "render", "page", "\u00FCber_fn", "make_target",
                           "root_project", "name"}) {
    EXPECT_TRUE(has_word(w, word)) << word;
  }
  // A run that starts with a digit yields no word, not even its tail.
  for (const char* word : {"fa_setup", "2fa_setup", "typed_word"}) EXPECT_FALSE(has_word(w, word)) << word;
  EXPECT_TRUE(w.warnings.empty());
}

TEST_F(WalkTest, HiddenEntriesAreNeverSeen) {
  repo.write(".venv/lib/site.py", "");
  repo.write(".hidden/mod.py", "");
  repo.write("pkg/.shadow.py", "");
  repo.write(".notes/todo.md", "named_in_hidden_text\n");
  repo.write(".env", "dotenv_word\n");
  repo.write("pkg/mod.py", "");
  WalkOutput w = walk();
  EXPECT_EQ(paths(w), (Paths{"pkg/mod.py"}));
  EXPECT_FALSE(has_word(w, "named_in_hidden_text"));
  EXPECT_FALSE(has_word(w, "dotenv_word"));
}

// Without .git only .ignore acts and drops scratch.py. Once .git exists, gen.py and everything
// under out/ go too.
TEST_F(WalkTest, GitignoreOnlyInsideAGitWorkTree) {
  repo.write(".gitignore", "gen.py\nout/\n");
  repo.write(".ignore", "scratch.py\n");
  repo.write("gen.py", "");
  repo.write("out/x.py", "");
  repo.write("scratch.py", "");
  repo.write("app.py", "");
  EXPECT_EQ(paths(walk()), (Paths{"app.py", "gen.py", "out/x.py"}));
  fs::create_directories(repo.path(".git"));
  EXPECT_EQ(paths(walk()), (Paths{"app.py"}));
}

TEST_F(WalkTest, GitExcludeSources) {
  // repo.git runs git itself, and the global config it writes is the home's .gitconfig, removed
  // below.
  repo.git({"init", "-q"});
  repo.write(".git/info/exclude", "local_only.py\n");
  repo.write("../home/global-ignore", "globally.py\n");
  repo.git({"config", "--global", "core.excludesFile", "~/global-ignore"});
  repo.write("local_only.py", "");
  repo.write("globally.py", "");
  repo.write("pkg/globally.py", "");
  repo.write("app.py", "");
  EXPECT_EQ(paths(walk()), (Paths{"app.py"}));
  // Without core.excludesFile git reads $XDG_CONFIG_HOME/git/ignore.
  fs::remove(repo.home() + "/.gitconfig");
  repo.write("../home/.config/git/ignore", "app.py\n");
  // With the global setting gone, the home's .config/git/ignore drops app.py instead, and
  // globally.py returns at both depths.
  EXPECT_EQ(paths(walk()), (Paths{"globally.py", "pkg/globally.py"}));
}

TEST_F(WalkTest, NothingBelowAnIgnoredDirectoryComesBack) {
  fs::create_directories(repo.path(".git"));
  repo.write(".gitignore", "build/\n!build/keep.py\nlogs/*\n!logs/keep.py\n");
  repo.write("build/keep.py", "");
  repo.write("logs/drop.py", "");
  repo.write("logs/keep.py", "");
  WalkOutput w = walk();
  EXPECT_EQ(paths(w), (Paths{"logs/keep.py"}));
  GlobSet none;
  // An empty GlobSet excludes nothing, so the answers rest on the stored ignore rules alone.
  EXPECT_FALSE(would_walk(w, none, "build/keep.py"));
  EXPECT_FALSE(would_walk(w, none, "logs/drop.py"));
  EXPECT_TRUE(would_walk(w, none, "logs/keep.py"));
}

TEST_F(WalkTest, RootBelowTheWorkTreeTop) {
  fs::create_directories(repo.path(".git"));
  repo.write(".gitignore", "sub/skip.py\n*.gen.py\n");
  repo.write("sub/skip.py", "");
  repo.write("sub/x.gen.py", "");
  repo.write("sub/keep.py", "");
  // Paths are relative to sub, yet the top's .gitignore still applies, including its anchored
  // sub/skip.py.
  auto out = walk_repository(repo.path("sub"), GlobSet());
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(paths(*out), (Paths{"keep.py"}));
  EXPECT_FALSE(would_walk(*out, GlobSet(), "skip.py"));
}

TEST_F(WalkTest, WouldWalk) {
  fs::create_directories(repo.path(".git"));
  repo.write(".gitignore", "ignored/\n*.tmp.py\n");
  repo.write("pkg/sub/.gitignore", "local.py\n");
  repo.write("pkg/a.py", "");
  WalkOutput w = walk();
  // Unlike an anchored ignore pattern, this glob rejects examples/ at any depth.
  // pkg/sub/.gitignore applies only under pkg/sub. The empty path and a path with an empty segment
  // are never walked.
  GlobSet exclude({"examples/**"});
  struct Case {
    const char* path;
    bool walked;
  } cases[] = {
      {"pkg/a.py", true},
      {"pkg/new_file.py", true},  // not there now, but it would be walked
      {"gone/dir/x.py", true},
      {"ignored/x.py", false},
      {"pkg/ignored/x.py", false},
      {"a.tmp.py", false},
      {"pkg/sub/local.py", false},
      {"pkg/local.py", true},
      {".hidden/x.py", false},
      {"pkg/.x.py", false},
      {"examples/x.py", false},
      {"pkg/examples/x.py", false},
      {"", false},
      {"a//b.py", false},
  };
  for (const auto& c : cases) EXPECT_EQ(would_walk(w, exclude, c.path), c.walked) << c.path;
}

// Installed code is never the project's: environments and package folders are passed over
// wherever they lie, and no ignore file brings them back.
TEST_F(WalkTest, EnvironmentsAndInstalledPackagesAreNeverEntered) {
  fs::create_directories(repo.path(".git"));
  repo.write(".gitignore", "!venv/\n!**/site-packages/**\n");
  // A regular file pyvenv.cfg or a directory conda-meta marks its directory as an environment.
  // site-packages, __pypackages__ and node_modules directories are skipped by name alone.
  repo.write("venv/pyvenv.cfg", "home = /usr/bin\n");
  repo.write("venv/lib/python3.11/site-packages/dep/mod.py", "");
  repo.write("venv/notes.md", "venv_word\n");
  repo.write("tools/env/pyvenv.cfg", "");
  repo.write("tools/env/bin/activate_this.py", "");
  repo.write("tools/helper.py", "");
  repo.write("conda/conda-meta/history", "");
  repo.write("conda/lib/x.py", "");
  repo.write("not-conda/conda-meta", "");  // a file of that name marks nothing
  repo.write("not-conda/a.py", "");
  repo.write("not-venv/pyvenv.cfg/x.py", "");  // nor does a directory named pyvenv.cfg
  repo.write("lib/site-packages/x.py", "");
  repo.write("pkg/__pypackages__/3.11/lib/x.py", "");
  repo.write("web/node_modules/pkg/x.py", "");
  repo.write("web/app.py", "");
  repo.write("pkg/node_modules.py", "");  // only directories are passed over
  WalkOutput w = walk();
  EXPECT_EQ(paths(w), (Paths{"not-conda/a.py", "not-venv/pyvenv.cfg/x.py", "pkg/node_modules.py", "tools/helper.py",
                             "web/app.py"}));
  EXPECT_FALSE(has_word(w, "venv_word"));
  // Only the marked environments are listed, sorted and with trailing slashes; name-skipped
  // folders do not appear.
  EXPECT_EQ(w.environments, (Paths{"conda/", "tools/env/", "venv/"}));
  GlobSet none;
  struct Case {
    const char* path;
    bool walked;
  } cases[] = {
      {"venv/new.py", false},         {"tools/env/bin/x.py", false},
      {"conda/x.py", false},          {"a/site-packages/x.py", false},
      {"__pypackages__/x.py", false}, {"node_modules/x.py", false},
      {"tools/x.py", true},           {"venv.py", true},
      {"site-packages.py", true},     {"tools/envy/x.py", true},
  };
  // tools/envy/x.py is walked because the environment tools/env/ is matched as a whole path part,
  // not as a prefix.
  for (const auto& c : cases) EXPECT_EQ(would_walk(w, none, c.path), c.walked) << c.path;

  // The root itself is walked whatever it holds.
  repo.write("pyvenv.cfg", "");
  // A pyvenv.cfg at the root does not make the root an environment, so the same five files come
  // back.
  EXPECT_EQ(paths(walk()).size(), 5u);
}

// Packaging metadata beside a pyproject.toml declares package dirs; a setup.cfg counts only
// beside one.
TEST_F(WalkTest, DeclaredPackageDirs) {
  repo.write("pyproject.toml", "[tool.setuptools.packages.find]\nwhere = [\"lib\"]\n");
  repo.write("setup.cfg", "[options]\npackage_dir =\n    = src\n[options.packages.find]\nwhere = lib\n");
  repo.write("libs/a/pyproject.toml", "[tool.hatch.build.targets.wheel]\npackages = [\"code/a\"]\n");
  repo.write("libs/b/setup.cfg", "[options.packages.find]\nwhere = blib\n");
  repo.write("libs/c/pyproject.toml", "not toml [\n");
  repo.write("libs/c/setup.cfg", "[options.packages.find]\nwhere = clib\n");
  WalkOutput w = walk();
  // Each entry is prefixed with its declaring directory. lib/, declared by both root files,
  // appears once. libs/b/ has no pyproject.toml, so blib drops out. libs/c/'s invalid
  // pyproject.toml still lets its setup.cfg count.
  EXPECT_EQ(w.facts.package_dirs, (Paths{"lib/", "libs/a/code/", "libs/c/clib/", "src/"}));
  EXPECT_EQ(w.warnings.size(), 1u);  // the invalid pyproject.toml, for its entry points
}

TEST_F(WalkTest, ExcludedFilesAreNothingAtAll) {
  repo.write("examples/a.py", "");
  repo.write("pkg/examples/a.py", "");
  repo.write("examples/README.md", "excluded_word\n");
  repo.write("examples/py.typed", "");
  // Outside the excluded tree, this script would add an entry point.
  repo.write("examples/pyproject.toml", "[project.scripts]\nx = \"pkg:main\"\n");
  repo.write("pkg/a.py", "");
  WalkOutput w = walk({"examples/**"});
  EXPECT_EQ(paths(w), (Paths{"pkg/a.py"}));
  EXPECT_FALSE(has_word(w, "excluded_word"));
  EXPECT_TRUE(w.facts.typed_dirs.empty());
  EXPECT_TRUE(w.facts.project_dirs.empty());
  EXPECT_TRUE(w.facts.entry_points.empty());
}

TEST_F(WalkTest, Symlinks) {
  repo.write("../outside/shared.py", "x = 1\n");
  repo.write("../outside/dir/user.py", "");
  repo.write("../outside/notes.txt", "linked_text_word\n");
  repo.write("lib.py", "y = 22\n");
  fs::create_symlink("../outside/shared.py", repo.path("linked.py"));
  fs::create_symlink("../outside/dir", repo.path("extdir"));
  fs::create_symlink("missing_target.py", repo.path("dangling.py"));
  fs::create_symlink("../outside/notes.txt", repo.path("notes.txt"));
  WalkOutput w = walk();
  // A file link is listed under the link's own path. The directory link is not entered, and the
  // dangling link is passed over without error. The linked text file is still scanned.
  EXPECT_EQ(paths(w), (Paths{"lib.py", "linked.py"}));
  EXPECT_EQ(full_path(w.facts, w.facts.python_files[1]), repo.root() + "/linked.py");
  // Sizes are those of the files read: a link's is its target's.
  EXPECT_EQ(w.facts.python_files[0].size, 7u);
  EXPECT_EQ(w.facts.python_files[1].size, 6u);
  EXPECT_TRUE(has_word(w, "linked_text_word"));
}

// Diff mode walks while git runs, and stops the walk when git finds nothing to check: a walk
// told to stop reads no further directory and scans no text.
TEST_F(WalkTest, AStoppedWalkReadsNoFurther) {
  repo.write("a.py", "");
  repo.write("pkg/b.py", "");
  repo.write("README.md", "readme_text_word\n");
  std::atomic<bool> stop{false};
  auto whole = walk_repository(repo.root(), GlobSet(), 0, &stop);
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(paths(*whole), (Paths{"a.py", "pkg/b.py"}));
  EXPECT_TRUE(has_word(*whole, "readme_text_word"));

  stop = true;
  // Setting the flag before the walk starts gives an ok result with empty facts, not an error.
  auto stopped = walk_repository(repo.root(), GlobSet(), 0, &stop);
  ASSERT_TRUE(stopped.ok());
  EXPECT_TRUE(stopped->facts.python_files.empty());
  EXPECT_TRUE(stopped->facts.text_words.empty());
}

TEST_F(WalkTest, SymlinkLoopEndsTheWalk) {
  repo.write("a.py", "");
  fs::create_symlink("loop.py", repo.path("loop.py"));
  auto out = walk_repository(repo.root(), GlobSet());
  ASSERT_FALSE(out.ok());
  // The error names the link's full path and the system's message, behind the prefix every walk
  // error carries.
  EXPECT_EQ(out.error().chain(),
            "error walking directory: " + repo.root() + "/loop.py: Too many levels of symbolic links");
  // An ignored loop is never looked at.
  repo.write(".ignore", "loop.py\n");
  // Once .ignore drops loop.py the link is never resolved, and the walk succeeds.
  EXPECT_TRUE(walk_repository(repo.root(), GlobSet()).ok());
}

TEST_F(WalkTest, FifosAndSocketsAreNeverOpened) {
  repo.write("a.py", "");
  fs::create_directories(repo.path("pkg"));
  ASSERT_EQ(mkfifo(repo.path("x.py").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(repo.path("pkg/notes.txt").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(repo.path("pyproject.toml").c_str(), 0644), 0);
  // A link is judged by its target, so link.txt to a fifo is skipped as well.
  fs::create_symlink("pkg/notes.txt", repo.path("link.txt"));
  WalkOutput w = walk();  // would block forever on opening any of them
  EXPECT_EQ(paths(w), (Paths{"a.py"}));
  // The fifo named pyproject.toml does not mark the root as a project.
  EXPECT_TRUE(w.facts.project_dirs.empty());
}

// Runs `fn` in a child process that has dropped root's power to read anything, so that a
// directory without read permission is unreadable as it is for every other user.
std::string run_unprivileged(const std::string& base, const std::function<std::string()>& fn) {
  // Without root, fn runs in this process. As root, the child sets its group before its user,
  // since after setuid it could no longer change group, and sends fn's result through the pipe.
  if (geteuid() != 0) return fn();
  // The temporary tree must be reachable for the unprivileged user.
  fs::permissions(base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // If either call fails, the child reports "setuid failed" instead of running fn, and the
    // caller's expectation then fails.
    std::string result = (setgid(65534) == 0 && setuid(65534) == 0) ? fn() : "setuid failed";
    ssize_t ignored = write(fds[1], result.data(), result.size());
    (void)ignored;
    // _exit leaves without running atexit handlers or static destructors copied from the parent.
    _exit(0);
  }
  // The parent must close its write end, or read would never see end of file after the child
  // exits.
  close(fds[1]);
  std::string result;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return result;
}

TEST_F(WalkTest, UnreadableDirectoryEndsTheWalk) {
  repo.write("a.py", "");
  repo.write("secret/b.py", "");
  repo.write("ignored/c.py", "");
  repo.write(".ignore", "ignored/\n");
  // Mode zero makes both directories unreadable to a non-root user, but .ignore excludes ignored/,
  // so only secret/ is entered.
  fs::permissions(repo.path("secret"), fs::perms::none);
  fs::permissions(repo.path("ignored"), fs::perms::none);
  // base is the temporary folder holding the repository.
  std::string base = fs::path(repo.root()).parent_path().string();
  std::string root = repo.root();
  std::string result = run_unprivileged(base, [&] {
    auto out = walk_repository(root, GlobSet());
    return out.ok() ? std::string("ok") : out.error().chain();
  });
  // The walk ends at the first unreadable directory it enters, giving its path and the system's
  // message.
  EXPECT_EQ(result, "error walking directory: " + root + "/secret: Permission denied");
  // An ignored one is never entered.
  fs::permissions(repo.path("secret"), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  result = run_unprivileged(base, [&] {
    auto out = walk_repository(root, GlobSet());
    return out.ok() ? std::string("ok") : out.error().chain();
  });
  EXPECT_EQ(result, "ok");
}

TEST_F(WalkTest, EntryPoints) {
  repo.write("pyproject.toml",
             "[project]\nname = \"x\"\n"
             "[project.scripts]\ntool = \"pkg.cli:main\"\nabc = \"pkg.abc:run [extra]\"\nnum = 3\n"
             "[project.gui-scripts]\ngui = \"pkg.gui:start\"\n"
             "[project.entry-points.\"b.group\"]\np = \"pkg.plugin:Plugin\"\n"
             "[project.entry-points.a_group]\nq = \"pkg.q:Q\"\n"
             "[project.entry-points]\nnot_a_group = \"ignored:x\"\n");
  repo.write("libs/b/pyproject.toml", "[project.scripts]\nb = \"b.cli:main\"\n");
  repo.write("other/pyproject.toml", "[project]\nscripts = \"not a table\"\n");
  WalkOutput w = walk();
  // The root file comes before libs/b/'s. Within a file, scripts come first, then gui-scripts,
  // then entry-point groups with a_group before b.group, each in sorted order, and values are kept
  // whole with their extras. The number, the non-table not_a_group and other/'s string scripts add
  // nothing and raise no warning.
  EXPECT_EQ(w.facts.entry_points, (Paths{"pkg.abc:run [extra]", "pkg.cli:main", "pkg.gui:start", "pkg.q:Q",
                                         "pkg.plugin:Plugin", "b.cli:main"}));
  EXPECT_TRUE(w.warnings.empty());
}

TEST_F(WalkTest, InvalidPyprojectWarnsAndStillCounts) {
  repo.write("sub/pyproject.toml", "[project\nbroken_toml_word = 1\n");
  repo.write("bad/pyproject.toml", "[project.scripts]\nx = \"caf\xE9\"\n");
  repo.write("pyproject.toml", "[project.scripts]\nok = \"pkg:main\"\n");
  std::string deep = "[a";
  // 100000 dotted parts nest far beyond the 1000-level limit the parser reports.
  for (int i = 0; i < 100000; ++i) deep += ".a";
  repo.write("tz/pyproject.toml", deep + "]\n");  // would exhaust the parser's stack
  WalkOutput w = walk();
  ASSERT_EQ(w.warnings.size(), 3u);
  // Walk order: a directory's files, then its subdirectories by name.
  EXPECT_EQ("lopwick: skipped entry points: " + w.warnings[0].chain(),
            "lopwick: skipped entry points: invalid bad/pyproject.toml: invalid UTF-8");
  std::string second = w.warnings[1].chain();
  EXPECT_EQ(second.rfind("invalid sub/pyproject.toml: ", 0), 0u) << second;
  EXPECT_GT(second.size(), std::string("invalid sub/pyproject.toml: ").size());
  EXPECT_EQ(w.warnings[2].chain(), "invalid tz/pyproject.toml: keys nested more than 1000 levels deep");
  // Only the root file yields an entry point. The three invalid files still count as project dirs,
  // and their text is still scanned for words.
  EXPECT_EQ(w.facts.entry_points, (Paths{"pkg:main"}));
  EXPECT_EQ(w.facts.project_dirs, (Paths{"", "bad/", "sub/", "tz/"}));
  EXPECT_TRUE(has_word(w, "broken_toml_word"));
}

TEST_F(WalkTest, WordScanLimits) {
  const size_t limit = size_t{2} * 1024 * 1024;
  // The 11 bytes of word and newline plus limit+1-11 spaces make exactly limit+1 bytes, one past
  // the scanned size. edge.txt pads its 13 bytes to exactly limit, which is still scanned.
  repo.write("big.txt", "too_big_fn\n" + std::string(limit + 1 - 11, ' '));
  repo.write("edge.txt", std::string(limit - 13, ' ') + "edge_size_fn\n");
  // Invalid UTF-8 anywhere keeps the whole file from the scan, including its ASCII word.
  repo.write("notes.txt", "latin_word_fn caf\xE9\n");
  // Built with an explicit length of 14, the string keeps its embedded NUL bytes.
  repo.write("data.bin", std::string("\0\0binary_word\0", 14));
  ASSERT_EQ(fs::file_size(repo.path("big.txt")), limit + 1);
  ASSERT_EQ(fs::file_size(repo.path("edge.txt")), limit);
  WalkOutput w = walk();
  EXPECT_FALSE(has_word(w, "too_big_fn"));
  EXPECT_TRUE(has_word(w, "edge_size_fn"));
  EXPECT_FALSE(has_word(w, "latin_word_fn"));
  EXPECT_TRUE(has_word(w, "binary_word"));  // NUL bytes are valid UTF-8
}

TEST_F(WalkTest, WordsDoNotDependOnWorkers) {
  for (int i = 0; i < 60; ++i)
    repo.write("docs/f" + std::to_string(i) + ".md", "word_" + std::to_string(i) + " shared\n");
  WordSet one = walk({}, 1).facts.text_words;
  WordSet many = walk({}, 7).facts.text_words;
  EXPECT_EQ(one, many);
  // The 60 numbered words plus shared, counted once however many files hold it, make 61.
  EXPECT_EQ(one.size(), 61u);
}

TEST_F(WalkTest, DeepTreesAreWalkedWithoutRecursion) {
  // Made one level at a time: the whole path is too long for some library calls.
  std::string rel;
  int fd = open(repo.root().c_str(), O_RDONLY | O_DIRECTORY);
  // Each level is made and opened relative to the previous descriptor, so no call sees more than
  // one name. The 1500 levels make the relative path 3000 bytes of d/ before deep.py.
  for (int i = 0; i < 1500 && fd >= 0; ++i) {
    rel += "d/";
    mkdirat(fd, "d", 0755);
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  // O_CREAT makes an empty deep.py, and its descriptor is closed at once.
  close(openat(fd, "deep.py", O_CREAT | O_WRONLY, 0644));
  close(fd);
  WalkOutput w = walk();
  ASSERT_EQ(w.facts.python_files.size(), 1u);
  EXPECT_EQ(w.facts.python_files[0].path, rel + "deep.py");
}

TEST_F(WalkTest, MissingRootFails) {
  auto out = walk_repository(repo.path("nope"), GlobSet());
  ASSERT_FALSE(out.ok());
  // A missing root is an error, not an empty output, in the same format as other walk errors.
  EXPECT_EQ(out.error().chain(), "error walking directory: " + repo.path("nope") + ": No such file or directory");
}

TEST(SourceRoots, FromProjectDirsAndSrcLayouts) {
  RepositoryFacts facts;
  facts.project_dirs = {"libs/a/", "", "libs/b/"};
  facts.python_files = {{"libs/a/src/pkg/x.py"}, {"libs/b/pkg/y.py"}, {"src/pkg/z.py"}};
  // Project dirs come first, sorted, followed by the src/ of each project dir that holds Python
  // files, in the same order. "" gives src/ and libs/a/ gives libs/a/src/, while libs/b/ has none.
  EXPECT_EQ(source_roots(facts), (Paths{"", "libs/a/", "libs/b/", "src/", "libs/a/src/"}));
  RepositoryFacts plain;
  plain.python_files = {{"pkg/src.py"}, {"srcx/a.py"}};
  // With no project dirs the root is still a source root. Neither pkg/src.py nor srcx/ is a src/
  // directory.
  EXPECT_EQ(source_roots(plain), (Paths{""}));
}

// Declared package dirs join only when they hold Python files, and get no "src/" of their own.
TEST(SourceRoots, DeclaredPackageDirs) {
  RepositoryFacts facts;
  facts.project_dirs = {"", "libs/a/"};
  facts.package_dirs = {"", "empty/", "lib/", "libs/a/", "libs/a/code/", "other/", "src/"};
  facts.python_files = {{"lib/pkg/mod.py"}, {"lib/src/x.py"}, {"libs/a/code/a/x.py"}, {"other.py"}, {"src/pkg/y.py"}};
  // empty/ and other/ hold no Python files, since other.py lies beside other/ rather than under
  // it. lib/ joins but lib/src/ does not. libs/a/, present already as a project dir, appears once.
  EXPECT_EQ(source_roots(facts), (Paths{"", "lib/", "libs/a/", "libs/a/code/", "src/"}));
}

}  // namespace
}  // namespace lw
