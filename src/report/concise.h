// One line per finding, the form editors' problem matchers and grep read.
#pragma once

#include <string>
#include <vector>

#include "report/finding.h"

namespace lw {

// "{path}:{line}: {check} {name}: {summary}" per finding; the summary is the first evidence
// line of the finding's text block and its suggestion, joined by "; ".
std::string render_concise(const std::vector<Finding>& findings);

}  // namespace lw
