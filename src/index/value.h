// What an expression is worth to the analysis: string values, dotted names, literals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index/records.h"
#include "index/syntax.h"

namespace lw {

// A `string` node's content pieces concatenated as written (escapes undecoded, no quotes or
// prefix); none for other nodes and for strings with an interpolation.
std::optional<std::string> string_value(const Syntax& s, TSNode n);

// `a.b.c` for identifiers and attribute chains, looking through subscripts and generic types
// (`a[0].b` is `a.b`); none for anything else. Kept by the file's arena.
std::optional<DottedName> dotted_name(const Syntax& s, TSNode n);

// The same parts as views of the source text, or false; `parts` is overwritten.
bool dotted_parts(const Syntax& s, TSNode n, std::vector<std::string_view>& parts);
// The dotted name of `parts`, interned and kept by `arena`.
DottedName keep_dotted(Arena& arena, std::span<const std::string_view> parts);

// The normal form of a literal (`-1`, `"x"`, `b"y"`, `(1,"a")`), or none.
std::optional<std::string> canonical_literal(const Syntax& s, TSNode n);

// A string value in double quotes with `"`, `\` and control characters escaped.
std::string quote_canonical(std::string_view value);

// Whether an expression that is neither a literal nor a name keeps its verbatim text. Only
// a few places show such a text; elsewhere it would be a copy of most of the source held for
// nothing.
enum class OtherText : uint8_t { Keep, Drop };

// Classifies an expression. Its verbatim text is cut to about `text_limit` bytes (on a
// character boundary, followed by "…") when it is longer, and left empty for an expression of
// the Other form with OtherText::Drop.
ExprValue classify_value(const Syntax& s, TSNode n, size_t text_limit = SIZE_MAX, OtherText other = OtherText::Keep);

}  // namespace lw
