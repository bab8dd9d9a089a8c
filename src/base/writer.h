// The one buffered writer standard output goes through.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace lw {

// Buffers writes to a file descriptor in chunks of `capacity` bytes. A failed write is
// remembered: every later call reports it again, so callers may check only at the end.
class Writer {
 public:
  explicit Writer(int fd, size_t capacity = 8192);
  ~Writer() = default;
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  Status write(std::string_view text);
  Status flush();

 private:
  Status write_all(const char* data, size_t size);

  int fd_;
  size_t capacity_;
  std::string buffer_;
  bool failed_ = false;
  std::string failure_;
};

// Writes the whole text to a descriptor (used for standard error lines).
void write_fd(int fd, std::string_view text);

}  // namespace lw
