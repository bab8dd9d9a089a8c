/*
 * Appends entry bytes to an unnamed file from many threads: the first write opens it once, and
 * each write reserves its own region with an atomic add on the end offset, then fills it with
 * positioned writes, so no lock is held. read and read_at fetch regions back the same way.
 * prepare_cache_dir makes the folder and writes its marker files only when it was just created.
 */
#include "cache/entry_spill.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/file_text.h"
#include "base/hash.h"

namespace lw {

EntrySpill::~EntrySpill() {
  if (fd_ >= 0) ::close(fd_);
}

void EntrySpill::open() {
  if (!prepare_cache_dir(dir_)) return;
  fd_ = ::open(dir_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

std::optional<SpillRef> EntrySpill::write(std::string_view bytes) {
  // call_once makes concurrent first writers wait until one open finishes; a failed open is not
  // retried, so fd_ stays -1 and every write is refused.
  std::call_once(opened_, [this] { open(); });
  if (fd_ < 0) return std::nullopt;
  // Reserving before writing keeps concurrent writers apart: writes of 10 and 20 bytes get offsets
  // 0 and 10, or 20 and 0, whichever reserves first.
  const uint64_t offset = end_.fetch_add(bytes.size(), std::memory_order_relaxed);
  SpillRef ref{offset, bytes.size(), hash64(bytes)};
  uint64_t at = offset;
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;  // a full disk: the region stays unused
    bytes.remove_prefix(static_cast<size_t>(n));
    at += static_cast<uint64_t>(n);
  }
  return ref;
}

bool EntrySpill::read(uint64_t offset, uint64_t size, char* out) const { return read_at(fd_, offset, size, out); }

bool read_at(int fd, uint64_t offset, uint64_t size, char* out) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<uint64_t>(n);
  }
  return true;
}

Status prepare_cache_dir(const std::string& dir) {
  std::error_code ec;
  bool created = std::filesystem::create_directories(dir, ec);
  if (ec) return Error(ec.message());
  if (!created) return Ok{};
  auto put = [&](const char* name, std::string_view text) -> Status {
    std::string path = dir + "/" + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return Error(os_error_text(errno));
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok ? Status(Ok{}) : Status(Error("cannot write " + path));
  };
  if (Status s = put("CACHEDIR.TAG",
                     "Signature: 8a477f597d28d172789f06886806bc55\n"
                     "# This file is a cache directory tag created by lopwick.\n"
                     "# For information about cache directory tags, see https://bford.info/cachedir/\n");
      !s)
    return s;
  if (Status s = put(".gitignore", "*\n"); !s) return s;
  return put(".ignore", "*\n");
}

}  // namespace lw
