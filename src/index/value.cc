#include "index/value.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/text.h"

namespace lw {
namespace {

// Texts of integers, floats, booleans, None and signed numbers; strings in canonical quotes.
bool append_scalar(const Syntax& s, TSNode n, std::string& out) {
  const Grammar& g = s.g;
  TSSymbol k = ts_node_symbol(n);
  if (k == g.integer || k == g.float_ || k == g.true_ || k == g.false_ || k == g.none) {
    out += s.text_of(n);
    return true;
  }
  if (k == g.unary_operator) {
    TSNode arg = s.field(n, g.f_argument);
    TSNode op = s.field(n, g.f_operator);
    if (ts_node_is_null(op) || !(s.is(arg, g.integer) || s.is(arg, g.float_))) return false;
    out += s.text_of(op);
    out += s.text_of(arg);
    return true;
  }
  if (k == g.string) {
    auto value = string_value(s, n);
    if (!value) return false;
    TSNode start = ts_node_child(n, 0);
    std::string_view opening = ts_node_is_null(start) ? std::string_view{} : s.text_of(start);
    while (!opening.empty() && (opening.back() == '\'' || opening.back() == '"')) opening.remove_suffix(1);
    for (char c : opening) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    out += quote_canonical(*value);
    return true;
  }
  return false;
}

// The text of a tuple being written as `(a,b)`, and the elements written so far in each
// tuple still open.
struct TupleText {
  std::string out = "(";
  std::vector<uint8_t> counts{0};

  void open() {
    out += '(';
    counts.push_back(0);
  }
  // Closes the innermost open tuple; true when that was the outermost.
  bool close() {
    out += ')';
    counts.pop_back();
    return counts.empty();
  }
};

// Moves the cursor to the next node of the tuple in document order, into the node it is on
// when `descend`, and closes every tuple it leaves; false once the outermost one is closed.
bool next_tuple_node(LwCursor& c, TupleText& text, bool descend) {
  if (descend && lw_cursor_goto_first_child(&c)) return true;
  if (descend && text.close()) return false;  // a tuple without children
  while (!lw_cursor_goto_next_sibling(&c)) {
    lw_cursor_goto_parent(&c);
    if (text.close()) return false;
  }
  return true;
}

// A tuple of at most four literal elements, nested tuples included, written as `(a,b)`.
// Nesting depth is unbounded, so the tuple is walked with a cursor rather than recursion.
std::optional<std::string> canonical_tuple(const Syntax& s, TSNode root) {
  TupleText text;
  LwCursor c = s.cursors.take(root);
  bool ok = true;
  bool descend = true;
  while (next_tuple_node(c, text, descend)) {
    descend = false;
    TSNode n = lw_cursor_current_node(&c);
    if (!ts_node_is_named(n) || s.is(n, s.g.comment)) continue;
    if (++text.counts.back() > 4) {
      ok = false;
      break;
    }
    if (text.counts.back() > 1) text.out += ',';
    if (s.is(n, s.g.tuple)) {
      text.open();
      descend = true;
    } else if (!append_scalar(s, n, text.out)) {
      ok = false;
      break;
    }
  }
  s.cursors.give(c);
  if (!ok) return std::nullopt;
  return std::move(text.out);
}

// `text` cut to at most `limit` bytes without splitting a UTF-8 sequence.
Atom cut_text(Arena& arena, std::string_view text, size_t limit) {
  if (text.size() <= limit) return arena.intern(text);
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  std::string out(text.substr(0, end));
  out += "\u2026";
  return arena.intern(out);
}

}  // namespace

std::optional<std::string> string_value(const Syntax& s, TSNode n) {
  if (!s.is(n, s.g.string)) return std::nullopt;
  std::string value;
  Children it(s, n);
  TSNode c;
  while (it.next_named(c)) {
    TSSymbol k = ts_node_symbol(c);
    if (k == s.g.interpolation) return std::nullopt;
    if (k == s.g.string_content) value += s.text_of(c);
  }
  return value;
}

bool dotted_parts(const Syntax& s, TSNode n, std::vector<std::string_view>& parts) {
  const Grammar& g = s.g;
  parts.clear();  // innermost last, reversed at the end
  while (!ts_node_is_null(n)) {
    TSSymbol k = ts_node_symbol(n);
    if (k == g.identifier) {
      parts.push_back(s.text_of(n));
      std::reverse(parts.begin(), parts.end());
      return true;
    }
    if (k == g.attribute) {
      TSNode attr = s.field(n, g.f_attribute);
      if (ts_node_is_null(attr)) return false;
      parts.push_back(s.text_of(attr));
      n = s.field(n, g.f_object);
    } else if (k == g.subscript || k == g.generic_type) {
      n = first_named_child(s, n);
    } else {
      return false;
    }
  }
  return false;
}

DottedName keep_dotted(Arena& arena, std::span<const std::string_view> parts) {
  std::vector<Atom> atoms;
  atoms.reserve(parts.size());
  for (std::string_view p : parts) atoms.push_back(arena.intern(p));
  return DottedName::keep(arena, atoms);
}

std::optional<DottedName> dotted_name(const Syntax& s, TSNode n) {
  std::vector<std::string_view> parts;
  if (!dotted_parts(s, n, parts)) return std::nullopt;
  return keep_dotted(s.arena, parts);
}

std::optional<std::string> canonical_literal(const Syntax& s, TSNode n) {
  if (ts_node_is_null(n)) return std::nullopt;
  if (s.is(n, s.g.tuple)) return canonical_tuple(s, n);
  std::string out;
  if (!append_scalar(s, n, out)) return std::nullopt;
  return out;
}

std::string quote_canonical(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  size_t pos = 0;
  while (pos < value.size()) {
    size_t start = pos;
    char32_t c = next_code_point(value, pos);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += value.substr(start, pos - start);
    }
  }
  out += '"';
  return out;
}

ExprValue classify_value(const Syntax& s, TSNode n, size_t text_limit, OtherText other) {
  ExprValue v;
  v.line = line_of(n);
  if (auto lit = canonical_literal(s, n)) {
    v.form = value_form::Literal{s.arena.intern(*lit)};
  } else if (!s.is(n, s.g.subscript)) {
    if (auto name = dotted_name(s, n)) v.form = value_form::Name{*name};
  }
  if (other == OtherText::Keep || !std::holds_alternative<value_form::Other>(v.form)) {
    v.text = cut_text(s.arena, s.text_of(n), text_limit);
  }
  return v;
}

}  // namespace lw
