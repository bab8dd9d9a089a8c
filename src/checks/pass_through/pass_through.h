// pass-through: a wrapper that only forwards, renames an outside call, or has one caller.
#pragma once

#include <vector>

#include "callers/callers.h"
#include "checks/exempt.h"
#include "report/finding.h"

namespace lw {

std::vector<Finding> run_pass_through(const Callers& callers, const CheckConfig& cfg,
                                      const EntryPointSet& entry_points);

}  // namespace lw
