// The parsed command line.
#pragma once

#include <optional>
#include <string>

namespace lw {

enum class OutputFormat { Text, Json };
enum class GuideTopic { Setup, Triage, Tune };

struct GuideCommand {
  std::optional<GuideTopic> topic;
};

struct Cli {
  std::optional<std::string> base;
  bool all = false;
  OutputFormat format = OutputFormat::Text;
  std::optional<GuideCommand> command;  // absent: run the checks
};

}  // namespace lw
