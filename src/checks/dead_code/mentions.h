// Where the candidates' names are mentioned, gathered in one pass over the index.
#pragma once

#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "index/records.h"

namespace lw {

struct FileMentions {
  FileId file = 0;
  LineList lines;  // the file's own mention lines, not copied
  // Mentioned in production code on lines not kept: never the lines of a function of the file.
  bool without_lines = false;
};

// Candidate name -> its mentions, files ascending. Keys and lines point into the RepoIndex.
using MentionMap = std::unordered_map<std::string_view, std::vector<FileMentions>>;

MentionMap gather_mentions(const RepoIndex& index, const std::vector<FunctionId>& candidates);

}  // namespace lw
