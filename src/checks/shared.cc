// What the call-counting checks share.
#include "checks/shared.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <tuple>

namespace lw {

namespace {

bool has_kind(std::span<const Param> params, ParamKind kind) {
  for (const auto& p : params)
    if (p.kind == kind) return true;
  return false;
}

bool accepts_keyword(ParamKind kind) {
  return kind == ParamKind::PositionalOrKeyword || kind == ParamKind::KeywordOnly;
}

// A signature as a call sees it: the parameters that take a position, every parameter by
// name, and whether `*args` and `**kwargs` take what is left over.
struct Signature {
  std::span<const Param> params;
  std::vector<size_t> positional;                      // indices into params
  std::unordered_map<std::string_view, size_t> named;  // every parameter by name
  bool var_positional = false;
  bool var_keyword = false;
};

// nullopt for a signature that repeats a name: Python refuses to compile it, so nothing can
// call it.
std::optional<Signature> read_signature(std::span<const Param> params) {
  Signature sig;
  sig.params = params;
  for (size_t i = 0; i < params.size(); ++i) {
    if (params[i].kind == ParamKind::PositionalOnly || params[i].kind == ParamKind::PositionalOrKeyword)
      sig.positional.push_back(i);
    if (!sig.named.emplace(params[i].name, i).second) return std::nullopt;
  }
  sig.var_positional = has_kind(params, ParamKind::VarPositional);
  sig.var_keyword = has_kind(params, ParamKind::VarKeyword);
  return sig;
}

// The arguments of one call bound one by one; each step is false where Python would refuse
// the call.
class ArgumentBinder {
 public:
  // With an implicit receiver the first parameter is already taken: by position, and by name
  // (Python rejects `obj.m(self=1)` with "multiple values").
  ArgumentBinder(const Signature& sig, bool bound)
      : sig_(sig), start_(bound ? 1 : 0), next_positional_(start_), taken_(sig.params.size(), false) {
    if (bound && !taken_.empty()) taken_[0] = true;
  }

  bool bind(const CallArg& arg) { return arg.positional() ? bind_positional(arg) : bind_keyword(arg); }

  // Every parameter past the receiver that has no default got a value.
  bool complete() const {
    for (size_t i = start_; i < sig_.params.size(); ++i) {
      const Param& p = sig_.params[i];
      if (p.kind == ParamKind::VarPositional || p.kind == ParamKind::VarKeyword || p.default_value) continue;
      if (!taken_[i]) return false;
    }
    return true;
  }

  ArgumentBindings take() { return std::move(out_); }

 private:
  // The next positional parameter, or `*args` once they run out.
  bool bind_positional(const CallArg& arg) {
    const size_t at = next_positional_++;
    if (at < sig_.positional.size()) return give(sig_.positional[at], arg);
    return sig_.var_positional;
  }
  // The parameter of that name unless it is positional-only, else `**kwargs`.
  bool bind_keyword(const CallArg& arg) {
    auto it = sig_.named.find(arg.keyword);
    if (it != sig_.named.end() && accepts_keyword(sig_.params[it->second].kind)) return give(it->second, arg);
    return sig_.var_keyword;
  }
  // A parameter that already has a value cannot take a second.
  bool give(size_t p, const CallArg& arg) {
    if (taken_[p]) return false;
    taken_[p] = true;
    out_[std::string(sig_.params[p].name)] = arg.value;
    return true;
  }

  const Signature& sig_;
  const size_t start_;
  size_t next_positional_;
  std::vector<bool> taken_;
  ArgumentBindings out_;
};

}  // namespace

// Python's argument binding, reduced to what the call's text decides.
std::optional<ArgumentBindings> bind_arguments(std::span<const Param> params, const CallSite& call, bool bound) {
  // Whatever a splat unpacks is unknown, so nothing about the call is.
  if (call.has_splat) return std::nullopt;
  const std::optional<Signature> sig = read_signature(params);
  if (!sig) return std::nullopt;
  ArgumentBinder binding(*sig, bound);
  for (const auto& arg : call.args()) {
    if (!binding.bind(arg)) return std::nullopt;
  }
  if (!binding.complete()) return std::nullopt;
  return binding.take();
}

bool called_outside_main_guard(const RepoIndex& index, std::span<const CallRef> refs) {
  for (const auto& r : refs)
    if (!index.calls[r.call].in_main_guard) return true;
  return false;
}

std::vector<std::string> format_sites(std::vector<Site> sites) {
  std::stable_sort(sites.begin(), sites.end(),
                   [](const Site& a, const Site& b) { return std::tie(a.path, a.line) < std::tie(b.path, b.line); });
  std::vector<std::string> out;
  out.reserve(sites.size());
  for (const auto& s : sites) out.push_back(s.path + ":" + std::to_string(s.line));
  return out;
}

std::string site_list(const std::vector<std::string>& sites) {
  std::string out;
  const size_t shown = std::min<size_t>(sites.size(), 3);
  for (size_t i = 0; i < shown; ++i) {
    if (i) out += ", ";
    out += sites[i];
  }
  if (sites.size() > shown) out += ", +" + std::to_string(sites.size() - shown) + " more";
  return out;
}

}  // namespace lw
