// Judging one class: is it an interface with exactly one implementation?
#pragma once

#include <optional>

#include "checks/exempt.h"
#include "checks/one_impl/class_facts.h"
#include "report/finding.h"

namespace lw {

std::optional<OneImpl> check_class(const ClassFacts& facts, const CheckConfig& cfg, ClassId c);

}  // namespace lw
