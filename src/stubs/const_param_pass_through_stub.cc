// Placeholder for the const-param and pass-through checks. Deleted when they land.
#include "const_param/const_param.h"
#include "pass_through/pass_through.h"

namespace lw {
std::optional<std::unordered_map<std::string, const ExprValue*>> bind_arguments(const std::vector<Param>&,
                                                                                 const CallSite&, bool) {
  return std::nullopt;
}
std::vector<Finding> run_const_param(const Callers&, const CheckConfig&) { return {}; }
std::vector<Finding> run_pass_through(const Callers&, const CheckConfig&, const EntryPointSet&) { return {}; }
}  // namespace lw
