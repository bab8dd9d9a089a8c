// The whole analysis of a small repository of arbitrary Python files: indexing, merge, name
// resolution, caller counting and the four checks, then both reports. Input: up to four file
// texts separated by NUL bytes, for a package, its module, a test and a script.
#include <algorithm>
#include <memory>
#include <string>
#include <variant>

#include "checks/driver.h"
#include "config/test_paths.h"
#include "fuzz_input.h"
#include "index/index_file.h"
#include "index/merge.h"
#include "report/render.h"
#include "walk/walk.h"

namespace lw::fuzz {
namespace {

constexpr const char* kPaths[] = {"pkg/__init__.py", "pkg/core.py", "tests/test_core.py", "tool.py"};

RepositoryFacts facts_for(size_t files) {
  RepositoryFacts facts;
  facts.root = "/repo";
  for (size_t i = 0; i < files; ++i) facts.python_files.push_back({kPaths[i]});
  std::sort(facts.python_files.begin(), facts.python_files.end(),
            [](const PythonFile& a, const PythonFile& b) { return a.path < b.path; });
  facts.project_dirs = {""};
  facts.entry_points = {"pkg.core:main", "tool:run [extra]", "pkg"};
  return facts;
}

}  // namespace
}  // namespace lw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lw;
  PythonParser parser;  // one per input, as in the index target
  static const Config config;
  static const GlobSet test_paths(test_path_globs(config.test_paths, config.pytest_dirs, config.extend_test_paths));

  auto texts = fuzz::split_fields(data, size, 4);
  const RepositoryFacts facts = fuzz::facts_for(texts.size());
  const std::vector<std::string> roots = source_roots(facts);
  const IndexContext ctx{&roots, &test_paths};

  Snapshot snapshot;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string path = fuzz::kPaths[i];
    FileOutcome outcome = index_text(parser, ctx, path, texts[i]);
    if (auto* index = std::get_if<FileIndex>(&outcome)) {
      snapshot.files[path] = std::make_shared<FileIndex>(std::move(*index));
    } else if (auto* generated = std::get_if<Generated>(&outcome)) {
      snapshot.unindexed[path] = std::make_shared<WordSet>(std::move(generated->words));
    } else if (auto* failure = std::get_if<IndexFailure>(&outcome); failure->words) {
      snapshot.unindexed[path] = std::make_shared<WordSet>(std::move(*failure->words));
    }
  }
  const RepoIndex index = merge_snapshot(snapshot);
  std::vector<Finding> findings = run_checks(index, config, facts);

  for (size_t i = 0; i < findings.size(); ++i) {
    const std::string& path = finding_path(findings[i]);
    fuzz::require(snapshot.files.count(path) > 0, "a finding names an indexed file");
    if (i > 0) {
      const std::string& before = finding_path(findings[i - 1]);
      fuzz::require(before < path || (before == path && finding_line(findings[i - 1]) <= finding_line(findings[i])),
                    "findings sorted by path, then line");
    }
  }
  if (!findings.empty()) {
    (void)render_text(findings);
    (void)render_json(findings);
  }
  return 0;
}
