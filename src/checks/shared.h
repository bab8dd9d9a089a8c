// What the call-counting checks share: binding a call's arguments to a signature, the
// main-guard test on a function's calls, and the call sites as the findings print them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "callers/callers.h"
#include "index/records.h"

namespace lw {

// Parameter name -> the argument value bound to it (a copy: a call's arguments are decoded
// one at a time).
using ArgumentBindings = std::unordered_map<std::string, ExprValue, TextHash, std::equal_to<>>;

// Static binding of a call's arguments to parameters; nullopt when the call cannot be bound.
// `bound`: the first parameter is supplied implicitly (a receiver).
std::optional<ArgumentBindings> bind_arguments(std::span<const Param> params, const CallSite& call, bool bound);

// Some reference is not under `if __name__ == "__main__":`. A function called only there is a
// script's entry, not a seam of the code.
bool called_outside_main_guard(const RepoIndex& index, std::span<const CallRef> refs);

struct Site {
  std::string path;
  uint32_t line = 0;
};

// Sorted by path (bytewise, a prefix first) then line, and formatted as "path:line".
std::vector<std::string> format_sites(std::vector<Site> sites);

// The first three sites joined by ", ", then ", +k more" when k more exist.
std::string site_list(const std::vector<std::string>& sites);

}  // namespace lw
