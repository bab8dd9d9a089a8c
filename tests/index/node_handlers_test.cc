// The definition walk's table of node handlers names each kind it treats apart, by the
// grammar's own names: a kind left out of the table, or set from the wrong id, would be walked
// as a plain node and lose its bindings, calls or definitions without any error.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include "index/grammar.h"
#include "index/node_handlers.h"

namespace lw {
namespace {

TEST(NodeHandlers, EveryKindOfTheGrammarHasItsHandler) {
  const std::map<std::string, NodeHandler> expected = {
      {"list", NodeHandler::Group},
      {"tuple", NodeHandler::Group},
      {"pattern_list", NodeHandler::Group},
      {"list_pattern", NodeHandler::Group},
      {"tuple_pattern", NodeHandler::Group},
      {"list_splat_pattern", NodeHandler::Group},
      {"parenthesized_expression", NodeHandler::Group},
      {"identifier", NodeHandler::Name},
      {"call", NodeHandler::Call},
      {"attribute", NodeHandler::Attribute},
      {"string", NodeHandler::String},
      {"type", NodeHandler::Opaque},
      {"global_statement", NodeHandler::Opaque},
      {"nonlocal_statement", NodeHandler::Opaque},
      {"pair", NodeHandler::Pair},
      {"assignment", NodeHandler::Assignment},
      {"augmented_assignment", NodeHandler::Assignment},
      {"if_statement", NodeHandler::If},
      {"for_statement", NodeHandler::For},
      {"for_in_clause", NodeHandler::ForInClause},
      {"import_statement", NodeHandler::Import},
      {"import_from_statement", NodeHandler::Import},
      {"future_import_statement", NodeHandler::Import},
      {"class_definition", NodeHandler::Class},
      {"function_definition", NodeHandler::Function},
      {"keyword_argument", NodeHandler::KeywordArgument},
  };
  const TSLanguage* language = Grammar::get().language;
  const NodeHandlers& handlers = NodeHandlers::get();
  size_t named = 0;
  for (const auto& [name, handler] : expected) {
    TSSymbol kind = ts_language_symbol_for_name(language, name.data(), static_cast<uint32_t>(name.size()), true);
    ASSERT_NE(kind, 0) << name << " is no kind of the grammar";
    EXPECT_EQ(static_cast<int>(handlers.of(kind)), static_cast<int>(handler)) << name;
  }
  // Every other kind a node can have (the symbols nodes report; aliases report another's) is
  // walked as a plain node, anonymous tokens included; so are ERROR nodes, whose symbol lies
  // past the grammar's own.
  for (uint32_t i = 1; i < ts_language_symbol_count(language); ++i) {
    auto kind = static_cast<TSSymbol>(i);
    const char* name = ts_language_symbol_name(language, kind);
    bool is_named = ts_language_symbol_type(language, kind) == TSSymbolTypeRegular;
    if (ts_language_symbol_for_name(language, name, static_cast<uint32_t>(std::strlen(name)), is_named) != kind)
      continue;
    if (is_named && expected.count(name) != 0) {
      ++named;
      continue;
    }
    EXPECT_EQ(static_cast<int>(handlers.of(kind)), 0) << name << (is_named ? "" : " (anonymous)");
  }
  EXPECT_EQ(named, expected.size());
  TSSymbol error = ts_language_symbol_for_name(language, "ERROR", 5, true);
  EXPECT_GE(error, ts_language_symbol_count(language));
  EXPECT_EQ(handlers.of(error), NodeHandler::Other);
  EXPECT_EQ(&handlers, &NodeHandlers::get());
}

}  // namespace
}  // namespace lw
