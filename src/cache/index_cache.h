// The persistent index cache: each file's indexing outcome from the previous run, found by a
// key of the file's text, its path and everything else that shapes its records, so that a run
// parses only what changed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/hash.h"
#include "base/result.h"
#include "index/index_file.h"

namespace lw {

// What one file gives the next cache: its key and bytes, either a stored entry still valid
// (a view into the loaded cache) or newly encoded ones.
struct CacheEntry {
  Hash128 key;
  std::string_view stored;
  std::string fresh;
  bool present = false;  // false: nothing to keep (the file could not be read)
};

// One file, `index` in the cache folder, read in one go when the run starts and replaced as a
// whole (written under a temporary name, then renamed) when it ends: two runs at once never
// see half a file. Whatever is wrong with it (missing, truncated, damaged, of another version
// or another build) makes it empty; it is never an error. Looked up by many workers at once,
// never changed after opening.
class IndexCache {
 public:
  // A cache that is off: finds nothing, saves nothing.
  IndexCache() = default;
  // The cache kept in `dir` (absolute) for records shaped by `inputs` (see
  // index_inputs_fingerprint) besides each file's path and text.
  static IndexCache open(std::string dir, uint64_t inputs);

  bool enabled() const { return enabled_; }
  const std::string& dir() const { return dir_; }
  size_t stored_count() const { return count_; }

  Hash128 key(std::string_view path, std::string_view text) const;
  // The stored bytes of `key`, when present and intact.
  std::optional<std::string_view> find(const Hash128& key) const;

  // Writes `entries` (the files of this run, any order, repeats allowed) as the new cache,
  // unless they are exactly what was loaded. Entries of files not among them are dropped. The
  // error says why the cache could not be written; the run goes on without it.
  Status save(std::vector<CacheEntry> entries) const;

 private:
  std::string dir_;
  bool enabled_ = false;
  uint64_t inputs_ = 0;
  std::unique_ptr<char[]> data_;  // the whole file
  size_t size_ = 0;
  size_t count_ = 0;  // entries in its table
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
