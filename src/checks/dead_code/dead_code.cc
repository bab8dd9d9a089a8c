/*
 * Runs the dead-code check: selects candidates, gathers mentions of their names in one pass,
 * builds a finding for each candidate and sorts the result.
 */
#include "checks/dead_code/dead_code.h"

#include "checks/dead_code/candidates.h"
#include "checks/dead_code/dead_code_finding.h"
#include "checks/dead_code/mentions.h"

namespace lw {

std::vector<Finding> run_dead_code(const Callers& callers, const CheckConfig& cfg, const RepositoryFacts& facts,
                                   const EntryPointSet& entry_points) {
  const RepoIndex& index = callers.index();
  std::vector<FunctionId> candidates = select_candidates(index, callers, cfg, facts, entry_points);
  // The map is keyed by candidate names only, so it is gathered after selection.
  MentionMap mentions = gather_mentions(index, candidates);
  std::vector<Finding> out;
  for (FunctionId id : candidates) {
    if (auto f = build_finding(index, mentions, id)) out.emplace_back(std::move(*f));
  }
  sort_findings(out);
  return out;
}

}  // namespace lw
