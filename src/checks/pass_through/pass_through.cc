// pass-through: a function that adds nothing between its callers and the code it runs. Like
// const-param it only speaks when it sees every caller: a test or example caller, an
// unresolved call that could bind to it, or a test that spells its name vetoes the finding.
#include "checks/pass_through/pass_through.h"

#include "checks/pass_through/forward.h"
#include "checks/pass_through/wrapper.h"
#include "checks/shared.h"

namespace lw {

namespace {

// The references of f, or nullopt when a caller vetoes it. Every reference returned is a
// production one, and at least one is not under the main guard.
std::optional<std::vector<CallRef>> production_references(const Callers& callers, FunctionId id) {
  const RepoIndex& index = callers.index();
  const FunctionDef& f = index.functions[id];
  const auto& refs = callers.call_refs(id);
  if (!called_outside_main_guard(index, refs)) return std::nullopt;
  // A test that spells the name reaches the function through a string.
  if (index.test_private_names.count(f.name)) return std::nullopt;
  for (const auto& r : refs)
    if (caller_role(index, r.call) != CallerRole::Production) return std::nullopt;
  return std::vector<CallRef>(refs.begin(), refs.end());
}

// An unresolved call of the same name that binds to f's parameters may be one more caller.
bool reached_by_name(const Callers& callers, const FunctionDef& f) {
  const RepoIndex& index = callers.index();
  for (CallId id : callers.by_name(f.name)) {
    const CallSite& call = index.calls[id];
    if (call.has_splat || bind_arguments(f.params, call, takes_receiver(f.method_kind))) return true;
  }
  return false;
}

// A private one-liner that does nothing a caller could not write inline.
bool is_plain_one_liner(const FunctionDef& f) {
  return is_private_name(f.name) && f.decorators.empty() && f.one_liner && !f.nested && !f.returns_bool && !f.any_param;
}

// The body renames a call that leaves the repository, handing on only what it received.
bool is_rename(const Callers& callers, const FunctionDef& f) {
  if (!is_plain_one_liner(f) || !f.body_call) return false;
  const CallSite& call = callers.index().calls[*f.body_call];
  const bool written_out =
      std::holds_alternative<callee::Plain>(call.callee) || std::holds_alternative<callee::Dotted>(call.callee);
  if (!written_out || call.has_splat) return false;
  if (std::holds_alternative<call_target::Resolved>(callers.classify_call(call))) return false;
  const WrapperShape shape = wrapper_shape(f);
  for (const auto& arg : call.args())
    if (!passes_through(arg.value, shape)) return false;
  return true;
}

// Calling the body's plain callee name at a caller would reach a local of that name instead.
bool target_shadowed(const RepoIndex& index, const FunctionDef& f, const std::vector<CallRef>& refs) {
  if (!f.body_call) return false;
  const auto* plain = std::get_if<callee::Plain>(&index.calls[*f.body_call].callee);
  if (!plain) return false;
  for (const auto& r : refs) {
    const CallSite& call = index.calls[r.call];
    const auto& scopes = index.files[call.file].scopes;
    ScopeId s = call.scope;
    // Parents are entered before their children; the step bound only guards a malformed chain.
    for (size_t steps = 0; s != 0 && s < scopes.size() && steps < scopes.size(); ++steps) {
      const Scope& scope = scopes[s];
      if (scope.kind == ScopeKind::Function && (binds(scope, plain->name) || scope.local_functions().count(plain->name)))
        return true;
      s = scope.parent;
    }
  }
  return false;
}

std::string callee_text(const Callee& callee) {
  if (const auto* p = std::get_if<callee::Plain>(&callee)) return std::string(p->name);
  if (const auto* d = std::get_if<callee::Dotted>(&callee)) return join_dotted(d->receiver) + "." + d->name;
  return "";
}

// What to write instead: the finding's form, sites and target are set.
std::string suggestion(const RepoIndex& index, const FunctionDef& f, const PassThrough& finding,
                       const std::optional<Forward>& forward) {
  const std::string sites = site_list(finding.sites);
  const std::string wrapper = qualified_name(index, f);
  if (finding.form == PassThroughForm::SingleUse) return "inline at " + sites + ", delete " + wrapper;
  const CallSite& body = index.calls[*f.body_call];  // renames and forwards have one
  if (finding.form == PassThroughForm::Rename)
    return "call " + callee_text(body.callee) + "(" + argument_text(body) + ") directly at " + sites + ", delete " +
           wrapper;
  const FunctionDef& target = index.functions[forward->target];
  if (forward->super_delegation) return "delete " + wrapper + ", " + qualified_name(index, target) + " is inherited";
  std::string call(target.name);
  if (!forward->same_arguments) {
    call += '(';
    call += argument_text(body);
    call += ')';
  }
  const char* await = f.is_async && !target.is_async ? " (drop the await)" : "";
  return "call " + call + " directly at " + sites + await + ", delete " + wrapper;
}

void check_function(const Callers& callers, FunctionId id, const CheckConfig& cfg, const EntryPointSet& entry_points,
                    std::vector<Finding>& out) {
  if (entry_points.count(id)) return;
  const RepoIndex& index = callers.index();
  const FunctionDef& f = index.functions[id];
  const std::optional<Forward> forward = forward_candidate(callers, id);
  if (is_exempt(callers, id, cfg)) return;
  // An override is needed by its class unless it only repeats what it inherits.
  if (f.class_id && callers.may_override(id) && !(forward && forward->super_delegation)) return;
  auto refs = production_references(callers, id);
  if (!refs || reached_by_name(callers, f)) return;

  const size_t callers_count = refs->size();
  PassThrough finding;
  if (forward) {
    if (forward->binds_constant && callers_count >= 3) return;
    finding.form = PassThroughForm::Forward;
  } else if (callers_count == 1 && is_plain_one_liner(f)) {
    finding.form = PassThroughForm::SingleUse;
  } else if (callers_count == 2 && is_rename(callers, f)) {
    finding.form = PassThroughForm::Rename;
  } else {
    return;
  }
  if (finding.form != PassThroughForm::SingleUse && target_shadowed(index, f, *refs)) return;

  std::vector<Site> sites;
  for (const auto& r : *refs) {
    const CallSite& call = index.calls[r.call];
    sites.push_back({index.files[call.file].path, call.line});
  }
  finding.sites = format_sites(std::move(sites));
  if (forward) {
    const FunctionDef& target = index.functions[forward->target];
    finding.target =
        TargetRef{qualified_name(index, target), index.files[target.file].path + ":" + std::to_string(target.line)};
  }
  finding.suggest = suggestion(index, f, finding, forward);

  finding.path = index.files[f.file].path;
  finding.line = f.line;
  finding.name = qualified_name(index, f);
  finding.calls = CallCounts{static_cast<uint32_t>(callers_count), 0};
  finding.keep_missing_reason = f.keep == KeepMark::MissingReason;
  out.push_back(std::move(finding));
}

}  // namespace

std::vector<Finding> run_pass_through(const Callers& callers, const CheckConfig& cfg,
                                      const EntryPointSet& entry_points) {
  std::vector<Finding> out;
  const auto count = static_cast<FunctionId>(callers.index().functions.size());
  for (FunctionId id = 0; id < count; ++id) check_function(callers, id, cfg, entry_points, out);
  return out;
}

}  // namespace lw
