// Entry-point strings of one pyproject.toml.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lw {

// The string values of [project.scripts], [project.gui-scripts] and every group table of
// [project.entry-points], in that order, each table in ascending key order. Values of other
// types and tables of other types are passed over. Fails with the TOML parser's message.
Result<std::vector<std::string>> parse_entry_points(std::string_view toml_text);

}  // namespace lw
