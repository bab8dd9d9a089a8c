// What import statements bind.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "index/records.h"
#include "index/syntax.h"

namespace lw {

struct ImportBinding {
  Atom name;
  Binding binding;
};

struct ImportStatement {
  std::vector<ImportBinding> bindings;  // in order; a later one replaces an earlier one
  bool star = false;                    // `from m import *`: binds nothing
  std::optional<Atom> star_module;      // its m, when m is absolute or made so
};

// The bindings of an import_statement, import_from_statement or future_import_statement.
// `package` makes relative modules absolute; none when the file has no package.
ImportStatement read_import(const Syntax& s, TSNode statement, const std::optional<std::string>& package);

// `a.b` for a dotted_name node (its identifiers joined, whatever the spacing), else the text.
std::string dotted_text(const Syntax& s, TSNode n);

}  // namespace lw
