// The text block of a finding: its header line, evidence lines and suggestion, shared by
// every format that shows findings to people.
#pragma once

#include <string>
#include <vector>

#include "report/finding.h"

namespace lw {

// Appends the block that starts at findings[i] and returns the index after it: consecutive
// parameters of one function (a const-param group) share one block.
size_t append_text_block(std::string& out, const std::vector<Finding>& findings, size_t i);

// The block of one finding on its own (a const-param finding as a group of one).
std::string text_block(const Finding& finding);

}  // namespace lw
