// Text and JSON renderings of a sorted finding list (an empty list is "[]" in JSON, nothing in text).
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "base/writer.h"
#include "report/finding.h"

namespace lw {

std::string render_text(const std::vector<Finding>& findings);
std::string render_json(const std::vector<Finding>& findings);

// Renders into the writer; a write failure is returned.
Status render_text(const std::vector<Finding>& findings, Writer& out);
Status render_json(const std::vector<Finding>& findings, Writer& out);

}  // namespace lw
