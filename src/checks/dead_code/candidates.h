// Which functions the dead-code check looks at all.
#pragma once

#include <vector>

#include "callers/callers.h"
#include "checks/exempt.h"
#include "walk/facts.h"

namespace lw {

// Functions no rule keeps alive before their mentions are counted, ascending.
std::vector<FunctionId> select_candidates(const RepoIndex& index, const Callers& callers, const CheckConfig& cfg,
                                          const RepositoryFacts& facts, const EntryPointSet& entry_points);

// `_repr_html_` and its kin, which notebooks call by name; the bare `_repr_` included.
bool is_display_hook(std::string_view name);

}  // namespace lw
