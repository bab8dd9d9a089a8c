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
// Lines are kept as distances from a base line (the call's), so that the same arguments on
// another line are the same bytes, which the arena keeps once (`f(self)`, `g(x, y=None)`). One
// pointer wherever it is held; read through a view that knows the base line.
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

  // The arguments with their lines: iterates like a list of CallArg, each decoded as it is
  // reached (a reference from the iterator is valid until it moves on).
  class View {
   public:
    using const_iterator = iterator;
    using value_type = CallArg;

    size_t size() const;
    bool empty() const { return bytes_ == nullptr; }
    iterator begin() const;
    iterator end() const { return {}; }
    // The argument at `i`, decoded from the front: for a look at the first few.
    CallArg operator[](size_t i) const;

   private:
    friend class ArgList;
    View(const uint8_t* bytes, uint32_t base_line) : bytes_(bytes), base_line_(base_line) {}
    const uint8_t* bytes_;
    uint32_t base_line_;
  };

  ArgList() = default;
  // The list of `args`, their lines counted from `base_line`, kept by `arena` (shared with any
  // equal list it keeps); no arguments give the empty list.
  static ArgList keep(Arena& arena, std::span<const CallArg> args, uint32_t base_line);
  static ArgList keep(Arena& arena, const std::vector<CallArg>& args, uint32_t base_line) {
    return keep(arena, std::span<const CallArg>(args), base_line);
  }

  size_t size() const { return from(0).size(); }
  bool empty() const { return bytes_ == nullptr; }
  // The arguments, their lines counted from `base_line`: the one the list was kept with.
  View from(uint32_t base_line) const { return {bytes_, base_line}; }

 private:
  const uint8_t* bytes_ = nullptr;
};

}  // namespace lw
