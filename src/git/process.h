// Running a program as a child process and capturing everything it writes.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace lw {

struct ProcessResult {
  bool exited = false;  // false: killed by a signal
  int status = 0;       // the exit status, or the signal number
  std::string out;
  std::string err;
};

// Runs `argv[0]` (searched in the absolute directories of PATH) with `argv` in `cwd`, no shell, standard input from
// /dev/null, the inherited environment with `env` ("NAME=value") set on top, and both
// outputs read in full as they come, so a child writing much to either never blocks. Fails
// with the operating system's error when the program cannot be started.
Result<ProcessResult> run_process(const std::vector<std::string>& argv, const std::string& cwd,
                                  const std::vector<std::string>& env = {});

}  // namespace lw
