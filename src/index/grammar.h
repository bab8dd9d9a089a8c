// The Python grammar's node kinds and field names, looked up once by id.
#pragma once

#include <string>
#include <vector>

#include <tree_sitter/api.h>

namespace lw {

const TSLanguage* python_language();

// Symbol ids of the node kinds and ids of the fields the indexer looks at. Comparing ids
// instead of names keeps the per-node work to integer comparisons.
struct Grammar {
  const TSLanguage* language = nullptr;

  // Named node kinds.
  TSSymbol aliased_import, argument_list, assignment, attribute, augmented_assignment, await_, binary_operator, block,
      call, class_definition, comment, concatenated_string, decorated_definition, decorator, default_parameter,
      dictionary_splat, dictionary_splat_pattern, dotted_name, ellipsis, expression_statement, false_, float_,
      for_in_clause, for_statement, function_definition, future_import_statement, generator_expression, generic_type,
      global_statement, identifier, if_statement, import_from_statement, import_prefix, lambda, import_statement,
      integer, interpolation, keyword_argument, keyword_separator, list, list_pattern, list_splat, list_splat_pattern,
      none, nonlocal_statement, pair, parenthesized_expression, pattern_list, positional_separator, raise_statement,
      relative_import, return_statement, string, string_content, subscript, true_, tuple, tuple_pattern, type,
      typed_default_parameter, typed_parameter, unary_operator, wildcard_import;
  // Anonymous tokens.
  TSSymbol colon;

  // Fields.
  TSFieldId f_alias, f_argument, f_arguments, f_attribute, f_body, f_condition, f_definition, f_function, f_key, f_left,
      f_module_name, f_name, f_object, f_operator, f_parameters, f_return_type, f_right, f_superclasses, f_type,
      f_value;

  // Names the language does not know (a mistake in this table); empty for the pinned grammar.
  std::vector<std::string> missing;

  // Built on first use; read-only afterwards, so every worker may share it.
  static const Grammar& get();
};

}  // namespace lw
