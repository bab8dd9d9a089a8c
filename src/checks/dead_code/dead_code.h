// dead-code: functions no production code mentions.
#pragma once

#include <vector>

#include "callers/callers.h"
#include "checks/exempt.h"
#include "report/finding.h"
#include "walk/facts.h"

namespace lw {

std::vector<Finding> run_dead_code(const Callers& callers, const CheckConfig& cfg, const RepositoryFacts& facts,
                                   const EntryPointSet& entry_points);

}  // namespace lw
