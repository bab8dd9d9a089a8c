// The whole-file reader: the bytes of regular files exactly, and a clear refusal of anything
// else, never a wait on a pipe.
#include "base/file_text.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/e2e.h"

namespace lw {
namespace {

// What a reader made of a path: the bytes, or the error's message.
struct Read {
  bool ok = false;
  std::string text;  // the bytes, or the message
};

Read by_into(const std::string& path, uint64_t max_size) {
  std::string buffer = "left over from an earlier file";
  Status read = read_file_into(path, buffer, max_size);
  if (!read) return {false, read.error().message};
  return {true, buffer};
}

TEST(FileText, ReadsTheBytesOrRefuses) {
  test::TempRepo repo;
  std::string binary("a\0b\xFF\n", 5);
  std::string large;
  for (int i = 0; large.size() < (300u << 10); ++i) large += "line " + std::to_string(i) + "\n";
  repo.write("binary", binary);
  repo.write("large", large);
  repo.write("empty", "");
  repo.write("dir/inside", "x");
  ASSERT_EQ(mkfifo(repo.path("fifo").c_str(), 0600), 0);

  struct Case {
    const char* name;
    uint64_t max_size;
    Read expected;
  };
  const std::vector<Case> cases = {
      {"binary", UINT64_MAX, {true, binary}},
      {"large", UINT64_MAX, {true, large}},
      {"empty", UINT64_MAX, {true, ""}},
      {"binary", 4, {false, "file too large"}},
      {"fifo", UINT64_MAX, {false, "not a regular file"}},
      {"dir", UINT64_MAX, {false, "Is a directory"}},
      {"missing", UINT64_MAX, {false, "No such file or directory"}},
  };
  for (const Case& c : cases) {
    Read got = by_into(repo.path(c.name), c.max_size);
    EXPECT_EQ(got.ok, c.expected.ok) << c.name;
    EXPECT_EQ(got.text, c.expected.text) << c.name;
  }
}

}  // namespace
}  // namespace lw
