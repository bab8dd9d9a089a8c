/*
 * Tests the Callers index built over an indexed repository: how each call site is classified
 * (resolved to a function, kept under a bare name, or ignored), the per-function call references
 * and by-name tables, class bases, method lookup through inheritance with a depth bound, the
 * override, re-export and dispatch queries, and caller roles. Each test builds an in-memory
 * repository with index_repo from file texts and constructs Callers over repo.index. It then
 * compares describe() strings. The helpers find calls by file path and 1-based line, so the cases
 * read as tables keyed by the `// N` line markers inside the Python texts.
 */
#include "callers/callers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>

#include "resolve/repo_fixture.h"

namespace lw {
namespace {

using test::describe;
using test::index_repo;
using test::IndexedRepo;

// Copies the span into a vector so that EXPECT_EQ can compare it against a literal vector of
// BaseRef.
std::vector<BaseRef> bases_of(const Callers& callers, ClassId cls) {
  const std::span<const BaseRef> bases = callers.class_bases(cls);
  return std::vector<BaseRef>(bases.begin(), bases.end());
}

// Every call on that line, classified, in a set (the order of calls on one line is not the point).
std::multiset<std::string> targets_on_line(const IndexedRepo& repo, const Callers& callers, const std::string& path,
                                           uint32_t line) {
  // Scans every call in the index, so cost grows with the whole repository, not just the file. A
  // multiset keeps duplicates: two calls on one line with the same description both count.
  std::multiset<std::string> out;
  for (const CallSite& call : repo.index.calls) {
    if (call.line == line && repo.index.files[call.file].path == path) {
      out.insert(describe(repo.index, callers.classify_call(call)));
    }
  }
  return out;
}

// Expects exactly one call on the line and reports path:line otherwise. On no call it returns an
// empty string instead of dereferencing begin() of an empty set, so the caller's comparison fails
// with a readable value.
std::string target(const IndexedRepo& repo, const Callers& callers, const std::string& path, uint32_t line) {
  auto all = targets_on_line(repo, callers, path, line);
  EXPECT_EQ(all.size(), 1u) << path << ":" << line;
  return all.empty() ? "" : *all.begin();
}

// One row of a line table: a 1-based line in the source text and the describe() string its single
// call must produce.
struct LineCase {
  uint32_t line;
  std::string expected;
};

void expect_targets(const IndexedRepo& repo, const Callers& callers, const std::string& path,
                    const std::vector<LineCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(target(repo, callers, path, c.line), c.expected) << path << ":" << c.line;
}

const char* kShapes =
    "class Klass:\n"                 // 1
    "    def __init__(self, x):\n"   // 2
    "        self.x = x\n"           // 3
    "    @classmethod\n"             // 4
    "    def create(cls, x):\n"      // 5
    "        return cls(x)\n"        // 6
    "    def tidy(self, x):\n"       // 7
    "        return self.norm(x)\n"  // 8
    "    @staticmethod\n"            // 9
    "    def norm(x):\n"             // 10
    "        return x\n"             // 11
    "    @property\n"                // 12
    "    def value(self):\n"         // 13
    "        return self.x\n"        // 14
    "    @value.setter\n"            // 15
    "    def value(self, v):\n"      // 16
    "        self.x = v\n"           // 17
    "    def show(self):\n"          // 18
    "        return self.value()\n"  // 19
    "\n"                             // 20
    "class Plain:\n"                 // 21
    "    pass\n"                     // 22
    "\n"                             // 23
    "def use(obj, tr):\n"            // 24
    "    Klass.create(1)\n"          // 25
    "    Klass.tidy(obj, 2)\n"       // 26
    "    Klass.norm(3)\n"            // 27
    "    Klass(4)\n"                 // 28
    "    Plain()\n"                  // 29
    "    tr.done()\n"                // 30
    "    print(obj)\n"               // 31
    "    Klass.missing()\n"          // 32
    "    make().run()\n"             // 33
    "    obj.tidy(5)\n"              // 34
    "LIMIT = 3\n";                   // 35

TEST(Callers, ClassifiesCallsByCalleeForm) {
  auto repo = index_repo({
      {"shapes.py", kShapes},
      {"main.py",
       "import shapes\n"             // 1
       "import os\n"                 // 2
       "shapes.Klass(1)\n"           // 3
       "shapes.use(1, 2)\n"          // 4
       "shapes.Plain()\n"            // 5
       "shapes.LIMIT()\n"            // 6
       "os.getcwd()\n"               // 7
       "shapes.missing.deeper()\n"   // 8
       "shapes.Klass.create(2)\n"},  // 9
  });
  Callers callers(repo.index);
  expect_targets(repo, callers, "shapes.py",
                 {
                     {6, "by-name __init__"},  // cls(x): any class
                     {8, "resolved shapes.py:Klass.norm"},
                     {19, "by-name value"},  // getter and setter: ambiguous
                     {25, "resolved shapes.py:Klass.create bound"},
                     {26, "resolved shapes.py:Klass.tidy"},  // obj binds to self
                     {27, "resolved shapes.py:Klass.norm"},
                     {28, "resolved shapes.py:Klass.__init__ bound"},
                     {29, "ignored"},
                     {30, "by-name done"},
                     {31, "ignored"},
                     {32, "by-name missing"},
                     {34, "by-name tidy"},
                 });
  EXPECT_EQ(targets_on_line(repo, callers, "shapes.py", 33), (std::multiset<std::string>{"by-name run", "ignored"}));
  // Calls through the module name resolve into shapes.py. shapes.LIMIT() and shapes.Plain() are
  // ignored. os.getcwd() is ignored because os is not a repository file.
  expect_targets(repo, callers, "main.py",
                 {
                     {3, "resolved shapes.py:Klass.__init__ bound"},
                     {4, "resolved shapes.py:use"},
                     {5, "ignored"},
                     {6, "ignored"},
                     {7, "ignored"},
                     {8, "by-name deeper"},  // not a member: could be anything
                     {9, "resolved shapes.py:Klass.create bound"},
                 });
  EXPECT_EQ(describe(repo.index, callers.lookup_method(repo.class_id("shapes.py", "Klass"), "value", 0)),
            "indeterminate");
  EXPECT_EQ(describe(repo.index, callers.lookup_method(repo.class_id("shapes.py", "Plain"), "value", 0)), "absent");
}

TEST(Callers, CallReferencesAndByNameTable) {
  auto repo = index_repo({{"shapes.py", kShapes}, {"main.py", "import shapes\nshapes.Klass(1)\nshapes.use(1, 2)\n"}});
  Callers callers(repo.index);
  FunctionId init = repo.function("shapes.py", "Klass.__init__");
  ASSERT_EQ(callers.call_refs(init).size(), 2u);
  // In CallId order: main.py comes before shapes.py.
  EXPECT_EQ(callers.call_refs(init)[0].call, repo.call_id("main.py", 2));
  EXPECT_EQ(callers.call_refs(init)[1].call, repo.call_id("shapes.py", 28));
  EXPECT_TRUE(callers.call_refs(init)[0].bound);
  FunctionId tidy = repo.function("shapes.py", "Klass.tidy");
  ASSERT_EQ(callers.call_refs(tidy).size(), 1u);
  EXPECT_FALSE(callers.call_refs(tidy)[0].bound);
  EXPECT_EQ(callers.by_name("tidy"), std::vector<CallId>{repo.call_id("shapes.py", 34)});
  EXPECT_EQ(callers.by_name("value"), std::vector<CallId>{repo.call_id("shapes.py", 19)});
  EXPECT_TRUE(callers.by_name("nothing").empty());
  // Nothing calls show, so its reference list is empty rather than missing.
  EXPECT_TRUE(callers.call_refs(repo.function("shapes.py", "Klass.show")).empty());
}

// Enough calls that they are classified in several runs side by side: the table is the one a
// single pass in CallId order would file.
TEST(Callers, ManyCallsAreFiledInCallIdOrder) {
  // Five files of 12000 call lines each. Every third line is a by-name call: 4000 per file, 20000
  // in all. The rest are lib.f calls: 8000 per file, 40000 in all. Import lines are not calls.
  std::map<std::string, std::string> files = {{"lib.py", "def f(x):\n    return x\n"}};
  for (int file = 0; file < 5; ++file) {
    std::string text = "import lib\n";
    for (int i = 0; i < 12000; ++i) text += i % 3 == 0 ? "obj.unknown_name()\n" : "lib.f(1)\n";
    files["use" + std::to_string(file) + ".py"] = text;
  }
  auto repo = index_repo(files);
  // With 60000 calls the generated input is larger than 3 × 16384, which the test requires before
  // it means anything.
  ASSERT_GT(repo.index.calls.size(), 3u * 16384);
  Callers callers(repo.index);
  std::vector<CallId> resolved;
  std::vector<CallId> by_name;
  // A plain single pass in CallId order gives the reference order. Comparing whole vectors below
  // checks the order as well as the counts.
  for (CallId k = 0; k < repo.index.calls.size(); ++k) {
    CallTarget target = callers.classify_call(repo.index.calls[k]);
    if (std::holds_alternative<call_target::Resolved>(target)) resolved.push_back(k);
    if (std::holds_alternative<call_target::ByName>(target)) by_name.push_back(k);
  }
  std::vector<CallId> filed;
  for (const CallRef& ref : callers.call_refs(repo.function("lib.py", "f"))) filed.push_back(ref.call);
  EXPECT_EQ(filed.size(), 40000u);
  EXPECT_EQ(filed, resolved);
  EXPECT_EQ(callers.by_name("unknown_name").size(), 20000u);
  EXPECT_EQ(callers.by_name("unknown_name"), by_name);
}

TEST(Callers, StarImportsAreFollowedForPlainCalls) {
  // a.py has one star import from a repository file and one from outside. b.py has none, which
  // sets the baseline for the same calls.
  auto repo = index_repo({
      {"tools.py", "def fetch():\n    pass\ndef _hidden():\n    pass\n"},
      {"a.py",
       "from tools import *\n"    // 1
       "from outside import *\n"  // 2
       "fetch()\n"                // 3
       "print(1)\n"               // 4
       "_hidden()\n"              // 5
       "def f(fetch):\n"          // 6
       "    fetch()\n"            // 7
       "def g():\n"               // 8
       "    fetch()\n"},          // 9
      {"b.py", "fetch()\nprint(1)\n"},
  });
  Callers callers(repo.index);
  // Found in tools; a builtin, a private name and a parameter stay as before.
  expect_targets(repo, callers, "a.py",
                 {{3, "resolved tools.py:fetch"},
                  {4, "by-name print"},
                  {5, "by-name _hidden"},
                  {7, "by-name fetch"},
                  {9, "resolved tools.py:fetch"}});
  expect_targets(repo, callers, "b.py", {{1, "ignored"}, {2, "ignored"}});
  EXPECT_EQ(callers.call_refs(repo.function("tools.py", "fetch")).size(), 2u);
}

TEST(Callers, BaseOrderDecidesMethodLookup) {
  // Mixin comes from outside the repository, so any lookup that reaches it before a definition
  // cannot be decided.
  auto repo = index_repo({{"jobs.py",
                           "from outside import Mixin\n"         // 1
                           "\n"                                  // 2
                           "class Base:\n"                       // 3
                           "    def run(self, job):\n"           // 4
                           "        return job\n"                // 5
                           "\n"                                  // 6
                           "class First(Mixin, Base):\n"         // 7
                           "    def go(self, job):\n"            // 8
                           "        return self.run(job)\n"      // 9
                           "\n"                                  // 10
                           "class Last(Base, Mixin):\n"          // 11
                           "    def go(self, job):\n"            // 12
                           "        return self.run(job)\n"      // 13
                           "    def stop(self):\n"               // 14
                           "        return self.halt()\n"        // 15
                           "\n"                                  // 16
                           "class Child(Base):\n"                // 17
                           "    def run(self, job):\n"           // 18
                           "        return super().run(job)\n"   // 19
                           "    def other(self):\n"              // 20
                           "        return super().missing()\n"  // 21
                           "\n"                                  // 22
                           "class Outside(Mixin):\n"             // 23
                           "    def run(self, job):\n"           // 24
                           "        return super().run(job)\n"   // 25
                           "\n"                                  // 26
                           "class Grand(Child):\n"               // 27
                           "    def go(self):\n"                 // 28
                           "        return super().run(1)\n"     // 29
                           "Outside()\n"                         // 30
                           "Base()\n"}});                        // 31
  Callers callers(repo.index);
  expect_targets(repo, callers, "jobs.py",
                 {
                     {9, "by-name run"},  // the outside Mixin comes first
                     {13, "resolved jobs.py:Base.run bound"},
                     {15, "by-name halt"},
                     {30, "by-name __init__"},
                     {31, "ignored"},
                 });
  // super() itself is a call of an unknown name.
  auto with_super = [](const char* target) { return std::multiset<std::string>{"ignored", target}; };
  // super() lookups start above the enclosing class. Child goes to Base.run, and Grand goes to
  // Child.run rather than Base.run. Outside's super() reaches Mixin, so run stays by-name; Child's
  // super().missing() is also by-name.
  EXPECT_EQ(targets_on_line(repo, callers, "jobs.py", 19), with_super("resolved jobs.py:Base.run bound"));
  EXPECT_EQ(targets_on_line(repo, callers, "jobs.py", 21), with_super("by-name missing"));
  EXPECT_EQ(targets_on_line(repo, callers, "jobs.py", 25), with_super("by-name run"));
  EXPECT_EQ(targets_on_line(repo, callers, "jobs.py", 29), with_super("resolved jobs.py:Child.run bound"));
  ClassId first = repo.class_id("jobs.py", "First");
  ClassId base = repo.class_id("jobs.py", "Base");
  // Bases keep source order; the unresolved Mixin is a nullopt placeholder ahead of Base.
  EXPECT_EQ(bases_of(callers, first), (std::vector<BaseRef>{std::nullopt, base}));
  // may_override is true when a base defines the method (Child.run) or an unresolved base might
  // (Outside.run, Last.go). It is false when every base is known and none defines the name
  // (Child.other, Grand.go), or when there are no bases (Base.run).
  EXPECT_TRUE(callers.may_override(repo.function("jobs.py", "Child.run")));
  EXPECT_TRUE(callers.may_override(repo.function("jobs.py", "Outside.run")));
  EXPECT_TRUE(callers.may_override(repo.function("jobs.py", "Last.go")));  // Mixin might define it
  EXPECT_FALSE(callers.may_override(repo.function("jobs.py", "Child.other")));
  EXPECT_FALSE(callers.may_override(repo.function("jobs.py", "Grand.go")));
  EXPECT_FALSE(callers.may_override(repo.function("jobs.py", "Base.run")));
}

// abc.ABC, Generic, object and Protocol are dropped from the base list entirely. Odd's function,
// constant, module, metaclass and call-expression bases each remain as a nullopt entry, five in
// all.
TEST(Callers, BasesThatAreNotClasses) {
  auto repo = index_repo({{"kinds.py",
                           "import abc\n"
                           "from typing import Protocol, Generic\n"
                           "import helpers\n"
                           "def factory():\n    pass\n"
                           "LIMIT = 3\n"
                           "class P(Protocol):\n    def m(self):\n        pass\n"
                           "class A(abc.ABC, Generic, object):\n    pass\n"
                           "class Odd(factory, LIMIT, helpers, abc.ABCMeta, make()):\n    pass\n"},
                          {"helpers.py", ""}});
  Callers callers(repo.index);
  ClassId p = repo.class_id("kinds.py", "P");
  EXPECT_TRUE(callers.is_protocol_class(p));
  EXPECT_TRUE(callers.class_bases(p).empty());
  EXPECT_TRUE(callers.class_bases(repo.class_id("kinds.py", "A")).empty());
  EXPECT_FALSE(callers.is_protocol_class(repo.class_id("kinds.py", "A")));
  EXPECT_EQ(bases_of(callers, repo.class_id("kinds.py", "Odd")), std::vector<BaseRef>(5, std::nullopt));
}

// far.py's F.load sits under the outside Ext, not under A, so it never makes A.load overridden.
TEST(Callers, OverriddenMethodsAndAncestors) {
  auto repo = index_repo({
      {"tree.py",
       "class A:\n"
       "    def save(self):\n        pass\n"
       "    def load(self):\n        pass\n"
       "class B(A):\n    pass\n"
       "class C(B):\n"
       "    def save(self):\n        pass\n"
       "class L(A):\n    pass\n"
       "class R(A):\n    pass\n"
       "class M(L, R):\n    pass\n"},
      // load is redefined only below an outside base: A.load is not reached.
      {"far.py", "from outside import Ext\nclass F(Ext):\n    def load(self):\n        pass\n"},
  });
  Callers callers(repo.index);
  // A.save is overridden by C.save two levels down. C.save has no subclasses.
  EXPECT_TRUE(callers.is_overridden(repo.function("tree.py", "A.save")));
  EXPECT_FALSE(callers.is_overridden(repo.function("tree.py", "A.load")));
  EXPECT_FALSE(callers.is_overridden(repo.function("tree.py", "C.save")));
  auto cls = [&](const char* name) { return repo.class_id("tree.py", name); };
  // Ancestors are listed nearest first, each once: M reaches A through both L and R, yet A appears
  // once, after both.
  EXPECT_EQ(callers.ancestors(cls("C")), (std::vector<ClassId>{cls("B"), cls("A")}));
  EXPECT_EQ(callers.ancestors(cls("M")), (std::vector<ClassId>{cls("L"), cls("R"), cls("A")}));
  EXPECT_TRUE(callers.ancestors(cls("A")).empty());
  // C.save may override because A defines save. F.load may override because of the unresolved Ext.
  // A.load has no bases at all.
  EXPECT_TRUE(callers.may_override(repo.function("tree.py", "C.save")));
  EXPECT_TRUE(callers.may_override(repo.function("far.py", "F.load")));
  EXPECT_FALSE(callers.may_override(repo.function("tree.py", "A.load")));
}

TEST(Callers, ReexportsOnlyFromInitialisers) {
  // run is re-exported as start by the package initialiser. other is imported only by facade.py,
  // which is not an initialiser.
  auto repo = index_repo({
      {"pkg/__init__.py", "from .impl import run as start\nfrom .impl import Helper\nfrom . import impl\nimport os\n"},
      {"pkg/impl.py", "def run():\n    pass\nclass Helper:\n    pass\ndef other():\n    pass\n"},
      {"pkg/facade.py", "from pkg.impl import other\n"},
      {"main.py", "from pkg import start\nstart()\n"},
  });
  Callers callers(repo.index);
  FunctionId run = repo.function("pkg/impl.py", "run");
  EXPECT_TRUE(callers.is_reexported(run));
  EXPECT_FALSE(callers.is_reexported(repo.function("pkg/impl.py", "other")));
  // main.py's start() reaches run through the alias, so run has exactly one reference.
  ASSERT_EQ(callers.call_refs(run).size(), 1u);
}

// Built attribute names: a prefix plus a runtime string passed to getattr.
TEST(Callers, BuiltNamesReachTheClassFamilyOrEveryFunction) {
  auto repo = index_repo({
      // After visit.py: its class ids are rebased by the merge.
      {"widgets.py",
       "class Base:\n"
       "    def get(self, key):\n"
       "        return getattr(self, f'_memo_{key}')()\n"
       "    def _memo_base(self):\n        pass\n"
       "    def do_base(self):\n        pass\n"
       "class Child(Base):\n"
       "    def _memo_child(self):\n        pass\n"
       "    def do_child(self):\n        pass\n"
       "class Grand(Child):\n"
       "    def _memo_grand(self):\n        pass\n"
       "class Mid(Base):\n"
       "    def go(self, k):\n"
       "        return getattr(type(self), 'do_' + k)\n"
       "class Low(Mid):\n"
       "    def do_low(self):\n        pass\n"
       "class Other:\n"
       "    def _memo_other(self):\n        pass\n"
       "def _memo_free():\n    pass\n"},
      {"visit.py",
       "def walk(visitor, node):\n"
       "    return getattr(visitor, 'visit_' + node.kind)(node)\n"
       "class V:\n"
       "    def visit_name(self):\n        pass\n"
       "    def visit(self):\n        pass\n"
       "def visit_free():\n    pass\n"
       "def revisit_x():\n    pass\n"},
  });
  // Base.get builds "_memo_" names on self, so the _memo_ methods of Base, Child and Grand are
  // exempt, but not Other's or the module function. Mid.go builds "do_" names, which reach
  // Base.do_base above and Low.do_low below, but not the sibling Child.do_child. walk's visitor
  // has no known class, so every function named "visit_…" counts. V.visit and revisit_x do not
  // match that prefix.
  Callers callers(repo.index);
  std::set<std::string> exempt;
  for (FunctionId f = 0; f < repo.index.functions.size(); ++f) {
    if (callers.is_dispatch_exempt(f)) exempt.insert(qualified_name(repo.index, repo.index.functions[f]));
  }
  // Mid's family is Base above and Low below; Child is a sibling branch.
  EXPECT_EQ(exempt, (std::set<std::string>{"Base._memo_base", "Child._memo_child", "Grand._memo_grand", "Base.do_base",
                                           "Low.do_low", "V.visit_name", "visit_free"}));
}

// getattr on a class name reaches all of that class's methods, static ones included. getattr on a
// module reaches its module-level functions but not H.meth. Unrelated.c, free and S.go stay
// unexempt.
TEST(Callers, GetattrReachesClassMethodsOrModuleFunctions) {
  auto repo = index_repo({
      {"registry.py",
       "class Registry:\n"
       "    def a(self):\n        pass\n"
       "    @staticmethod\n"
       "    def b():\n        pass\n"
       "class Unrelated:\n"
       "    def c(self):\n        pass\n"
       "def free():\n    pass\n"},
      {"handlers.py", "def on_x():\n    pass\nclass H:\n    def meth(self):\n        pass\n"},
      {"dispatch.py",
       "import handlers\n"
       "from registry import Registry\n"
       "def dispatch(name):\n"
       "    getattr(Registry, name)()\n"
       "    getattr(handlers, name)()\n"
       "class S:\n"
       "    def go(self, name):\n"
       "        return getattr(self, name)\n"},
  });
  Callers callers(repo.index);
  std::set<std::string> exempt;
  for (FunctionId f = 0; f < repo.index.functions.size(); ++f) {
    if (callers.is_getattr_exempt(f)) exempt.insert(qualified_name(repo.index, repo.index.functions[f]));
  }
  EXPECT_EQ(exempt, (std::set<std::string>{"Registry.a", "Registry.b", "on_x"}));
}

// Classes C0(C1), C1(C2), ..., the last without bases; `defining` (if any) defines m.
std::string chain(const std::string& prefix, int length, int defining) {
  // chain("C", 3, 1) gives "class C0(C1): pass", "class C1(C2): def m", "class C2: pass". A
  // defining index of -1 or one past the end defines m nowhere.
  std::string text;
  for (int i = 0; i < length; ++i) {
    text += "class " + prefix + std::to_string(i);
    if (i + 1 < length) text += "(" + prefix + std::to_string(i + 1) + ")";
    text += ":\n";
    text += i == defining ? "    def m(self):\n        pass\n" : "    pass\n";
  }
  return text;
}

TEST(Callers, MethodLookupDepthBound) {
  // Outcomes by depth: a definition 33 bases up is found, one 34 up is given up on. A bottom class
  // at depth 32 proves absence; a bottom at depth 33 does not. Starting one class lower (F1)
  // brings that bottom back to depth 32, which gives "absent".
  auto repo = index_repo({
      {"found.py", chain("C", 34, 33)},   // defined 33 bases up: the last depth looked at
      {"deep.py", chain("D", 35, 34)},    // one further: given up
      {"absent.py", chain("E", 33, -1)},  // the bottom at depth 32
      {"over.py", chain("F", 34, -1)},    // the bottom at depth 33
      {"cycle.py", "class X(Y):\n    pass\nclass Y(X):\n    pass\n"},
  });
  Callers callers(repo.index);
  auto lookup = [&](const char* path, const char* cls) {
    return describe(repo.index, callers.lookup_method(repo.class_id(path, cls), "m", 0));
  };
  EXPECT_EQ(lookup("found.py", "C0"), "found found.py:C33.m");
  EXPECT_EQ(lookup("deep.py", "D0"), "indeterminate");
  EXPECT_EQ(lookup("absent.py", "E0"), "absent");
  EXPECT_EQ(lookup("over.py", "F0"), "indeterminate");
  EXPECT_EQ(lookup("over.py", "F1"), "absent");
  // The X↔Y cycle makes lookup indeterminate instead of looping. ancestors still lists Y once and
  // leaves out X itself.
  EXPECT_EQ(lookup("cycle.py", "X"), "indeterminate");
  ClassId x = repo.class_id("cycle.py", "X");
  ClassId y = repo.class_id("cycle.py", "Y");
  EXPECT_EQ(callers.ancestors(x), std::vector<ClassId>{y});
}

// A class first met near the top and again deeper down, where its bases reach past the bound.
TEST(Callers, MethodLookupRevisitsDependOnDepth) {
  // repeat(n) builds X0…Xn, then P3(X0), P2(P3), P1(P2) and Top(X0, P1). X0 is therefore reached
  // at depth 1 directly and at depth 4 through P1, P2 and P3.
  auto repeat = [](int below) {
    // Top(X, P1), P1(P2), P2(P3), P3(X), X = X0 with `below` bases under it.
    std::string text = chain("X", below + 1, -1);
    text += "class P3(X0):\n    pass\nclass P2(P3):\n    pass\nclass P1(P2):\n    pass\n";
    text += "class Top(X0, P1):\n    pass\n";
    return text;
  };
  auto repo = index_repo({{"fits.py", repeat(28)}, {"spills.py", repeat(29)}});
  Callers callers(repo.index);
  // X0 is met at depth 1 and at depth 4; its bottom lies 28 or 29 further down.
  EXPECT_EQ(describe(repo.index, callers.lookup_method(repo.class_id("fits.py", "Top"), "m", 0)), "absent");
  EXPECT_EQ(describe(repo.index, callers.lookup_method(repo.class_id("spills.py", "Top"), "m", 0)), "indeterminate");
}

TEST(Callers, WideDiamondsStayFast) {
  // Ten levels of six classes, each level's classes all based on the next level's first:
  // six to the power of ten paths, but few classes.
  std::string text;
  // Each D_l has six bases W_l_0…W_l_5, and each of those is based on D_{l+1}. Only D10 defines m,
  // at depth 20 from D0.
  const int levels = 10;
  const int width = 6;
  for (int l = 0; l < levels; ++l) {
    std::string bases;
    for (int w = 0; w < width; ++w)
      bases += (w ? ", " : "") + std::string("W") + std::to_string(l) + "_" + std::to_string(w);
    text += "class D" + std::to_string(l) + "(" + bases + "):\n    pass\n";
    for (int w = 0; w < width; ++w) {
      text += "class W" + std::to_string(l) + "_" + std::to_string(w) + "(D" + std::to_string(l + 1) + "):\n    pass\n";
    }
  }
  text += "class D" + std::to_string(levels) + ":\n    def m(self):\n        pass\n";
  auto repo = index_repo({{"wide.py", text}});
  auto start = std::chrono::steady_clock::now();
  Callers callers(repo.index);
  ClassId top = repo.class_id("wide.py", "D0");
  EXPECT_EQ(describe(repo.index, callers.lookup_method(top, "m", 0)), "found wide.py:D10.m");
  EXPECT_EQ(describe(repo.index, callers.lookup_method(top, "absent_name", 0)), "absent");
  // 10 levels × (6 W classes + 1 D class) = 70 distinct ancestors of D0, although there are 6^10
  // paths.
  EXPECT_EQ(callers.ancestors(top).size(), static_cast<size_t>(levels * (width + 1)));
  // The deadline covers construction as well as both lookups. Walking every path would exceed it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(Callers, CallerRoleFollowsTheFileRole) {
  auto repo = index_repo({
      {"lib.py", "def f():\n    pass\n"},
      {"app.py", "from lib import f\nf()\n"},
      {"tests/test_lib.py", "from lib import f\nf()\n"},
      {"docs/example.py", "from lib import f\nf()\n"},
  });
  // The role comes from the calling file's path: a tests/ file gives Test, a docs/ file gives
  // Example, and app.py gives Production.
  EXPECT_EQ(caller_role(repo.index, repo.call_id("app.py", 2)), CallerRole::Production);
  EXPECT_EQ(caller_role(repo.index, repo.call_id("tests/test_lib.py", 2)), CallerRole::Test);
  EXPECT_EQ(caller_role(repo.index, repo.call_id("docs/example.py", 2)), CallerRole::Example);
}

}  // namespace
}  // namespace lw
