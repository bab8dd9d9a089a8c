// A file's indexing outcome as bytes, for the index cache: its records, or its words.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "index/index_file.h"

namespace lw {

// Bumped whenever the bytes written for a record change: a field added, removed or reordered
// in records.h, or a new kind of outcome. Caches of another version are ignored.
inline constexpr uint32_t kRecordFormatVersion = 8;

// The outcome's bytes. A FileIndex is stored without its path and arena: the reader supplies
// both.
std::string encode_outcome(const FileOutcome& outcome);

// The outcome the bytes hold, its records kept by `arena`, as the file at `path`; none when
// the bytes are not a well-formed outcome (every count, index and id is checked, so that bytes
// from anywhere can do no harm beyond a wrong answer).
std::optional<FileOutcome> decode_outcome(std::string_view bytes, const std::shared_ptr<Arena>& arena,
                                          const std::string& path);

}  // namespace lw
