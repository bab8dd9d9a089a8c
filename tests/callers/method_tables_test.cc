#include "callers/method_tables.h"

#include <string>

#include <gtest/gtest.h>

#include "resolve/repo_fixture.h"

namespace lw {
namespace {

using test::index_repo;

// Each class answers for its own methods only: a name it defines once, a name it defines
// twice (whichever definition comes first), names it lacks though other classes define them,
// and a class with no methods at all; in a class large enough that its names collide in the
// table, every one of them.
TEST(MethodTables, EachClassAnswersForItsOwnMethods) {
  std::string big = "class Big:\n";
  for (int i = 0; i < 300; ++i) big += "    def m" + std::to_string(i) + "(self): pass\n";
  const auto repo = index_repo({
      {"a.py",
       "class A:\n"
       "    def run(self): pass\n"
       "    @property\n"
       "    def value(self): pass\n"
       "    @value.setter\n"
       "    def value(self, v): pass\n"
       "class B(A):\n"
       "    def stop(self): pass\n"
       "class Empty:\n"
       "    x = 1\n"
       "def run(): pass\n"},
      {"big.py", big},
  });
  const MethodTables tables(repo.index);
  const ClassId a = repo.class_id("a.py", "A"), b = repo.class_id("a.py", "B"), empty = repo.class_id("a.py", "Empty");
  struct Case {
    ClassId cls;
    const char* name;
    MethodMatch match;
    const char* function;  // qualified, for Found
  };
  const Case cases[] = {
      {a, "run", MethodMatch::Found, "A.run"},    {a, "value", MethodMatch::Ambiguous, nullptr},
      {a, "stop", MethodMatch::Absent, nullptr},  {b, "stop", MethodMatch::Found, "B.stop"},
      {b, "run", MethodMatch::Absent, nullptr},   {empty, "run", MethodMatch::Absent, nullptr},
      {empty, "x", MethodMatch::Absent, nullptr},
  };
  for (const Case& c : cases) {
    const MethodFind found = tables.find(c.cls, std::string_view(c.name));
    EXPECT_EQ(found.match, c.match) << c.name;
    if (c.function) {
      EXPECT_EQ(found.function, repo.function("a.py", c.function)) << c.name;
    }
  }
  // An atom of another arena finds the same methods as the text.
  Arena other;
  EXPECT_EQ(tables.find(a, other.intern("run")).function, repo.function("a.py", "A.run"));
  EXPECT_EQ(tables.find(a, other.intern("value")).match, MethodMatch::Ambiguous);

  const ClassId big_class = repo.class_id("big.py", "Big");
  for (int i = 0; i < 300; ++i) {
    const std::string name = "m" + std::to_string(i);
    const MethodFind found = tables.find(big_class, std::string_view(name));
    ASSERT_EQ(found.match, MethodMatch::Found) << name;
    EXPECT_EQ(found.function, repo.function("big.py", "Big." + name));
  }
  EXPECT_EQ(tables.find(big_class, std::string_view("m300")).match, MethodMatch::Absent);
}

}  // namespace
}  // namespace lw
