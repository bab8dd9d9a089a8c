// Fresh cache entries written out as the workers make them, instead of held in memory until
// the cache is saved at the end of the run: on a first run they are the size of the whole
// cache (70 MB on a 3.6 M-line tree), alive at the run's peak.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lw {

// Where a spilled entry's bytes lie, with their checksum for the cache's table.
struct SpillRef {
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t checksum = 0;  // hash64 of the bytes
};

// A file with no name in the cache folder (O_TMPFILE): no run ever sees it, and it is gone
// with the process however the run ends. Opened on the first write; where that cannot be
// done (the folder cannot be made, the file system has no unnamed files), every write is
// refused and the caller keeps its bytes. Written by many workers at once.
class EntrySpill {
 public:
  explicit EntrySpill(std::string dir) : dir_(std::move(dir)) {}
  ~EntrySpill();
  EntrySpill(const EntrySpill&) = delete;
  EntrySpill& operator=(const EntrySpill&) = delete;

  // Appends `bytes`; nullopt when they could not be written.
  std::optional<SpillRef> write(std::string_view bytes);
  // Reads back `size` bytes at `offset` into `out`; false when they cannot all be read.
  bool read(uint64_t offset, uint64_t size, char* out) const;

 private:
  void open();

  std::string dir_;
  std::once_flag opened_;
  int fd_ = -1;
  std::atomic<uint64_t> end_{0};
};

// Reads exactly `size` bytes at `offset` of `fd`; false when the file no longer has them.
bool read_at(int fd, uint64_t offset, uint64_t size, char* out);

// Creates the cache folder when it is missing, marked as a cache (CACHEDIR.TAG) that git
// ignores (.gitignore) and so does the walk outside git (.ignore): the tag's words must not
// count as mentions when the folder is a visible one inside the repository. A folder that
// exists is used as it is.
Status prepare_cache_dir(const std::string& dir);

}  // namespace lw
