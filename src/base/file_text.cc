#include "base/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/text.h"

namespace lw {
namespace {

// Closes the descriptor on every path out.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

std::string os_error_text(int err) {
  char buf[256];
  // The GNU strerror_r returns the text, which may or may not live in `buf`.
  return strerror_r(err, buf, sizeof buf);
}

Status read_file_into(const std::string& path, std::string& out, uint64_t max_size, const char* too_large) {
  out.clear();
  // O_NONBLOCK: opening a FIFO for reading must not wait for a writer. It has no effect on
  // regular files, and anything else is refused below before a single read.
  Fd f{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (f.fd < 0) return Error(os_error_text(errno));
  struct stat st;
  if (fstat(f.fd, &st) != 0) return Error(os_error_text(errno));
  if (S_ISDIR(st.st_mode)) return Error(os_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return Error("not a regular file");
  if (static_cast<uint64_t>(st.st_size) > max_size) return Error(too_large);
  // Read straight into `out`, sized by fstat (one spare byte, so that reaching the end needs
  // no second resize) and grown if the file grows meanwhile.
  out.resize(static_cast<size_t>(st.st_size) + 1);
  size_t got = 0;
  for (;;) {
    if (got == out.size()) out.resize(out.size() * 2);
    ssize_t n = read(f.fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error(os_error_text(errno));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
    if (got > max_size) return Error(too_large);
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
