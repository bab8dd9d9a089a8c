// Small multi-file repositories indexed in memory with the real indexer and merge, and
// readable descriptions of what resolution and call classification answer.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "callers/callers.h"
#include "index/records.h"
#include "resolve/resolver.h"

namespace lw::test {

struct IndexedRepo {
  RepoIndex index;

  FileId file(const std::string& path) const;
  // The function or class with this qualified name in that file (the first one).
  FunctionId function(const std::string& path, const std::string& qualified) const;
  ClassId class_id(const std::string& path, const std::string& qualified) const;
  // The `nth` call on that line of that file.
  CallId call_id(const std::string& path, uint32_t line, size_t nth = 0) const;
  const CallSite& call(const std::string& path, uint32_t line, size_t nth = 0) const {
    return index.calls[call_id(path, line, nth)];
  }
};

// Indexes every text under its path with the given source roots and the default test paths
// (or the given ones), then merges them. A text that does not index fails the test.
IndexedRepo index_repo(const std::map<std::string, std::string>& files, const std::vector<std::string>& roots = {""},
                       const std::vector<std::string>& test_paths = {"tests/**", "test_*.py", "*_test.py",
                                                                     "conftest.py"});

// "function pkg/mod.py:Cls.f", "class a.py:C", "constant X@a.py", "module pkg.mod", "Abc",
// "AbcMeta", "Protocol", "Neutral", "External", "Unresolved".
std::string describe(const RepoIndex& index, const Resolution& r);
// "resolved a.py:f", "resolved a.py:C.m bound", "by-name m", "ignored".
std::string describe(const RepoIndex& index, const CallTarget& t);
// "found a.py:C.m", "indeterminate", "absent".
std::string describe(const RepoIndex& index, const MethodLookup& m);

}  // namespace lw::test
