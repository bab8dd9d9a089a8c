// Reading whole files without ever blocking on a pipe, socket or device.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"

namespace lw {

// The operating system's text for an errno value ("Permission denied").
std::string os_error_text(int err);

// The bytes of the regular file at `path` (links followed). A FIFO, socket, device or
// directory is never read: it fails with "not a regular file" (or "Is a directory").
// A file larger than `max_size` bytes fails with "file too large".
Result<std::string> read_file_bytes(const std::string& path, uint64_t max_size = UINT64_MAX);

// The same into `out`, reusing its storage: a caller reading many files keeps one buffer.
// A file larger than `max_size` fails with `too_large` as the message.
Status read_file_into(const std::string& path, std::string& out, uint64_t max_size = UINT64_MAX,
                      const char* too_large = "file too large");

// The same, and the bytes must be valid UTF-8 (else "invalid UTF-8").
Result<std::string> read_text_file(const std::string& path, uint64_t max_size = UINT64_MAX);

}  // namespace lw
