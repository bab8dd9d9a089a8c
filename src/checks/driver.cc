// The check driver: the four checks, their findings joined in the checks' fixed order.
#include "checks/driver.h"

#include <algorithm>
#include <thread>

#include "callers/callers.h"
#include "checks/exempt.h"
#include "checks/const_param/const_param.h"
#include "checks/dead_code/dead_code.h"
#include "checks/one_impl/one_impl.h"
#include "checks/pass_through/pass_through.h"
#include "resolve/resolver.h"

namespace lw {

namespace {

bool disabled(const Config& config, const char* check) {
  return std::find(config.disable.begin(), config.disable.end(), check) != config.disable.end();
}

// Each check's findings are sorted on their own before joining the list, so that the final
// stable sort keeps findings at one place in check order.
void append_sorted(std::vector<Finding>& out, std::vector<Finding> findings) {
  sort_findings(findings);
  out.insert(out.end(), std::make_move_iterator(findings.begin()), std::make_move_iterator(findings.end()));
}

}  // namespace

std::vector<Finding> run_checks(const RepoIndex& index, const Config& config, const RepositoryFacts& facts) {
  const CheckConfig cfg{&config, GlobSet(config.public_)};
  const bool one_impl = !disabled(config, kCheckIds[0]);
  const bool const_param = !disabled(config, kCheckIds[1]);
  const bool pass_through = !disabled(config, kCheckIds[2]);
  const bool dead_code = !disabled(config, kCheckIds[3]);

  // Every table is read-only once built and every check a pure function of them, so the
  // checks run side by side and one callers table serves the three that need it. Each check's
  // findings keep their own list, joined below in check order: the result never depends on
  // which finished first.
  std::vector<Finding> found[4];
  std::thread one_impl_run;
  if (one_impl) one_impl_run = std::thread([&] { found[0] = run_one_impl(index, Resolver(index), cfg); });
  if (const_param || pass_through || dead_code) {
    const Callers callers(index);
    const EntryPointSet entry_points = pass_through || dead_code
                                           ? build_entry_point_set(callers.resolver(), facts.entry_points)
                                           : EntryPointSet{};
    std::thread const_param_run;
    if (const_param) const_param_run = std::thread([&] { found[1] = run_const_param(callers, cfg); });
    if (pass_through) found[2] = run_pass_through(callers, cfg, entry_points);
    if (dead_code) found[3] = run_dead_code(callers, cfg, facts, entry_points);
    if (const_param_run.joinable()) const_param_run.join();
  }
  if (one_impl_run.joinable()) one_impl_run.join();

  std::vector<Finding> out;
  for (auto& findings : found) append_sorted(out, std::move(findings));
  sort_findings(out);
  return out;
}

}  // namespace lw
