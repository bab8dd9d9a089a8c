// one-impl: an ABC or Protocol with exactly one implementation.
#pragma once

#include <vector>

#include "checks/exempt.h"
#include "report/finding.h"
#include "resolve/resolver.h"

namespace lw {

std::vector<Finding> run_one_impl(const RepoIndex& index, const Resolver& resolver, const CheckConfig& cfg);

}  // namespace lw
