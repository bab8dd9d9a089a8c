// The words a file mentions, as the index keeps them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

#include "index/arena.h"
#include "index/atom.h"
#include "index/line_list.h"

namespace lw {

// A word and the lines it occurs on (no line twice in a row); no lines where none are kept.
struct Mention {
  Atom word;
  LineList lines;
};

// Every word of a file once. A word's lines are kept where they are read: in a test file, where
// they are the evidence of code only tests use, and for the names of the file's own functions,
// whose own lines do not keep them alive. Anywhere else a mention keeps every function of its
// name alive whatever its line, and the word is all there is.
//
// A large repository mentions a million words, file by file, most of them without lines, and
// an atom is eight bytes. The table keeps its words in the order of their atoms' addresses,
// each as its distance from the one before in a varint (three or four bytes), with a bit for
// whether its lines follow; the lines follow right there. It is read in that order, which is
// not the order of the texts and may differ from one run to the next: a reader that needs an
// order sorts.
class MentionTable {
 public:
  // What a table is made of: a word, and the lines to keep for it (none, or the lines).
  struct Entry {
    Atom word;
    std::span<const uint32_t> lines;
  };

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Mention;
    using difference_type = std::ptrdiff_t;
    using pointer = const Mention*;
    using reference = const Mention&;

    iterator() = default;
    const Mention& operator*() const { return mention_; }
    const Mention* operator->() const { return &mention_; }
    iterator& operator++() {
      if (--left_ > 0) step();
      return *this;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.left_ == b.left_; }

   private:
    friend class MentionTable;
    iterator(const uint8_t* at, uint64_t left) : at_(at), left_(left) {
      if (left_ > 0) step();
    }
    void step();

    const uint8_t* at_ = nullptr;
    uint64_t left_ = 0;  // words not yet passed, the current one included
    uintptr_t address_ = 0;
    Mention mention_;
  };
  using const_iterator = iterator;
  using value_type = Mention;

  MentionTable() = default;
  // The table of `entries` (one per word, in any order), kept by `arena`.
  static MentionTable keep(Arena& arena, std::vector<Entry> entries);

  size_t size() const;
  bool empty() const { return bytes_ == nullptr; }
  iterator begin() const;
  iterator end() const { return {}; }

 private:
  static uintptr_t address_of(Atom word) { return reinterpret_cast<uintptr_t>(word.rep_); }
  static Atom atom_at(uintptr_t address) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the table keeps addresses as the distances between them
    return Atom(reinterpret_cast<const detail::AtomRep*>(address));
  }

  const uint8_t* bytes_ = nullptr;  // the count, then the words
};

// The lines of `word` in `mentions` (none when absent or not kept).
LineList mention_lines(const MentionTable& mentions, std::string_view word);
// Whether `mentions` holds `word`, with its lines or without.
bool mentions_word(const MentionTable& mentions, std::string_view word);

}  // namespace lw
