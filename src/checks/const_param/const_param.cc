// const-param: reports a parameter that every caller leaves at its default, or passes the same
// literal or module constant to. It only speaks when it sees every call: each resolved call
// must bind, and the unresolved calls that may reach the function must agree.
#include "checks/const_param/const_param.h"

#include "checks/const_param/value_key.h"
#include "checks/shared.h"

namespace lw {

namespace {

using Bindings = ArgumentBindings;

// A parameter's value at one call.
struct ParamValue {
  enum class Kind {
    Key,            // a literal or a module constant
    OpaqueDefault,  // left at a default that is not comparable: equal only to itself
    NoDefault,      // left unbound without a default (only a by-name call can get here)
    NotComparable,  // passed explicitly as a variable, a call, an enum member, ...
  };
  Kind kind = Kind::NotComparable;
  ValueKey key;
};

bool same_value(const ParamValue& a, const ParamValue& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == ParamValue::Kind::Key) return a.key == b.key;
  return a.kind == ParamValue::Kind::OpaqueDefault;
}

ParamValue key_value(std::optional<ValueKey> key) {
  if (!key) return {ParamValue::Kind::NotComparable, {}};
  return {ParamValue::Kind::Key, *key};
}

// Defaults are evaluated where the function is defined, at module level.
ParamValue default_state(const Resolver& resolver, const FunctionDef& f, const Param& p) {
  if (!p.default_value) return {ParamValue::Kind::NoDefault, {}};
  auto key = value_key(resolver, *p.default_value, f.file, 0);
  if (!key) return {ParamValue::Kind::OpaqueDefault, {}};
  return {ParamValue::Kind::Key, *key};
}

// The value a call gives p: the argument bound to it, keyed where the call is written, or
// the default.
ParamValue call_value(const Resolver& resolver, const CallSite& call, const Bindings& bindings, const Param& p,
                      const ParamValue& default_value) {
  auto it = bindings.find(p.name);
  if (it == bindings.end()) return default_value;
  return key_value(value_key(resolver, it->second, call.file, call.scope));
}

struct Reference {
  const CallSite* call = nullptr;
  Bindings bindings;
};

// The references the function's parameters are judged on, or nullopt when the function is
// skipped as a whole.
std::optional<std::vector<Reference>> judged_references(const Callers& callers, FunctionId id, const CheckConfig& cfg) {
  const RepoIndex& index = callers.index();
  const FunctionDef& f = index.functions[id];
  if (is_exempt(callers, id, cfg)) return std::nullopt;
  if (f.class_id && callers.may_override(id)) return std::nullopt;
  const auto& refs = callers.call_refs(id);
  if (refs.empty()) return std::nullopt;
  if (!called_outside_main_guard(index, refs)) return std::nullopt;

  std::vector<Reference> out;
  out.reserve(refs.size());
  bool production = false;
  for (const auto& r : refs) {
    const CallSite& call = index.calls[r.call];
    auto bindings = bind_arguments(f.params, call, r.bound);
    if (!bindings) return std::nullopt;
    out.push_back({&call, std::move(*bindings)});
    production = production || caller_role(index, r.call) == CallerRole::Production;
  }
  if (!production) return std::nullopt;
  return out;
}

// The calls filed under the function's name that bind to its signature: each may reach it
// unseen. One with a splat could give any parameter any value.
struct ByNameCalls {
  bool splat = false;
  std::vector<Reference> binding;
};

ByNameCalls bind_by_name(const Callers& callers, const FunctionDef& f) {
  const RepoIndex& index = callers.index();
  ByNameCalls out;
  for (CallId id : callers.by_name(f.name)) {
    const CallSite& call = index.calls[id];
    if (call.has_splat) {
      out.splat = true;
      out.binding.clear();
      return out;
    }
    // A call that does not bind reaches some other function of that name.
    if (auto bindings = bind_arguments(f.params, call, takes_receiver(f.method_kind)))
      out.binding.push_back({&call, *bindings});
  }
  return out;
}

bool by_name_calls_agree(const Resolver& resolver, const ByNameCalls& calls, const Param& p, const ParamValue& common,
                         const ParamValue& default_value) {
  if (calls.splat) return false;
  for (const auto& c : calls.binding)
    if (!same_value(call_value(resolver, *c.call, c.bindings, p, default_value), common)) return false;
  return true;
}

// `by_name` is bound on first use: most parameters are decided by the references alone.
std::optional<ConstParam> judge_param(const Callers& callers, const FunctionDef& f, const Param& p,
                                      const std::vector<Reference>& refs, std::optional<ByNameCalls>& by_name) {
  const RepoIndex& index = callers.index();
  const Resolver& resolver = callers.resolver();
  const ParamValue default_value = default_state(resolver, f, p);

  std::optional<ParamValue> common;
  const ExprValue* first_explicit = nullptr;
  std::vector<Site> sites;
  for (const auto& r : refs) {
    ParamValue v = call_value(resolver, *r.call, r.bindings, p, default_value);
    if (v.kind == ParamValue::Kind::NotComparable || v.kind == ParamValue::Kind::NoDefault) return std::nullopt;
    if (!common) {
      common = v;
    } else if (!same_value(v, *common)) {
      return std::nullopt;
    }
    auto it = r.bindings.find(p.name);
    if (it != r.bindings.end()) {
      if (!first_explicit) first_explicit = &it->second;
      sites.push_back({index.files[r.call->file].path, it->second.line});
    }
  }
  if (!common) return std::nullopt;
  if (!by_name) by_name = bind_by_name(callers, f);
  if (!by_name_calls_agree(resolver, *by_name, p, *common, default_value)) return std::nullopt;

  ConstParam out;
  out.param = std::string(p.name);
  if (p.default_value && same_value(*common, default_value)) {
    out.form = ConstParamForm::NeverOverridden;
    out.value = std::string(p.default_value->text);
  } else {
    // The common value is not the default, so some call passed it.
    if (!first_explicit) return std::nullopt;
    out.form = ConstParamForm::SameLiteral;
    out.value = std::string(first_explicit->text);
  }
  out.sites = format_sites(std::move(sites));
  out.dropped =
      out.sites.empty() ? std::string(p.name) : p.name + " (and the argument at " + site_list(out.sites) + ")";
  out.suggest = "drop " + out.dropped + ", use " + out.value + " inline";
  return out;
}

void check_function(const Callers& callers, FunctionId id, const CheckConfig& cfg, std::vector<Finding>& out) {
  auto refs = judged_references(callers, id, cfg);
  if (!refs) return;
  const RepoIndex& index = callers.index();
  const FunctionDef& f = index.functions[id];
  const std::string& path = index.files[f.file].path;

  CallCounts counts;
  for (const auto& r : callers.call_refs(id)) {
    CallerRole role = caller_role(index, r.call);
    if (role == CallerRole::Production) ++counts.prod;
    if (role == CallerRole::Test) ++counts.test;
  }

  std::optional<ByNameCalls> by_name;
  for (size_t i = 0; i < f.params.size(); ++i) {
    const Param& p = f.params[i];
    if (i == 0 && takes_receiver(f.method_kind)) continue;
    if (p.kind == ParamKind::VarPositional || p.kind == ParamKind::VarKeyword) continue;
    auto finding = judge_param(callers, f, p, *refs, by_name);
    if (!finding) continue;
    finding->path = path;
    finding->line = f.line;
    finding->name = qualified_name(index, f);
    finding->group = path + ":" + std::to_string(f.line);
    finding->calls = counts;
    finding->keep_missing_reason = f.keep == KeepMark::MissingReason;
    out.push_back(std::move(*finding));
  }
}

}  // namespace

std::vector<Finding> run_const_param(const Callers& callers, const CheckConfig& cfg) {
  std::vector<Finding> out;
  const auto count = static_cast<FunctionId>(callers.index().functions.size());
  for (FunctionId id = 0; id < count; ++id) check_function(callers, id, cfg, out);
  return out;
}

}  // namespace lw
