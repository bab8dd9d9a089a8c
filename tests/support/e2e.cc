/*
 * Runs a program as a child process with its standard output and error captured through two pipes,
 * optionally under a deadline and as user 65534, and manages temporary repositories for end-to-end
 * tests. run_program builds argv and the merged environment before forking, so the child only
 * redirects streams, drops privileges, changes directory and execs. The parent closes the write
 * ends, polls both read ends until each reaches end of file, then reaps the child. TempRepo owns
 * one mkdtemp directory holding repo and home, and every git or lopwick run it starts gets
 * test_env of that home.
 */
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

// The user and group id for unprivileged runs; give_to_unprivileged_user hands files to the same
// id.
constexpr uid_t kNobody = 65534;

// This process's environment with `env` laid over it, as "KEY=value" strings.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& env) {
  // A map, so an override replaces the inherited value and the output comes out sorted by name:
  // PATH=/bin and HOME=/root with HOME=/tmp/h laid over them give "HOME=/tmp/h", "PATH=/bin".
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    // Split at the first '=', so a value may itself hold '='; entries without one are dropped.
    auto eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : env) vars[k] = v;
  std::vector<std::string> out;
  out.reserve(vars.size());
  for (const auto& [k, v] : vars) {
    std::string kv = k;
    kv += '=';
    kv += v;
    out.push_back(std::move(kv));
  }
  return out;
}

// The null-terminated array of pointers that exec wants.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  // The pointers point into the strings' own buffers: `strings` must outlive the result and must
  // not change size.
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

struct Child {
  const std::string& program;
  const std::string& cwd;
  std::vector<char*> argv;
  std::vector<char*> envp;
  int out_pipe[2];
  int err_pipe[2];
};

// In the forked child: standard streams to the pipes, then the program; never returns.
[[noreturn]] void exec_child(Child& child, const RunLimits& limits, bool drop_root) {
  // A group of its own, so that a timeout kills whatever the program started too.
  if (limits.timeout_seconds > 0) setpgid(0, 0);
  // Groups go before setuid, because once the process is nobody it can no longer change its
  // groups. Status 125 tells this failure apart from those of chdir (126) and exec (127).
  if (drop_root && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(125);
  // Standard input is /dev/null, so a program that reads input sees end of file at once instead of
  // waiting.
  int devnull = open("/dev/null", O_RDONLY);
  dup2(devnull, 0);
  dup2(child.out_pipe[1], 1);
  dup2(child.err_pipe[1], 2);
  close(child.out_pipe[0]);
  close(child.err_pipe[0]);
  if (chdir(child.cwd.c_str()) != 0) _exit(126);
  // An ignored SIGPIPE would survive exec; the default lets the program die of a closed pipe as it
  // would in a shell.
  signal(SIGPIPE, SIG_DFL);
  // execvp searches the PATH of this environment, so an overridden PATH takes effect.
  environ = child.envp.data();
  execvp(child.program.c_str(), child.argv.data());
  _exit(127);
}

// Reads what is ready on `fd` into `into`; closes it (and sets it to -1) at its end.
void read_ready(pollfd& fd, std::string& into, int& open_count) {
  // A hangup with no data left makes read return 0, which counts as end of file below.
  if (fd.fd < 0 || !(fd.revents & (POLLIN | POLLHUP | POLLERR))) return;
  char buf[65536];
  ssize_t n = read(fd.fd, buf, sizeof buf);
  if (n > 0) {
    into.append(buf, static_cast<size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    close(fd.fd);
    fd.fd = -1;
    --open_count;
  }
}

// Milliseconds to wait for output before the deadline; -1 without a timeout. At the deadline
// the child's group is killed and the output read on to its end without waiting.
int poll_timeout(pid_t pid, const RunLimits& limits, std::chrono::steady_clock::time_point deadline,
                 RunResult& result) {
  // After the kill, block until the killed group's pipes close.
  if (limits.timeout_seconds <= 0 || result.timed_out) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) {
    result.timed_out = true;
    // A negative pid signals the whole process group, which both parent and child made with
    // setpgid.
    kill(-pid, SIGKILL);
    return -1;
  }
  // The wait is capped at one second so the deadline is rechecked: with 0.3 s left poll waits 300
  // ms, with 500 s left 1000 ms.
  return static_cast<int>(std::min<int64_t>(left.count(), 1000));
}

// Collects the child's standard output and error until both are closed.
void collect_output(pid_t pid, int out_fd, int err_fd, const RunLimits& limits, RunResult& result) {
  // Unused when the timeout is 0, since poll_timeout then returns -1.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.timeout_seconds);
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_count = 2;
  while (open_count > 0) {
    const int wait_ms = poll_timeout(pid, limits, deadline, result);
    int ready = poll(fds, 2, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    read_ready(fds[0], result.out, open_count);
    read_ready(fds[1], result.err, open_count);
  }
}

// The exit status, or 128 + the signal that ended the child; -1 when neither is known.
int wait_status(pid_t pid) {
  int status = 0;
  // Retries only when a signal interrupted the wait.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by SIGKILL (9) gives 137; expect_finished treats 128 and above as a signal.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                      const std::map<std::string, std::string>& env) {
  // No timeout, and no change of user.
  return run_program(program, args, cwd, env, RunLimits{});
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                      const std::map<std::string, std::string>& env, const RunLimits& limits) {
  RunResult result;
  std::vector<std::string> env_strings = environment_with(env);
  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  Child child{program, cwd, c_strings(argv_strings), c_strings(env_strings), {-1, -1}, {-1, -1}};
  // On pipe failure the result keeps status -1 and empty output.
  if (pipe(child.out_pipe) != 0 || pipe(child.err_pipe) != 0) return result;

  // Only root can switch users; other users run the program as themselves, whose permissions
  // already hold.
  const bool drop_root = limits.unprivileged && geteuid() == 0;
  pid_t pid = fork();
  if (pid == 0) exec_child(child, limits, drop_root);
  close(child.out_pipe[1]);
  close(child.err_pipe[1]);
  // Parent and child both set the group, so it exists before the parent could kill it, whichever
  // runs first.
  if (limits.timeout_seconds > 0) setpgid(pid, pid);  // whichever of the two runs first
  collect_output(pid, child.out_pipe[0], child.err_pipe[0], limits, result);
  result.status = wait_status(pid);
  return result;
}

std::map<std::string, std::string> test_env(const std::string& home) {
  // Both HOME and XDG_CONFIG_HOME point into the empty home and GIT_CONFIG_NOSYSTEM is set, so no
  // user or system git configuration applies; LC_ALL fixes the language and encoding of messages.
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
  // mkdtemp rewrites the XXXXXX in place, hence the writable buffer.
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
    // Symlinks are skipped so nothing they point to outside is changed; owner_all is added so
    // remove_all can descend. Error codes keep the destructor from throwing.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(base_, ec);
}

void TempRepo::write(const std::string& rel, const std::string& content) const {
  fs::path p = fs::path(root_) / rel;
  fs::create_directories(p.parent_path());
  // Binary and truncating, so NUL and CR bytes are written as given and an existing file is
  // replaced.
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
  // lchown changes links themselves, not their targets; the base is done first because the
  // iterator does not visit its own root.
  if (lchown(base_.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown " << base_ << " failed";
  // Directory symlinks are not followed here, so looping links are not entered.
  for (auto it = fs::recursive_directory_iterator(base_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (lchown(it->path().c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown " << it->path() << " failed";
  }
  EXPECT_FALSE(ec) << ec.message();
}

RunResult TempRepo::git(const std::vector<std::string>& args) const {
  RunResult r = run_program("git", args, root_, test_env(home_));
  // A failing git fails the test but still returns its result.
  EXPECT_EQ(r.status, 0) << "git failed: " << r.err;
  return r;
}

void TempRepo::init_git_and_commit() const {
  git({"init", "-q", "-b", "main"});
  git({"add", "-A"});
  // --allow-empty gives a repository with no files a HEAD commit as well.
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

// `where` carries the line as "path:line".
std::string dead(const std::string& where, const std::string& name) {
  return "dead-code " + where + " " + name + "\n  calls: 0 prod, 0 test\n  suggest: delete " + name + "\n";
}

}  // namespace lw::test
