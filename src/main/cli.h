// The parsed command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lw {

enum class OutputFormat { Text, Json, Github, Sarif, Concise };
enum class ColorChoice { Auto, Always, Never };
enum class GuideTopic { Setup, Triage, Tune };

struct GuideCommand {
  std::optional<GuideTopic> topic;
};

struct Cli {
  std::optional<std::string> base;
  bool all = false;
  OutputFormat format = OutputFormat::Text;
  ColorChoice color = ColorChoice::Auto;
  bool exit_zero = false;                          // status 0 even with findings
  std::optional<std::vector<std::string>> select;  // check ids; absent: the configuration decides
  std::vector<std::string> paths;                  // as given, relative to the current directory; empty: everything
  bool no_cache = false;                           // --no-cache: neither read nor write the index cache
  std::optional<GuideCommand> command;             // absent: run the checks
};

}  // namespace lw
