// const-param: a parameter no caller varies.
#pragma once

#include <vector>

#include "callers/callers.h"
#include "checks/exempt.h"
#include "report/finding.h"

namespace lw {

std::vector<Finding> run_const_param(const Callers& callers, const CheckConfig& cfg);

}  // namespace lw
