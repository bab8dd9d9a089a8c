// A check run before handing a TOML text to the parser.
#pragma once

#include <string_view>

#include "base/result.h"

namespace lw {

// The TOML parser recurses once per key segment, so a key of a hundred thousand dotted parts
// ("[a.a.a.…]") exhausts the stack. Fails when the tables of `text` could nest deeper than
// `max_depth`: dotted parts of the current table header, of the keys leading into open
// inline tables and arrays, and of the current key, all counted.
Status check_toml_nesting(std::string_view text, size_t max_depth = 1000);

}  // namespace lw
