#include "report/check_catalog.h"

namespace lw {

// The wording follows `lopwick guide triage`.
const CheckDescription kCheckCatalog[kCheckCount] = {
    {CheckId::OneImpl, "An ABC or Protocol with a single implementation",
     "An ABC or Protocol with one implementation in the repository, which may be structural (it matches the "
     "methods without inheriting): the abstraction has a single user.",
     "Unless it is a seam the project wants to keep (a plugin point, a public API), use the implementation "
     "directly and delete the ABC or Protocol, then run the tests. To keep it, write `# lopwick: keep <reason>` "
     "on any line of its header."},
    {CheckId::ConstParam, "A parameter no caller varies",
     "A parameter whose default is never overridden, that is always passed the same value, or whose default "
     "callers pass explicitly at some sites.",
     "Remove the parameter, use the value in the body, delete every branch the value makes dead, then update the "
     "calls and run the tests. To keep it, write `# lopwick: keep <reason>` on any line of the function's "
     "header."},
    {CheckId::PassThrough, "A wrapper that only passes its call on",
     "A function that only forwards to a repository function (binding at most short literals or one constant), "
     "renames an outside call for two callers, or is a private one-liner with one call.",
     "Replace each listed call with the call the suggestion writes (forward, rename) or with the body "
     "(single-use), then delete the wrapper and run the tests. To keep it, write `# lopwick: keep <reason>` on "
     "any line of its header."},
    {CheckId::DeadCode, "A definition no production code uses",
     "A function, method or class that no production code mentions; the test lines that do are listed.",
     "Delete it, and delete or rewrite the listed tests with it, then run the tests. To keep it, write "
     "`# lopwick: keep <reason>` on any line of its header."},
};

}  // namespace lw
