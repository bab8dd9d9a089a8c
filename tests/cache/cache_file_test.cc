// The cache file as a run uses it: its tables read when it is opened, each entry read from
// the file when a file asks for it, and copied from it into the next cache.
#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cache/cache_support.h"
#include "cache/index_cache.h"

namespace lw {
namespace {

using test::CachedIndexer;

constexpr int64_t kLater = 10'000'000'000;

IndexCache open_cache(const test::TempRepo& repo) {
  return IndexCache::open(repo.path("cache"), 7, IndexCache::now_ns() + kLater);
}

// Writes a.py and b.py, indexes them through a new cache and saves it; their keys.
std::vector<Hash128> make_cache(const test::TempRepo& repo, CachedIndexer& indexer) {
  repo.write("a.py", "def f(x):\n    return g(x)\n");
  repo.write("b.py", "def g(y):\n    return y\n");
  const IndexCache cache = open_cache(repo);
  std::vector<CacheEntry> entries;
  std::vector<Hash128> keys;
  for (const char* path : {"a.py", "b.py"}) {
    CachedOutcome got = indexer.index(cache, repo, path);
    keys.push_back(got.entry.key);
    entries.push_back(std::move(got.entry));
  }
  EXPECT_TRUE(cache.save(std::move(entries)));
  return keys;
}

void overwrite_in_place(const std::string& path, uint64_t offset, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// The cache changed under a run that opened it (a user, an editor, a tool; never another run,
// which replaces it by renaming): an entry damaged since is not used, and the save refuses to
// copy it into the next cache rather than write a damaged one.
TEST(CacheFile, AnEntryDamagedAfterOpeningIsNeitherUsedNorCopied) {
  test::TempRepo repo;
  CachedIndexer indexer;
  const std::vector<Hash128> keys = make_cache(repo, indexer);

  const IndexCache opened = open_cache(repo);
  ASSERT_EQ(opened.stored_count(), 2u);
  CachedOutcome a = indexer.index(opened, repo, "a.py");
  CachedOutcome b = indexer.index(opened, repo, "b.py");
  ASSERT_TRUE(a.entry.stored);
  ASSERT_TRUE(b.entry.stored);
  std::optional<StoredBytes> b_bytes = opened.find(keys[1]);
  ASSERT_TRUE(b_bytes);
  std::string flipped = b_bytes->bytes;
  flipped[flipped.size() / 2] ^= 0x20;
  overwrite_in_place(repo.path("cache/index"), b_bytes->at.offset, flipped);

  EXPECT_FALSE(opened.find(keys[1])) << "the damaged entry";
  EXPECT_TRUE(opened.find(keys[0])) << "an intact one";
  EXPECT_FALSE(indexer.index(opened, repo, "b.py").entry.stored) << "indexed afresh";
  std::vector<CacheEntry> entries;
  entries.push_back(std::move(a.entry));
  entries.push_back(std::move(b.entry));  // found before the damage
  repo.write("c.py", "def h():\n    return 3\n");
  entries.push_back(indexer.index(opened, repo, "c.py").entry);  // a new file: the cache is written
  Status saved = opened.save(std::move(entries));
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().chain().find("index cache not saved in "), std::string::npos) << saved.error().chain();
  // The file is left as it was: the next run finds the damage and rebuilds what it needs.
  const IndexCache next = open_cache(repo);
  EXPECT_TRUE(next.find(keys[0]));
  EXPECT_FALSE(next.find(keys[1]));
}

// A run that opened the cache reads the file it opened to the end, whatever another run puts
// in its place.
TEST(CacheFile, ARunKeepsReadingTheFileItOpened) {
  test::TempRepo repo;
  CachedIndexer indexer;
  const std::vector<Hash128> keys = make_cache(repo, indexer);

  const IndexCache opened = open_cache(repo);
  // Another run saves a cache of b.py alone, renamed over the file.
  {
    const IndexCache other = open_cache(repo);
    CachedOutcome b = indexer.index(other, repo, "b.py");
    std::vector<CacheEntry> entries;
    entries.push_back(std::move(b.entry));
    ASSERT_TRUE(other.save(std::move(entries)));
  }
  EXPECT_EQ(open_cache(repo).stored_count(), 1u);
  std::optional<StoredBytes> a = opened.find(keys[0]);
  ASSERT_TRUE(a);
  // And its own save copies its stored entries from the file it opened.
  std::vector<CacheEntry> entries;
  entries.push_back(CacheEntry{keys[0], a->at, {}, true, {}, false, {}});
  ASSERT_TRUE(opened.save(std::move(entries)));
  const IndexCache next = open_cache(repo);
  ASSERT_EQ(next.stored_count(), 1u);
  std::optional<StoredBytes> copied = next.find(keys[0]);
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->bytes, a->bytes);
}

}  // namespace
}  // namespace lw
