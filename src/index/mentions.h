// The mention scan: every identifier of a file, and the parts of dotted-path strings.
#pragma once

#include "index/records.h"
#include "index/syntax.h"

namespace lw {

// Adds every identifier under `root` with its line, and the identifier parts of strings that
// hold only letters, digits, `_`, `.` and `:` (such as "pkg.mod:func") with the string's line.
void scan_mentions(const Syntax& s, TSNode root, MentionTable& out);

}  // namespace lw
