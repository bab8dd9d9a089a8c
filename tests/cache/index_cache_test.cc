// The index cache's stamps: a file whose stat is unchanged is found without being read, and
// any change of the text, even one that keeps the size and the mtime, is found by reading it.
#include "cache/index_cache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/glob.h"
#include "cache/cache_support.h"
#include "index/index_support.h"
#include "support/e2e.h"

namespace lw {
namespace {

constexpr int64_t kSecond = 1'000'000'000;

using test::CachedIndexer;

std::string function_names(const FileOutcome& outcome) {
  std::string out;
  for (const FunctionDef& f : std::get<FileIndex>(outcome).functions) out += std::string(f.name.view()) + " ";
  return out;
}

timespec mtime_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mtim;
}

// Sets the file's mtime (and atime) back to `mtime`, as `touch -d` or os.utime would; its ctime
// moves to now, as it always does.
void set_mtime(const std::string& path, timespec mtime) {
  const timespec times[2] = {mtime, mtime};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Runs as a later run would: the file last changed long before it started.
IndexCache open_later(const test::TempRepo& repo) {
  return IndexCache::open(repo.path("cache"), 7, IndexCache::now_ns() + 10 * kSecond);
}

TEST(IndexCacheStamps, AnUnchangedStampSkipsReadingAndAnyEditIsRead) {
  test::TempRepo repo;
  repo.write("m.py", "def one():\n    return 1\n");
  CachedIndexer indexer;
  CachedOutcome first = indexer.index(open_later(repo), repo, "m.py");
  ASSERT_TRUE(first.entry.stamp) << "a file that changed well before the run is recorded by its stamp";
  EXPECT_FALSE(first.entry.stamp_stored);
  ASSERT_TRUE(open_later(repo).save({std::move(first.entry)}));

  CachedOutcome known = indexer.index(open_later(repo), repo, "m.py");
  EXPECT_TRUE(known.entry.stamp_stored) << "found by its stamp, without reading it";
  EXPECT_EQ(function_names(known.outcome), "one ");

  // The same size and the old mtime: only the ctime tells. (It is stamped with a coarse clock:
  // the pause puts the edit in a later tick, as the two seconds a real run allows would.)
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const timespec old_mtime = mtime_of(repo.path("m.py"));
  repo.write("m.py", "def two():\n    return 2\n");
  set_mtime(repo.path("m.py"), old_mtime);
  CachedOutcome edited = indexer.index(open_later(repo), repo, "m.py");
  EXPECT_FALSE(edited.entry.stamp_stored);
  EXPECT_EQ(function_names(edited.outcome), "two ");
}

TEST(IndexCacheStamps, AFileChangedJustBeforeTheRunIsNotRecordedByItsStamp) {
  test::TempRepo repo;
  repo.write("m.py", "def one():\n    return 1\n");
  CachedIndexer indexer;
  // Read right after it changed: a second edit within the same timestamp granule would leave
  // the stamp as it is.
  IndexCache now = IndexCache::open(repo.path("cache"), 7);
  CachedOutcome first = indexer.index(now, repo, "m.py");
  EXPECT_FALSE(first.entry.stamp);
  ASSERT_TRUE(now.save({std::move(first.entry)}));

  repo.write("m.py", "def two():\n    return 2\n");
  CachedOutcome second = indexer.index(open_later(repo), repo, "m.py");
  EXPECT_FALSE(second.entry.stamp_stored);
  EXPECT_EQ(function_names(second.outcome), "two ");
}

}  // namespace
}  // namespace lw
