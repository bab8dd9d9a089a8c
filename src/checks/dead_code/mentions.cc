#include "checks/dead_code/mentions.h"

namespace lw {

MentionMap gather_mentions(const RepoIndex& index, const std::vector<FunctionId>& candidates) {
  MentionMap map;
  if (candidates.empty()) return map;
  for (FunctionId id : candidates) map.try_emplace(index.functions[id].name);
  // Walk each file's mentions once, whatever the number of candidates.
  for (FileId file = 0; file < index.files.size(); ++file) {
    const MentionTable& mentions = index.files[file].mentions;
    for (const auto& [word, lines] : mentions.with_lines) {
      auto it = map.find(word);
      if (it != map.end()) it->second.push_back({file, lines});
    }
    for (Atom word : mentions.without_lines) {
      auto it = map.find(word);
      if (it != map.end()) it->second.push_back({file, LineList(), true});
    }
  }
  return map;
}

}  // namespace lw
