#include "index/merge.h"

namespace lw {
namespace {

// Offsets of the file's ids in the repository-wide lists.
struct Base {
  FileId file = 0;
  ClassId classes = 0;
  FunctionId functions = 0;
  CallId calls = 0;
};

std::unordered_map<std::string, TopLevelEntry> top_level_map(const FileIndex& f, const Base& base) {
  std::unordered_map<std::string, TopLevelEntry> map;
  for (const auto& t : f.top_level) {
    uint32_t id = t.id;
    if (t.kind == TopLevelKind::Class) id += base.classes;
    if (t.kind == TopLevelKind::Function) id += base.functions;
    auto [slot, inserted] = map.try_emplace(t.name, TopLevelEntry{t.kind, id});
    // Defined twice: which definition a use means depends on control flow.
    if (!inserted) slot->second.kind = TopLevelKind::Variable;
  }
  // Defined and imported: the same.
  for (const auto& [name, binding] : f.imports) {
    auto slot = map.find(name);
    if (slot != map.end()) slot->second.kind = TopLevelKind::Variable;
  }
  return map;
}

FileRecord file_record(const FileIndex& f, const Base& base) {
  FileRecord r;
  r.path = f.path;
  r.module_names = f.module_names;
  r.scopes = f.scopes;
  for (auto& scope : r.scopes) {
    if (scope.kind == ScopeKind::Class) scope.class_id += base.classes;
    if (scope.self_name) scope.method_class += base.classes;
    for (auto& [name, fn] : scope.local_functions) {
      if (fn) *fn += base.functions;
    }
  }
  r.imports = f.imports;
  r.top_level_map = top_level_map(f, base);
  r.mentions = f.mentions;
  r.is_init = f.is_init;
  r.is_test = f.is_test;
  r.is_example = f.is_example;
  r.has_star_import = f.has_star_import;
  return r;
}

void append_file(const FileIndex& f, const Base& base, RepoIndex& repo) {
  for (const auto& c : f.classes) {
    repo.classes.push_back(c);
    repo.classes.back().file = base.file;
  }
  for (const auto& fn : f.functions) {
    repo.functions.push_back(fn);
    FunctionDef& d = repo.functions.back();
    d.file = base.file;
    if (d.class_id) *d.class_id += base.classes;
    if (d.body_call) *d.body_call += base.calls;
  }
  for (const auto& call : f.calls) {
    repo.calls.push_back(call);
    CallSite& c = repo.calls.back();
    c.file = base.file;
    if (auto* m = std::get_if<callee::SelfMethod>(&c.callee)) m->class_id += base.classes;
    if (auto* m = std::get_if<callee::SuperMethod>(&c.callee)) m->class_id += base.classes;
  }
  repo.files.push_back(file_record(f, base));
  repo.all_names.insert(f.all_names.begin(), f.all_names.end());
  repo.string_names.insert(f.string_names.begin(), f.string_names.end());
  repo.registered_names.insert(f.registered_names.begin(), f.registered_names.end());
  repo.test_private_names.insert(f.test_private_names.begin(), f.test_private_names.end());
  repo.value_uses.insert(f.value_uses.begin(), f.value_uses.end());
  for (const auto& site : f.getattr_sites) repo.getattr_sites.emplace_back(base.file, site);
}

}  // namespace

RepoIndex merge_snapshot(const Snapshot& snapshot) {
  RepoIndex repo;
  size_t classes = 0, functions = 0, calls = 0;
  for (const auto& [path, f] : snapshot.files) {
    if (!f) continue;
    classes += f->classes.size();
    functions += f->functions.size();
    calls += f->calls.size();
  }
  repo.files.reserve(snapshot.files.size());
  repo.classes.reserve(classes);
  repo.functions.reserve(functions);
  repo.calls.reserve(calls);

  // The map is ordered by path byte-wise, so ids depend only on the set of paths.
  Base base;
  for (const auto& [path, f] : snapshot.files) {
    if (!f) continue;
    append_file(*f, base, repo);
    ++base.file;
    base.classes += static_cast<ClassId>(f->classes.size());
    base.functions += static_cast<FunctionId>(f->functions.size());
    base.calls += static_cast<CallId>(f->calls.size());
  }
  for (const auto& [path, words] : snapshot.unindexed) {
    if (words) repo.unindexed_words.insert(words->begin(), words->end());
  }
  return repo;
}

}  // namespace lw
