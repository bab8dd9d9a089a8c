// The repository walk, exclusion, file roles and source roots.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/glob.h"
#include "base/result.h"
#include "walk/facts.h"

namespace lw {

class IgnoreRules;  // the ignore files met by a walk; see walk/ignore.h

struct WalkOutput {
  RepositoryFacts facts;
  // "invalid {path}" errors of pyproject.toml files whose entry points were skipped, in walk
  // order; the caller prints each as "lopwick: skipped entry points: " + chain.
  std::vector<Error> warnings;
  // The ignore rules the walk applied, for would_walk.
  std::shared_ptr<const IgnoreRules> ignore;
  // Directories not entered because they hold a virtual or conda environment, ending in "/",
  // sorted; for would_walk.
  std::vector<std::string> environments;
};

// Walks the tree under `root` (absolute). `workers` sizes the word-scan pool (0: default).
// Below the root it never enters a directory named site-packages, __pypackages__ or
// node_modules, nor one holding a pyvenv.cfg file or a conda-meta directory, whatever the
// ignore files say: installed code is not the project's.
// Once `*stop` turns true (another thread found the walk is not needed after all) it ends
// early, with an output that is incomplete and only fit to be dropped.
Result<WalkOutput> walk_repository(const std::string& root, const GlobSet& exclude, unsigned workers = 0,
                                   const std::atomic<bool>* stop = nullptr);

// Would the walk have listed this repository-relative file path (judging by its components,
// the environments it passed over, the ignore rules and `exclude`), whether or not it exists now?
bool would_walk(const WalkOutput& walk, const GlobSet& exclude, std::string_view path);

bool is_excluded(std::string_view path, const GlobSet& exclude);

// The test flag from `test-paths`; the example flag from the fixed list
// examples/**, example/**, docs/**, doc/**, **/test/resources/**.
FileRole file_role(std::string_view path, const GlobSet& test_paths);

// "" and every project dir, and every declared package dir that has Python files below it,
// sorted and unique; then d + "src/" for each project dir d (or "") that has Python files
// below d + "src/" and is not among them already.
std::vector<std::string> source_roots(const RepositoryFacts& facts);

// The last component has the extension "py" exactly ("x.py", not ".py" or "x.PY").
bool is_python_path(std::string_view path);

}  // namespace lw
