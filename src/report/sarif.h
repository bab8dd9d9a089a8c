// A SARIF 2.1.0 log of the findings, for code scanning.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/finding.h"

namespace lw {

// One run whose driver names lopwick `version` and describes every check as a rule; one
// result per finding. An empty list still gives a complete log with no results.
std::string render_sarif(const std::vector<Finding>& findings, std::string_view version);

// The finding's identity (check, path, name, param) as 16 hex digits: it does not change
// when the finding's line moves, so code scanning keeps following it.
std::string finding_fingerprint(const Finding& finding);

// A repository-relative path as a relative URI reference: every byte outside the unreserved
// characters and '/' is percent-encoded.
std::string path_uri(std::string_view path);

}  // namespace lw
