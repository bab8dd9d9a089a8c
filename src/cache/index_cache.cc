#include "cache/index_cache.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/file_text.h"
#include "cache/record_codec.h"

namespace lw {
namespace {

// Layout, all numbers little-endian as the machine writes them (a cache from a machine of
// the other order fails the version check):
//   header   magic, record format and layout versions, build fingerprint, entry and stamp
//            counts, file size, checksum of the header's other fields and both tables
//   table    one TableEntry per entry, sorted by key
//   stamps   one StampEntry per file of the tree last read, sorted by path
//   entries  each one's bytes (see record_codec.h), checked by its own checksum when used
// The magic's first byte is never part of UTF-8 text, so a walk that meets the file finds no
// words in it.
constexpr char kMagic[8] = {'\xFF', 'L', 'W', 'C', 'A', 'C', 'H', 'E'};
constexpr uint32_t kLayoutVersion = 2;
constexpr const char* kFileName = "index";

struct Header {
  char magic[8];
  uint32_t version;
  uint32_t layout;
  uint64_t build;
  uint64_t count;
  uint64_t stamps;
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
struct StampEntry {
  uint64_t path_low;
  uint64_t path_high;
  uint64_t size;
  int64_t mtime_ns;
  int64_t ctime_ns;
  uint64_t inode;
  uint64_t device;
  uint64_t text_low;
  uint64_t text_high;
};
static_assert(sizeof(Header) == 56 && sizeof(TableEntry) == 40 && sizeof(StampEntry) == 72);

// A file is recorded by its stamp only when it last changed this long before the run started:
// longer than the granule of any file system's timestamps (FAT's two seconds; the coarse clock
// the kernel stamps files with lags by a tick at most).
constexpr int64_t kRacyMarginNs = 2'000'000'000;

// The indexer's inputs must all be part of a key: the context's, through
// index_inputs_fingerprint. A field added to IndexContext must join it.
static_assert(sizeof(IndexContext) == 2 * sizeof(void*), "a new indexing input must be part of the cache key");

// The linker's build id of the running program (a hash of everything it linked), when it has
// one: found in its loaded headers, so nothing is read.
std::optional<std::string> build_id() {
  std::optional<std::string> id;
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        auto& found = *static_cast<std::optional<std::string>*>(out);
        for (ElfW(Half) i = 0; i < info->dlpi_phnum && !found; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_NOTE) continue;
          // NOLINTNEXTLINE(performance-no-int-to-ptr): the loader gives the load address as a number
          const char* at = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
          const char* end = at + ph.p_memsz;
          while (at + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) note;
            std::memcpy(&note, at, sizeof note);
            const char* name = at + sizeof note;
            const char* desc = name + ((note.n_namesz + 3) & ~3u);
            const char* next = desc + ((note.n_descsz + 3) & ~3u);
            if (next > end) break;
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
              found.emplace(desc, note.n_descsz);
              break;
            }
            at = next;
          }
        }
        return 1;  // the first object is the program itself
      },
      &id);
  return id;
}

// The program that wrote a cache: its version, its record format, and the executable itself
// (its build id, else a hash of the file), so that any rebuild (a changed indexer or grammar)
// starts afresh.
uint64_t build_fingerprint() {
  std::string what = std::string(LOPWICK_VERSION) + '\0' + std::to_string(kRecordFormatVersion) + '\0' +
                     LOPWICK_GRAMMAR_VERSION + '\0';
  if (std::optional<std::string> id = build_id(); id && !id->empty()) {
    what += "id:" + *id;
  } else if (Result<std::string> exe = read_file_bytes("/proc/self/exe")) {
    what += std::to_string(hash64(*exe));
  }
  return hash64(what);
}

std::string_view bytes_of(const auto& value) { return {reinterpret_cast<const char*>(&value), sizeof value}; }

// Over the header (its checksum field as zero) and the two tables that follow it.
uint64_t tables_checksum(const Header& header, std::string_view table, std::string_view stamps) {
  Header h = header;
  h.checksum = 0;
  return hash64(stamps, hash64(table, hash64(bytes_of(h))));
}

template <class T>
T record_at(const char* records, size_t i) {
  T record;
  std::memcpy(&record, records + i * sizeof(T), sizeof record);
  return record;
}

Hash128 key_of(const TableEntry& e) { return {e.key_low, e.key_high}; }
Hash128 path_of(const StampEntry& e) { return {e.path_low, e.path_high}; }

// The position of the record whose key is `key` among `count` records sorted by key.
template <class T>
std::optional<T> search(const char* records, size_t count, const Hash128& key, Hash128 (*key_of_record)(const T&)) {
  size_t lo = 0;
  size_t hi = count;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    T record = record_at<T>(records, mid);
    const Hash128 k = key_of_record(record);
    if (k == key) return record;
    if (k < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return std::nullopt;
}

// Whether the header fits a file of `size` bytes that this build's cache layout wrote.
bool header_fits(const Header& header, uint64_t size) {
  if (size < sizeof header || std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 ||
      header.version != kRecordFormatVersion || header.layout != kLayoutVersion || header.size != size) {
    return false;
  }
  const uint64_t room = size - sizeof header;
  return header.count <= room / sizeof(TableEntry) &&
         header.stamps <= (room - header.count * sizeof(TableEntry)) / sizeof(StampEntry);
}

// Whether the opened file is a cache this build wrote, whole: its header, both tables (`head`
// holds the header and them) sorted and every entry inside the file's `size` bytes. Lookups
// can then trust the tables.
bool well_formed(std::string_view head, const Header& header, uint64_t size, uint64_t build) {
  const size_t table_bytes = header.count * sizeof(TableEntry);
  const std::string_view table = head.substr(sizeof header, table_bytes);
  const std::string_view stamps = head.substr(sizeof header + table_bytes, header.stamps * sizeof(StampEntry));
  if (tables_checksum(header, table, stamps) != header.checksum || header.build != build) return false;
  const size_t entries_start = sizeof header + table.size() + stamps.size();
  for (size_t i = 0; i < header.count; ++i) {
    const auto e = record_at<TableEntry>(table.data(), i);
    if (e.offset < entries_start || e.offset > size || e.size > size - e.offset) return false;
    if (i > 0 && key_of(record_at<TableEntry>(table.data(), i - 1)) >= key_of(e)) return false;
  }
  for (size_t i = 1; i < header.stamps; ++i) {
    if (path_of(record_at<StampEntry>(stamps.data(), i - 1)) >= path_of(record_at<StampEntry>(stamps.data(), i))) {
      return false;
    }
  }
  return true;
}

// Writes all of `bytes` to `fd`; the errno of a failure, else 0.
int write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// A part of the file being written: bytes in memory, an entry's bytes in the spill, or a
// stored entry copied from the cache file the run opened.
struct Piece {
  std::string_view bytes;
  const SpilledBytes* spilled = nullptr;
  const StoredRef* stored = nullptr;
};

// Writes to `fd` through a buffer: small pieces are gathered, large ones written as they
// are, spilled ones read back through the buffer. The first error is kept (an errno).
class BufferedWrite {
 public:
  explicit BufferedWrite(int fd) : fd_(fd) { buffer_.reserve(kBuffer); }

  void append(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > kBuffer) flush();
    if (bytes.size() >= kBuffer) {
      write(bytes);
    } else {
      buffer_.append(bytes);
    }
  }
  void append(const SpilledBytes& spilled) {
    for (uint64_t done = 0; done < spilled.at.size && err_ == 0;) {
      if (buffer_.size() == kBuffer) flush();
      const auto part = static_cast<size_t>(std::min<uint64_t>(spilled.at.size - done, kBuffer - buffer_.size()));
      const size_t at = buffer_.size();
      buffer_.resize(at + part);
      if (!spilled.spill->read(spilled.at.offset + done, part, buffer_.data() + at)) err_ = EIO;
      done += part;
    }
  }
  // A stored entry, read from `fd` (the opened cache) and checked against its checksum: the
  // file may have been cut short or overwritten in place since it was opened, and a damaged
  // entry must not go into the new cache.
  void append(int fd, const StoredRef& stored) {
    std::string bytes(static_cast<size_t>(stored.size), '\0');
    if (err_ == 0 && (!read_at(fd, stored.offset, stored.size, bytes.data()) || hash64(bytes) != stored.checksum)) {
      err_ = EIO;
    }
    append(bytes);
  }
  // Writes what is buffered; the first error, or 0.
  int finish() {
    flush();
    return err_;
  }

 private:
  static constexpr size_t kBuffer = 256u << 10;
  void flush() {
    write(buffer_);
    buffer_.clear();
  }
  void write(std::string_view bytes) {
    if (err_ == 0) err_ = write_fully(fd_, bytes);
  }

  int fd_;
  int err_ = 0;
  std::string buffer_;
};

// Writes `pieces` one after the other under a name no other run uses, then renames the file
// into place; nothing is copied into one whole image. Stored pieces are read from `opened`.
Status replace_file(const std::string& dir, const std::vector<Piece>& pieces, int opened) {
  const std::string target = dir + "/" + kFileName;
  std::string temp =
      target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(hash64(target, process_seed()) & 0xFFFFFF);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return Error(os_error_text(errno));
  BufferedWrite out(fd);
  for (const Piece& piece : pieces) {
    if (piece.spilled) {
      out.append(*piece.spilled);
    } else if (piece.stored) {
      out.append(opened, *piece.stored);
    } else {
      out.append(piece.bytes);
    }
  }
  int err = out.finish();
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return Error(os_error_text(err));
  }
  return Ok{};
}

}  // namespace

// The cache file a run opened: kept open, with its header and both tables read.
struct OpenedCache {
  int fd = -1;
  uint64_t size = 0;
  std::string head;  // the header, the table and the stamps
  OpenedCache() = default;
  OpenedCache(const OpenedCache&) = delete;
  OpenedCache& operator=(const OpenedCache&) = delete;
  ~OpenedCache() {
    if (fd >= 0) ::close(fd);
  }
  const char* table() const { return head.data() + sizeof(Header); }
  const char* stamps(size_t count) const { return table() + count * sizeof(TableEntry); }
};

namespace {

// The cache file at `path` when it is one this build wrote, whole; else nothing. Only the
// header and the tables are read: an entry is read when a file asks for it.
std::shared_ptr<OpenedCache> open_cache_file(const std::string& path, uint64_t build, Header& header) {
  auto opened = std::make_shared<OpenedCache>();
  // Never a wait: a pipe put where the file goes is opened without blocking, then refused.
  opened->fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat st {};
  if (opened->fd < 0 || ::fstat(opened->fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  opened->size = static_cast<uint64_t>(st.st_size);
  if (opened->size < sizeof header || !read_at(opened->fd, 0, sizeof header, reinterpret_cast<char*>(&header)) ||
      !header_fits(header, opened->size)) {
    return nullptr;
  }
  const uint64_t head = sizeof header + header.count * sizeof(TableEntry) + header.stamps * sizeof(StampEntry);
  opened->head.resize(static_cast<size_t>(head));
  if (!read_at(opened->fd, 0, head, opened->head.data())) return nullptr;
  if (!well_formed(opened->head, header, opened->size, build)) return nullptr;
  return opened;
}

}  // namespace

int64_t IndexCache::now_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

IndexCache IndexCache::open(std::string dir, uint64_t inputs, int64_t started_ns) {
  IndexCache cache;
  cache.dir_ = std::move(dir);
  cache.enabled_ = true;
  cache.inputs_ = inputs;
  cache.started_ns_ = started_ns;
  cache.build_ = build_fingerprint();
  cache.spill_ = std::make_shared<EntrySpill>(cache.dir_);
  Header header{};
  cache.file_ = open_cache_file(cache.dir_ + "/" + kFileName, cache.build_, header);
  if (!cache.file_) return cache;
  cache.count_ = header.count;
  cache.stamps_ = header.stamps;
  return cache;
}

Hash128 IndexCache::key(std::string_view path, const Hash128& text) const {
  std::string bytes;
  bytes.reserve(sizeof text + sizeof inputs_ + path.size());
  bytes.append(bytes_of(text));
  bytes.append(bytes_of(inputs_));
  bytes.append(path);
  return hash128(bytes);
}

std::optional<StoredBytes> IndexCache::find(const Hash128& key) const {
  if (count_ == 0) return std::nullopt;
  std::optional<TableEntry> e = search<TableEntry>(file_->table(), count_, key, key_of);
  if (!e) return std::nullopt;
  StoredBytes out{std::string(static_cast<size_t>(e->size), '\0'), StoredRef{e->offset, e->size, e->checksum}};
  if (!read_at(file_->fd, e->offset, e->size, out.bytes.data()) || hash64(out.bytes) != e->checksum) {
    return std::nullopt;
  }
  return out;
}

std::optional<Hash128> IndexCache::known_text(const Hash128& path, const FileStamp& stamp) const {
  if (stamps_ == 0) return std::nullopt;
  std::optional<StampEntry> e = search<StampEntry>(file_->stamps(count_), stamps_, path, path_of);
  if (!e || FileStamp{e->size, e->mtime_ns, e->ctime_ns, e->inode, e->device} != stamp) return std::nullopt;
  return Hash128{e->text_low, e->text_high};
}

bool IndexCache::trusts(const FileStamp& stamp) const {
  // A file system that keeps no times (a ctime of zero) gives stamps that tell nothing.
  if (stamp.ctime_ns == 0) return false;
  const int64_t changed = std::max(stamp.mtime_ns, stamp.ctime_ns);
  return changed < started_ns_ - kRacyMarginNs;
}

namespace {

// The stamps to keep, sorted by path, once each; whether they are exactly the loaded ones.
std::pair<std::string, size_t> stamp_table(const std::vector<CacheEntry>& entries, bool& all_stored) {
  std::vector<const StampRecord*> records;
  for (const CacheEntry& e : entries) {
    if (!e.stamp) continue;
    records.push_back(&*e.stamp);
    all_stored = all_stored && e.stamp_stored;
  }
  std::sort(records.begin(), records.end(), [](const auto* a, const auto* b) { return a->path < b->path; });
  records.erase(
      std::unique(records.begin(), records.end(), [](const auto* a, const auto* b) { return a->path == b->path; }),
      records.end());
  std::string table;
  table.reserve(records.size() * sizeof(StampEntry));
  for (const StampRecord* r : records) {
    const FileStamp& s = r->stamp;
    StampEntry e{r->path.low, r->path.high, s.size,      s.mtime_ns,  s.ctime_ns,
                 s.inode,     s.device,     r->text.low, r->text.high};
    table.append(bytes_of(e));
  }
  return {std::move(table), records.size()};
}

}  // namespace

Status IndexCache::save(std::vector<CacheEntry> entries) const {
  if (!enabled_) return Ok{};
  std::erase_if(entries, [](const CacheEntry& e) { return !e.present; });
  std::sort(entries.begin(), entries.end(), [](const CacheEntry& a, const CacheEntry& b) { return a.key < b.key; });
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const CacheEntry& a, const CacheEntry& b) { return a.key == b.key; }),
                entries.end());
  bool unchanged = entries.size() == count_ && std::all_of(entries.begin(), entries.end(), [](const CacheEntry& e) {
                     return e.fresh.empty() && !e.spilled;
                   });
  auto [stamps, stamp_count] = stamp_table(entries, unchanged);
  if (unchanged && stamp_count == stamps_) return Ok{};

  Header header{};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.version = kRecordFormatVersion;
  header.layout = kLayoutVersion;
  header.build = build_;
  header.count = entries.size();
  header.stamps = stamp_count;
  std::vector<Piece> pieces;
  pieces.reserve(entries.size() + 3);
  pieces.emplace_back();  // the header, once its checksum is known
  pieces.emplace_back();  // the table, likewise
  pieces.emplace_back(Piece{stamps});
  size_t offset = sizeof header + entries.size() * sizeof(TableEntry) + stamps.size();
  std::string table;
  table.reserve(entries.size() * sizeof(TableEntry));
  for (const CacheEntry& e : entries) {
    Piece piece;
    TableEntry t{e.key.low, e.key.high, offset, 0, 0};
    if (e.spilled) {
      piece.spilled = &*e.spilled;
      t.size = e.spilled->at.size;
      t.checksum = e.spilled->at.checksum;
    } else if (e.fresh.empty() && e.stored) {
      piece.stored = &*e.stored;
      t.size = e.stored->size;
      t.checksum = e.stored->checksum;
    } else {
      piece.bytes = e.fresh;
      t.size = piece.bytes.size();
      t.checksum = hash64(piece.bytes);
    }
    table.append(bytes_of(t));
    offset += t.size;
    pieces.push_back(piece);
  }
  header.size = offset;
  header.checksum = tables_checksum(header, table, stamps);
  pieces[0].bytes = bytes_of(header);
  pieces[1].bytes = table;

  Status written = prepare_cache_dir(dir_);
  if (written) written = replace_file(dir_, pieces, file_ ? file_->fd : -1);
  if (!written) return written.error().wrap("index cache not saved in " + dir_);
  return Ok{};
}

std::optional<SpilledBytes> IndexCache::spill(std::string_view bytes) const {
  if (!spill_) return std::nullopt;
  std::optional<SpillRef> at = spill_->write(bytes);
  if (!at) return std::nullopt;
  return SpilledBytes{spill_, *at};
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

namespace {

// The outcome for a text whose hash is `text_hash`: the stored one when there is one, else a
// fresh one.
CachedOutcome index_hashed_text(const IndexCache& cache, PythonParser& parser, const IndexContext& ctx,
                                const std::string& path, std::string_view text, const Hash128& text_hash) {
  Hash128 key = cache.key(path, text_hash);
  if (std::optional<StoredBytes> stored = cache.find(key)) {
    if (std::optional<FileOutcome> outcome = decode_outcome(stored->bytes, parser.arena(), path)) {
      return {std::move(*outcome), CacheEntry{key, stored->at, {}, true, {}, false, {}}};
    }
  }
  FileOutcome outcome = index_text(parser, ctx, path, text);
  std::string fresh = encode_outcome(outcome);
  CacheEntry entry{key, {}, {}, true, {}, false, {}};
  if (std::optional<SpilledBytes> spilled = cache.spill(fresh)) {
    entry.spilled = std::move(spilled);
  } else {
    entry.fresh = std::move(fresh);
  }
  return {std::move(outcome), std::move(entry)};
}

std::optional<FileStamp> stamp_of(const std::string& full_path) {
  struct stat st {};
  if (::stat(full_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{static_cast<uint64_t>(st.st_size),
                   static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                   static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec,
                   static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_dev)};
}

// The stored outcome of a file whose stamp is the one recorded when it was last read.
std::optional<CachedOutcome> index_by_stamp(const IndexCache& cache, PythonParser& parser, const std::string& path,
                                            const StampRecord& record) {
  std::optional<Hash128> text = cache.known_text(record.path, record.stamp);
  if (!text) return std::nullopt;
  Hash128 key = cache.key(path, *text);
  std::optional<StoredBytes> stored = cache.find(key);
  if (!stored) return std::nullopt;
  std::optional<FileOutcome> outcome = decode_outcome(stored->bytes, parser.arena(), path);
  if (!outcome) return std::nullopt;
  return CachedOutcome{std::move(*outcome),
                       CacheEntry{key, stored->at, {}, true, StampRecord{record.path, record.stamp, *text}, true, {}}};
}

}  // namespace

CachedOutcome index_text_cached(const IndexCache& cache, PythonParser& parser, const IndexContext& ctx,
                                const std::string& path, std::string_view text) {
  if (!cache.enabled()) return {index_text(parser, ctx, path, text), {}};
  return index_hashed_text(cache, parser, ctx, path, text, hash128(text));
}

// The stamp is taken before the text is read: a change in between shows as a stamp that no
// longer matches next time, or falls within the racy margin.
CachedOutcome index_file_cached(const IndexCache& cache, PythonParser& parser, const IndexContext& ctx,
                                const std::string& full_path, const std::string& path) {
  if (!cache.enabled()) return {index_python_file(parser, ctx, full_path, path), {}};
  std::optional<StampRecord> record;
  if (std::optional<FileStamp> stamp = stamp_of(full_path)) {
    record = StampRecord{hash128(full_path), *stamp, {}};
    if (std::optional<CachedOutcome> known = index_by_stamp(cache, parser, path, *record)) return std::move(*known);
  }
  std::string& text = parser.text_buffer();
  CachedOutcome out;
  if (Status read = read_source_file(full_path, text); !read) {
    out.outcome = IndexFailure{Error("cannot read " + path, read.error().message), std::nullopt};
  } else {
    const Hash128 text_hash = hash128(text);
    out = index_hashed_text(cache, parser, ctx, path, text, text_hash);
    if (record && cache.trusts(record->stamp)) {
      record->text = text_hash;
      out.entry.stamp = record;
    }
  }
  parser.release_large_buffer();
  return out;
}

}  // namespace lw
