// The run pipeline: configuration, git, walk, parallel indexing, merge, checks and, in diff
// mode, a second run over the base state that decides which findings the changes introduced.
#include "main/pipeline.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include <cstdlib>
#include <filesystem>

#include "base/heap.h"
#include "base/pool.h"
#include "base/writer.h"
#include "cache/index_cache.h"
#include "checks/driver.h"
#include "config/config.h"
#include "config/test_paths.h"
#include "git/diff.h"
#include "index/call_filter.h"
#include "index/index_file.h"
#include "index/merge.h"
#include "index/module_set.h"
#include "report/check_id.h"
#include "report/terminal_text.h"
#include "walk/walk.h"

namespace lw {

namespace {

// What every per-file task of one run shares, read-only.
struct IndexInputs {
  std::vector<std::string> source_roots;
  GlobSet test_paths;
  IndexCache cache;
  // Of both states in diff mode: a call into a module either holds is followed in both.
  ModuleSet modules;
  IndexContext context() const { return IndexContext{&source_roots, &test_paths}; }
};

constexpr const char* kCacheDirVariable = "LOPWICK_CACHE_DIR";
constexpr const char* kDefaultCacheDir = ".lopwick_cache";

// Where the index cache lives: none with --no-cache, else $LOPWICK_CACHE_DIR (relative to the
// current directory), else the `cache-dir` key (relative to the root), else .lopwick_cache/ in
// the root, which the walk skips like every hidden folder.
std::optional<std::string> cache_dir(const Cli& cli, const Config& config, const RepositoryRoot& root) {
  namespace fs = std::filesystem;
  if (cli.no_cache) return std::nullopt;
  std::error_code ec;
  if (const char* env = std::getenv(kCacheDirVariable); env != nullptr && *env != '\0') {
    fs::path dir = fs::absolute(env, ec);
    if (ec) return std::nullopt;
    return dir.lexically_normal().string();
  }
  fs::path dir = fs::path(root) / (config.cache_dir ? fs::path(*config.cache_dir) : fs::path(kDefaultCacheDir));
  return dir.lexically_normal().string();
}

// The error names a file of the repository: a control character in its name (an escape
// sequence, a newline) must neither act on the terminal nor split the warning in two.
void warn(std::string_view prefix, const Error& error) {
  std::string line(prefix);
  append_terminal_safe(line, error.chain());
  line += '\n';
  write_fd(2, line);
}

// A file's outcome as the run holds it until the merge: its index without the calls no check
// follows, as the snapshot takes it, and its cache entry when there is a cache to save. Every
// file's is alive at once at the end of indexing, when the index is nearly whole: a few words
// each rather than the records' shells, copied once more into the snapshot, and an entry.
struct HeldOutcome {
  std::variant<std::shared_ptr<FileIndex>, std::shared_ptr<WordSet>, std::unique_ptr<IndexFailure>> outcome;
  std::unique_ptr<CacheEntry> entry;  // null with the cache off
};

HeldOutcome held_until_merge(CachedOutcome&& cached, const IndexInputs& inputs) {
  HeldOutcome out;
  if (inputs.cache.enabled()) out.entry = std::make_unique<CacheEntry>(std::move(cached.entry));
  if (auto* index = std::get_if<FileIndex>(&cached.outcome)) {
    drop_calls_reaching_nothing(*index, inputs.modules);
    out.outcome = std::make_shared<FileIndex>(std::move(*index));
  } else if (auto* generated = std::get_if<Generated>(&cached.outcome)) {
    out.outcome = std::make_shared<WordSet>(std::move(generated->words));
  } else {
    out.outcome = std::make_unique<IndexFailure>(std::move(std::get<IndexFailure>(cached.outcome)));
  }
  return out;
}

// The modules of the walked Python files, and in diff mode those of the base texts too.
ModuleSet repository_modules(const RepositoryFacts& facts, const BaseChanges& changes,
                             const std::vector<std::string>& source_roots) {
  std::vector<std::string> paths;
  paths.reserve(facts.python_files.size() + changes.texts.size());
  for (const auto& file : facts.python_files) paths.push_back(file.path);
  for (const auto& [path, text] : changes.texts) paths.push_back(path);
  return ModuleSet(paths, source_roots);
}

// Files at least this large are indexed first, largest first. A parse tree takes some forty
// times the bytes of its text while its file is indexed: two such trees at once near the end,
// on top of an index almost complete, would be the peak of the run.
constexpr uint64_t kEarlyFileBytes = 64 << 10;

// The order to index `files` in: the large ones by size, largest first, then the rest in walk
// order. Only when a file is indexed changes: outcomes are kept in walk order.
std::vector<size_t> indexing_order(const std::vector<PythonFile>& files) {
  std::vector<size_t> order(files.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto late =
      std::stable_partition(order.begin(), order.end(), [&](size_t i) { return files[i].size >= kEarlyFileBytes; });
  std::stable_sort(order.begin(), late, [&](size_t a, size_t b) { return files[a].size > files[b].size; });
  return order;
}

// Indexes every walked Python file on the pool and builds the snapshot in walk order; the
// warnings of files left out are printed here, on the calling thread, in that order.
// The outcomes' cache entries are moved to `kept`.
Snapshot index_current(const RepositoryFacts& facts, const IndexInputs& inputs, unsigned workers,
                       std::vector<CacheEntry>& kept) {
  const auto& files = facts.python_files;
  IndexContext ctx = inputs.context();
  const std::vector<size_t> order = indexing_order(files);
  std::vector<HeldOutcome> outcomes = parallel_map<HeldOutcome>(
      files.size(), workers, [] { return PythonParser(); },
      [&](PythonParser& parser, size_t k) {
        const PythonFile& file = files[order[k]];
        return held_until_merge(index_file_cached(inputs.cache, parser, ctx, full_path(facts, file), file.path),
                                inputs);
      });
  std::vector<HeldOutcome*> in_walk_order(files.size());
  for (size_t k = 0; k < order.size(); ++k) in_walk_order[order[k]] = &outcomes[k];
  if (inputs.cache.enabled()) kept.reserve(kept.size() + files.size());
  Snapshot snapshot;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& path = files[i].path;
    if (in_walk_order[i]->entry) kept.push_back(std::move(*in_walk_order[i]->entry));
    auto& outcome = in_walk_order[i]->outcome;
    if (auto* index = std::get_if<std::shared_ptr<FileIndex>>(&outcome)) {
      snapshot.files[path] = std::move(*index);
    } else if (auto* words = std::get_if<std::shared_ptr<WordSet>>(&outcome)) {
      snapshot.unindexed[path] = std::move(*words);
    } else {
      IndexFailure& failure = *std::get<std::unique_ptr<IndexFailure>>(outcome);
      warn("lopwick: skipped: ", failure.error);
      if (failure.words) snapshot.unindexed[path] = std::make_shared<WordSet>(std::move(*failure.words));
    }
  }
  return snapshot;
}

// The repository as it was at the base ref: the current records minus the changed paths (a
// renamed file's new path and the paths that cannot be read included), plus the base texts
// of the changed files the walk would have indexed. A base text that cannot be indexed adds
// nothing and says nothing: the current run already warned or will.
Snapshot base_snapshot(const Snapshot& current, const BaseChanges& changes, const WalkOutput& walk,
                       const GlobSet& exclude, const IndexInputs& inputs, unsigned workers,
                       std::vector<CacheEntry>& kept) {
  Snapshot base = current;
  auto drop = [&base](const std::string& path) {
    base.files.erase(path);
    base.unindexed.erase(path);
  };
  for (const auto& [old_path, new_path] : changes.renames) drop(new_path);
  for (const std::string& path : changes.unreadable) drop(path);
  std::vector<const std::pair<const std::string, std::string>*> to_index;
  for (const auto& entry : changes.texts) {
    drop(entry.first);
    // A changed file below a hidden or ignored directory is not part of the current run
    // either; indexing it only here would make its calls look removed.
    if (is_python_path(entry.first) && would_walk(walk, exclude, entry.first)) to_index.push_back(&entry);
  }
  IndexContext ctx = inputs.context();
  std::vector<HeldOutcome> outcomes = parallel_map<HeldOutcome>(
      to_index.size(), workers, [] { return PythonParser(); },
      [&](PythonParser& parser, size_t i) {
        return held_until_merge(index_text_cached(inputs.cache, parser, ctx, to_index[i]->first, to_index[i]->second),
                                inputs);
      });
  for (size_t i = 0; i < outcomes.size(); ++i) {
    if (outcomes[i].entry) kept.push_back(std::move(*outcomes[i].entry));
    if (auto* index = std::get_if<std::shared_ptr<FileIndex>>(&outcomes[i].outcome)) {
      base.files[to_index[i]->first] = std::move(*index);
    }
  }
  return base;
}

// Consumes the snapshot: the records it alone holds move into the index instead of being copied.
std::vector<Finding> check_snapshot(Snapshot&& snapshot, const Config& config, const RepositoryFacts& facts) {
  RepoIndex index = merge_snapshot(std::move(snapshot));
  // What the merge frees of the file records (each file's own shell and the tables it
  // rebuilds) was made on the indexing workers' heaps, which the checks' allocations on this
  // thread never reuse.
  return_freed_pages();
  return run_checks(index, config, facts);
}

// The checks over the current state, and in diff mode over the base state too, keeping the
// findings the base does not have.
std::vector<Finding> check_states(bool all, Snapshot&& current, Snapshot&& base, const BaseChanges& changes,
                                  const Config& config, const RepositoryFacts& facts, unsigned workers) {
  if (all) return check_snapshot(std::move(current), config, facts);

  // The two states share the records of every unchanged file, merged once; they are checked
  // side by side when there is a second core.
  MergedStates states = merge_states(std::move(current), std::move(base));
  std::vector<Finding> base_findings;
  std::vector<Finding> findings;
  if (resolve_workers(workers) > 1) {
    std::thread base_run([&] { base_findings = run_checks(states.base, config, facts); });
    findings = run_checks(states.current, config, facts);
    base_run.join();
  } else {
    base_findings = run_checks(states.base, config, facts);
    findings = run_checks(states.current, config, facts);
  }
  std::set<FindingKey> base_keys;
  for (const Finding& f : base_findings) {
    FindingKey key = finding_key(f);
    // A renamed file's findings were there before, under its old path.
    if (auto renamed = changes.renames.find(key.path); renamed != changes.renames.end()) key.path = renamed->second;
    base_keys.insert(std::move(key));
  }
  if (base_keys.empty()) return findings;
  std::vector<Finding> introduced;
  for (Finding& f : findings) {
    if (base_keys.count(finding_key(f)) == 0) introduced.push_back(std::move(f));
  }
  return introduced;
}

// The findings of the run, with the configuration already read: every finding with --all, else
// those the changes introduced.
Result<std::vector<Finding>> find_introduced(const Cli& cli, const RepositoryRoot& root, const Config& config,
                                             const PipelineOptions& options) {
  // In diff mode git and the walk run side by side: git's time is hidden behind the walk's.
  // When git fails or finds nothing changed, the walk is stopped and its output dropped.
  std::optional<Result<BaseChanges>> read;
  std::atomic<bool> walk_not_needed{false};
  std::jthread git;  // joined on every way out
  if (!cli.all) {
    git = std::jthread([&] {
      read = read_base_changes(root, cli.base.value_or("HEAD"));
      if (!*read || read->value().empty()) walk_not_needed = true;
    });
  }
  GlobSet exclude(config.exclude);
  Result<WalkOutput> walk = walk_repository(root, exclude, options.workers, &walk_not_needed);
  BaseChanges changes;
  if (git.joinable()) {
    git.join();
    if (!*read) return read->error();
    changes = std::move(read->value());
    // Nothing changed: nothing can have been introduced, and nothing needs reading.
    if (changes.empty()) return std::vector<Finding>{};
  }
  if (!walk) return walk.error();
  for (const Error& warning : walk->warnings) warn("lopwick: skipped entry points: ", warning);
  const RepositoryFacts& facts = walk->facts;

  const std::vector<std::string> test_paths =
      test_path_globs(config.test_paths, config.pytest_dirs, config.extend_test_paths);
  IndexInputs inputs{source_roots(facts), GlobSet(test_paths), IndexCache(), ModuleSet()};
  inputs.modules = repository_modules(facts, changes, inputs.source_roots);
  if (std::optional<std::string> dir = cache_dir(cli, config, root)) {
    inputs.cache = IndexCache::open(std::move(*dir), index_inputs_fingerprint(inputs.source_roots, test_paths));
  }
  std::vector<CacheEntry> kept;
  Snapshot current = index_current(facts, inputs, options.workers, kept);
  Snapshot base;
  if (!cli.all) base = base_snapshot(current, changes, *walk, exclude, inputs, options.workers, kept);
  // The cache is written on a thread of its own while the checks run; its warning, if any,
  // comes after. The opened cache file, which the entries still unchanged are copied from, and
  // the new entries are let go as soon as it is written.
  std::optional<Error> not_saved;
  std::thread saver;
  if (inputs.cache.enabled()) {
    saver = std::thread([&] {
      if (Status saved = inputs.cache.save(std::move(kept)); !saved) not_saved = saved.take_error();
      inputs.cache = IndexCache();
    });
  }
  std::vector<Finding> findings =
      check_states(cli.all, std::move(current), std::move(base), changes, config, facts, options.workers);
  if (saver.joinable()) saver.join();
  if (not_saved) warn("lopwick: ", *not_saved);
  return findings;
}

}  // namespace

Result<RunOutcome> run_pipeline(const Cli& cli, const RepositoryRoot& root, const PipelineOptions& options) {
  Result<Config> config = load_config(root);
  if (!config) return config.error();
  if (cli.select) select_checks(*config, *cli.select);
  const bool checked =
      std::any_of(std::begin(kAllChecks), std::end(kAllChecks), [&](CheckId id) { return is_enabled(*config, id); });
  Result<std::vector<Finding>> findings = find_introduced(cli, root, *config, options);
  if (!findings) return findings.error();
  return RunOutcome{std::move(*findings), checked};
}

}  // namespace lw
