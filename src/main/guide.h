// The `guide` subcommand: three constant agent-facing documents.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "base/writer.h"
#include "main/cli.h"

namespace lw {

// The whole output for a topic (first line, blank line, document); without a topic the
// choice is made from ./pyproject.toml.
std::string guide_text(std::optional<GuideTopic> topic);

Status print_guide(std::optional<GuideTopic> topic, Writer& out);

}  // namespace lw
