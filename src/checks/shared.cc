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

}  // namespace

// Python's argument binding, reduced to what the call's text decides.
std::optional<ArgumentBindings> bind_arguments(std::span<const Param> params, const CallSite& call, bool bound) {
  // Whatever a splat unpacks is unknown, so nothing about the call is.
  if (call.has_splat) return std::nullopt;

  std::vector<size_t> positional;                      // indices into params
  std::unordered_map<std::string_view, size_t> named;  // every parameter by name
  for (size_t i = 0; i < params.size(); ++i) {
    if (params[i].kind == ParamKind::PositionalOnly || params[i].kind == ParamKind::PositionalOrKeyword)
      positional.push_back(i);
    // Python refuses to compile a signature that repeats a name; nothing can call it.
    if (!named.emplace(params[i].name, i).second) return std::nullopt;
  }
  const bool var_positional = has_kind(params, ParamKind::VarPositional);
  const bool var_keyword = has_kind(params, ParamKind::VarKeyword);

  // With an implicit receiver the first parameter is already taken: by position, and by name
  // (Python rejects `obj.m(self=1)` with "multiple values").
  const size_t start = bound ? 1 : 0;
  std::vector<bool> taken(params.size(), false);
  if (bound && !params.empty()) taken[0] = true;

  ArgumentBindings out;
  size_t next_positional = start;
  for (const auto& arg : call.args) {
    if (arg.positional()) {
      const size_t at = next_positional++;
      if (at < positional.size()) {
        const size_t p = positional[at];
        if (taken[p]) return std::nullopt;
        taken[p] = true;
        out[std::string(params[p].name)] = &arg.value;
      } else if (!var_positional) {
        return std::nullopt;
      }
      continue;
    }
    auto it = named.find(arg.keyword);
    if (it != named.end() && accepts_keyword(params[it->second].kind)) {
      const size_t p = it->second;
      if (taken[p]) return std::nullopt;
      taken[p] = true;
      out[std::string(params[p].name)] = &arg.value;
    } else if (!var_keyword) {
      return std::nullopt;
    }
  }

  for (size_t i = start; i < params.size(); ++i) {
    const Param& p = params[i];
    if (p.kind == ParamKind::VarPositional || p.kind == ParamKind::VarKeyword || p.default_value) continue;
    if (!taken[i]) return std::nullopt;
  }
  return out;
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
