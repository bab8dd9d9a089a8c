// Indexing files of a temporary repository through an index cache, as a run's workers do.
#pragma once

#include <string>
#include <vector>

#include "base/glob.h"
#include "cache/index_cache.h"
#include "support/e2e.h"

namespace lw::test {

struct CachedIndexer {
  std::vector<std::string> roots{""};
  GlobSet test_paths;
  PythonParser parser;

  CachedOutcome index(const IndexCache& cache, const TempRepo& repo, const std::string& path) {
    return index_file_cached(cache, parser, IndexContext{&roots, &test_paths}, repo.path(path), path);
  }
};

}  // namespace lw::test
