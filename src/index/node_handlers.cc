/*
 * Builds a table that maps each grammar symbol to a handler, sized to the grammar's symbol count
 * with every entry `Other`, then overwrites the listed kinds. One instance, built from
 * `Grammar::get()`, is shared.
 */
#include "index/node_handlers.h"

#include <utility>

namespace lw {

// One entry per symbol of the language, so `of` is a single index for every real symbol.
NodeHandlers::NodeHandlers(const Grammar& g) : by_symbol_(ts_language_symbol_count(g.language), NodeHandler::Other) {
  const std::pair<TSSymbol, NodeHandler> kinds[] = {
      {g.list, NodeHandler::Group},
      {g.tuple, NodeHandler::Group},
      {g.pattern_list, NodeHandler::Group},
      {g.list_pattern, NodeHandler::Group},
      {g.tuple_pattern, NodeHandler::Group},
      {g.list_splat_pattern, NodeHandler::Group},
      {g.parenthesized_expression, NodeHandler::Group},
      {g.identifier, NodeHandler::Name},
      {g.call, NodeHandler::Call},
      {g.attribute, NodeHandler::Attribute},
      {g.string, NodeHandler::String},
      {g.type, NodeHandler::Opaque},
      {g.global_statement, NodeHandler::Opaque},
      {g.nonlocal_statement, NodeHandler::Opaque},
      {g.pair, NodeHandler::Pair},
      {g.assignment, NodeHandler::Assignment},
      {g.augmented_assignment, NodeHandler::Assignment},
      {g.if_statement, NodeHandler::If},
      {g.for_statement, NodeHandler::For},
      {g.for_in_clause, NodeHandler::ForInClause},
      {g.import_statement, NodeHandler::Import},
      {g.import_from_statement, NodeHandler::Import},
      {g.future_import_statement, NodeHandler::Import},
      {g.class_definition, NodeHandler::Class},
      {g.function_definition, NodeHandler::Function},
      {g.keyword_argument, NodeHandler::KeywordArgument},
  };
  // When two grammar fields hold the same symbol, the later entry in the list wins.
  for (const auto& [kind, handler] : kinds) {
    // A symbol outside the language's count is never stored, and `of` answers `Other` for it.
    if (kind < by_symbol_.size()) by_symbol_[kind] = handler;
  }
}

const NodeHandlers& NodeHandlers::get() {
  // A function-local static is initialised once, even when several threads call `get` first.
  static const NodeHandlers handlers(Grammar::get());
  return handlers;
}

}  // namespace lw
