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

// The same, consuming a snapshot whose records another thread may be merging at the same
// time: every record is only read and copied, and this snapshot's share of it is dropped as
// soon as it is, so that two merges side by side never hold three copies of the records.
RepoIndex merge_shared_snapshot(Snapshot&& snapshot);

}  // namespace lw
