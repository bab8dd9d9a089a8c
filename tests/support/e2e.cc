#include "support/e2e.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

extern char** environ;

namespace lw::test {
namespace fs = std::filesystem;

namespace {
constexpr uid_t kNobody = 65534;
}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                      const std::map<std::string, std::string>& env) {
  return run_program(program, args, cwd, env, RunLimits{});
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                      const std::map<std::string, std::string>& env, const RunLimits& limits) {
  RunResult result;
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;

  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    auto eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : env) vars[k] = v;
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : vars) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  const bool drop_root = limits.unprivileged && geteuid() == 0;
  pid_t pid = fork();
  if (pid == 0) {
    // A group of its own, so that a timeout kills whatever the program started too.
    if (limits.timeout_seconds > 0) setpgid(0, 0);
    if (drop_root && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(125);
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    signal(SIGPIPE, SIG_DFL);
    environ = envp.data();
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (limits.timeout_seconds > 0) setpgid(pid, pid);  // whichever of the two runs first
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.timeout_seconds);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_count = 2;
  char buf[65536];
  while (open_count > 0) {
    int wait_ms = -1;
    if (limits.timeout_seconds > 0 && !result.timed_out) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        result.timed_out = true;
        kill(-pid, SIGKILL);
        continue;
      }
      wait_ms = static_cast<int>(std::min<int64_t>(left.count(), 1000));
    }
    int ready = poll(fds, 2, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
  return result;
}

std::map<std::string, std::string> test_env(const std::string& home) {
  return {{"HOME", home},
          {"XDG_CONFIG_HOME", home + "/.config"},
          {"GIT_CONFIG_NOSYSTEM", "1"},
          {"GIT_AUTHOR_NAME", "t"},
          {"GIT_AUTHOR_EMAIL", "t@example.com"},
          {"GIT_COMMITTER_NAME", "t"},
          {"GIT_COMMITTER_EMAIL", "t@example.com"},
          {"LC_ALL", "C.UTF-8"}};
}

TempRepo::TempRepo() {
  std::string tmpl = (fs::temp_directory_path() / "lopwick-test.XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  base_ = made;
  root_ = base_ + "/repo";
  home_ = base_ + "/home";
  fs::create_directories(root_);
  fs::create_directories(home_);
}

TempRepo::~TempRepo() {
  std::error_code ec;
  // Make everything removable again (tests may have taken permissions away).
  for (auto it = fs::recursive_directory_iterator(base_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(base_, ec);
}

void TempRepo::write(const std::string& rel, const std::string& content) const {
  fs::path p = fs::path(root_) / rel;
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << content;
}

void TempRepo::remove(const std::string& rel) const { fs::remove_all(fs::path(root_) / rel); }

std::string TempRepo::read(const std::string& rel) const {
  std::ifstream f(fs::path(root_) / rel, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

RunResult TempRepo::lopwick(const std::vector<std::string>& args, const RunLimits& limits) const {
  return run_program(LOPWICK_BINARY, args, root_, test_env(home_), limits);
}

void TempRepo::give_to_unprivileged_user() const {
  if (geteuid() != 0) return;
  std::error_code ec;
  if (lchown(base_.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown " << base_ << " failed";
  for (auto it = fs::recursive_directory_iterator(base_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (lchown(it->path().c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown " << it->path() << " failed";
  }
  EXPECT_FALSE(ec) << ec.message();
}

RunResult TempRepo::git(const std::vector<std::string>& args) const {
  RunResult r = run_program("git", args, root_, test_env(home_));
  EXPECT_EQ(r.status, 0) << "git failed: " << r.err;
  return r;
}

void TempRepo::init_git_and_commit() const {
  git({"init", "-q", "-b", "main"});
  git({"add", "-A"});
  git({"commit", "-q", "--allow-empty", "-m", "base"});
}

RunResult TempRepo::lopwick(const std::vector<std::string>& args, const std::string& subdir) const {
  std::string cwd = subdir.empty() ? root_ : root_ + "/" + subdir;
  return run_program(LOPWICK_BINARY, args, cwd, test_env(home_));
}

void expect_run(const RunResult& r, int status, const std::string& out, const std::string& err) {
  EXPECT_EQ(r.status, status);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
}

std::string dead(const std::string& where, const std::string& name) {
  return "dead-code " + where + " " + name + "\n  calls: 0 prod, 0 test\n  suggest: delete " + name + "\n";
}

}  // namespace lw::test
