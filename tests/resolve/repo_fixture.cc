/*
 * Indexes small in-memory Python repositories with the real parser and merge, for the resolver
 * tests. index_repo indexes each text into a Snapshot keyed by path and merges it into a
 * RepoIndex. The lookups then find file, function, class and call ids by scanning that index. The
 * describe overloads turn resolution results into short strings that tests compare. A failed
 * lookup adds a non-fatal gtest failure and returns id 0, so the test goes on.
 */
#include "resolve/repo_fixture.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/glob.h"
#include "index/index_file.h"
#include "index/merge.h"

namespace lw::test {

IndexedRepo index_repo(const std::map<std::string, std::string>& files, const std::vector<std::string>& roots,
                       const std::vector<std::string>& test_paths) {
  GlobSet tests(test_paths);
  // IndexContext holds pointers to roots and tests, which both stay alive for every index_text
  // call below.
  IndexContext ctx{&roots, &tests};
  PythonParser parser;
  Snapshot snapshot;
  for (const auto& [path, text] : files) {
    FileOutcome outcome = index_text(parser, ctx, path, text);
    if (auto* fi = std::get_if<FileIndex>(&outcome)) {
      // std::map yields paths in sorted order, and each FileIndex is moved into a shared pointer
      // under its path.
      snapshot.files[path] = std::make_shared<FileIndex>(std::move(*fi));
    } else {
      // A text that fails to index is left out, so the merge still runs over the others.
      ADD_FAILURE() << path << " was not indexed";
    }
  }
  return IndexedRepo{merge_snapshot(snapshot)};
}

FileId IndexedRepo::file(const std::string& path) const {
  for (FileId f = 0; f < index.files.size(); ++f) {
    if (index.files[f].path == path) return f;
  }
  ADD_FAILURE() << "no file " << path;
  return 0;
}

FunctionId IndexedRepo::function(const std::string& path, const std::string& qualified) const {
  for (FunctionId f = 0; f < index.functions.size(); ++f) {
    const auto& fn = index.functions[f];
    // Both the qualified name and the file path must match; among equal matches the lowest id
    // wins.
    if (qualified_name(index, fn) == qualified && index.files[fn.file].path == path) return f;
  }
  ADD_FAILURE() << "no function " << path << ":" << qualified;
  return 0;
}

ClassId IndexedRepo::class_id(const std::string& path, const std::string& qualified) const {
  for (ClassId c = 0; c < index.classes.size(); ++c) {
    const auto& cls = index.classes[c];
    if (qualified_name(index, cls) == qualified && index.files[cls.file].path == path) return c;
  }
  ADD_FAILURE() << "no class " << path << ":" << qualified;
  return 0;
}

CallId IndexedRepo::call_id(const std::string& path, uint32_t line, size_t nth) const {
  for (CallId k = 0; k < index.calls.size(); ++k) {
    const auto& call = index.calls[k];
    // nth counts down only when line and path match, because of short-circuiting. With nth 1 the
    // first match turns it to 0 and is skipped, and the second match returns.
    if (call.line == line && index.files[call.file].path == path && nth-- == 0) return k;
  }
  ADD_FAILURE() << "no call at " << path << ":" << line;
  return 0;
}

namespace {

std::string where(const RepoIndex& index, FileId file, std::string_view qualified) {
  return index.files[file].path + ":" + std::string(qualified);
}

std::string function_text(const RepoIndex& index, FunctionId f) {
  const auto& fn = index.functions[f];
  return where(index, fn.file, qualified_name(index, fn));
}

}  // namespace

std::string describe(const RepoIndex& index, const Resolution& r) {
  if (auto* c = std::get_if<resolution::Class>(&r)) {
    // A class id is shown by the file that holds the class and its qualified name.
    return "class " + where(index, index.classes[c->id].file, qualified_name(index, index.classes[c->id]));
  }
  if (auto* f = std::get_if<resolution::Function>(&r)) return "function " + function_text(index, f->id);
  if (auto* k = std::get_if<resolution::Constant>(&r)) return "constant " + k->name + "@" + index.files[k->file].path;
  if (auto* m = std::get_if<resolution::Module>(&r)) return "module " + m->name;
  if (std::holds_alternative<resolution::Abc>(r)) return "Abc";
  if (std::holds_alternative<resolution::AbcMeta>(r)) return "AbcMeta";
  if (std::holds_alternative<resolution::Protocol>(r)) return "Protocol";
  if (std::holds_alternative<resolution::Neutral>(r)) return "Neutral";
  if (std::holds_alternative<resolution::External>(r)) return "External";
  // Any alternative not tested above falls through to "Unresolved".
  return "Unresolved";
}

std::string describe(const RepoIndex& index, const CallTarget& t) {
  if (auto* r = std::get_if<call_target::Resolved>(&t)) {
    // " bound" is appended only when the resolved target is marked bound.
    return "resolved " + function_text(index, r->function) + (r->bound ? " bound" : "");
  }
  if (auto* b = std::get_if<call_target::ByName>(&t)) return "by-name " + std::string(b->name);
  return "ignored";
}

std::string describe(const RepoIndex& index, const MethodLookup& m) {
  if (auto* f = std::get_if<method_lookup::Found>(&m)) return "found " + function_text(index, f->function);
  if (std::holds_alternative<method_lookup::Indeterminate>(m)) return "indeterminate";
  return "absent";
}

}  // namespace lw::test
