// Helpers for indexer tests: index a snippet, and print records in a stable order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "index/index_file.h"
#include "index/records.h"

namespace lw::test {

struct SnippetOptions {
  std::string path = "mod.py";
  std::vector<std::string> roots = {""};
  std::vector<std::string> test_paths = {"tests/**", "test_*.py", "*_test.py", "conftest.py"};
};

// Indexes `text` as the file `options.path`.
FileOutcome index_snippet(std::string_view text, const SnippetOptions& options = {});

// The FileIndex of a snippet that must index; fails the test (and returns an empty record)
// when it does not.
FileIndex must_index(std::string_view text, const SnippetOptions& options = {});

// Texts that make failures readable and comparisons exact.
std::string show(const DottedName& name);
std::string show(const Binding& b);
std::string show(const Callee& c);
std::string show(const ValueForm& f);
std::string show(const ExprValue& v);
std::string show(const CallArg& a);
std::string show(const CallSite& c);  // "callee(args)"

// Every field of the index, maps sorted by key, so that equal indexes print equally.
std::string dump(const FileIndex& f);
std::string dump(const RepoIndex& r);

}  // namespace lw::test
