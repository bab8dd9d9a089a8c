// The modules a repository may hold, known from its files' paths before any file is indexed.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/text.h"

namespace lw {

// Every dotted name a file can be imported under, and every package above one. Taken from the
// paths alone, so it holds the modules of files that fail to index too: a module it does not
// hold is outside the repository whatever the indexing finds.
class ModuleSet {
 public:
  ModuleSet() = default;
  // The modules of the Python files at `paths` under `source_roots`.
  ModuleSet(const std::vector<std::string>& paths, const std::vector<std::string>& source_roots);

  // Whether `module` may be a module or package of the repository, or hold one.
  bool may_hold(std::string_view module) const { return names_.count(module) != 0; }

 private:
  std::unordered_set<std::string, TextHash, std::equal_to<>> names_;
};

// The modules from outside the repository whose names the checks read (`abc.ABC`,
// `typing.Protocol`, `builtins.object`): a call through them is not simply outside.
bool is_known_outside_module(std::string_view module);

}  // namespace lw
