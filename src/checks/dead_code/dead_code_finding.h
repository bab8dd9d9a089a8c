// Turning one candidate's mentions into a dead-code finding.
#pragma once

#include <optional>

#include "checks/dead_code/mentions.h"
#include "report/finding.h"

namespace lw {

// Nothing when production code mentions the function outside its own lines.
std::optional<DeadCode> build_finding(const RepoIndex& index, const MentionMap& mentions, FunctionId id);

}  // namespace lw
