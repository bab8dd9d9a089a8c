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

// Warnings ("lopwick: skipped: ..." and "lopwick: skipped entry points: ...") are written to
// standard error by the calling thread as they are met.
Result<std::vector<Finding>> run_pipeline(const Cli& cli, const RepositoryRoot& root,
                                          const PipelineOptions& options = {});

}  // namespace lw
