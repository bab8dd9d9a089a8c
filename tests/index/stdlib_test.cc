// A real tree: the Python standard library, indexed in parallel, twice.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/glob.h"
#include "base/pool.h"
#include "index/index_file.h"
#include "index/index_support.h"
#include "index/merge.h"

namespace lw {
namespace {

namespace fs = std::filesystem;

// Each file's absolute path, used to open it, and its path relative to the root with forward
// slashes, used to sort the list and to key the snapshot.
struct Listed {
  std::string full_path;
  std::string path;
};

// Sorting by relative path gives both runs the same list whatever order the directory walk yields;
// only regular files ending in .py are kept.
std::vector<Listed> python_files(const fs::path& root) {
  std::vector<Listed> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end; it != end;
       it.increment(ec)) {
    // An error while advancing ends the walk instead of retrying the same entry forever; the files
    // already found stay in the list.
    if (ec) break;
    const fs::path& p = it->path();
    if (p.extension() != ".py" || !it->is_regular_file(ec)) continue;
    out.push_back({p.string(), p.lexically_relative(root).generic_string()});
  }
  std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return a.path < b.path; });
  return out;
}

struct Indexed {
  Snapshot snapshot;
  std::vector<std::string> errors;
};

Indexed index_all(const std::vector<Listed>& files, unsigned workers, bool reversed) {
  static const std::vector<std::string> roots = {""};
  static const GlobSet test_paths(std::vector<std::string>{"test/**", "tests/**", "test_*.py"});
  IndexContext ctx{&roots, &test_paths};
  // Hand the files out in the given order, then key the outcomes by path.
  auto outcomes = parallel_map<FileOutcome>(
      files.size(), workers, [] { return PythonParser(); },
      [&](PythonParser& parser, size_t i) {
        // When reversed, task i indexes the file counted from the end; the loop below must pick
        // the same file for outcome i, or records would land under the wrong path.
        const Listed& f = files[reversed ? files.size() - 1 - i : i];
        return index_python_file(parser, ctx, f.full_path, f.path);
      });
  Indexed out;
  for (size_t i = 0; i < files.size(); ++i) {
    const Listed& f = files[reversed ? files.size() - 1 - i : i];
    if (auto* fi = std::get_if<FileIndex>(&outcomes[i])) {
      out.snapshot.files[f.path] = std::make_shared<FileIndex>(std::move(*fi));
    } else if (auto* g = std::get_if<Generated>(&outcomes[i])) {
      out.snapshot.unindexed[f.path] = std::make_shared<WordSet>(std::move(g->words));
    } else {
      auto& e = std::get<IndexFailure>(outcomes[i]);
      out.errors.push_back(e.error.chain());
      // A failed file still adds its words to the unindexed set, an empty set when it has none.
      out.snapshot.unindexed[f.path] = std::make_shared<WordSet>(e.words.value_or(WordSet{}));
    }
  }
  // Sorting makes the two runs' error lists comparable although their files finish in different
  // orders.
  std::sort(out.errors.begin(), out.errors.end());
  return out;
}

TEST(Stdlib, IndexesThePythonStandardLibraryDeterministically) {
  const fs::path root = "/usr/lib/python3.11";
  std::error_code ec;
  if (!fs::is_directory(root, ec)) GTEST_SKIP() << root << " is absent";
  std::vector<Listed> files = python_files(root);
  ASSERT_GT(files.size(), 100u);

  Indexed first = index_all(files, 0, false);
  Indexed second = index_all(files, 3, true);
  // Only the deliberately broken files of the test suite may fail, and only to parse.
  for (const auto& e : first.errors) {
    // The size check keeps substr in range; a message such as "test/bad.py: syntax error" passes.
    EXPECT_TRUE(e.find("test") != std::string::npos && e.size() > 14 && e.substr(e.size() - 14) == ": syntax error")
        << e;
  }
  EXPECT_EQ(first.errors, second.errors);
  // With 2000 files, more than 1800 must be indexed.
  EXPECT_GT(first.snapshot.files.size(), files.size() * 9 / 10);

  RepoIndex a = merge_snapshot(first.snapshot);
  RepoIndex b = merge_snapshot(second.snapshot);
  EXPECT_EQ(a.files.size(), first.snapshot.files.size());
  EXPECT_GT(a.functions.size(), 1000u);
  EXPECT_GT(a.calls.size(), 10000u);
  std::string da = test::dump(a), db = test::dump(b);
  // EXPECT_TRUE keeps the two very large dumps out of the failure message.
  EXPECT_TRUE(da == db) << "the two runs differ";
}

}  // namespace
}  // namespace lw
