// The command-line surface: parsing the arguments into `Cli`, help and version texts, and
// usage errors.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "main/cli.h"

namespace lw {

// Help or version output: printed on standard output, status 0.
struct Printout {
  std::string text;
};

// A usage error: the diagnostic and usage for standard error, status 2.
struct UsageError {
  std::string text;
};

using ParsedCommandLine = std::variant<Cli, Printout, UsageError>;

// Parses the arguments after the program name. `program` is the name shown in usage lines
// (the file name the executable was invoked by).
ParsedCommandLine parse_command_line(const std::vector<std::string>& args, const std::string& program);

// A usage error found after parsing (a PATH argument outside the repository), shown with
// the main usage line.
UsageError run_usage_error(const std::string& diagnostic, const std::string& program);

// The file name part of argv[0]; "lopwick" when it is empty.
std::string program_name(const char* argv0);

}  // namespace lw
