/*
 * Checks check_toml_nesting. Ordinary documents pass even when dotted text sits in strings,
 * comments, multi-line strings or floats. Keys nested past 1000 levels fail, whether the depth
 * comes from table headers, dotted keys, inline tables, or a sum of them.
 */
#include "base/toml_guard.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

// A key of `parts` components, all "a": dotted(3) is "a.a.a".
std::string dotted(size_t parts) {
  std::string key = "a";
  for (size_t i = 1; i < parts; ++i) key += ".a";
  return key;
}

TEST(TomlGuard, OrdinaryDocumentsPass) {
  const char* docs[] = {
      "[project]\nname = \"x.y.z\"\nversion = '1.2.3'\n[project.scripts]\ntool = \"pkg.cli:main\"\n",
      "[tool.lopwick]\nexclude = [\"a/**\", \"b.c.d\"]  # a.b.c.d.e.f\nfloats = [1.5, 2.5, 3.5]\n",
      "x = \"\"\"\n[a.b.c.d.e]\n\"\"\"\ny = '''\na.b.c'''\n",
      "a.b.c = {d.e = {f.g = [1.0, {h.i = 2.0}]}}\n",
  };
  // A limit of 16 is passed here, and each of these documents must stay under it.
  for (const char* d : docs) EXPECT_TRUE(check_toml_nesting(d, 16).ok()) << d;
}

// Joins texts by appending (GCC 12 warns wrongly about `"literal" + std::string`).
std::string cat(std::initializer_list<std::string> parts) {
  std::string out;
  for (const auto& p : parts) out += p;
  return out;
}

// The last two documents fail only as sums: 600 levels in the header plus 600 in the key come to
// more than 1000. A key of exactly 1000 components passes.
TEST(TomlGuard, DeepKeysFail) {
  const std::string docs[] = {
      cat({"[", dotted(1001), "]\n"}),
      cat({"[[", dotted(1001), "]]\n"}),
      cat({dotted(1001), " = 1\n"}),
      cat({"[", dotted(600), "]\n", dotted(600), " = 1\n"}),
      cat({"x = {", dotted(600), " = {", dotted(600), " = 1}}\n"}),
  };
  for (const auto& d : docs) {
    auto st = check_toml_nesting(d);
    ASSERT_FALSE(st.ok()) << d.substr(0, 40);
    EXPECT_EQ(st.error().message, "keys nested more than 1000 levels deep");
  }
  EXPECT_TRUE(check_toml_nesting(cat({"[", dotted(1000), "]\n"})).ok());
}

}  // namespace
}  // namespace lw
