/*
 * Checks the pattern dialect that Glob implements, case by case, and then the rules built on it. A
 * GlobSet also tries its patterns below the first component, is_excluded applies such a set, and
 * file_role joins the test patterns it is given with a fixed list of example directories. One test
 * bounds the time that hostile patterns may take, since patterns are read from the repository, and
 * the last one checks is_python_path.
 */
#include "base/glob.h"

#include <gtest/gtest.h>

#include <chrono>

#include "walk/walk.h"

namespace lw {
namespace {

// One case in which the pattern is matched against the whole path, with the expected answer.
struct GlobCase {
  const char* pattern;
  const char* path;
  bool matches;
};

TEST(Glob, Dialect) {
  const GlobCase cases[] = {
      // `*` stays within one component.
      {"*.py", "a.py", true},
      {"*.py", "pkg/a.py", false},
      {"a*", "a", true},
      {"a*c", "abbc", true},
      {"a*c", "ab/c", false},
      {"*", "", true},
      // `**` as a whole component spans any number of components, none included.
      {"**/*.py", "a.py", true},
      {"**/*.py", "x/y/a.py", true},
      {"tests/**", "tests/a.py", true},
      {"tests/**", "tests/x/y.py", true},
      {"tests/**", "tests", false},
      {"tests/**", "pkg/tests/a.py", false},
      {"a/**/b", "a/b", true},
      {"a/**/b", "a/x/y/b", true},
      {"a/**/b", "a/xb", false},
      {"**", "a/b/c", true},
      // `**` inside a component is a plain `*`.
      {"a**b", "axxb", true},
      {"a**b", "ax/b", false},
      // `?` is one character, never "/"; a character is a code point.
      {"?.py", "a.py", true},
      {"?.py", "ab.py", false},
      {"a?b", "a/b", false},
      {"t?st.py", "t\xC3\xA9st.py", true},
      // Classes.
      {"[abc].py", "b.py", true},
      {"[abc].py", "d.py", false},
      {"[!abc].py", "d.py", true},
      {"[!abc].py", "a.py", false},
      {"[^abc].py", "d.py", true},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[]]", "]", true},
      {"[!x]", "/", false},
      {"[[:digit:]]", "7", true},
      {"[[:digit:]]", "a", false},
      {"[\xC3\xA9]", "\xC3\xA9", true},
      {"[\\]]", "]", true},
      // Alternatives, nested and empty.
      {"{src,lib}/*.py", "src/a.py", true},
      {"{src,lib}/*.py", "lib/a.py", true},
      {"{src,lib}/*.py", "doc/a.py", false},
      {"{a,{b,c}}x", "cx", true},
      {"a{,b}c", "ac", true},
      {"a{,b}c", "abc", true},
      {"{**/gen,out}/*.py", "x/y/gen/a.py", true},
      {"{**/gen,out}/*.py", "out/a.py", true},
      // Escapes, and what stays literal when it is not closed.
      {"\\*.py", "*.py", true},
      {"\\*.py", "a.py", false},
      {"\\{a,b\\}", "{a,b}", true},
      {"[abc", "[abc", true},
      {"{a,b", "{a,b", true},
      {"a}", "a}", true},
      {"a\\", "a\\", true},
      // Case matters.
      {"*.py", "a.PY", false},
  };
  // Each pattern is compiled anew for its case, and a failure prints both the pattern and the
  // path.
  for (const auto& c : cases) {
    EXPECT_EQ(Glob(c.pattern).matches(c.path), c.matches) << c.pattern << " vs " << c.path;
  }
}

TEST(Glob, ListsMatchAtAnyDepth) {
  GlobSet tests({"test_*.py", "tests/**"});
  EXPECT_TRUE(tests.matches("test_x.py"));
  EXPECT_TRUE(tests.matches("pkg/test_x.py"));
  EXPECT_TRUE(tests.matches("tests/a.py"));
  EXPECT_TRUE(tests.matches("pkg/tests/a.py"));
  EXPECT_FALSE(tests.matches("pkg/a_test.py"));
  EXPECT_FALSE(GlobSet().matches("a.py"));
  EXPECT_TRUE(GlobSet({"**/x.py"}).matches("a/x.py"));
}

TEST(Glob, ExclusionAndRoles) {
  GlobSet exclude({"examples/**"});
  EXPECT_TRUE(is_excluded("examples/a.py", exclude));
  EXPECT_TRUE(is_excluded("pkg/examples/a.py", exclude));
  EXPECT_FALSE(is_excluded("example/a.py", exclude));

  GlobSet tests({"tests/**", "test_*.py", "*_test.py", "conftest.py"});
  struct RoleCase {
    const char* path;
    bool test, example;
  } cases[] = {
      {"pkg/tests/helpers.py", true, false},
      {"pkg/conftest.py", true, false},
      {"pkg/io_test.py", true, false},
      {"docs/conf.py", false, true},
      {"pkg/docs/x.py", false, true},
      {"doc/conf.py", false, true},
      {"example/run.py", false, true},
      {"pkg/example/run.py", false, true},
      {"docstrings/a.py", false, false},
      {"examples/test_demo.py", true, true},
      {"tools/test/resources/fixture.py", false, true},
      {"test/resources/fixture.py", false, true},
      {"pkg/core.py", false, false},
  };
  for (const auto& c : cases) {
    FileRole role = file_role(c.path, tests);
    EXPECT_EQ(role.test, c.test) << c.path;
    EXPECT_EQ(role.example, c.example) << c.path;
  }
}

// Patterns come from a file in the repository: none may take exponential time or deep
// recursion, whatever its shape.
TEST(Glob, HostilePatternsStayFast) {
  // The timer covers every pattern below, so that together they stay under the limit at the end.
  auto start = std::chrono::steady_clock::now();
  std::string stars;
  for (int i = 0; i < 30; ++i) stars += "*a";
  // Thirty "*a" pairs against two hundred a's with no "b". This fails at once only if the matcher
  // does not try every way to split the a's among the stars.
  EXPECT_FALSE(Glob(stars + "b").matches(std::string(200, 'a')));
  std::string alts;
  for (int i = 0; i < 40; ++i) alts += "{a,b}";
  // Forty two-way alternatives describe 2^40 strings, so they must be matched without expanding
  // them.
  EXPECT_TRUE(Glob(alts).matches(std::string(40, 'b')));
  // A hundred thousand nested braces would overflow the stack if each level took a recursive call.
  std::string deep = std::string(100000, '{') + "x" + std::string(100000, '}');
  EXPECT_TRUE(Glob(deep).matches("x"));
  std::string dirs;
  for (int i = 0; i < 50; ++i) dirs += "**/x*/";
  EXPECT_FALSE(Glob(dirs + "y").matches(std::string(300, 'x')));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Only the last component counts, and it needs a non-empty stem before ".py". "..py" has the stem
// ".", while ".py" and "pkg/.py" have none.
TEST(Glob, IsPythonPath) {
  EXPECT_TRUE(is_python_path("x.py"));
  EXPECT_TRUE(is_python_path("pkg/x.py"));
  EXPECT_TRUE(is_python_path("..py"));
  EXPECT_FALSE(is_python_path(".py"));
  EXPECT_FALSE(is_python_path("pkg/.py"));
  EXPECT_FALSE(is_python_path("x.PY"));
  EXPECT_FALSE(is_python_path("x.pyi"));
  EXPECT_FALSE(is_python_path("x.py/y"));
  EXPECT_FALSE(is_python_path("py"));
}

}  // namespace
}  // namespace lw
