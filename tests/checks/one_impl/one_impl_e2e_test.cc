// End-to-end: the one-impl check on small repositories, through the real binary.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace lw::test {
namespace {

// A pyproject.toml section that disables the other three checks, so every report below holds
// one-impl findings only.
const char* const kOnlyOneImpl =
    "[tool.lopwick]\n"
    "disable = [\"const-param\", \"pass-through\", \"dead-code\"]\n";

using Files = std::map<std::string, std::string>;

void write_all(const TempRepo& repo, const Files& files) {
  // std::map order writes the files sorted by path.
  for (const auto& [path, text] : files) repo.write(path, text);
}

RunResult run_all(const TempRepo& repo, const std::vector<std::string>& extra = {}) {
  // Every run passes --all, and extra options such as --format json follow it.
  std::vector<std::string> args{"--all"};
  args.insert(args.end(), extra.begin(), extra.end());
  return repo.lopwick(args);
}

// The whole result: nothing on standard error, status 1 exactly when something is reported.
void expect_report(const TempRepo& repo, const std::string& expected, const std::vector<std::string>& extra = {}) {
  RunResult r = run_all(repo, extra);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, expected.empty() ? 0 : 1);
}

// One named scenario: the files written over the base, and the exact expected output, empty when
// nothing should be reported.
struct Case {
  const char* what;
  Files extra_files;
  std::string expected;
};

// Each case starts from `base` and adds (or replaces) its own files.
void run_cases(const Files& base, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Adds the case name to any failure raised during this iteration.
    SCOPED_TRACE(c.what);
    // A fresh repository per case, so no file from an earlier case is left behind.
    TempRepo repo;
    write_all(repo, base);
    write_all(repo, c.extra_files);
    expect_report(repo, c.expected);
  }
}

// An ABC with two abstract methods and one concrete method, describe; the finding counts only the
// two abstract ones.
const std::string kStoreAbc =
    "from abc import ABC, abstractmethod\n"
    "\n"
    "\n"
    "class Store(ABC):\n"
    "    @abstractmethod\n"
    "    def get(self, key):\n"
    "        ...\n"
    "\n"
    "    @abstractmethod\n"
    "    def put(self, key, value):\n"
    "        ...\n"
    "\n"
    "    def describe(self):\n"
    "        return \"store\"\n";

const std::string kStore = kStoreAbc +
                           "\n"
                           "\n"
                           "class SqliteStore(Store):\n"
                           "    def get(self, key):\n"
                           "        return key\n"
                           "\n"
                           "    def put(self, key, value):\n"
                           "        return None\n";

// The text form of a finding: the interface line with its kind and count, the implementing class,
// then the suggestion.
const char* const kStoreFinding =
    "one-impl pkg/store.py:4 Store (ABC, 2 abstract methods)\n"
    "  impl: pkg/store.py:17 SqliteStore\n"
    "  suggest: inline into SqliteStore, delete Store\n";

// Only one-impl enabled, an empty package marker, and the ABC with SqliteStore.
Files store_repo() { return {{"pyproject.toml", kOnlyOneImpl}, {"pkg/__init__.py", ""}, {"pkg/store.py", kStore}}; }

// A second complete implementation; the cases below write it to different paths.
const char* const kSecondStore =
    "from pkg.store import Store\n"
    "\n"
    "\n"
    "class MemoryStore(Store):\n"
    "    def get(self, key):\n"
    "        return None\n"
    "\n"
    "    def put(self, key, value):\n"
    "        return None\n";

TEST(OneImplE2E, AbcWithOneImplementationAndItsVetoes) {
  // A second complete implementation silences the finding whether it lives in production or in
  // tests. So does a test double alone once pkg/store.py drops SqliteStore. HalfStore implements
  // only get and does not count, and a class without ABC is not an interface.
  run_cases(
      store_repo(),
      {
          {"one implementation", {}, kStoreFinding},
          {"a second one in production", {{"pkg/memory.py", kSecondStore}}, ""},
          {"a second one in a test file", {{"tests/test_store.py", kSecondStore}}, ""},
          {"the only one is a test double", {{"pkg/store.py", kStoreAbc}, {"tests/test_store.py", kSecondStore}}, ""},
          {"a partial second one does not count",
           {{"pkg/memory.py",
             "from pkg.store import Store\n"
             "\n"
             "\n"
             "class HalfStore(Store):\n"
             "    def get(self, key):\n"
             "        return None\n"}},
           kStoreFinding},
          {"a plain class is no interface",
           {{"pkg/store.py",
             "class Store:\n"
             "    def get(self, key):\n"
             "        return None\n"
             "\n"
             "\n"
             "class SqliteStore(Store):\n"
             "    def get(self, key):\n"
             "        return key\n"}},
           ""},
      });
}

TEST(OneImplE2E, JsonReport) {
  TempRepo repo;
  write_all(repo, store_repo());
  // The JSON object carries the same facts as the text form, plus keep_missing_reason set to
  // false.
  expect_report(repo,
                "[\n"
                "  {\n"
                "    \"check\": \"one-impl\",\n"
                "    \"path\": \"pkg/store.py\",\n"
                "    \"line\": 4,\n"
                "    \"name\": \"Store\",\n"
                "    \"kind\": \"ABC\",\n"
                "    \"members\": 2,\n"
                "    \"impl\": {\n"
                "      \"path\": \"pkg/store.py\",\n"
                "      \"line\": 17,\n"
                "      \"name\": \"SqliteStore\"\n"
                "    },\n"
                "    \"keep_missing_reason\": false,\n"
                "    \"suggest\": \"inline into SqliteStore, delete Store\"\n"
                "  }\n"
                "]\n",
                {"--format", "json"});
}

// Root <- Middle (adds an abstract method) <- Half (implements one) <- Leaf (the other).
TEST(OneImplE2E, AbcChainHasOneImplementationForEachLevel) {
  TempRepo repo;
  write_all(repo, {{"pyproject.toml", kOnlyOneImpl},
                   {"pkg/__init__.py", ""},
                   {"pkg/chain.py",
                    "from abc import ABC, abstractmethod\n"
                    "\n"
                    "\n"
                    "class Root(ABC):\n"
                    "    @abstractmethod\n"
                    "    def first(self):\n"
                    "        ...\n"
                    "\n"
                    "\n"
                    "class Middle(Root):\n"
                    "    @abstractmethod\n"
                    "    def second(self):\n"
                    "        ...\n"
                    "\n"
                    "\n"
                    "class Half(Middle):\n"
                    "    def first(self):\n"
                    "        return 1\n"
                    "\n"
                    "\n"
                    "class Leaf(Half):\n"
                    "    def second(self):\n"
                    "        return 2\n"}});
  // Half still inherits the abstract second, so Leaf is the only class with no abstract method
  // left. It is therefore the one implementation of both Root (first) and Middle (first and
  // second). Half gets no finding of its own.
  expect_report(repo,
                "one-impl pkg/chain.py:4 Root (ABC, 1 abstract methods)\n"
                "  impl: pkg/chain.py:21 Leaf\n"
                "  suggest: inline into Leaf, delete Root\n"
                "one-impl pkg/chain.py:10 Middle (ABC, 2 abstract methods)\n"
                "  impl: pkg/chain.py:21 Leaf\n"
                "  suggest: inline into Leaf, delete Middle\n");
}

// A typing Protocol; the classes in kFileReader match it by method names without inheriting from
// it.
const char* const kReaderProtocol =
    "from typing import Protocol\n"
    "\n"
    "\n"
    "class Reader(Protocol):\n"
    "    def read(self, size):\n"
    "        ...\n"
    "\n"
    "    def close(self):\n"
    "        ...\n";

// FileReader has both methods; HalfReader has only read and does not count.
const char* const kFileReader =
    "class FileReader:\n"
    "    def read(self, size):\n"
    "        return b\"\"\n"
    "\n"
    "    def close(self):\n"
    "        return None\n"
    "\n"
    "\n"
    "class HalfReader:\n"
    "    def read(self, size):\n"
    "        return b\"\"\n";

// For a protocol the count reads methods rather than abstract methods, and the suggestion is to
// use the class directly.
const char* const kReaderFinding =
    "one-impl pkg/ports.py:4 Reader (Protocol, 2 methods)\n"
    "  impl: pkg/files.py:1 FileReader\n"
    "  suggest: use FileReader directly, delete Reader\n";

TEST(OneImplE2E, StructuralProtocolImplementations) {
  // A test double with both methods silences the report. NetReader has read, and its socket base
  // from outside the repository might supply close, so it also silences it. Sender's base is just
  // as unknown, but Sender shares no method with Reader, so the finding stays. A protocol whose
  // only member is a dunder is not reported.
  run_cases({{"pyproject.toml", kOnlyOneImpl},
             {"pkg/__init__.py", ""},
             {"pkg/ports.py", kReaderProtocol},
             {"pkg/files.py", kFileReader}},
            {
                {"one class has both methods", {}, kReaderFinding},
                {"a test double has them too",
                 {{"tests/test_reader.py",
                   "class FakeReader:\n"
                   "    def read(self, size):\n"
                   "        return b\"\"\n"
                   "\n"
                   "    def close(self):\n"
                   "        return None\n"}},
                 ""},
                {"an outside base may supply the missing method",
                 {{"pkg/net.py",
                   "import socket\n"
                   "\n"
                   "\n"
                   "class NetReader(socket.socket):\n"
                   "    def read(self, size):\n"
                   "        return b\"\"\n"}},
                 ""},
                {"an outside base sharing no method is irrelevant",
                 {{"pkg/net.py",
                   "import socket\n"
                   "\n"
                   "\n"
                   "class Sender(socket.socket):\n"
                   "    def send_all(self, data):\n"
                   "        return None\n"}},
                 kReaderFinding},
                {"a protocol whose only member is a dunder",
                 {{"pkg/ports.py",
                   "from typing import Protocol\n"
                   "\n"
                   "\n"
                   "class Handler(Protocol):\n"
                   "    def __call__(self, event):\n"
                   "        ...\n"},
                  {"pkg/files.py",
                   "class Echo:\n"
                   "    def __call__(self, event):\n"
                   "        return event\n"}},
                 ""},
            });
}

// Each way of using the interface from places the index cannot follow keeps it silent.
TEST(OneImplE2E, InterfacesUsedFromOutside) {
  Files base = store_repo();
  // Store is not reported when it is listed in __all__, re-exported from the package, registered
  // with a virtual class, subclassed through a module-level alias, or mixed with a redis base. A
  // plain import in pkg/use.py is not enough to silence it.
  run_cases(
      base,
      {
          {"listed in __all__", {{"pkg/api.py", "__all__ = [\"Store\"]\n"}}, ""},
          {"re-exported by the package", {{"pkg/__init__.py", "from pkg.store import Store\n"}}, ""},
          {"registered with",
           {{"pkg/virtual.py",
             "from pkg.store import Store\n"
             "\n"
             "\n"
             "@Store.register\n"
             "class Virtual:\n"
             "    pass\n"}},
           ""},
          {"a subclass through a variable of the same name",
           {{"pkg/legacy.py",
             "from pkg import store\n"
             "\n"
             "Store = store.Store\n"
             "\n"
             "\n"
             "class Legacy(Store):\n"
             "    pass\n"}},
           ""},
          {"a subclass with a base from another library",
           {{"pkg/remote.py",
             "import redis\n"
             "\n"
             "from pkg.store import Store\n"
             "\n"
             "\n"
             "class RemoteStore(Store, redis.Client):\n"
             "    pass\n"}},
           ""},
          {"imported elsewhere but not re-exported", {{"pkg/use.py", "from pkg.store import Store\n"}}, kStoreFinding},
      });
}

TEST(OneImplE2E, KeepCommentWithAndWithoutReason) {
  const std::string impl =
      "\n"
      "\n"
      "class SqliteStore(Store):\n"
      "    def get(self, key):\n"
      "        return key\n";
  const std::string head =
      "from abc import ABC, abstractmethod\n"
      "\n"
      "\n";
  const std::string body =
      "    @abstractmethod\n"
      "    def get(self, key):\n"
      "        ...\n";
  // A keep comment with a reason silences the finding. Without a reason the finding stays and
  // gains a keep: missing reason line before the suggestion.
  run_cases({{"pyproject.toml", kOnlyOneImpl}, {"pkg/__init__.py", ""}},
            {
                {"with a reason",
                 {{"pkg/store.py", head + "class Store(ABC):  # lopwick: keep plugin seam\n" + body + impl}},
                 ""},
                {"without a reason",
                 {{"pkg/store.py", head + "class Store(ABC):  # lopwick: keep\n" + body + impl}},
                 "one-impl pkg/store.py:4 Store (ABC, 1 abstract methods)\n"
                 "  impl: pkg/store.py:10 SqliteStore\n"
                 "  keep: missing reason\n"
                 "  suggest: inline into SqliteStore, delete Store\n"},
            });
}

// Base chains as long as the input makes them, and inheritance cycles, end without
// exhausting the stack, and give the same report every time.
TEST(OneImplE2E, LongChainsAndCyclesAreSafe) {
  // Number of generated classes, C0 through C19999, before Leaf.
  constexpr int kDepth = 20000;
  std::string text =
      "from abc import ABC, abstractmethod\n"
      "\n"
      "\n"
      "class C0(ABC):\n"
      "    @abstractmethod\n"
      "    def run(self):\n"
      "        ...\n";
  for (int i = 1; i < kDepth; ++i) {
    text += "\n\nclass C" + std::to_string(i) + "(C" + std::to_string(i - 1) + "):\n    pass\n";
  }
  // The last class of the chain implements the method; its header is on this line.
  uint32_t leaf_line = 4 * kDepth + 6;
  text += "\n\nclass Leaf(C" + std::to_string(kDepth - 1) + "):\n    def run(self):\n        return 1\n";
  TempRepo repo;
  // In pkg/cycle.py, Ping and Pong name each other as base. Ping has no ABC base, yet the expected
  // report below still gives its kind as ABC.
  write_all(repo, {{"pyproject.toml", kOnlyOneImpl},
                   {"pkg/__init__.py", ""},
                   {"pkg/chain.py", text},
                   {"pkg/cycle.py",
                    "from abc import abstractmethod\n"
                    "\n"
                    "\n"
                    "class Ping(Pong):\n"
                    "    @abstractmethod\n"
                    "    def hit(self):\n"
                    "        ...\n"
                    "\n"
                    "\n"
                    "class Pong(Ping):\n"
                    "    def hit(self):\n"
                    "        return 0\n"}});
  // Only C0 is reported, with Leaf as its one implementation. The classes in between declare no
  // abstract method of their own and get no finding.
  const std::string expected =
      "one-impl pkg/chain.py:4 C0 (ABC, 1 abstract methods)\n"
      "  impl: pkg/chain.py:" +
      std::to_string(leaf_line) +
      " Leaf\n"
      "  suggest: inline into Leaf, delete C0\n"
      // Inside the cycle each class is the other's only subclass; Pong implements everything.
      "one-impl pkg/cycle.py:4 Ping (ABC, 1 abstract methods)\n"
      "  impl: pkg/cycle.py:10 Pong\n"
      "  suggest: inline into Pong, delete Ping\n";
  RunResult first = run_all(repo);
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(first.out, expected);
  // The second run is compared with the first rather than with expected, which tests that output
  // and status repeat across runs.
  RunResult second = run_all(repo);
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(second.status, first.status);
}

}  // namespace
}  // namespace lw::test
