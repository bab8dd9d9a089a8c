#include "checks/pass_through/forward.h"

#include "checks/exempt.h"
#include "checks/pass_through/wrapper.h"

namespace lw {

std::optional<Forward> forward_candidate(const Callers& callers, FunctionId id) {
  const RepoIndex& index = callers.index();
  const FunctionDef& f = index.functions[id];
  if (!f.body_call) return std::nullopt;
  const CallSite& call = index.calls[*f.body_call];
  const CallTarget classified = callers.classify_call(call);
  const auto* resolved = std::get_if<call_target::Resolved>(&classified);
  if (!resolved || resolved->function == id || call.has_splat) return std::nullopt;
  const FunctionDef& target = index.functions[resolved->function];
  // Making an instance is not forwarding.
  if (target.name == "__init__") return std::nullopt;
  // A public name in front of a private one is the module's interface, not an extra hop.
  if (!is_private_name(f.name) && is_private_name(target.name)) return std::nullopt;

  const WrapperShape shape = wrapper_shape(f);
  size_t extras = 0;
  bool constant = false;
  for (const auto& arg : call.args()) {
    if (passes_through(arg.value, shape)) continue;
    ++extras;
    if (is_constant_name(arg.value)) {
      constant = true;
    } else if (!is_short_literal(arg.value)) {
      return std::nullopt;
    }
  }
  // A private wrapper may pin one constant; more, or a public one, is an API of its own.
  if (constant && (extras != 1 || !is_private_name(f.name))) return std::nullopt;

  Forward out;
  out.target = resolved->function;
  out.binds_constant = constant;
  out.same_arguments = same_arguments(call, shape);
  const auto* super_call = std::get_if<callee::SuperMethod>(&call.callee);
  out.super_delegation = super_call && super_call->name == f.name && out.same_arguments;
  return out;
}

}  // namespace lw
