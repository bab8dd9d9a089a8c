#include "cache/index_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/file_text.h"
#include "cache/record_codec.h"

namespace lw {
namespace {

// Layout, all numbers little-endian as the machine writes them (a cache from a machine of
// the other order fails the version check):
//   header   magic, format version, build fingerprint, entry count, file size, checksum of
//            the header's other fields and the table
//   table    one TableEntry per file, sorted by key
//   entries  each one's bytes (see record_codec.h), checked by its own checksum when used
// The magic's first byte is never part of UTF-8 text, so a walk that meets the file finds no
// words in it.
constexpr char kMagic[8] = {'\xFF', 'L', 'W', 'C', 'A', 'C', 'H', 'E'};
constexpr const char* kFileName = "index";

struct Header {
  char magic[8];
  uint32_t version;
  uint32_t reserved;
  uint64_t build;
  uint64_t count;
  uint64_t size;
  uint64_t checksum;
};
struct TableEntry {
  uint64_t key_low;
  uint64_t key_high;
  uint64_t offset;
  uint64_t size;
  uint64_t checksum;
};
static_assert(sizeof(Header) == 48 && sizeof(TableEntry) == 40);

// The indexer's inputs must all be part of a key: the context's, through
// index_inputs_fingerprint. A field added to IndexContext must join it.
static_assert(sizeof(IndexContext) == 2 * sizeof(void*), "a new indexing input must be part of the cache key");

std::string errno_text(int err) {
  char buf[256];
  return strerror_r(err, buf, sizeof buf);
}

// The program that wrote a cache: its version, its record format, and the executable itself,
// so that any rebuild (a changed indexer or grammar) starts afresh.
uint64_t build_fingerprint() {
  std::string what = std::string(LOPWICK_VERSION) + '\0' + std::to_string(kRecordFormatVersion) + '\0' +
                     LOPWICK_GRAMMAR_VERSION + '\0';
  if (Result<std::string> exe = read_file_bytes("/proc/self/exe")) what += std::to_string(hash64(*exe));
  return hash64(what);
}

uint64_t table_checksum(const Header& header, const char* table, size_t table_bytes) {
  Header h = header;
  h.checksum = 0;
  std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
  bytes.append(table, table_bytes);
  return hash64(bytes);
}

TableEntry entry_at(const char* table, size_t i) {
  TableEntry e;
  std::memcpy(&e, table + i * sizeof(TableEntry), sizeof e);
  return e;
}

// Reads the whole regular file at `path`; none when there is none or it cannot be read.
std::optional<std::pair<std::unique_ptr<char[]>, size_t>> read_whole(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(sizeof(Header))) {
    ::close(fd);
    return std::nullopt;
  }
  size_t size = static_cast<size_t>(st.st_size);
  auto data = std::make_unique_for_overwrite<char[]>(size);
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, data.get() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got != size) return std::nullopt;
  return std::make_pair(std::move(data), size);
}

// Creates the folder when it is missing, marked as a cache (CACHEDIR.TAG) that git ignores
// (.gitignore) and so does the walk outside git (.ignore): the tag's words must not count as
// mentions when the folder is a visible one inside the repository. A folder that exists is
// used as it is.
Status prepare_dir(const std::string& dir) {
  std::error_code ec;
  bool created = std::filesystem::create_directories(dir, ec);
  if (ec) return Error(ec.message());
  if (!created) return Ok{};
  auto put = [&](const char* name, std::string_view text) -> Status {
    std::string path = dir + "/" + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return Error(errno_text(errno));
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

// Writes `pieces` one after the other under a name no other run uses, then renames the file
// into place. Small pieces are gathered in a buffer; nothing is copied into one whole image.
Status replace_file(const std::string& dir, const std::vector<std::string_view>& pieces) {
  const std::string target = dir + "/" + kFileName;
  std::string temp =
      target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(hash64(target, process_seed()) & 0xFFFFFF);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return Error(errno_text(errno));
  int err = 0;
  auto write_all = [&](std::string_view bytes) {
    while (err == 0 && !bytes.empty()) {
      ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        err = n < 0 ? errno : ENOSPC;
        break;
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  };
  constexpr size_t kBuffer = 256u << 10;
  std::string buffer;
  buffer.reserve(kBuffer);
  for (std::string_view piece : pieces) {
    if (buffer.size() + piece.size() > kBuffer) {
      write_all(buffer);
      buffer.clear();
    }
    if (piece.size() >= kBuffer) {
      write_all(piece);
    } else {
      buffer.append(piece);
    }
  }
  write_all(buffer);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return Error(errno_text(err));
  }
  return Ok{};
}

}  // namespace

IndexCache IndexCache::open(std::string dir, uint64_t inputs) {
  IndexCache cache;
  cache.dir_ = std::move(dir);
  cache.enabled_ = true;
  cache.inputs_ = inputs;
  auto file = read_whole(cache.dir_ + "/" + kFileName);
  if (!file) return cache;
  const char* data = file->first.get();
  const size_t size = file->second;
  Header header;
  std::memcpy(&header, data, sizeof header);
  if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.version != kRecordFormatVersion ||
      header.size != size || header.count > (size - sizeof header) / sizeof(TableEntry) ||
      header.build != build_fingerprint()) {
    return cache;
  }
  const char* table = data + sizeof header;
  const size_t table_bytes = header.count * sizeof(TableEntry);
  if (table_checksum(header, table, table_bytes) != header.checksum) return cache;
  // Sorted, and every entry's bytes inside the file: lookups can then trust the table.
  const size_t entries_start = sizeof header + table_bytes;
  for (size_t i = 0; i < header.count; ++i) {
    TableEntry e = entry_at(table, i);
    if (e.offset < entries_start || e.offset > size || e.size > size - e.offset) return cache;
    if (i > 0) {
      TableEntry prev = entry_at(table, i - 1);
      if (Hash128{prev.key_low, prev.key_high} >= Hash128{e.key_low, e.key_high}) return cache;
    }
  }
  cache.data_ = std::move(file->first);
  cache.size_ = size;
  cache.count_ = header.count;
  return cache;
}

Hash128 IndexCache::key(std::string_view path, std::string_view text) const {
  Hash128 content = hash128(text);
  std::string bytes;
  bytes.reserve(sizeof content + sizeof inputs_ + path.size());
  bytes.append(reinterpret_cast<const char*>(&content), sizeof content);
  bytes.append(reinterpret_cast<const char*>(&inputs_), sizeof inputs_);
  bytes.append(path);
  return hash128(bytes);
}

std::optional<std::string_view> IndexCache::find(const Hash128& key) const {
  if (count_ == 0) return std::nullopt;
  const char* table = data_.get() + sizeof(Header);
  size_t lo = 0, hi = count_;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    TableEntry e = entry_at(table, mid);
    Hash128 k{e.key_low, e.key_high};
    if (k == key) {
      std::string_view bytes(data_.get() + e.offset, e.size);
      if (hash64(bytes) != e.checksum) return std::nullopt;
      return bytes;
    }
    if (k < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return std::nullopt;
}

Status IndexCache::save(std::vector<CacheEntry> entries) const {
  if (!enabled_) return Ok{};
  std::erase_if(entries, [](const CacheEntry& e) { return !e.present; });
  std::sort(entries.begin(), entries.end(), [](const CacheEntry& a, const CacheEntry& b) { return a.key < b.key; });
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const CacheEntry& a, const CacheEntry& b) { return a.key == b.key; }),
                entries.end());
  bool unchanged = entries.size() == count_ &&
                   std::all_of(entries.begin(), entries.end(), [](const CacheEntry& e) { return e.fresh.empty(); });
  if (unchanged) return Ok{};

  Header header{};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.version = kRecordFormatVersion;
  header.build = build_fingerprint();
  header.count = entries.size();
  size_t offset = sizeof header + entries.size() * sizeof(TableEntry);
  std::string table;
  table.reserve(entries.size() * sizeof(TableEntry));
  for (const CacheEntry& e : entries) {
    std::string_view bytes = e.fresh.empty() ? e.stored : std::string_view(e.fresh);
    TableEntry t{e.key.low, e.key.high, offset, bytes.size(), hash64(bytes)};
    table.append(reinterpret_cast<const char*>(&t), sizeof t);
    offset += bytes.size();
  }
  header.size = offset;
  header.checksum = table_checksum(header, table.data(), table.size());

  std::vector<std::string_view> pieces;
  pieces.reserve(entries.size() + 2);
  pieces.emplace_back(reinterpret_cast<const char*>(&header), sizeof header);
  pieces.emplace_back(table);
  for (const CacheEntry& e : entries) pieces.push_back(e.fresh.empty() ? e.stored : std::string_view(e.fresh));

  Status written = prepare_dir(dir_);
  if (written) written = replace_file(dir_, pieces);
  if (!written) return written.error().wrap("index cache not saved in " + dir_);
  return Ok{};
}

uint64_t index_inputs_fingerprint(const std::vector<std::string>& source_roots,
                                  const std::vector<std::string>& test_paths) {
  std::string bytes;
  for (const auto* list : {&source_roots, &test_paths}) {
    bytes += std::to_string(list->size()) + '\0';
    for (const std::string& item : *list) {
      bytes += item;
      bytes += '\0';
    }
  }
  return hash64(bytes);
}

CachedOutcome index_text_cached(const IndexCache& cache, PythonParser& parser, const IndexContext& ctx,
                                const std::string& path, std::string_view text) {
  if (!cache.enabled()) return {index_text(parser, ctx, path, text), {}};
  Hash128 key = cache.key(path, text);
  if (std::optional<std::string_view> stored = cache.find(key)) {
    if (std::optional<FileOutcome> outcome = decode_outcome(*stored, parser.arena(), path)) {
      return {std::move(*outcome), CacheEntry{key, *stored, {}, true}};
    }
  }
  FileOutcome outcome = index_text(parser, ctx, path, text);
  std::string fresh = encode_outcome(outcome);
  return {std::move(outcome), CacheEntry{key, {}, std::move(fresh), true}};
}

CachedOutcome index_file_cached(const IndexCache& cache, PythonParser& parser, const IndexContext& ctx,
                                const std::string& full_path, const std::string& path) {
  if (!cache.enabled()) return {index_python_file(parser, ctx, full_path, path), {}};
  std::string& text = parser.text_buffer();
  CachedOutcome out;
  if (Status read = read_source_file(full_path, text); !read) {
    out.outcome = IndexFailure{Error("cannot read " + path, read.error().message), std::nullopt};
  } else {
    out = index_text_cached(cache, parser, ctx, path, text);
  }
  parser.release_large_buffer();
  return out;
}

}  // namespace lw
