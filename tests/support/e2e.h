// Helpers for end-to-end tests: temporary repositories and running real programs.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace lw::test {

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
  bool timed_out = false;  // killed when its time ran out
};

// How a program is run, beyond its arguments and environment.
struct RunLimits {
  // Kill the program, and every process it started, after this many seconds; 0: wait forever.
  unsigned timeout_seconds = 0;
  // When the tests run as root, run the program as user and group 65534 (nobody), for whom
  // file permissions hold: root reads a file whatever its mode.
  bool unprivileged = false;
};

// Runs a program (searched on PATH when it has no "/") with arguments in `cwd`, no standard
// input, and the environment plus `env` overrides; captures both outputs.
RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                      const std::map<std::string, std::string>& env = {});
RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                      const std::map<std::string, std::string>& env, const RunLimits& limits);

// A temporary directory removed with everything in it at destruction. Inside it, `home()`
// is an empty HOME for the programs run, and `root()` is the repository folder.
class TempRepo {
 public:
  TempRepo();
  ~TempRepo();
  TempRepo(const TempRepo&) = delete;
  TempRepo& operator=(const TempRepo&) = delete;

  const std::string& root() const { return root_; }
  const std::string& home() const { return home_; }
  std::string path(const std::string& rel) const { return root_ + "/" + rel; }

  // Writes a file below root (creating parent folders).
  void write(const std::string& rel, const std::string& content) const;
  void remove(const std::string& rel) const;
  std::string read(const std::string& rel) const;

  // Runs git in root with a fixed identity and no user or system configuration;
  // fails the current test when git fails.
  RunResult git(const std::vector<std::string>& args) const;
  // git init, add everything, commit.
  void init_git_and_commit() const;

  // Runs the built lopwick binary in root (or in root/subdir) with HOME set to home().
  RunResult lopwick(const std::vector<std::string>& args, const std::string& subdir = "") const;
  RunResult lopwick(const std::vector<std::string>& args, const RunLimits& limits) const;

  // Hands the whole temporary directory to user and group 65534, for programs run with
  // `RunLimits::unprivileged` (git refuses a repository that another user owns). Does nothing
  // unless the tests run as root.
  void give_to_unprivileged_user() const;

 private:
  std::string base_;
  std::string root_;
  std::string home_;
};

// The environment every test run gets: HOME, git identity, no system git config.
std::map<std::string, std::string> test_env(const std::string& home);

// Expects a run's exit status, standard output and standard error exactly.
void expect_run(const RunResult& r, int status, const std::string& out, const std::string& err = "");

// The text report's block for an unused function that nothing calls.
std::string dead(const std::string& where, const std::string& name);

}  // namespace lw::test
