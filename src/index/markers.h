// Markers a file carries in its own text: the generated-file header and keep comments.
#pragma once

#include <string_view>

#include "index/records.h"
#include "index/syntax.h"

namespace lw {

// The keep mark of one line: "# lopwick:", optional white space, "keep", then a reason.
KeepMark line_keep_mark(std::string_view line);

// The keep mark of a class or function definition, read from its header lines: from its first
// decorator (when `decorated` is the enclosing decorated_definition) to the line of its `:`.
KeepMark keep_mark(const Syntax& s, TSNode definition, TSNode decorated);

}  // namespace lw
