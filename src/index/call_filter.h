// The calls a run need not hold: those that can reach nothing in the repository.
#pragma once

#include "index/module_set.h"
#include "index/records.h"

namespace lw {

// Drops the calls no check can follow, in a file without star imports:
// - `f(...)` where nothing on the call's scope path binds `f` (a builtin, or undefined), or
//   where the first function on that path to bind `f` binds it as anything but an imported
//   name or a function it defines once (a parameter, a variable, a class);
// - `f(...)` and `x.y.f(...)` where `f`, or `x`, is a module, or a name imported from a module
//   that `modules` does not hold and that the checks do not know by name (`os.path.join(p)`,
//   `from json import dumps` and `dumps(v)`), looked up as the resolver looks it up.
// None of them reaches a function of the repository, and a repository has a great many, while
// every file's calls stay in memory until all are checked. A function's body call is kept
// whatever it calls: the wrapper checks read it. The calls keep their order. The index of a
// file keeps every call (its tests and the cache see them all); a run drops these before it
// holds the records until the merge.
void drop_calls_reaching_nothing(FileIndex& out, const ModuleSet& modules);

}  // namespace lw
