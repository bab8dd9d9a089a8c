// PATH arguments: which files' findings are reported. The whole repository is still indexed.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "main/pipeline.h"
#include "report/finding.h"

namespace lw {

// The repository-relative forms of `args`, which are relative to the current directory (or
// absolute); "" stands for the whole repository. The error's message is the usage diagnostic:
// a path that does not exist, or one outside the repository.
Result<std::vector<std::string>> repository_paths(const std::vector<std::string>& args, const RepositoryRoot& root);

// Keeps the findings whose file is one of `paths` or lies below one of them.
void keep_findings_under(std::vector<Finding>& findings, const std::vector<std::string>& paths);

}  // namespace lw
