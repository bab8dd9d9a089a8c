// Dispatch sites: reflection calls whose member name is built from a literal lead.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "index/index_support.h"

namespace lw {
namespace {

using test::must_index;

// Each site becomes its prefix, with "@" and the class id added when the site is tied to a class.
// So "visit_" with class id 0 gives "visit_@0", and "visit_" without one stays "visit_". The list
// keeps the order of f.dispatch_sites.
std::vector<std::string> sites(const FileIndex& f) {
  std::vector<std::string> out;
  for (const DispatchSite& s : f.dispatch_sites) {
    out.push_back(std::string(s.prefix) + (s.class_id ? "@" + std::to_string(*s.class_id) : ""));
  }
  return out;
}

// The sites of `body`, indented into the method `m(self)` of class `C` (class id 0).
std::vector<std::string> sites_in_method(const std::string& body) {
  // The method takes key and obj, so every case body can use both names.
  std::string text = "class C:\n    def m(self, key, obj):\n";
  size_t start = 0;
  // Each line of body is indented by eight spaces to sit inside m. A final line without '\n' is
  // still taken, and a trailing '\n' moves start to body.size(), so no empty line is added.
  while (start < body.size()) {
    size_t end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    text += "        " + body.substr(start, end - start) + "\n";
    start = end + 1;
  }
  // Indexed with the default options, as mod.py.
  return sites(must_index(text));
}

// The expected lists compare as vectors, so both the number of sites and their order must match;
// two bindings of one variable give two sites.
TEST(Dispatch, BuiltNamesAndTheirPrefixes) {
  struct Case {
    std::string body;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      // The four ways of building a name, and implicit concatenation.
      {"getattr(obj, 'visit_' + key)", {"visit_"}},
      {"getattr(obj, 'visit_' + key + '_x')", {"visit_"}},
      {"getattr(obj, ('visit_' + key))", {"visit_"}},
      {"getattr(obj, '_key_%s' % key)", {"_key_"}},
      {"getattr(obj, f'_memoized_attr_{key}')", {"_memoized_attr_"}},
      {"getattr(obj, 'do_{}'.format(key))", {"do_"}},
      {"getattr(obj, 'do_' 'it_' + key)", {"do_it_"}},
      {"getattr(obj, 'do_' f'it_{key}_more')", {"do_it_"}},
      {"hasattr(obj, 'on_' + key)", {"on_"}},
      {"setattr(obj, 'set_' + key, 1)", {"set_"}},
      // Receivers that mean the method's own class.
      {"getattr(self, 'visit_' + key)", {"visit_@0"}},
      {"getattr(self.__class__, 'visit_' + key)", {"visit_@0"}},
      {"getattr(type(self), 'visit_' + key)", {"visit_@0"}},
      {"getattr(type(obj), 'visit_' + key)", {"visit_"}},
      {"getattr(self.child, 'visit_' + key)", {"visit_"}},
      // A variable bound to a built name in the same scope, before or after the call.
      {"name = 'parse_file_' + key\nreturn getattr(self, name)()", {"parse_file_@0"}},
      {"for k in key:\n    getattr(obj, name)\n    name = 'late_' + k", {"late_"}},
      {"name = 'aa_' + key\nname = 'bb_' + key\ngetattr(obj, name)", {"aa_", "bb_"}},
      // Leads that name no family, and names that are not built.
      {"getattr(obj, 'ab' + key)", {}},
      {"getattr(obj, 'ab_' + key)", {"ab_"}},
      {"getattr(obj, 'visit' + key)", {}},
      {"getattr(obj, '___' + key)", {}},
      {"getattr(obj, 'a-b_' + key)", {}},
      {"getattr(obj, '%s_x' % key)", {}},
      {"getattr(obj, f'{key}_x')", {}},
      {"getattr(obj, f'visit_x')", {}},
      {"getattr(obj, 'visit_x')", {}},
      {"getattr(obj, key + 'visit_')", {}},
      {"getattr(obj, 'visit_' * 2)", {}},
      {"getattr(obj, name)", {}},
      {"name = 'visit_x'\ngetattr(obj, name)", {}},
      {"name = 'visit_' + key", {}},
      {"getattr(obj, key.visit_)", {}},
      {"getattr(obj, name=('visit_' + key))", {}},
      {"getattr(*obj, 'visit_' + key)", {}},
      {"obj.getattr(obj, 'visit_' + key)", {}},
      {"print(obj, 'visit_' + key)", {}},
  };
  // Streaming c.body names the failing case, since every case shares this one loop.
  for (const auto& c : cases) EXPECT_EQ(sites_in_method(c.body), c.expected) << c.body;
}

// The module's own name reaches only the module-level call. The call inside f and the one in g,
// which uses inner bound in f, both find no binding in their own scope, so only "mod_" remains.
TEST(Dispatch, VariablesBindInTheirOwnScope) {
  FileIndex f = must_index(
      "name = 'mod_' + x\n"
      "getattr(obj, name)\n"
      "def f():\n"
      "    getattr(obj, name)\n"
      "    inner = 'fn_' + x\n"
      "    def g():\n"
      "        getattr(obj, inner)\n");
  EXPECT_EQ(sites(f), std::vector<std::string>{"mod_"});
}

// self inside inner and the first parameter of a staticmethod get no class id, while cls in a
// classmethod gets class 0.
TEST(Dispatch, NestedFunctionsAndStaticMethodsHaveNoOwnReceiver) {
  FileIndex f = must_index(
      "class C:\n"
      "    def m(self):\n"
      "        def inner():\n"
      "            return getattr(self, 'in_' + k)\n"
      "    @staticmethod\n"
      "    def s(self):\n"
      "        return getattr(self, 'st_' + k)\n"
      "    @classmethod\n"
      "    def c(cls):\n"
      "        return getattr(cls, 'cl_' + k)\n");
  // The sites appear in source order.
  EXPECT_EQ(sites(f), (std::vector<std::string>{"in_", "st_", "cl_@0"}));
}

}  // namespace
}  // namespace lw
