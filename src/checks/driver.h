// The check driver: runs the enabled checks in their fixed order and sorts the findings.
#pragma once

#include <vector>

#include "config/config.h"
#include "index/records.h"
#include "report/finding.h"
#include "walk/facts.h"

namespace lw {

std::vector<Finding> run_checks(const RepoIndex& index, const Config& config, const RepositoryFacts& facts);

}  // namespace lw
