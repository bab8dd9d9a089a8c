// The run pipeline: repository root, configuration, git, walk, index, checks, diff filter.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "main/cli.h"
#include "report/finding.h"

namespace lw {

using RepositoryRoot = std::string;  // absolute directory

// The nearest directory upwards holding ".git", else "pyproject.toml", else the current one.
Result<RepositoryRoot> find_repository_root();

struct PipelineOptions {
  unsigned workers = 0;  // 0: the hardware default
};

// What one run found. `checked` is false when the configuration and --select leave no check to
// run: then there is no report at all, not even an empty JSON array.
struct RunOutcome {
  std::vector<Finding> findings;
  bool checked = true;
};

// Warnings ("lopwick: skipped: ..." and "lopwick: skipped entry points: ...") are written to
// standard error by the calling thread as they are met.
Result<RunOutcome> run_pipeline(const Cli& cli, const RepositoryRoot& root, const PipelineOptions& options = {});

}  // namespace lw
