// The node kinds the definition walk tells apart: a table from the grammar's symbols to the
// handler each kind of node gets when the walk meets it as a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <tree_sitter/api.h>

#include "index/grammar.h"

namespace lw {

// What the definition walk does with a node of a kind (see the handler table at the top of
// definition_walk.cc). Every kind the table does not name is `Other`.
enum class NodeHandler : uint8_t {
  Other,            // its named children are walked by their own kinds
  Group,            // list, tuple, parenthesized and pattern forms: as a target, a group of targets
  Name,             // identifier
  Call,             // call
  Attribute,        // attribute
  String,           // string
  Opaque,           // type annotations, global and nonlocal statements: nothing inside is walked
  Pair,             // a dictionary's key and value
  Assignment,       // plain and augmented assignments
  If,               // if statement
  For,              // for statement
  ForInClause,      // a comprehension's loop
  Import,           // import, from-import and future-import statements
  Class,            // class definition
  Function,         // function definition
  KeywordArgument,  // keyword argument
};
inline constexpr size_t kNodeHandlerCount = 16;

// The handler of every node kind, indexed by symbol. Built once from the grammar's ids, so
// that meeting a node costs one lookup instead of a chain of comparisons.
class NodeHandlers {
 public:
  explicit NodeHandlers(const Grammar& g);

  // Symbols the table does not know (ERROR among them) are `Other`.
  NodeHandler of(TSSymbol kind) const { return kind < by_symbol_.size() ? by_symbol_[kind] : NodeHandler::Other; }

  // The table of `Grammar::get()`: built on first use, read-only afterwards, shared by every worker.
  static const NodeHandlers& get();

 private:
  std::vector<NodeHandler> by_symbol_;
};

}  // namespace lw
