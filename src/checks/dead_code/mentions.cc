#include "checks/dead_code/mentions.h"

namespace lw {

MentionMap gather_mentions(const RepoIndex& index, const std::vector<FunctionId>& candidates) {
  MentionMap map;
  if (candidates.empty()) return map;
  for (FunctionId id : candidates) map.try_emplace(index.functions[id].name);
  // Walk each file's mentions once, whatever the number of candidates.
  for (FileId file = 0; file < index.files.size(); ++file) {
    for (const Mention& m : index.files[file].mentions) {
      auto it = map.find(m.word);
      if (it != map.end()) it->second.push_back({file, m.lines, m.lines.empty()});
    }
  }
  return map;
}

}  // namespace lw
