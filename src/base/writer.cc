/*
 * Collects text for one descriptor in a buffer and sends it with write calls that loop until every
 * byte is out, retrying on EINTR. Writer keeps the first failure's message and answers every later
 * write or flush with it. write_fd does the same looping without a buffer or a report.
 */
#include "base/writer.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace lw {

Writer::Writer(int fd, size_t capacity) : fd_(fd), capacity_(capacity) { buffer_.reserve(capacity); }

Status Writer::write(std::string_view text) {
  if (failed_) return Error("failed to write to standard output", failure_);
  if (buffer_.size() + text.size() <= capacity_) {
    buffer_.append(text);
    return Ok{};
  }
  // With a capacity of 8192, 8000 bytes buffered and 300 more arriving, the 8000 go out first and
  // the 300 start the new buffer.
  if (auto s = flush(); !s) return s;
  if (text.size() >= capacity_) return write_all(text.data(), text.size());
  buffer_.append(text);
  return Ok{};
}

Status Writer::flush() {
  if (failed_) return Error("failed to write to standard output", failure_);
  if (buffer_.empty()) return Ok{};
  Status s = write_all(buffer_.data(), buffer_.size());
  buffer_.clear();
  return s;
}

Status Writer::write_all(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      failure_ = std::strerror(errno);
      return Error("failed to write to standard output", failure_);
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return Ok{};
}

void write_fd(int fd, std::string_view text) {
  const char* data = text.data();
  size_t size = text.size();
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace lw
