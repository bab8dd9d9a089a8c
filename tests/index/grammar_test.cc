// The grammar table names only kinds and fields the pinned Python grammar has.
#include <gtest/gtest.h>

#include "index/grammar.h"

namespace lw {
namespace {

TEST(Grammar, KnowsEveryKindAndField) {
  const Grammar& g = Grammar::get();
  EXPECT_TRUE(g.missing.empty()) << g.missing.front();
  EXPECT_NE(g.identifier, g.string);
  EXPECT_NE(g.f_left, g.f_right);
  EXPECT_EQ(&g, &Grammar::get());
}

}  // namespace
}  // namespace lw
