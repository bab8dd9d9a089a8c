// Helpers for indexer tests: index a snippet, and print records in a stable order.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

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

// The texts of atoms, for comparing against expected lists.
std::vector<std::string> texts(std::span<const Atom> atoms);
std::vector<std::string> sorted_texts(const NameSet& set);

// The value of `key` in a map keyed by atoms; fails the test (and throws) when it is absent.
template <class Map>
const typename Map::mapped_type& at(const Map& map, std::string_view key) {
  auto it = map.find(key);
  if (it == map.end()) {
    ADD_FAILURE() << "no key " << key;
    throw std::out_of_range(std::string(key));
  }
  return it->second;
}

// Texts that make failures readable and comparisons exact.
std::string show(DottedName name);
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
