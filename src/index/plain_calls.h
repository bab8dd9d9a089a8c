// The calls a run need not hold: those that can reach nothing in the repository.
#pragma once

#include "index/records.h"

namespace lw {

// Drops the plain calls no check can follow: `f(...)` where neither the call's scope, nor any
// scope around it, nor the module binds `f`, in a file without star imports. Such a name is a
// builtin or undefined, and a call of it reaches no function of the repository; a repository
// has a great many (`len`, `isinstance`, `print`), and every file's calls stay in memory until
// all are checked. A function's body call is kept whatever it calls: the wrapper checks read it.
// The calls keep their order. The index of a file keeps every call (its tests and the cache
// see them all); a run drops these before it holds the records until the merge.
void drop_unbound_plain_calls(FileIndex& out);

}  // namespace lw
