// Interned texts: the names and source texts the index keeps, each stored once per arena.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace lw {

// The hash every Atom carries; also used to look an Atom up by a plain text. Seeded anew by
// every process, so that no file can be written whose names all collide; the empty text
// hashes to 0.
uint64_t hash_text(std::string_view text);

class ArgList;
class MentionTable;

namespace detail {
// An interned text as its arena stores it: this header, then the bytes. The hash is kept in
// two halves so that the header needs no more than 4-byte alignment.
struct AtomRep {
  uint32_t hash_low;
  uint32_t hash_high;
  uint32_t size;
  uint64_t hash() const { return static_cast<uint64_t>(hash_high) << 32 | hash_low; }
  const char* data() const { return reinterpret_cast<const char*>(this + 1); }
};
inline constexpr AtomRep kEmptyAtom{0, 0, 0};
}  // namespace detail

// A text held by an Arena (index/arena.h): eight bytes, copied freely, valid as long as its
// arena. Two atoms are equal when their texts are, whichever arenas hold them; the hash is
// computed once, when the text is interned.
class Atom {
 public:
  constexpr Atom() = default;

  std::string_view view() const { return {rep_->data(), rep_->size}; }
  operator std::string_view() const { return view(); }  // NOLINT: an atom is a text
  const char* data() const { return rep_->data(); }
  size_t size() const { return rep_->size; }
  bool empty() const { return rep_->size == 0; }
  uint64_t hash() const { return rep_->hash(); }

  friend bool operator==(Atom a, Atom b) {
    return a.rep_ == b.rep_ || (a.rep_->hash_low == b.rep_->hash_low && a.rep_->size == b.rep_->size &&
                                std::memcmp(a.rep_->data(), b.rep_->data(), a.rep_->size) == 0);
  }
  friend bool operator==(Atom a, std::string_view b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(Atom a, Atom b) { return a.view() <=> b.view(); }
  friend std::strong_ordering operator<=>(Atom a, std::string_view b) { return a.view() <=> b; }

 private:
  friend class Arena;
  friend class ArgList;       // stores the text's address in its bytes
  friend class MentionTable;  // the same
  explicit Atom(const detail::AtomRep* rep) : rep_(rep) {}
  const detail::AtomRep* rep_ = &detail::kEmptyAtom;
};

inline std::ostream& operator<<(std::ostream& os, Atom a) { return os << a.view(); }

// Building report texts out of atoms.
inline std::string operator+(std::string lhs, Atom rhs) { return lhs.append(rhs.view()); }
inline std::string operator+(const char* lhs, Atom rhs) { return std::string(lhs).append(rhs.view()); }
inline std::string operator+(Atom lhs, std::string_view rhs) { return std::string(lhs.view()).append(rhs); }
inline std::string operator+(Atom lhs, const char* rhs) { return std::string(lhs.view()).append(rhs); }
inline std::string operator+(Atom lhs, char rhs) { return std::string(lhs.view()) + rhs; }

// Hashing and equality that also take plain texts, so that maps keyed by atoms can be asked
// about a string_view or a literal.
struct AtomHash {
  using is_transparent = void;
  size_t operator()(Atom a) const noexcept { return static_cast<size_t>(a.hash()); }
  size_t operator()(std::string_view s) const noexcept { return static_cast<size_t>(hash_text(s)); }
};
struct AtomEq {
  using is_transparent = void;
  bool operator()(Atom a, Atom b) const noexcept { return a == b; }
  bool operator()(Atom a, std::string_view b) const noexcept { return a.view() == b; }
  bool operator()(std::string_view a, Atom b) const noexcept { return a == b.view(); }
};

template <class V>
using AtomMap = std::unordered_map<Atom, V, AtomHash, AtomEq>;
using AtomSet = std::unordered_set<Atom, AtomHash, AtomEq>;

}  // namespace lw

template <>
struct std::hash<lw::Atom> {
  size_t operator()(lw::Atom a) const noexcept { return static_cast<size_t>(a.hash()); }
};
