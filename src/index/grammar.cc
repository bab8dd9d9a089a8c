/*
 * Builds the shared Grammar once. Each node kind, the colon token and each field the indexer
 * compares is looked up by name in the tree-sitter Python language. Every name that yields id 0 is
 * appended to missing, and building goes on. Grammar::get keeps the result in a function-local
 * static, which C++ initializes once even when several threads call first, and hands out a const
 * reference.
 */
#include "index/grammar.h"

#include <cstring>

// The generated grammar's entry point has C linkage; python_language is the only caller here.
extern "C" const TSLanguage* tree_sitter_python(void);

namespace lw {
namespace {

// Id 0 is the end symbol and "no field": a name that maps to it is missing.
template <class Id>
Id checked(Id id, const char* name, std::vector<std::string>& missing) {
  // Names are collected instead of stopping at the first, so missing lists every wrong entry of
  // the table together.
  if (id == 0) missing.emplace_back(name);
  return id;
}

Grammar build() {
  Grammar g;
  const TSLanguage* l = python_language();
  g.language = l;
  // The true argument asks for a named node kind; a named and an anonymous symbol can share a
  // spelling, so the flag decides which id comes back.
  auto named = [&](const TSLanguage* lang, const char* name) {
    auto len = static_cast<uint32_t>(std::strlen(name));
    return checked(ts_language_symbol_for_name(lang, name, len, true), name, g.missing);
  };
  // Only colon is looked up this way, as the literal token ":" rather than a named node.
  auto anonymous = [&](const TSLanguage* lang, const char* name) {
    auto len = static_cast<uint32_t>(std::strlen(name));
    return checked(ts_language_symbol_for_name(lang, name, len, false), name, g.missing);
  };
  // Field ids are a table apart from symbol ids, with 0 meaning no such field.
  auto field = [&](const TSLanguage* lang, const char* name) {
    auto len = static_cast<uint32_t>(std::strlen(name));
    return checked(ts_language_field_id_for_name(lang, name, len), name, g.missing);
  };
  g.aliased_import = named(l, "aliased_import");
  g.argument_list = named(l, "argument_list");
  g.assignment = named(l, "assignment");
  g.attribute = named(l, "attribute");
  g.augmented_assignment = named(l, "augmented_assignment");
  // Only the member names carry a trailing underscore; the looked-up kind names have none.
  g.await_ = named(l, "await");
  g.binary_operator = named(l, "binary_operator");
  g.block = named(l, "block");
  g.call = named(l, "call");
  g.class_definition = named(l, "class_definition");
  g.comment = named(l, "comment");
  g.concatenated_string = named(l, "concatenated_string");
  g.decorated_definition = named(l, "decorated_definition");
  g.decorator = named(l, "decorator");
  g.default_parameter = named(l, "default_parameter");
  g.dictionary_splat = named(l, "dictionary_splat");
  g.dictionary_splat_pattern = named(l, "dictionary_splat_pattern");
  g.dotted_name = named(l, "dotted_name");
  g.ellipsis = named(l, "ellipsis");
  g.expression_statement = named(l, "expression_statement");
  g.false_ = named(l, "false");
  g.float_ = named(l, "float");
  g.for_in_clause = named(l, "for_in_clause");
  g.for_statement = named(l, "for_statement");
  g.function_definition = named(l, "function_definition");
  g.future_import_statement = named(l, "future_import_statement");
  g.generator_expression = named(l, "generator_expression");
  g.generic_type = named(l, "generic_type");
  g.global_statement = named(l, "global_statement");
  g.identifier = named(l, "identifier");
  g.if_statement = named(l, "if_statement");
  g.import_from_statement = named(l, "import_from_statement");
  g.import_prefix = named(l, "import_prefix");
  g.import_statement = named(l, "import_statement");
  g.integer = named(l, "integer");
  g.interpolation = named(l, "interpolation");
  g.keyword_argument = named(l, "keyword_argument");
  g.keyword_separator = named(l, "keyword_separator");
  g.lambda = named(l, "lambda");
  g.list = named(l, "list");
  g.list_pattern = named(l, "list_pattern");
  g.list_splat = named(l, "list_splat");
  g.list_splat_pattern = named(l, "list_splat_pattern");
  g.none = named(l, "none");
  g.nonlocal_statement = named(l, "nonlocal_statement");
  g.pair = named(l, "pair");
  g.parenthesized_expression = named(l, "parenthesized_expression");
  g.pattern_list = named(l, "pattern_list");
  g.positional_separator = named(l, "positional_separator");
  g.raise_statement = named(l, "raise_statement");
  g.relative_import = named(l, "relative_import");
  g.return_statement = named(l, "return_statement");
  g.string = named(l, "string");
  g.string_content = named(l, "string_content");
  g.subscript = named(l, "subscript");
  g.true_ = named(l, "true");
  g.tuple = named(l, "tuple");
  g.tuple_pattern = named(l, "tuple_pattern");
  // The kind "type" and the field "type" share a spelling but live in different id spaces, so each
  // is looked up on its own.
  g.type = named(l, "type");
  g.typed_default_parameter = named(l, "typed_default_parameter");
  g.typed_parameter = named(l, "typed_parameter");
  g.unary_operator = named(l, "unary_operator");
  g.wildcard_import = named(l, "wildcard_import");
  g.colon = anonymous(l, ":");

  g.f_alias = field(l, "alias");
  g.f_argument = field(l, "argument");
  g.f_arguments = field(l, "arguments");
  g.f_attribute = field(l, "attribute");
  g.f_body = field(l, "body");
  g.f_condition = field(l, "condition");
  g.f_definition = field(l, "definition");
  g.f_function = field(l, "function");
  g.f_key = field(l, "key");
  g.f_left = field(l, "left");
  g.f_module_name = field(l, "module_name");
  g.f_name = field(l, "name");
  g.f_object = field(l, "object");
  g.f_operator = field(l, "operator");
  g.f_parameters = field(l, "parameters");
  g.f_return_type = field(l, "return_type");
  g.f_right = field(l, "right");
  g.f_superclasses = field(l, "superclasses");
  g.f_type = field(l, "type");
  g.f_value = field(l, "value");
  // A Grammar is returned even when missing is not empty; callers see the list instead of an
  // error.
  return g;
}

}  // namespace

const TSLanguage* python_language() { return tree_sitter_python(); }

const Grammar& Grammar::get() {
  // Built on the first call only; every later call returns the same object.
  static const Grammar grammar = build();
  return grammar;
}

}  // namespace lw
