// const-param: a parameter no caller varies.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "callers/callers.h"
#include "checks/exempt.h"
#include "report/finding.h"

namespace lw {

// Parameter name -> the argument value bound to it.
using ArgumentBindings = std::unordered_map<std::string, const ExprValue*, TextHash, std::equal_to<>>;

// Static binding of a call's arguments to parameters; nullopt when the call cannot be bound.
std::optional<ArgumentBindings> bind_arguments(std::span<const Param> params, const CallSite& call, bool bound);

std::vector<Finding> run_const_param(const Callers& callers, const CheckConfig& cfg);

}  // namespace lw
