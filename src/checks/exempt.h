// The exemptions shared by const-param, pass-through and dead-code.
#pragma once

#include <string_view>
#include <unordered_set>

#include "base/glob.h"
#include "callers/callers.h"
#include "config/config.h"

namespace lw {

// What the shared tests need besides the callers table: the configuration and its compiled
// `public` globs.
struct CheckConfig {
  const Config* config = nullptr;
  GlobSet public_globs;
};

bool is_public_path(std::string_view path, const GlobSet& public_globs);

// The shared tests, in the order `is_exempt` runs them (see exempt.cc); true when the function
// must not be reported.
bool is_exempt(const Callers& callers, FunctionId f, const CheckConfig& cfg);

// The functions the entry-point strings of every pyproject.toml name.
using EntryPointSet = std::unordered_set<FunctionId>;
EntryPointSet build_entry_point_set(const Resolver& resolver, const std::vector<std::string>& entry_points);

bool is_private_name(std::string_view name);  // non-empty, starts with "_", not a dunder
bool is_dunder(std::string_view name);        // >= 2 chars, starts and ends with "__"

}  // namespace lw
