// Merging the per-file records of one snapshot into the repository index.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/text.h"
#include "index/records.h"

namespace lw {

// The per-file records of one state of the repository, keyed by repository-relative path.
// Records are shared so that diff mode's base snapshot can reuse the current one's; they are
// not changed while shared.
struct Snapshot {
  std::map<std::string, std::shared_ptr<FileIndex>> files;
  std::map<std::string, std::shared_ptr<WordSet>> unindexed;  // Python files without an index
};

// Ids are rebased in ascending path order, so the result does not depend on how the
// records were produced. The snapshot is left as it was.
RepoIndex merge_snapshot(const Snapshot& snapshot);

// The same, consuming the snapshot: a record that no other snapshot shares is moved into the
// index rather than copied, and released as soon as it is.
RepoIndex merge_snapshot(Snapshot&& snapshot);

// Diff mode's two states of the repository, indexed.
struct MergedStates {
  RepoIndex current;
  RepoIndex base;
};

// Both states, consuming their snapshots. The records both hold (one record under the same
// path) are merged once, into a lower index that both states' indexes continue; each then
// appends only its own files, numbered after the shared ones. Every id but those is the same
// in both states, and no shared record is ever copied.
MergedStates merge_states(Snapshot&& current, Snapshot&& base);

}  // namespace lw
