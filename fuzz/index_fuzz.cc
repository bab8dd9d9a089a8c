// The per-file indexer on arbitrary bytes: whatever the text, indexing returns an outcome
// whose ids and lines hold together, and the merge accepts it.
#include <algorithm>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "fuzz_input.h"
#include "index/index_file.h"
#include "index/merge.h"

namespace lw::fuzz {
namespace {

// The paths an input is indexed as: a plain module, a package, a test and an example file,
// under a source root or not.
constexpr const char* kPaths[] = {"pkg/mod.py", "src/pkg/__init__.py", "tests/test_mod.py", "examples/demo.py"};

uint32_t count_lines(std::string_view text) {
  uint32_t lines = 1;
  for (char c : text) lines += c == '\n';
  return lines;
}

void check_line(uint32_t line, uint32_t last, const char* what) { require(line >= 1 && line <= last, what); }

template <class Callee>
void check_callee(const Callee& callee, size_t classes) {
  if (const auto* s = std::get_if<callee::SelfMethod>(&callee)) require(s->class_id < classes, "self call class");
  if (const auto* s = std::get_if<callee::SuperMethod>(&callee)) require(s->class_id < classes, "super call class");
}

// A definition's owner comes before it, on an earlier line: the cache refuses records where it
// does not, as following such owners might never end.
void check_owner(const FileIndex& f, Owner owner, uint32_t line) {
  if (owner.kind == Owner::Kind::Class) {
    require(owner.id < f.classes.size() && f.classes[owner.id].line < line, "owner class");
  } else if (owner.kind == Owner::Kind::Function) {
    require(owner.id < f.functions.size() && f.functions[owner.id].line < line, "owner function");
  }
}

// Every id a record holds points inside the file's own tables, and every line inside the text:
// the resolver and the checks index their tables with them unchecked.
void check_index(const FileIndex& f, std::string_view text) {
  const uint32_t last = count_lines(text);
  const size_t scopes = f.scopes.size(), classes = f.classes.size(), functions = f.functions.size(),
               calls = f.calls.size();
  require(scopes >= 1, "the module scope");
  for (size_t i = 0; i < scopes; ++i) {
    const Scope& s = f.scopes[i];
    require(s.parent < scopes, "scope parent");
    require(i == 0 || s.parent != i, "scope is its own parent");
    if (s.kind == ScopeKind::Class) require(s.class_id < classes, "class scope id");
    if (has_self(s)) require(s.method_class < classes, "method class");
    for (const auto& [name, id] : s.local_functions()) require(!id || *id < functions, "local function id");
  }
  for (const ClassDef& c : f.classes) {
    require(c.file == 0, "class file");
    check_line(c.line, last, "class line");
    check_owner(f, c.owner, c.line);
  }
  for (const FunctionDef& fn : f.functions) {
    require(fn.file == 0, "function file");
    require(!fn.class_id || *fn.class_id < classes, "method class id");
    require(!fn.body_call || *fn.body_call < calls, "body call id");
    check_line(fn.line, last, "function line");
    check_owner(f, fn.owner, fn.line);
    require(fn.end_line >= fn.line && fn.end_line <= last, "function end line");
  }
  for (const CallSite& c : f.calls) {
    require(c.file == 0, "call file");
    require(c.scope < scopes, "call scope");
    check_line(c.line, last, "call line");
    check_callee(c.callee, classes);
  }
  for (const TopLevelName& t : f.top_level) {
    if (t.kind == TopLevelKind::Class) require(t.id < classes, "top-level class id");
    if (t.kind == TopLevelKind::Function) require(t.id < functions, "top-level function id");
  }
  for (const GetattrSite& g : f.getattr_sites) require(g.scope < scopes, "getattr scope");
  std::vector<Atom> words;
  for (const Mention& m : f.mentions) {
    words.push_back(m.word);
    uint32_t before = 0;
    for (uint32_t line : m.lines) {
      check_line(line, last, "mention line");
      require(line != before, "mention line twice in a row");
      before = line;
    }
  }
  std::sort(words.begin(), words.end());
  require(std::adjacent_find(words.begin(), words.end()) == words.end(), "a word mentioned twice");
}

}  // namespace
}  // namespace lw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lw;
  // A parser of its own for each input: a reused one keeps freed trees for later, which the
  // leak check would take for a leak after every input.
  PythonParser parser;
  static const std::vector<std::string> roots{"", "src/"};
  static const GlobSet test_paths({"tests/**", "test_*.py", "*_test.py", "conftest.py"});
  const IndexContext ctx{&roots, &test_paths};

  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzz::kPaths[size == 0 ? 0 : data[size - 1] % 4];
  FileOutcome outcome = index_text(parser, ctx, path, text);

  Snapshot snapshot;
  if (auto* index = std::get_if<FileIndex>(&outcome)) {
    // The indexer dropped a leading byte-order mark; lines count the same either way.
    fuzz::check_index(*index, text);
    fuzz::require(index->path == path, "index path");
    snapshot.files[path] = std::make_shared<FileIndex>(std::move(*index));
  } else if (auto* generated = std::get_if<Generated>(&outcome)) {
    std::string_view body = starts_with(text, "\xEF\xBB\xBF") ? text.substr(3) : text;
    fuzz::require(is_generated(body), "generated outcome");
    snapshot.unindexed[path] = std::make_shared<WordSet>(std::move(generated->words));
  } else if (auto* failure = std::get_if<IndexFailure>(&outcome)) {
    if (failure->words) snapshot.unindexed[path] = std::make_shared<WordSet>(std::move(*failure->words));
  }
  RepoIndex merged = merge_snapshot(snapshot);
  fuzz::require(merged.files.size() == snapshot.files.size(), "merged files");
  return 0;
}
