#include "index/merge.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <utility>

namespace lw {
namespace {

// Offsets of the file's ids in the repository-wide lists.
struct Base {
  FileId file = 0;
  ClassId classes = 0;
  FunctionId functions = 0;
  CallId calls = 0;
};

AtomTable<TopLevelEntry> top_level_map(const FileIndex& f, const Base& base, Arena& own) {
  AtomMap<TopLevelEntry> map;
  map.reserve(f.top_level.size());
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
  return AtomTable<TopLevelEntry>::build(own, map);
}

// A scope's local functions with their ids rebased, in the index's own arena: the file's
// table may be shared with another snapshot.
AtomTable<std::optional<FunctionId>> rebased(const AtomTable<std::optional<FunctionId>>& table, FunctionId base,
                                             Arena& own) {
  std::vector<AtomTable<std::optional<FunctionId>>::Entry> entries(table.begin(), table.end());
  for (auto& e : entries) {
    if (e.second) *e.second += base;
  }
  return AtomTable<std::optional<FunctionId>>::build(own, entries);
}

// A record's part, copied out of a record that is only read, moved out of one being consumed.
template <class T>
T take(const T& from) {
  return from;
}
template <class T>
T take(T& from) {
  return std::move(from);
}

template <class Set, class List>
void add_all(Set& set, const List& list) {
  set.insert(list.begin(), list.end());
}
template <class Set, class List>
void add_all(Set& set, List& list) {
  set.insert(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
}

// `F` is `const FileIndex` (copy) or `FileIndex` (move).
template <class F>
FileRecord file_record(F& f, const Base& base, Arena& own) {
  FileRecord r;
  r.top_level_map = top_level_map(f, base, own);
  r.path = take(f.path);
  r.module_names = take(f.module_names);
  r.scopes = take(f.scopes);
  for (auto& scope : r.scopes) {
    if (scope.kind == ScopeKind::Class) scope.class_id += base.classes;
    if (has_self(scope)) scope.method_class += base.classes;
    if (!scope.local_functions().empty()) {
      scope.tables = own.keep_one(ScopeTables{rebased(scope.local_functions(), base.functions, own), scope.bindings()});
    }
  }
  r.imports = take(f.imports);
  r.mentions = take(f.mentions);
  r.is_init = f.is_init;
  r.is_test = f.is_test;
  r.is_example = f.is_example;
  r.has_star_import = f.has_star_import;
  r.declares_all = f.declares_all;
  r.star_imports = take(f.star_imports);
  if (f.declares_all) {
    r.exports.assign(f.all_names.begin(), f.all_names.end());
    std::sort(r.exports.begin(), r.exports.end());
    r.exports.erase(std::unique(r.exports.begin(), r.exports.end()), r.exports.end());
  }
  return r;
}

void rebase(Owner& owner, const Base& base) {
  if (owner.kind == Owner::Kind::Class) owner.id += base.classes;
  if (owner.kind == Owner::Kind::Function) owner.id += base.functions;
}

// Appends the file's records with their ids rebased.
template <class F>
void append_file(F& f, const Base& base, Arena& own, RepoIndex& repo) {
  std::vector<ClassDef> classes = take(f.classes);
  for (ClassDef& c : classes) {
    c.file = base.file;
    rebase(c.owner, base);
  }
  repo.classes.append(std::move(classes));
  std::vector<FunctionDef> functions = take(f.functions);
  for (FunctionDef& d : functions) {
    d.file = base.file;
    rebase(d.owner, base);
    if (d.class_id) *d.class_id += base.classes;
    if (d.body_call) *d.body_call += base.calls;
  }
  repo.functions.append(std::move(functions));
  std::vector<CallSite> calls = take(f.calls);
  for (CallSite& c : calls) {
    c.file = base.file;
    if (auto* m = std::get_if<callee::SelfMethod>(&c.callee)) m->class_id += base.classes;
    if (auto* m = std::get_if<callee::SuperMethod>(&c.callee)) m->class_id += base.classes;
  }
  repo.calls.append(std::move(calls));
  repo.files.push_back(file_record(f, base, own));
  add_all(repo.all_names, f.all_names);
  add_all(repo.string_names, f.string_names);
  add_all(repo.registered_names, f.registered_names);
  add_all(repo.test_private_names, f.test_private_names);
  add_all(repo.value_uses, f.value_uses);
  for (auto& site : f.getattr_sites) repo.getattr_sites.emplace_back(base.file, take(site));
  for (const auto& site : f.dispatch_sites) {
    repo.dispatch_sites.push_back(site);
    if (site.class_id) *repo.dispatch_sites.back().class_id += base.classes;
  }
}

// Every merge, appending to `repo` (empty, or standing on a lower index). `owned` is the
// snapshot itself when it is consumed: a record no one else holds is moved out of it rather
// than copied. A null `owned` leaves the snapshot as it was.
RepoIndex merge(const Snapshot& snapshot, Snapshot* owned, RepoIndex repo) {
  // The index's own arena: rebuilt tables and the words of files without an index.
  auto own = std::make_shared<Arena>();

  // The map is ordered by path byte-wise, so ids depend only on the set of paths.
  Base base{static_cast<FileId>(repo.files.size()), static_cast<ClassId>(repo.classes.size()),
            static_cast<FunctionId>(repo.functions.size()), static_cast<CallId>(repo.calls.size())};
  std::unordered_set<const Arena*> kept_arenas;
  for (const auto& [path, shared] : snapshot.files) {
    if (!shared) continue;
    const FileIndex& f = *shared;
    Base next = base;
    ++next.file;
    next.classes += static_cast<ClassId>(f.classes.size());
    next.functions += static_cast<FunctionId>(f.functions.size());
    next.calls += static_cast<CallId>(f.calls.size());
    // Files indexed by one worker share its arena: it is kept once.
    if (kept_arenas.insert(f.arena.get()).second) repo.arenas.push_back(f.arena);
    if (owned != nullptr && shared.use_count() == 1) {
      std::shared_ptr<FileIndex> record = std::move(owned->files[path]);
      append_file(*record, base, *own, repo);
    } else {
      append_file(f, base, *own, repo);
    }
    base = next;
  }
  for (const auto& [path, words] : snapshot.unindexed) {
    if (!words) continue;
    for (const std::string& w : *words) repo.unindexed_words.insert(own->intern(w));
    if (owned != nullptr && words.use_count() == 1) owned->unindexed[path].reset();
  }
  own->forget_lookups();
  repo.arenas.push_back(std::move(own));
  return repo;
}

// An empty index that continues `lower`'s lists and sets.
RepoIndex standing_on(std::shared_ptr<const RepoIndex> lower) {
  RepoIndex repo;
  repo.files.stand_on(lower->files);
  repo.classes.stand_on(lower->classes);
  repo.functions.stand_on(lower->functions);
  repo.calls.stand_on(lower->calls);
  repo.getattr_sites.stand_on(lower->getattr_sites);
  repo.dispatch_sites.stand_on(lower->dispatch_sites);
  repo.all_names.stand_on(lower->all_names);
  repo.string_names.stand_on(lower->string_names);
  repo.registered_names.stand_on(lower->registered_names);
  repo.test_private_names.stand_on(lower->test_private_names);
  repo.value_uses.stand_on(lower->value_uses);
  repo.unindexed_words.stand_on(lower->unindexed_words);
  repo.lower = std::move(lower);
  return repo;
}

// Moves every entry the two maps hold under the same path, pointing to the same record, out
// of both and into `shared`.
template <class Map>
void take_shared(Map& a, Map& b, Map& shared) {
  for (auto it = a.begin(); it != a.end();) {
    auto in_b = b.find(it->first);
    if (in_b != b.end() && in_b->second == it->second) {
      b.erase(in_b);
      auto node = a.extract(it++);
      shared.insert(shared.end(), std::move(node));
    } else {
      ++it;
    }
  }
}

}  // namespace

RepoIndex merge_snapshot(const Snapshot& snapshot) { return merge(snapshot, nullptr, RepoIndex{}); }

RepoIndex merge_snapshot(Snapshot&& snapshot) {
  Snapshot consumed = std::move(snapshot);
  return merge(consumed, &consumed, RepoIndex{});
}

MergedStates merge_states(Snapshot&& current, Snapshot&& base) {
  Snapshot current_own = std::move(current);
  Snapshot base_own = std::move(base);
  Snapshot shared;
  take_shared(current_own.files, base_own.files, shared.files);
  take_shared(current_own.unindexed, base_own.unindexed, shared.unindexed);
  auto lower = std::make_shared<const RepoIndex>(merge(shared, &shared, RepoIndex{}));
  MergedStates out;
  out.current = merge(current_own, &current_own, standing_on(lower));
  out.base = merge(base_own, &base_own, standing_on(lower));
  return out;
}

}  // namespace lw
