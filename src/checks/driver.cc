// The check driver: the four checks in their fixed order, each with freshly built tables.
#include "checks/driver.h"

#include <algorithm>

#include "callers/callers.h"
#include "checks/exempt.h"
#include "const_param/const_param.h"
#include "dead_code/dead_code.h"
#include "one_impl/one_impl.h"
#include "pass_through/pass_through.h"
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
  CheckConfig cfg{&config, GlobSet(config.public_)};
  std::vector<Finding> out;
  if (!disabled(config, kCheckIds[0])) {
    Resolver resolver(index);
    append_sorted(out, run_one_impl(index, resolver, cfg));
  }
  // The callers table is built for each check and dropped with it.
  if (!disabled(config, kCheckIds[1])) {
    Callers callers(index);
    append_sorted(out, run_const_param(callers, cfg));
  }
  if (!disabled(config, kCheckIds[2])) {
    Callers callers(index);
    EntryPointSet entry_points = build_entry_point_set(callers.resolver(), facts.entry_points);
    append_sorted(out, run_pass_through(callers, cfg, entry_points));
  }
  if (!disabled(config, kCheckIds[3])) {
    Callers callers(index);
    EntryPointSet entry_points = build_entry_point_set(callers.resolver(), facts.entry_points);
    append_sorted(out, run_dead_code(callers, cfg, facts, entry_points));
  }
  sort_findings(out);
  return out;
}

}  // namespace lw
