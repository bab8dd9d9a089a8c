// The indexer's cursor answers every move exactly as tree-sitter's own TSTreeCursor does.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include "index/grammar.h"
#include "index/walk_cursor.h"

namespace lw {
namespace {

namespace fs = std::filesystem;

bool same_node(TSNode a, TSNode b) {
  return a.id == b.id && a.tree == b.tree && std::memcmp(a.context, b.context, sizeof a.context) == 0;
}

// Tree-sitter's cursor and ours, moved in step; `diff` keeps the first way they disagree.
struct CursorPair {
  TSTreeCursor theirs;
  LwCursor& ours;
  std::string diff;

  // Records the first disagreement after `move`: in its answer, in the node or in the field the
  // cursors stand on.
  void compare(const char* move, bool a, bool b) {
    if (!diff.empty()) return;
    if (a != b) {
      diff = std::string(move) + " answered differently";
    } else if (!same_node(ts_tree_cursor_current_node(&theirs), lw_cursor_current_node(&ours))) {
      diff = std::string("after ") + move + " the cursors stand on different nodes";
    } else if (ts_tree_cursor_current_field_id(&theirs) != lw_cursor_current_field_id(&ours)) {
      diff = std::string("after ") + move + " the fields differ";
    } else {
      return;
    }
    TSNode n = ts_tree_cursor_current_node(&theirs);
    diff += " at byte " + std::to_string(ts_node_start_byte(n)) + " (" + ts_node_type(n) + ")";
  }
  // Each makes the move on both cursors and returns whether tree-sitter's cursor moved.
  bool next_sibling() {
    bool a = ts_tree_cursor_goto_next_sibling(&theirs);
    compare("next sibling", a, lw_cursor_goto_next_sibling(&ours));
    return a;
  }
  bool first_child() {
    bool a = ts_tree_cursor_goto_first_child(&theirs);
    compare("first child", a, lw_cursor_goto_first_child(&ours));
    return a;
  }
  bool parent() {
    bool a = ts_tree_cursor_goto_parent(&theirs);
    compare("parent", a, lw_cursor_goto_parent(&ours));
    return a;
  }
};

// Climbs until a next sibling is found: true when the cursors stand on one, false at the top of
// the walk or on a disagreement.
bool climb_to_next_sibling(CursorPair& cursors) {
  while (cursors.diff.empty()) {
    bool moved = cursors.next_sibling();
    if (!cursors.diff.empty()) return false;
    if (moved) return true;
    if (!cursors.parent()) return false;
  }
  return false;
}

// Walks the tree below `start` with both cursors in step: a depth-first walk that now and then
// tries a sibling before the children, so that whole subtrees are also stepped over. Returns the
// first disagreement, or "" when there is none.
std::string compare_from(TSNode start, LwCursor& ours, size_t& steps) {
  CursorPair cursors{ts_tree_cursor_new(start), ours, {}};
  lw_cursor_reset(&ours, start);
  uint32_t seed = 1;
  cursors.compare("reset", true, true);
  while (cursors.diff.empty()) {
    ++steps;
    seed = seed * 1103515245u + 12345u;
    if ((seed >> 16) % 5 == 0 && (cursors.next_sibling() || !cursors.diff.empty())) continue;
    if (cursors.first_child() || !cursors.diff.empty()) continue;
    if (!climb_to_next_sibling(cursors)) break;
  }
  ts_tree_cursor_delete(&cursors.theirs);
  return cursors.diff;
}

// Compares the walks from the root and from a spread of inner nodes (as the indexer starts
// cursors on inner nodes too).
std::string compare_tree(const std::string& text, size_t& steps) {
  TSParser* parser = ts_parser_new();
  ts_parser_set_language(parser, python_language());
  TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(), static_cast<uint32_t>(text.size()));
  LwCursor ours;
  lw_cursor_init(&ours);
  TSNode root = ts_tree_root_node(tree);
  std::string diff = compare_from(root, ours, steps);
  TSTreeCursor all = ts_tree_cursor_new(root);
  for (uint32_t k = 0; diff.empty(); ++k) {
    if (k % 13 == 0) diff = compare_from(ts_tree_cursor_current_node(&all), ours, steps);
    if (ts_tree_cursor_goto_first_child(&all)) continue;
    bool moved = false;
    for (;;) {
      if (ts_tree_cursor_goto_next_sibling(&all)) {
        moved = true;
        break;
      }
      if (!ts_tree_cursor_goto_parent(&all)) break;
    }
    if (!moved) break;
  }
  ts_tree_cursor_delete(&all);
  lw_cursor_delete(&ours);
  ts_tree_delete(tree);
  ts_parser_delete(parser);
  return diff;
}

TEST(WalkCursor, MovesLikeTreeSitterCursorOnSnippets) {
  const std::vector<std::string> cases = {
      "",
      "x",
      "# only a comment\n",
      // Comments (extras) between and inside everything, continuations, decorators.
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one snippet, too long for a line
      "@deco  # c\n@other(1,  # c\n  2)\nclass A(B,  # c\n  metaclass=M):  # c\n  'doc'\n  # c\n  def f(self, a: int = "
      "1, *a2, b, **k) -> bool:  # c\n    return (a  # c\n      + \\\n      b)\n",
      // Aliased and hidden nodes: strings with escapes and interpolations, prints, match, types.
      "s = f'{a!r:>{w}}' 'b\\n' rb'x' \"\"\"t\n{{}}\"\"\"\nprint >> f, x\nexec 'code'\n",
      "match p:\n  case [1, *rest] if rest: pass\n  case {'k': v, **kw}: pass\n  case Point(x=0) | None: pass\ntype "
      "Alias[T] = list[T]\n",
      "async def g():\n  async with a as b, c: await d\n  async for i in j: yield i\n  return [k async for k in l if "
      "k]\n",
      "try:\n  pass\nexcept* (E, F) as e:\n  raise X from e\nelse:\n  pass\nfinally:\n  del a[1:2, ::3], b.c\n",
      "lambda *a, k=1, **kw: (yield)\nglobal g\nnonlocal n\nassert x, 'm'\nwhile x := f(): break\n",
      // Broken input: error and missing nodes.
      "def f(:\n  return )\n",
      "class\n",
      "x = (1, 2\n",
  };
  size_t steps = 0;
  for (const auto& text : cases) EXPECT_EQ(compare_tree(text, steps), "") << text;
  // Long lists become deep chains of hidden repetition nodes.
  std::string many;
  for (int i = 0; i < 3000; ++i) many += "f(" + std::to_string(i) + ")  # n\n";
  many += "x = [" + std::string(2000, '1') + "]\n";
  std::string args = "g(";
  for (int i = 0; i < 2000; ++i) args += "a" + std::to_string(i) + ", ";
  many += args + ")\n";
  EXPECT_EQ(compare_tree(many, steps), "");
  EXPECT_GT(steps, 10000u);
}

TEST(WalkCursor, MovesLikeTreeSitterCursorOnTheStandardLibrary) {
  const fs::path root = "/usr/lib/python3.11";
  std::error_code ec;
  if (!fs::is_directory(root, ec)) GTEST_SKIP() << root << " is absent";
  size_t files = 0, steps = 0;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
       it != end && files < 400; it.increment(ec)) {
    if (ec) break;
    if (it->path().extension() != ".py" || !it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ++files;
    EXPECT_EQ(compare_tree(text.str(), steps), "") << it->path();
  }
  EXPECT_GT(files, 100u);
}

}  // namespace
}  // namespace lw
