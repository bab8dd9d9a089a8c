#include "base/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/text.h"

namespace lw {

std::string os_error_text(int err) {
  char buf[256];
  // The GNU strerror_r returns the text, which may or may not live in `buf`.
  return strerror_r(err, buf, sizeof buf);
}

namespace {

// Closes the descriptor on every path out.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Opens a regular file for reading and tells its size; refuses anything else. O_NONBLOCK:
// opening a FIFO for reading must not wait for a writer. It has no effect on regular files,
// and anything else is refused here before a single read.
Status open_regular(const std::string& path, Fd& f, uint64_t& size, uint64_t max_size, const char* too_large) {
  f.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (f.fd < 0) return Error(os_error_text(errno));
  struct stat st;
  if (fstat(f.fd, &st) != 0) return Error(os_error_text(errno));
  if (S_ISDIR(st.st_mode)) return Error(os_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return Error("not a regular file");
  size = static_cast<uint64_t>(st.st_size);
  if (size > max_size) return Error(too_large);
  return Ok{};
}

// Reads until `buffer` is full or the file ends; the bytes read.
Result<size_t> read_some(int fd, char* buffer, size_t capacity) {
  size_t got = 0;
  while (got < capacity) {
    ssize_t n = read(fd, buffer + got, capacity - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error(os_error_text(errno));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

}  // namespace

Status read_file_into(const std::string& path, std::string& out, uint64_t max_size, const char* too_large) {
  out.clear();
  Fd f{-1};
  uint64_t size = 0;
  if (Status opened = open_regular(path, f, size, max_size, too_large); !opened) return opened;
  // Read straight into `out`, sized by fstat (one spare byte, so that reaching the end needs
  // no second resize) and grown if the file grows meanwhile.
  out.resize(static_cast<size_t>(size) + 1);
  size_t got = 0;
  for (;;) {
    if (got == out.size()) out.resize(out.size() * 2);
    Result<size_t> n = read_some(f.fd, out.data() + got, out.size() - got);
    if (!n) return n.take_error();
    got += *n;
    if (got > max_size) return Error(too_large);
    if (got < out.size()) break;  // the end
  }
  out.resize(got);
  return Ok{};
}

Result<std::string> read_file_bytes(const std::string& path, uint64_t max_size) {
  std::string out;
  if (Status read = read_file_into(path, out, max_size); !read) return read.take_error();
  return out;
}

Result<std::string> read_text_file(const std::string& path, uint64_t max_size) {
  auto bytes = read_file_bytes(path, max_size);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) return Error("invalid UTF-8");
  return bytes;
}

}  // namespace lw
