// GitHub Actions workflow commands: one warning annotation per finding.
#pragma once

#include <string>
#include <vector>

#include "report/finding.h"

namespace lw {

// "::warning file={path},line={line},title=lopwick {check}::{message}" per finding, the
// message being the finding's text block with its lines joined by "%0A".
std::string render_github(const std::vector<Finding>& findings);

}  // namespace lw
