// The persistent index cache: each file's indexing outcome from the previous run, found by a
// key of the file's text, its path and everything else that shapes its records, so that a run
// parses only what changed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/hash.h"
#include "base/result.h"
#include "cache/entry_spill.h"
#include "index/index_file.h"

namespace lw {

// What stat says about a file. While all of it stays the same, so does the file's text, as long
// as the text was read well after it last changed (see IndexCache::trusts).
struct FileStamp {
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;  // no call can set it: a text restored to its old size and mtime still moves it
  uint64_t inode = 0;
  uint64_t device = 0;
  bool operator==(const FileStamp&) const = default;
};

// A file of the tree as last read: where it is (hash of its full path), its stamp, and the
// hash of its text then.
struct StampRecord {
  Hash128 path;
  FileStamp stamp;
  Hash128 text;
};

// Newly encoded bytes written out to a spill: where they lie, and the spill, kept open as
// long as they are needed.
struct SpilledBytes {
  std::shared_ptr<const EntrySpill> spill;
  SpillRef at;
};

// Where an entry lies in the cache file a run opened, with its checksum.
struct StoredRef {
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t checksum = 0;  // hash64 of the bytes
};

// A stored entry's bytes, as read for a file that asked for them, and where they lie.
struct StoredBytes {
  std::string bytes;
  StoredRef at;
};

// What one file gives the next cache: its key and bytes, either a stored entry still valid
// (where it lies in the opened cache file) or newly encoded ones, and for a file of the tree
// the stamp that lets the next run skip reading it.
struct CacheEntry {
  Hash128 key;
  std::optional<StoredRef> stored;
  std::string fresh;
  bool present = false;  // false: nothing to keep (the file could not be read)
  std::optional<StampRecord> stamp;
  bool stamp_stored = false;  // the stamp is the one the opened cache already holds
  // Newly encoded bytes written to the cache's spill instead of kept in `fresh`.
  std::optional<SpilledBytes> spilled;
};

// One file, `index` in the cache folder, opened when the run starts and replaced as a
// whole (written under a temporary name, then renamed) when it ends: two runs at once never
// see half a file. Whatever is wrong with it (missing, truncated, damaged, of another version
// or another build) makes it empty; it is never an error. Looked up by many workers at once,
// never changed after opening.
//
// Besides the entries it holds the stamps of the files last read, so that a file whose stamp
// is unchanged is found by the hash its text had, without reading it again.
struct OpenedCache;

class IndexCache {
 public:
  // A cache that is off: finds nothing, saves nothing.
  IndexCache() = default;
  // The cache kept in `dir` (absolute) for records shaped by `inputs` (see
  // index_inputs_fingerprint) besides each file's path and text.
  // `started_ns` is the wall-clock time before any file of the run was read.
  static IndexCache open(std::string dir, uint64_t inputs, int64_t started_ns = now_ns());
  static int64_t now_ns();

  bool enabled() const { return enabled_; }
  const std::string& dir() const { return dir_; }
  size_t stored_count() const { return count_; }

  // The key of the file at `path` whose text has the hash `text`.
  Hash128 key(std::string_view path, const Hash128& text) const;
  // The stored bytes of `key`, read from the file, when present and intact.
  std::optional<StoredBytes> find(const Hash128& key) const;
  // The hash of the text the file at `path` (its hash) had when last read, if its stamp is
  // still the one recorded then.
  std::optional<Hash128> known_text(const Hash128& path, const FileStamp& stamp) const;
  // Whether a file with this stamp, read during this run, may be recorded by it: only when it
  // last changed well before the run started. A file changed within the timestamps' granule
  // of its reading could change again, after being read, without changing its stamp (the
  // racy case); such a file is read again next time.
  bool trusts(const FileStamp& stamp) const;

  // Writes `entries` (the files of this run, any order, repeats allowed) as the new cache,
  // unless they are exactly what was loaded. Entries of files not among them are dropped. The
  // error says why the cache could not be written; the run goes on without it.
  Status save(std::vector<CacheEntry> entries) const;

  // Writes newly encoded bytes out of memory until the save reads them back; nullopt when
  // the cache is off or they cannot be written (the caller then keeps them).
  std::optional<SpilledBytes> spill(std::string_view bytes) const;

 private:
  std::string dir_;
  bool enabled_ = false;
  uint64_t inputs_ = 0;
  int64_t started_ns_ = 0;
  uint64_t build_ = 0;  // build_fingerprint() of this program
  // The file as opened, kept open so that its entries are read when asked for and copied
  // from it by the save, never held in memory all at once; its tables are read at opening.
  std::shared_ptr<const OpenedCache> file_;
  size_t count_ = 0;                   // entries in its table
  size_t stamps_ = 0;                  // records in its stamp table
  std::shared_ptr<EntrySpill> spill_;  // fresh entries of this run, shared by the workers
};

// A fingerprint of what shapes every file's records besides its own path and text.
uint64_t index_inputs_fingerprint(const std::vector<std::string>& source_roots,
                                  const std::vector<std::string>& test_paths);

// Indexing through the cache: the stored outcome when the key matches, else a fresh one, with
// the entry to keep either way. With the cache off these are index_python_file and index_text.
struct CachedOutcome {
  FileOutcome outcome;
  CacheEntry entry;
};
CachedOutcome index_file_cached(const IndexCache& cache, PythonParser& parser, const IndexContext& ctx,
                                const std::string& full_path, const std::string& path);
CachedOutcome index_text_cached(const IndexCache& cache, PythonParser& parser, const IndexContext& ctx,
                                const std::string& path, std::string_view text);

}  // namespace lw
