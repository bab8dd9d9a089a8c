#include "main/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lw {
namespace {

// Closes the descriptor on every path out of read_regular_file.
struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

Error os_error() { return Error(std::strerror(errno)); }

}  // namespace

Result<std::string> read_regular_file(const std::string& path) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return os_error();
  FdCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return os_error();
  if (S_ISDIR(st.st_mode)) return Error(std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) return Error("not a regular file");
  std::string text;
  if (st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error();
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

}  // namespace lw
