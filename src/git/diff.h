// The git diff reader: the base-ref content of every file the working tree changed.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lw {

struct Hunk {
  uint32_t new_start = 0;
  uint32_t new_count = 0;
  std::vector<std::string> removed_lines;
};

struct FileDiff {
  std::optional<std::string> old_path;
  std::optional<std::string> new_path;
  std::vector<Hunk> hunks;
};

// Repository-relative path -> full text at the base ref.
using BaseTexts = std::map<std::string, std::string>;

// Parses `git diff --unified=0` output (already decoded as UTF-8). A name git quoted keeps its
// own bytes, UTF-8 or not.
std::vector<FileDiff> parse_diff(std::string_view diff);

// The base text of one section given the file's current text (empty for a deleted file).
std::string rebuild_base_text(const FileDiff& section, std::string_view current);

// Runs git in `root` against `ref` and rebuilds every changed file's base text.
Result<BaseTexts> read_base_texts(const std::string& root, const std::string& ref);

}  // namespace lw
