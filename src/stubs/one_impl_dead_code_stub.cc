// Placeholder for the one-impl and dead-code checks. Deleted when they land.
#include "dead_code/dead_code.h"
#include "one_impl/one_impl.h"

namespace lw {
std::vector<Finding> run_one_impl(const RepoIndex&, const Resolver&, const CheckConfig&) { return {}; }
std::vector<Finding> run_dead_code(const Callers&, const CheckConfig&, const RepositoryFacts&, const EntryPointSet&) {
  return {};
}
}  // namespace lw
