// The check driver: the checks of the table below, their findings joined in table order.
#include "checks/driver.h"

#include <algorithm>
#include <iterator>
#include <thread>

#include "base/heap.h"
#include "callers/callers.h"
#include "checks/const_param/const_param.h"
#include "checks/dead_code/dead_code.h"
#include "checks/exempt.h"
#include "checks/one_impl/one_impl.h"
#include "checks/pass_through/pass_through.h"
#include "resolve/resolver.h"

namespace lw {

namespace {

// What a check reads. `callers` and `entry_points` are built only when an enabled check needs
// them, and are null for a check that does not.
struct CheckInput {
  const RepoIndex& index;
  const Resolver& resolver;
  const CheckConfig& cfg;
  const RepositoryFacts& facts;
  const Callers* callers = nullptr;
  const EntryPointSet* entry_points = nullptr;
};

enum class Needs : uint8_t {
  Index,        // the index alone: runs while the callers table is built
  Callers,      // the callers table
  EntryPoints,  // the callers table and the entry points of every pyproject.toml
};

struct CheckEntry {
  CheckId id;
  Needs needs;
  std::vector<Finding> (*run)(const CheckInput&);
};

// Every check, in the order of kAllChecks. A new check is a row here, an id in
// report/check_id.h and a finding variant in report/finding.h.
constexpr CheckEntry kChecks[] = {
    {CheckId::OneImpl, Needs::Index, [](const CheckInput& in) { return run_one_impl(in.index, in.resolver, in.cfg); }},
    {CheckId::ConstParam, Needs::Callers, [](const CheckInput& in) { return run_const_param(*in.callers, in.cfg); }},
    {CheckId::PassThrough, Needs::EntryPoints,
     [](const CheckInput& in) { return run_pass_through(*in.callers, in.cfg, *in.entry_points); }},
    {CheckId::DeadCode, Needs::EntryPoints,
     [](const CheckInput& in) { return run_dead_code(*in.callers, in.cfg, in.facts, *in.entry_points); }},
};

constexpr bool table_follows_ids() {
  if (std::size(kChecks) != kCheckCount) return false;
  for (size_t i = 0; i < kCheckCount; ++i)
    if (kChecks[i].id != kAllChecks[i]) return false;
  return true;
}
static_assert(table_follows_ids(), "kChecks lists every check once, in the order of kAllChecks");

// Each check's findings are sorted on their own before joining the list, so that the final
// stable sort keeps findings at one place in check order.
void append_sorted(std::vector<Finding>& out, std::vector<Finding> findings) {
  sort_findings(findings);
  out.insert(out.end(), std::make_move_iterator(findings.begin()), std::make_move_iterator(findings.end()));
}

}  // namespace

std::vector<Finding> run_checks(const RepoIndex& index, const Config& config, const RepositoryFacts& facts) {
  const CheckConfig cfg{&config, GlobSet(config.public_)};
  bool enabled[kCheckCount];
  bool need_callers = false;
  bool need_entry_points = false;
  for (size_t i = 0; i < kCheckCount; ++i) {
    enabled[i] = is_enabled(config, kChecks[i].id);
    if (!enabled[i]) continue;
    need_callers = need_callers || kChecks[i].needs != Needs::Index;
    need_entry_points = need_entry_points || kChecks[i].needs == Needs::EntryPoints;
  }

  // Every table is read-only once built and every check a pure function of them, so the
  // checks run side by side and one callers table serves all that need it. Each check's
  // findings keep their own list, joined below in check order: the result never depends on
  // which finished first.
  std::vector<Finding> found[kCheckCount];
  // One resolver for every check and the callers table: its tables are as large as the
  // repository's module and class lists.
  const auto resolver = std::make_shared<const Resolver>(index);
  const CheckInput index_only{index, *resolver, cfg, facts};
  std::vector<std::thread> index_runs;
  for (size_t i = 0; i < kCheckCount; ++i) {
    if (enabled[i] && kChecks[i].needs == Needs::Index)
      index_runs.emplace_back([&, i] { found[i] = kChecks[i].run(index_only); });
  }
  if (need_callers) {
    const Callers callers(index, resolver);
    // Building the table frees as much as it keeps (the classified calls before they are
    // grouped): those pages go before the checks allocate their own.
    return_freed_pages();
    const EntryPointSet entry_points =
        need_entry_points ? build_entry_point_set(callers.resolver(), facts.entry_points) : EntryPointSet{};
    const CheckInput with_callers{index, *resolver, cfg, facts, &callers, &entry_points};
    // The last of them runs on this thread.
    std::vector<size_t> pending;
    for (size_t i = 0; i < kCheckCount; ++i)
      if (enabled[i] && kChecks[i].needs != Needs::Index) pending.push_back(i);
    std::vector<std::thread> callers_runs;
    for (size_t k = 0; k + 1 < pending.size(); ++k)
      callers_runs.emplace_back([&, i = pending[k]] { found[i] = kChecks[i].run(with_callers); });
    found[pending.back()] = kChecks[pending.back()].run(with_callers);
    for (auto& t : callers_runs) t.join();
  }
  for (auto& t : index_runs) t.join();

  std::vector<Finding> out;
  for (auto& findings : found) append_sorted(out, std::move(findings));
  sort_findings(out);
  return out;
}

}  // namespace lw
