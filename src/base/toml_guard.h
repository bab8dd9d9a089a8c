// Parsing TOML texts that come from the analysed repository, whatever they hold.
#pragma once

#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "base/result.h"

namespace lw {

// The TOML parser recurses once per key segment, so a key of a hundred thousand dotted parts
// ("[a.a.a.…]") exhausts the stack. Fails when the tables of `text` could nest deeper than
// `max_depth`: dotted parts of the current table header, of the keys leading into open
// inline tables and arrays, and of the current key, all counted.
Status check_toml_nesting(std::string_view text, size_t max_depth = 1000);

// " at line L, column C" for a place in a parsed text; empty when the parser recorded none.
std::string toml_location(const toml::source_region& where);

// The document, after the nesting check. Fails with the check's message, or with the parser's
// description and its location. `path` is what the parser's source records name.
Result<toml::table> parse_toml(std::string_view text, std::string_view path = {});

}  // namespace lw
