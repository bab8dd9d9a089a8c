/*
 * Checks ini_value, which looks up one key of one section in INI text in the way Python's
 * configparser reads it, and normal_relative_dir, which turns a relative directory name into a
 * normal form ending in "/". The ini cases cover continuation lines, both separators, keys
 * compared without case and sections compared exactly, and the second test covers bytes the reader
 * stops at or cuts.
 */
#include "base/ini.h"
#include "base/relative_dir.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(IniValue, ReadsValuesAsConfigparserDoes) {
  const std::string text =
      "# a comment\n"
      "[options]\n"
      "zip_safe = False ; trailing comment\n"
      "package_dir =\n"
      "    = lib\n"
      "    tools = scripts/tools\n"
      "Python_Requires: >=3.9\n"
      "not a key line\n"
      "\n"
      "[options.packages.find]\n"
      "where = lib\n"
      "[Options]\n"
      "where = other\n"
      "[tool:pytest]\n"
      "testpaths = a\n"
      "testpaths = b\r\n";
  // A case expects nullopt when the section or the key is absent, including when a section differs
  // from the one asked for only in case.
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  } cases[] = {
      {"options", "zip_safe", "False"},
      {"options", "package_dir", "\n= lib\ntools = scripts/tools"},  // continuation lines
      {"options", "python_requires", ">=3.9"},                       // ":" separates, keys ignore case
      {"options.packages.find", "where", "lib"},
      {"options", "where", std::nullopt},  // sections compare exactly
      {"Options", "where", "other"},
      {"tool:pytest", "testpaths", "a\nb"},  // a repeated key adds lines
      {"options", "missing", std::nullopt},
      {"nowhere", "where", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ini_value(text, c.section, c.key), c.value) << c.section << " " << c.key;
}

// Empty text, NUL bytes, overlong lines and an unclosed header each give nullopt or a shortened
// value, never an error.
TEST(IniValue, HostileTextsEndQuietly) {
  EXPECT_EQ(ini_value("", "a", "b"), std::nullopt);
  EXPECT_EQ(ini_value(std::string("[a]\nb = 1\0\nc = 2\n", 17), "a", "c"), std::nullopt);  // stops at NUL
  // The rest of a long line is not read as lines of its own: the parser reads 199 bytes at once.
  std::string long_lines = "[a]\nb = " + std::string(195, 'x') + "[z]\nc = 2\nd = " + std::string(1000, 'y') + "\n";
  // The line holding b ends in "[z]", but the value keeps 194 of its x's and the rest of the line
  // is dropped. So no section z is opened, which is why c below still belongs to a.
  EXPECT_EQ(ini_value(long_lines, "a", "b"), std::string(194, 'x'));
  EXPECT_EQ(ini_value(long_lines, "a", "c"), "2");
  EXPECT_EQ(ini_value(long_lines, "z", "c"), std::nullopt);
  // The value of d is cut to the same 194 bytes, and its thousand y's are not read as further
  // lines.
  EXPECT_EQ(ini_value(long_lines, "a", "d"), std::string(194, 'y'));
  // A header without "]" opens no section, so b is under no section at all.
  EXPECT_EQ(ini_value("[unclosed\nb = 1\n", "unclosed", "b"), std::nullopt);
}

// A name that stays inside the tree gives "" for the root or a path ending in one "/". An absolute
// path or any ".." component gives nullopt, but "..x" is an ordinary name.
TEST(RelativeDir, Normalises) {
  struct Case {
    const char* name;
    std::optional<std::string> dir;
  } cases[] = {
      {"lib", "lib/"},
      {"./lib//", "lib/"},
      {"a/./b/", "a/b/"},
      {".", ""},
      {"", ""},
      {"./", ""},
      {"/abs", std::nullopt},
      {"../up", std::nullopt},
      {"a/../b", std::nullopt},
      {"a/..", std::nullopt},
      {"..x/y", "..x/y/"},
      {"lib dir", "lib dir/"},
  };
  for (const auto& c : cases) EXPECT_EQ(normal_relative_dir(c.name), c.dir) << c.name;
}

}  // namespace
}  // namespace lw
