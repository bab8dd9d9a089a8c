// The grammar is linked and parses.
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <tree_sitter/api.h>

// The Python grammar's entry point, taken from the linked grammar library.
extern "C" const TSLanguage* tree_sitter_python(void);

TEST(TreeSitterSmoke, ParsesAFunction) {
  TSParser* parser = ts_parser_new();
  ASSERT_TRUE(ts_parser_set_language(parser, tree_sitter_python()));
  std::string src = "def f(x):\n    return g(x)\n";
  // Parsing the whole string with no earlier tree to reuse.
  TSTree* tree = ts_parser_parse_string(parser, nullptr, src.data(), static_cast<uint32_t>(src.size()));
  ASSERT_NE(tree, nullptr);
  TSNode root = ts_tree_root_node(tree);
  EXPECT_STREQ(ts_node_type(root), "module");
  EXPECT_FALSE(ts_node_has_error(root));
  TSNode def = ts_node_named_child(root, 0);
  EXPECT_STREQ(ts_node_type(def), "function_definition");
  // The 4 is the length of the field name "name".
  TSNode name = ts_node_child_by_field_name(def, "name", 4);
  ASSERT_FALSE(ts_node_is_null(name));
  // The name node's start and end byte offsets slice "f" out of the source.
  EXPECT_EQ(src.substr(ts_node_start_byte(name), ts_node_end_byte(name) - ts_node_start_byte(name)), "f");
  // The tree is deleted before the parser that made it.
  ts_tree_delete(tree);
  ts_parser_delete(parser);
}
