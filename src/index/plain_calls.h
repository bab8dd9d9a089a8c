// The calls a run need not hold: those that can reach nothing in the repository.
#pragma once

#include "index/records.h"

namespace lw {

// Drops the plain calls no check can follow, in a file without star imports: `f(...)` where
// nothing on the call's scope path binds `f` (a builtin, or undefined), and where the first
// function on that path to bind `f` binds it as anything but an imported name or a function it
// defines once (a parameter, a variable, a module). Neither reaches a function of the
// repository, and a repository has a great many (`len`, `isinstance`, `callback()`), while
// every file's calls stay in memory until all are checked. A function's body call is kept
// whatever it calls: the wrapper checks read it. The calls keep their order. The index of a
// file keeps every call (its tests and the cache see them all); a run drops these before it
// holds the records until the merge.
void drop_plain_calls_reaching_nothing(FileIndex& out);

}  // namespace lw
