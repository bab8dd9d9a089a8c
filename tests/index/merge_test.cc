// Merging per-file records into the repository index.
#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/pool.h"
#include "index/index_support.h"
#include "index/merge.h"

namespace lw {
namespace {

using test::dump;
using test::must_index;
using test::SnippetOptions;

using Sources = std::vector<std::pair<std::string, std::string>>;  // path, text

// `text` with every "{n}" replaced by `n`.
std::string numbered(std::string text, const std::string& n) {
  for (size_t at = text.find("{n}"); at != std::string::npos; at = text.find("{n}", at + n.size())) {
    text.replace(at, 3, n);
  }
  return text;
}

// Indexes the sources in the given order (optionally in parallel) and builds the snapshot.
Snapshot snapshot_of(const Sources& sources, unsigned workers = 1) {
  auto outcomes = parallel_map<FileOutcome>(
      sources.size(), workers, [] { return PythonParser(); },
      [&](PythonParser& parser, size_t i) {
        static const std::vector<std::string> roots = {""};
        static const GlobSet no_tests;
        IndexContext ctx{&roots, &no_tests};
        return index_text(parser, ctx, sources[i].first, sources[i].second);
      });
  Snapshot s;
  for (size_t i = 0; i < sources.size(); ++i) {
    if (auto* f = std::get_if<FileIndex>(&outcomes[i])) {
      s.files[sources[i].first] = std::make_shared<FileIndex>(std::move(*f));
    } else if (auto* g = std::get_if<Generated>(&outcomes[i])) {
      s.unindexed[sources[i].first] = std::make_shared<WordSet>(std::move(g->words));
    } else {
      auto& e = std::get<IndexFailure>(outcomes[i]);
      s.unindexed[sources[i].first] = std::make_shared<WordSet>(e.words.value_or(WordSet{}));
    }
  }
  return s;
}

TEST(Merge, EmptySnapshot) {
  RepoIndex r = merge_snapshot(Snapshot{});
  EXPECT_TRUE(r.files.empty() && r.classes.empty() && r.functions.empty() && r.calls.empty() &&
              r.getattr_sites.empty() && r.all_names.empty() && r.string_names.empty() && r.registered_names.empty() &&
              r.test_private_names.empty() && r.value_uses.empty() && r.unindexed_words.empty());
}

TEST(Merge, IdsAreRebasedInPathOrder) {
  Sources sources = {
      {"b.py", "class B:\n    def m(self):\n        return self.n()\n    def n(self): pass\n"},
      {"a.py", "class A: pass\ndef fa():\n    def inner(): pass\n    return g(1)\n"},
  };
  RepoIndex r = merge_snapshot(snapshot_of(sources));
  ASSERT_EQ(r.files.size(), 2u);
  EXPECT_EQ(r.files[0].path, "a.py");
  EXPECT_EQ(r.files[1].path, "b.py");

  ASSERT_EQ(r.classes.size(), 2u);
  EXPECT_EQ(r.classes[0].name, "A");
  EXPECT_EQ(r.classes[0].file, 0u);
  EXPECT_EQ(r.classes[1].name, "B");
  EXPECT_EQ(r.classes[1].file, 1u);

  ASSERT_EQ(r.functions.size(), 4u);
  EXPECT_EQ(qualified_name(r, r.functions[0]), "fa");
  EXPECT_EQ(r.functions[0].body_call, std::nullopt);  // two statements
  EXPECT_EQ(qualified_name(r, r.functions[2]), "B.m");
  EXPECT_EQ(r.functions[2].file, 1u);
  EXPECT_EQ(r.functions[2].class_id, ClassId(1));  // the method and its class agree
  EXPECT_EQ(r.functions[2].body_call, CallId(1));  // after a.py's one call

  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[0].file, 0u);
  EXPECT_EQ(r.calls[1].file, 1u);
  const auto* self = std::get_if<callee::SelfMethod>(&r.calls[1].callee);
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->class_id, 1u);
  EXPECT_EQ(r.calls[1].scope, 2u);  // scope ids stay per file

  // Scopes kept in the file records point to repository-wide ids.
  const auto& b_scopes = r.files[1].scopes;
  ASSERT_EQ(b_scopes.size(), 4u);
  EXPECT_EQ(b_scopes[1].kind, ScopeKind::Class);
  EXPECT_EQ(b_scopes[1].class_id, 1u);
  EXPECT_EQ(b_scopes[2].method_class, 1u);
  EXPECT_EQ(b_scopes[2].self_name, "self");
  const auto& a_scopes = r.files[0].scopes;
  EXPECT_EQ(test::at(a_scopes[2].local_functions(), "inner"), FunctionId(1));
  EXPECT_EQ(test::at(r.files[0].top_level_map, "fa").id, 0u);
  EXPECT_EQ(test::at(r.files[1].top_level_map, "B").id, 1u);
}

TEST(Merge, RebasesLocalFunctionsAndLeavesAmbiguousOnes) {
  Sources sources = {
      {"a.py", "def one(): pass\n"},
      {"b.py", "def outer():\n    def x(): pass\n    def x(): pass\n    def y(): pass\n"},
  };
  RepoIndex r = merge_snapshot(snapshot_of(sources));
  const auto& local = r.files[1].scopes[1].local_functions();
  EXPECT_FALSE(test::at(local, "x").has_value());
  EXPECT_EQ(test::at(local, "y"), FunctionId(4));
}

TEST(Merge, TopLevelMapDowngrades) {
  Sources sources = {
      {"store.py",
       "import os\n"
       "from paths import basename\n"
       "def load(): pass\n"
       "def load(): pass\n"
       "def save(): pass\n"
       "def basename(): pass\n"
       "class Config: pass\n"
       "TIMEOUT = 30\n"
       "TIMEOUT = 40\n"
       "DEBUG = False\n"
       "state = make()\n"
       "os = None\n"},
  };
  RepoIndex r = merge_snapshot(snapshot_of(sources));
  ASSERT_EQ(r.files.size(), 1u);
  const auto& map = r.files[0].top_level_map;
  auto entry = [&](const std::string& name) {
    const auto& e = test::at(map, name);
    return std::to_string(int(e.kind)) + "/" + std::to_string(e.id);
  };
  EXPECT_EQ(entry("load"), "3/0");  // defined twice: Variable, the first id stays
  EXPECT_EQ(entry("save"), "1/2");
  EXPECT_EQ(entry("basename"), "3/3");  // defined and imported
  EXPECT_EQ(entry("Config"), "0/0");
  EXPECT_EQ(test::at(map, "TIMEOUT").kind, TopLevelKind::Variable);
  EXPECT_EQ(test::at(map, "DEBUG").kind, TopLevelKind::Constant);
  EXPECT_EQ(test::at(map, "state").kind, TopLevelKind::Variable);
  EXPECT_EQ(test::at(map, "os").kind, TopLevelKind::Variable);
  EXPECT_EQ(map.size(), 8u);
  // The file's own records keep their per-file form.
  EXPECT_EQ(r.files[0].imports.size(), 2u);
}

TEST(Merge, NameSetsAndUnindexedWords) {
  Sources sources = {
      {"a.py", "__all__ = ['fetch']\ngetattr(mod, 'attr')\nRegistry.register(Impl)\ngetattr(mod, name)\n"},
      {"gen.py", "# DO NOT EDIT\ndef helper_gen(): pass\n"},
      {"broken.py", "def kept_by_broken(:\n"},
      {"b.py", "x = {'key': handler}\ngetattr(other, n)\n"},
  };
  RepoIndex r = merge_snapshot(snapshot_of(sources));
  ASSERT_EQ(r.files.size(), 2u);
  EXPECT_EQ(test::sorted_texts(r.all_names), std::vector<std::string>{"fetch"});
  EXPECT_EQ(test::sorted_texts(r.string_names), (std::vector<std::string>{"attr", "key"}));
  EXPECT_EQ(test::sorted_texts(r.registered_names), std::vector<std::string>{"Registry"});
  EXPECT_TRUE(r.value_uses.count("Impl") && r.value_uses.count("handler") && r.value_uses.count("mod"));
  EXPECT_TRUE(r.unindexed_words.count("helper_gen") && r.unindexed_words.count("kept_by_broken"));
  for (const auto& f : r.files) EXPECT_FALSE(mentions_word(f.mentions, "helper_gen"));
  ASSERT_EQ(r.getattr_sites.size(), 2u);
  EXPECT_EQ(r.getattr_sites[0].first, 0u);
  EXPECT_EQ(r.getattr_sites[1].first, 1u);
  EXPECT_EQ(test::show(r.getattr_sites[1].second.target), "other");
}

TEST(Merge, SameResultWhateverTheIndexingOrder) {
  Sources sources;
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    sources.emplace_back(
        numbered("pkg/m{n}.py", n),
        numbered("from . import m{n}\nclass K{n}(Base):\n    def run(self):\n        return self.go({n})\n"
                 "def f{n}():\n    return K{n}().run()\n",
                 n));
  }
  std::string forward = dump(merge_snapshot(snapshot_of(sources, 1)));
  std::reverse(sources.begin(), sources.end());
  std::string backward = dump(merge_snapshot(snapshot_of(sources, 4)));
  EXPECT_EQ(forward, backward);
}

TEST(Merge, SnapshotIsLeftIntactForASecondMerge) {
  Snapshot s = snapshot_of({{"a.py", "def f(): pass\n"}, {"b.py", "def g(): f()\n"}});
  std::string first = dump(merge_snapshot(s));
  EXPECT_TRUE(s.files.at("a.py")->top_level_map.empty());
  EXPECT_EQ(s.files.at("b.py")->functions[0].file, 0u);
  EXPECT_EQ(dump(merge_snapshot(s)), first);
}

TEST(Merge, ConsumingMergeMovesOnlyWhatNoOtherSnapshotShares) {
  Sources sources = {{"a.py", "class A:\n    def m(self): self.m()\n"},
                     {"b.py", "from a import A\nX = 1\ndef g(k=X): A().m(k)\n__all__ = ['g']\n"},
                     {"gen.py", "# DO NOT EDIT\nword_of_gen = 1\n"}};
  Snapshot current = snapshot_of(sources);
  std::string copied = dump(merge_snapshot(current));
  // Like diff mode's base run: a second snapshot sharing all but one record with the first.
  Snapshot base = current;
  base.files["b.py"] = std::make_shared<FileIndex>(must_index("def g(): pass\n", SnippetOptions{"b.py"}));
  std::string base_copied = dump(merge_snapshot(base));
  EXPECT_EQ(dump(merge_snapshot(std::move(base))), base_copied);
  // NOLINTNEXTLINE(bugprone-use-after-move): emptying what it consumes is the promise under test
  EXPECT_TRUE(base.files.empty());
  // The shared records were copied, not moved: the first snapshot still merges as before.
  EXPECT_EQ(current.files.at("a.py")->functions.size(), 1u);
  EXPECT_EQ(dump(merge_snapshot(std::move(current))), copied);
}

// Diff mode's two states: the current one, and the base one that shares every record but a
// changed file's, lacks an added file and still has a deleted one.
struct TwoStates {
  Snapshot current;
  Snapshot base;
};
TwoStates two_states(const std::string& changed, const std::string& added, const std::string& deleted) {
  Sources sources = {{"lib.py", "class A:\n    def m(self): self.m()\n"},
                     {"main.py", "from lib import A\nX = 1\ndef g(k=X): A().m(k)\n__all__ = ['g']\n"},
                     {changed, "from lib import A\nclass B(A):\n    def m(self): return go(1)\n"},
                     {added, "def go(n): return n\n"},
                     {"gen.py", "# DO NOT EDIT\nword_of_gen = 1\n"}};
  TwoStates s{snapshot_of(sources), {}};
  s.base = s.current;
  s.base.files.erase(added);
  s.base.files[changed] = std::make_shared<FileIndex>(
      must_index("class C:\n    def m(self): return go(2)\n__all__ = ['C']\n", SnippetOptions{changed}));
  s.base.files[deleted] = std::make_shared<FileIndex>(must_index("def go(n): return n\n", SnippetOptions{deleted}));
  return s;
}

TEST(Merge, StatesStandOnOneMergeOfTheSharedRecords) {
  // Changed paths sorting after the shared ones keep every id of a merge of the whole state.
  TwoStates s = two_states("x.py", "y.py", "z.py");
  const std::string current_alone = dump(merge_snapshot(s.current));
  const std::string base_alone = dump(merge_snapshot(s.base));
  std::weak_ptr<FileIndex> shared_record = s.current.files.at("lib.py");
  std::weak_ptr<FileIndex> own_record = s.base.files.at("x.py");

  MergedStates states = merge_states(std::move(s.current), std::move(s.base));
  EXPECT_EQ(dump(states.current), current_alone);
  EXPECT_EQ(dump(states.base), base_alone);
  // The shared records are one copy, read by both; the snapshots' shares are all gone.
  ASSERT_EQ(qualified_name(states.current, states.current.functions[0]), "A.m");
  EXPECT_EQ(&states.current.functions[0], &states.base.functions[0]);
  EXPECT_EQ(&states.current.files[1], &states.base.files[1]);
  EXPECT_TRUE(shared_record.expired());
  EXPECT_TRUE(own_record.expired());
}

TEST(Merge, OwnRecordsOfAStateFollowTheSharedOnes) {
  // A changed path sorting first is numbered after the shared files all the same.
  TwoStates s = two_states("a.py", "b.py", "c.py");
  MergedStates states = merge_states(std::move(s.current), std::move(s.base));
  auto paths = [](const RepoIndex& r) {
    std::vector<std::string> out;
    for (const FileRecord& f : r.files) out.push_back(f.path);
    return out;
  };
  EXPECT_EQ(paths(states.current), (std::vector<std::string>{"lib.py", "main.py", "a.py", "b.py"}));
  EXPECT_EQ(paths(states.base), (std::vector<std::string>{"lib.py", "main.py", "a.py", "c.py"}));
  // Every rebased id of an own record points to a record of its own file.
  for (const RepoIndex* r : {&states.current, &states.base}) {
    for (const FunctionDef& fn : r->functions) {
      if (fn.class_id) {
        EXPECT_EQ(r->classes[*fn.class_id].file, fn.file) << qualified_name(*r, fn);
      }
      if (fn.body_call) {
        EXPECT_EQ(r->calls[*fn.body_call].file, fn.file) << qualified_name(*r, fn);
      }
    }
    for (const FileRecord& f : r->files) {
      for (const auto& [name, entry] : f.top_level_map) {
        if (entry.kind == TopLevelKind::Function) {
          EXPECT_EQ(r->functions[entry.id].name, name);
        } else if (entry.kind == TopLevelKind::Class) {
          EXPECT_EQ(r->classes[entry.id].name, name);
        }
      }
    }
  }
  EXPECT_EQ(states.current.classes[*states.current.functions[2].class_id].name, "B");
  EXPECT_EQ(states.base.classes[*states.base.functions[2].class_id].name, "C");
  // Each state's name sets hold the shared names and its own, not the other state's.
  EXPECT_EQ(test::sorted_texts(states.current.all_names), (std::vector<std::string>{"g"}));
  EXPECT_EQ(test::sorted_texts(states.base.all_names), (std::vector<std::string>{"C", "g"}));
  EXPECT_EQ(states.base.all_names.count(std::string_view("C")), 1u);
  EXPECT_EQ(states.current.all_names.count(std::string_view("C")), 0u);
  EXPECT_EQ(states.current.unindexed_words.count(std::string_view("word_of_gen")), 1u);
}

}  // namespace
}  // namespace lw
