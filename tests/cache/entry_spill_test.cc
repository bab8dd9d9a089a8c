// Spilling fresh cache entries: bytes written by many workers at once come back intact, the
// cache made from them is the one memory would have made, and where no spill can be opened the
// entries simply stay in memory.
#include "cache/entry_spill.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/glob.h"
#include "base/hash.h"
#include "cache/cache_support.h"
#include "cache/index_cache.h"
#include "cache/record_codec.h"
#include "support/e2e.h"

namespace lw {
namespace {

namespace fs = std::filesystem;

// Whether files with no name can be made in `dir`; where they cannot, the spill is off and the
// entries stay in memory (EntriesStayInMemoryWithoutASpill).
bool has_unnamed_files(const std::string& dir) {
  fs::create_directories(dir);
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

TEST(EntrySpill, WritesFromManyThreadsComeBackIntact) {
  test::TempRepo repo;
  const std::string dir = repo.path("cache");
  if (!has_unnamed_files(repo.root())) GTEST_SKIP() << "no unnamed files on this file system";
  EntrySpill spill(dir);
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  std::vector<std::vector<std::pair<std::string, SpillRef>>> written(kThreads);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      written[t].reserve(kEach);
      for (int i = 0; i < kEach; ++i) {
        // Sizes from empty to past the save's 256 KiB buffer.
        std::string bytes((t * kEach + i) % 7 == 0 ? 300'000 : static_cast<size_t>(i * 13 % 997), 'a' + t);
        if (!bytes.empty()) bytes[bytes.size() / 2] = static_cast<char>(i);
        std::optional<SpillRef> ref = spill.write(bytes);
        ASSERT_TRUE(ref);
        written[t].emplace_back(std::move(bytes), *ref);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (const auto& list : written) {
    for (const auto& [bytes, ref] : list) {
      ASSERT_EQ(ref.size, bytes.size());
      EXPECT_EQ(ref.checksum, hash64(bytes));
      std::string back(ref.size, '\0');
      ASSERT_TRUE(spill.read(ref.offset, ref.size, back.data()));
      EXPECT_EQ(back, bytes);
    }
  }
  // The folder was made as a cache folder, and the spill itself has no name in it.
  EXPECT_TRUE(fs::is_regular_file(dir + "/CACHEDIR.TAG"));
  EXPECT_EQ(repo.read("cache/.gitignore"), "*\n");
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 3u);
}

TEST(EntrySpill, RefusesWritesWhereNoFolderCanBeMade) {
  test::TempRepo repo;
  repo.write("file", "not a folder\n");
  EntrySpill spill(repo.path("file/cache"));
  EXPECT_FALSE(spill.write("bytes"));
  EXPECT_FALSE(spill.write("more bytes"));
}

using test::CachedIndexer;

TEST(EntrySpill, SpilledEntriesMakeTheCacheThatMemoryWouldHave) {
  test::TempRepo repo;
  repo.write("a.py", "def f(x, y=1):\n    return g(x)\n");
  repo.write("b.py", "class C:\n    def m(self):\n        return self.m()\n");
  if (!has_unnamed_files(repo.root())) GTEST_SKIP() << "no unnamed files on this file system";
  CachedIndexer indexer;
  const std::string dir = repo.path("cache");
  const IndexCache first = IndexCache::open(dir, 7);
  std::vector<CacheEntry> entries;
  std::vector<std::string> encoded;
  for (const char* path : {"a.py", "b.py"}) {
    CachedOutcome got = indexer.index(first, repo, path);
    ASSERT_TRUE(got.entry.spilled) << path;
    EXPECT_TRUE(got.entry.fresh.empty()) << path;
    encoded.push_back(encode_outcome(got.outcome));
    entries.push_back(std::move(got.entry));
  }
  // Saved by another instance, as a run's saver thread does after the workers are gone.
  ASSERT_TRUE(IndexCache::open(dir, 7).save(std::move(entries)));
  const IndexCache reopened = IndexCache::open(dir, 7);
  ASSERT_EQ(reopened.stored_count(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    CachedOutcome again = indexer.index(reopened, repo, i == 0 ? "a.py" : "b.py");
    EXPECT_FALSE(again.entry.spilled);
    ASSERT_TRUE(again.entry.stored);
    std::optional<StoredBytes> stored = reopened.find(again.entry.key);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->bytes, encoded[i]);
  }
}

TEST(EntrySpill, EntriesStayInMemoryWithoutASpill) {
  test::TempRepo repo;
  repo.write("a.py", "def f():\n    return 1\n");
  repo.write("blocker", "a file where the cache folder would be\n");
  CachedIndexer indexer;
  const IndexCache cache = IndexCache::open(repo.path("blocker/cache"), 7);
  CachedOutcome got = indexer.index(cache, repo, "a.py");
  EXPECT_FALSE(got.entry.spilled);
  EXPECT_EQ(got.entry.fresh, encode_outcome(got.outcome));
  EXPECT_FALSE(cache.save({std::move(got.entry)}));
}

}  // namespace
}  // namespace lw
