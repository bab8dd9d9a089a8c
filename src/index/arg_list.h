// The values a call passes, and the call's argument list as the index keeps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <variant>
#include <vector>

#include "index/arena.h"
#include "index/atom.h"

namespace lw {

// `a.b.c` is {"a", "b", "c"}.
using DottedName = List<Atom>;

namespace value_form {
struct Literal {
  Atom canonical;
};
struct Name {
  DottedName name;
};
struct Other {};
}  // namespace value_form
using ValueForm = std::variant<value_form::Literal, value_form::Name, value_form::Other>;

struct ExprValue {
  ValueForm form = value_form::Other{};
  Atom text;  // verbatim source text
  uint32_t line = 0;
};

// Positional(ExprValue) when `keyword` is empty, Keyword(ExprValue, name) otherwise. A plain
// atom rather than an optional one: a keyword is never empty.
struct CallArg {
  ExprValue value;
  Atom keyword;
  bool positional() const { return keyword.empty(); }
};

// A call's arguments, kept by an arena in the bytes each one needs rather than a whole CallArg
// apiece: arguments are the largest part of a repository's index, and most of them are short
// positional values on the call's own line, read again only for the few calls a check follows.
// One pointer wherever it is held; iterates like a list of CallArg, each decoded as it is
// reached (a reference from the iterator is valid until it moves on).
class ArgList {
 public:
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = CallArg;
    using difference_type = std::ptrdiff_t;
    using pointer = const CallArg*;
    using reference = const CallArg&;

    iterator() = default;
    const CallArg& operator*() const { return arg_; }
    const CallArg* operator->() const { return &arg_; }
    iterator& operator++() {
      if (--left_ > 0) read();
      return *this;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.left_ == b.left_; }

   private:
    friend class ArgList;
    iterator(const uint8_t* at, uint32_t left, uint32_t line) : at_(at), left_(left), line_(line) {
      if (left_ > 0) read();
    }
    void read();

    const uint8_t* at_ = nullptr;
    uint32_t left_ = 0;  // arguments not yet passed, the current one included
    uint32_t line_ = 0;
    CallArg arg_;
  };
  using const_iterator = iterator;
  using value_type = CallArg;

  ArgList() = default;
  // A copy of `args` kept by `arena`; no arguments give the empty list.
  static ArgList keep(Arena& arena, std::span<const CallArg> args);
  static ArgList keep(Arena& arena, const std::vector<CallArg>& args) {
    return keep(arena, std::span<const CallArg>(args));
  }

  size_t size() const;
  bool empty() const { return bytes_ == nullptr; }
  iterator begin() const;
  iterator end() const { return {}; }
  // The argument at `i`, decoded from the front: for a look at the first few.
  CallArg operator[](size_t i) const;

 private:
  const uint8_t* bytes_ = nullptr;
};

}  // namespace lw
