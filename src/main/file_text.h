// Reading a small text file whole, without ever blocking on something that is not a file.
#pragma once

#include <string>

#include "base/result.h"

namespace lw {

// Reads the regular file at `path` (symbolic links followed). A directory, a FIFO, a device or
// any other non-regular file is refused rather than opened for reading, so a named pipe called
// pyproject.toml cannot hang the program. The error's message is the reason alone (the
// operating system's description, or "not a regular file"); callers wrap it with the path.
Result<std::string> read_regular_file(const std::string& path);

}  // namespace lw
