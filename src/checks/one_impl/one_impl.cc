/*
 * Builds the class facts once, judges every class in index order against them, and returns the
 * findings sorted.
 */
#include "checks/one_impl/one_impl.h"

#include "checks/one_impl/check_class.h"
#include "checks/one_impl/class_facts.h"

namespace lw {

std::vector<Finding> run_one_impl(const RepoIndex& index, const Resolver& resolver, const CheckConfig& cfg) {
  ClassFacts facts = build_class_facts(index, resolver);
  std::vector<Finding> out;
  for (ClassId c = 0; c < index.classes.size(); ++c) {
    if (auto f = check_class(facts, cfg, c)) out.emplace_back(std::move(*f));
  }
  sort_findings(out);
  return out;
}

}  // namespace lw
