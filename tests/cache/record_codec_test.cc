// A file's outcome as the index cache stores it: read back whole, and bytes that are not a
// stored outcome refused without harm.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "cache/record_codec.h"
#include "index/index_support.h"

namespace lw {
namespace {

// Every kind of record: imports, classes with bases, methods and a metaclass, defaults of
// every form, calls of every callee form, a computed getattr, mentions on many lines.
constexpr const char* kModule = R"(import os.path as osp
from .sibling import thing as other
from abc import ABC, abstractmethod

__all__ = ["Base", "run"]


class Meta(type):
    pass


class Base(ABC, metaclass=Meta):
    @abstractmethod
    def go(self, x, *args, flag=True, **kw):
        ...

    @classmethod
    def make(cls, n: int = -1, s="a\"b", t=(1, "x"), d=os.sep):
        return super().make(n)


class Impl(Base):
    def go(self, x, *args, flag=True, **kw):
        def inner(y=None):
            return y
        self.helper(x, flag=flag)
        return getattr(self, "attr_" + x)()

    def helper(self, x, flag):
        return osp.join(x, other.name, *kw)


def run(value, mode="fast"):
    return Impl().go(value, mode=mode)


if __name__ == "__main__":
    run(1, mode="slow")
)";

TEST(RecordCodec, AnOutcomeReadsBackToTheSameBytes) {
  FileIndex original = test::must_index(kModule, {.path = "pkg/mod.py"});
  ASSERT_FALSE(original.functions.empty());
  std::string bytes = encode_outcome(FileOutcome(original));
  auto arena = std::make_shared<Arena>();
  std::optional<FileOutcome> decoded = decode_outcome(bytes, arena, "pkg/mod.py");
  ASSERT_TRUE(decoded);
  const FileIndex& back = std::get<FileIndex>(*decoded);
  EXPECT_EQ(back.path, "pkg/mod.py");
  EXPECT_EQ(back.arena, arena);
  EXPECT_EQ(back.module_names, original.module_names);
  ASSERT_EQ(back.functions.size(), original.functions.size());
  // Qualified names are built from the owners the records keep: a method's nested function too.
  std::vector<std::string> names;
  for (const FunctionDef& fn : back.functions) names.push_back(qualified_name(back, fn));
  EXPECT_EQ(names,
            (std::vector<std::string>{"Base.go", "Base.make", "Impl.go", "Impl.go.inner", "Impl.helper", "run"}));
  // Written again, the records give the very same bytes: nothing was lost on the way.
  EXPECT_EQ(encode_outcome(*decoded), bytes);

  // Files without an index keep their words (a set, in no particular order) and error.
  std::optional<FileOutcome> d = decode_outcome(encode_outcome(Generated{{"alpha", "beta"}}), arena, "mod.py");
  ASSERT_TRUE(d && std::holds_alternative<Generated>(*d));
  EXPECT_EQ(std::get<Generated>(*d).words, (WordSet{"alpha", "beta"}));
  d = decode_outcome(encode_outcome(IndexFailure{Error("mod.py: syntax error", "why"), WordSet{"gamma"}}), arena,
                     "mod.py");
  ASSERT_TRUE(d && std::holds_alternative<IndexFailure>(*d));
  EXPECT_EQ(std::get<IndexFailure>(*d).error.chain(), "mod.py: syntax error: why");
  EXPECT_EQ(std::get<IndexFailure>(*d).words, (WordSet{"gamma"}));
  d = decode_outcome(encode_outcome(IndexFailure{Error("not UTF-8"), std::nullopt}), arena, "mod.py");
  ASSERT_TRUE(d && std::holds_alternative<IndexFailure>(*d));
  EXPECT_FALSE(std::get<IndexFailure>(*d).words);
}

// Every prefix is refused, and no flipped byte makes the reader crash or read out of bounds
// (the sanitizer build checks the latter); a decoded flip is a well-formed record.
TEST(RecordCodec, DamagedBytesAreRefusedOrHarmless) {
  std::string bytes = encode_outcome(FileOutcome(test::must_index(kModule)));
  auto arena = std::make_shared<Arena>();
  for (size_t n = 0; n < bytes.size(); ++n) {
    ASSERT_FALSE(decode_outcome(std::string_view(bytes).substr(0, n), arena, "mod.py")) << n;
  }
  EXPECT_FALSE(decode_outcome(bytes + "x", arena, "mod.py"));
  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) {
    std::string damaged = bytes;
    damaged[random() % damaged.size()] ^= static_cast<char>(1 << (random() % 8));
    std::optional<FileOutcome> d = decode_outcome(damaged, arena, "mod.py");
    if (!d) continue;
    (void)encode_outcome(*d);
    // Owners lead to earlier definitions only, so a name always ends.
    if (const auto* index = std::get_if<FileIndex>(&*d)) {
      for (const FunctionDef& fn : index->functions) (void)qualified_name(*index, fn);
      for (const ClassDef& c : index->classes) (void)qualified_name(*index, c);
    }
  }
}

// Records that no index holds are refused even when their bytes are sound: an owner that is
// out of range, or is not written before the definition, would send a name out of bounds or
// round in circles.
TEST(RecordCodec, OwnersThatDoNotComeFirstAreRefused) {
  const FileIndex original = test::must_index(kModule);
  const FunctionId inner = 3, go = 2;  // Impl.go.inner and Impl.go
  ASSERT_EQ(qualified_name(original, original.functions[inner]), "Impl.go.inner");
  struct Case {
    const char* what;
    void (*damage)(FileIndex&);
  };
  const Case cases[] = {
      {"function past the end",
       [](FileIndex& f) {
         f.functions[inner].owner = {Owner::Kind::Function, 99};
       }},
      {"class past the end",
       [](FileIndex& f) {
         f.classes[0].owner = {Owner::Kind::Class, 99};
       }},
      {"itself",
       [](FileIndex& f) {
         f.functions[go].owner = {Owner::Kind::Function, go};
       }},
      {"a later definition",
       [](FileIndex& f) {
         f.functions[go].owner = {Owner::Kind::Function, inner};
       }},
  };
  auto arena = std::make_shared<Arena>();
  for (const Case& c : cases) {
    FileIndex damaged = original;
    c.damage(damaged);
    EXPECT_FALSE(decode_outcome(encode_outcome(FileOutcome(damaged)), arena, "mod.py")) << c.what;
  }
}

}  // namespace
}  // namespace lw
