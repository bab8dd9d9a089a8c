// The text report for a person at a terminal: optional colour and a closing summary line.
#pragma once

#include <string>
#include <vector>

#include "report/finding.h"

namespace lw {

struct TextStyle {
  bool color = false;    // check and name highlighted, evidence dim
  bool summary = false;  // a blank line and "3 findings: 2 dead-code, 1 const-param" at the end
};

// The text report of a sorted finding list; with neither option it is exactly `render_text`.
// An empty list renders as nothing either way.
std::string render_styled_text(const std::vector<Finding>& findings, TextStyle style);

// "3 findings: 2 dead-code, 1 const-param": per check, most findings first, ties in check order.
std::string summary_line(const std::vector<Finding>& findings);

}  // namespace lw
