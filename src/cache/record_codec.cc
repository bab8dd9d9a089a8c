/*
 * Turns one file's indexing outcome (a FileIndex, a Generated word set, or an IndexFailure) into a
 * self-contained byte string and back. A single fields() overload per record type lists its
 * members in order, and both the templated Encoder and Decoder walk those lists, so the writing
 * and reading orders cannot drift apart. Encoder collects every atom into a text table that
 * finish() places ahead of the body. Decoder interns that table into the caller's arena before
 * reading records. decode_outcome then checks the decoded ids against the file's own lists and
 * yields nothing unless every byte was read and every check passed.
 */
#include "cache/record_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace lw {
namespace {

// ---- what each record consists of, listed once for both directions -------------------------
//
// A field missing here would silently be lost on a cached run. The sizes below (of the 64-bit
// build) are a tripwire: a record that grows must be listed here again, and
// kRecordFormatVersion bumped.
#if UINTPTR_MAX == UINT64_MAX

static_assert(sizeof(Scope) == 40, "list a new Scope field in fields() and bump kRecordFormatVersion");
static_assert(sizeof(ClassDef) == 72, "list a new ClassDef field in fields() and bump kRecordFormatVersion");
static_assert(sizeof(FunctionDef) == 72, "list a new FunctionDef field in fields() and bump kRecordFormatVersion");
static_assert(sizeof(CallSite) == 40, "list a new CallSite field in fields() and bump kRecordFormatVersion");
static_assert(sizeof(ExprValue) == 32, "list a new ExprValue field in fields() and bump kRecordFormatVersion");
static_assert(sizeof(CallArg) == 40, "list a new CallArg field in fields() and bump kRecordFormatVersion");
static_assert(sizeof(FileIndex) == 416, "list a new FileIndex field in fields() and bump kRecordFormatVersion");
#endif

// Each overload passes the record's members to `io` in one fixed order. The Encoder writes in that
// order and the Decoder reads in it, so reordering a list here changes the byte format exactly as
// adding a field would.
template <class IO>
void fields(IO& io, binding::Module& b) {
  io(b.module);
}
template <class IO>
void fields(IO& io, binding::Imported& b) {
  io(b.module, b.name);
}
// Alternatives without members write nothing beyond the variant index that put() emits before
// them.
template <class IO>
void fields(IO&, binding::Unresolved&) {}
template <class IO>
void fields(IO&, binding::Local&) {}
template <class IO>
void fields(IO& io, ScopeTables& t) {
  io(t.local_functions, t.bindings);
}
template <class IO>
void fields(IO& io, Scope& s) {
  io(s.kind, s.class_id, s.method_class, s.parent, s.self_name, s.tables, s.locals);
}
template <class IO>
void fields(IO& io, TopLevelName& t) {
  io(t.name, t.kind, t.id);
}
template <class IO>
void fields(IO& io, TopLevelEntry& t) {
  io(t.kind, t.id);
}
template <class IO>
void fields(IO& io, Owner& o) {
  io(o.kind, o.id);
}
template <class IO>
void fields(IO& io, ClassDef& c) {
  io(c.name, c.owner, c.bases, c.metaclass, c.file, c.line, c.method_names, c.abstract_method_names, c.top_level,
     c.keep);
}
template <class IO>
void fields(IO& io, value_form::Literal& v) {
  io(v.canonical);
}
template <class IO>
void fields(IO& io, value_form::Name& v) {
  io(v.name);
}
template <class IO>
void fields(IO&, value_form::Other&) {}
template <class IO>
void fields(IO& io, ExprValue& v) {
  io(v.form, v.text, v.line);
}
template <class IO>
void fields(IO& io, Param& p) {
  io(p.default_value, p.name, p.kind);
}
template <class IO>
void fields(IO& io, FunctionDef& f) {
  io(f.class_id, f.body_call, f.one_liner, f.returns_bool, f.nested, f.any_param, f.name, f.owner, f.params,
     f.decorators, f.file, f.line, f.end_line, f.abstract, f.is_async, f.keep, f.method_kind);
}
template <class IO>
void fields(IO& io, callee::Plain& c) {
  io(c.name);
}
template <class IO>
void fields(IO& io, callee::Dotted& c) {
  io(c.receiver, c.name);
}
template <class IO>
void fields(IO& io, callee::SelfMethod& c) {
  io(c.class_id, c.name);
}
template <class IO>
void fields(IO& io, callee::SuperMethod& c) {
  io(c.class_id, c.name);
}
template <class IO>
void fields(IO& io, callee::AnyMethod& c) {
  io(c.name);
}
template <class IO>
void fields(IO& io, CallArg& a) {
  io(a.value, a.keyword);
}
template <class IO>
void fields(IO& io, CallSite& c) {
  io(c.arg_list, c.callee, c.file, c.line, c.scope, c.has_splat, c.in_main_guard);
}
template <class IO>
void fields(IO& io, GetattrSite& g) {
  io(g.scope, g.target);
}
template <class IO>
void fields(IO& io, DispatchSite& d) {
  io(d.prefix, d.class_id);
}
// The path and arena of a FileIndex are absent from this list: decode_outcome sets them from its
// own arguments before reading.
template <class IO>
void fields(IO& io, FileIndex& f) {
  io(f.module_names, f.scopes, f.imports, f.top_level_map, f.mentions, f.is_init, f.is_test, f.is_example,
     f.has_star_import, f.declares_all, f.star_imports, f.classes, f.all_names, f.string_names, f.registered_names,
     f.test_private_names, f.functions, f.calls, f.value_uses, f.top_level, f.getattr_sites, f.dispatch_sites);
}
// Written for IndexFailure; the causes are read back through the same generic path as any other
// list or record.
template <class IO>
void fields(IO& io, Error& e) {
  io(e.message, e.causes);
}

// The largest value of each closed set.
constexpr uint64_t enum_max(KeepMark) { return 2; }
// The decoder fails any stored value above these, so a MethodKind stored as 4 is rejected.
constexpr uint64_t enum_max(TopLevelKind) { return 3; }
constexpr uint64_t enum_max(MethodKind) { return 3; }
constexpr uint64_t enum_max(ParamKind) { return 4; }
constexpr uint64_t enum_max(ScopeKind) { return 1; }
constexpr uint64_t enum_max(Owner::Kind) { return 2; }

// ---- shapes ----------------------------------------------------------------------------------

template <class T>
struct IsOptional : std::false_type {};
// These traits let the if-constexpr chains in Encoder::put and Decoder::get pick an encoding from
// a member's type alone; IsKeptPointer matches only pointers to const, the arena-held records.
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsKeptPointer : std::false_type {};
template <class T>
struct IsKeptPointer<const T*> : std::true_type {};
template <class T>
struct IsVariant : std::false_type {};
template <class... A>
struct IsVariant<std::variant<A...>> : std::true_type {};
template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<List<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsTable : std::false_type {};
template <class V>
struct IsTable<AtomTable<V>> : std::true_type {};

// Written as the first byte of every encoded outcome; Decoder::kind rejects any value above
// Failure.
enum class OutcomeKind : uint8_t { Index = 0, Generated = 1, Failure = 2 };

// ---- writing ---------------------------------------------------------------------------------

// Numbers as LEB128 varints; atoms as positions in the outcome's own text table, which goes
// first so that the reader interns every text once before reading the records.
class Encoder {
 public:
  // Called by fields() with a record's members, writing each one in turn.
  template <class... T>
  void operator()(T&... values) {
    (put(std::as_const(values)), ...);
  }

  // Layout: kind byte, text count, then each text as its length and bytes, then the body. Texts
  // must precede the body so the reader can resolve atom positions as it meets them.
  std::string finish(OutcomeKind kind) {
    std::string out;
    // texts_size_ already allows five bytes per text for its length, so the reserve is an estimate
    // that avoids most regrowth.
    out.reserve(body_.size() + texts_size_ + 8);
    out.push_back(static_cast<char>(kind));
    append_varint(out, texts_.size());
    for (std::string_view t : texts_) {
      append_varint(out, t.size());
      out.append(t);
    }
    out.append(body_);
    return out;
  }

  // Each branch fixes one encoding, and Decoder::get must take the same branch for the same type.
  template <class T>
  void put(const T& v) {
    // A bool is always exactly one byte, 0 or 1, never a varint; the reader checks it that way.
    if constexpr (std::is_same_v<T, bool>) {
      body_.push_back(v ? 1 : 0);
    } else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
      append_varint(body_, static_cast<uint64_t>(v));
    } else if constexpr (std::is_same_v<T, Atom>) {
      put_atom(v);
    } else if constexpr (std::is_same_v<T, std::string>) {
      append_varint(body_, v.size());
      body_.append(v);
    } else if constexpr (IsOptional<T>::value || IsKeptPointer<T>::value) {
      put(static_cast<bool>(v));
      if (v) put(*v);
    } else if constexpr (IsVariant<T>::value) {
      append_varint(body_, v.index());
      std::visit([&](const auto& alternative) { put(alternative); }, v);
    } else if constexpr (std::is_same_v<T, ArgList>) {
      put_items(v.from(0));  // as kept: lines counted from the call's
    } else if constexpr (IsList<T>::value || IsVector<T>::value || std::is_same_v<T, LineList> ||
                         std::is_same_v<T, WordSet>) {
      put_items(v);
    } else if constexpr (std::is_same_v<T, MentionTable>) {
      put_mentions(v);
    } else if constexpr (IsTable<T>::value) {
      append_varint(body_, v.size());
      for (const auto& entry : v) {
        put(entry.first);
        put(entry.second);
      }
    } else {
      // Only read: fields() takes the record by reference for the reader's sake.
      fields(*this, const_cast<T&>(v));
    }
  }

 private:
  // try_emplace proposes the next free position; only a text not seen before takes it and is
  // appended. Example: atoms "a", "b", "a" give texts ["a", "b"] and body positions 0, 1, 0.
  void put_atom(Atom v) {
    auto [at, added] = atom_ids_.try_emplace(v, static_cast<uint32_t>(texts_.size()));
    if (added) {
      texts_.push_back(v.view());
      texts_size_ += v.size() + 5;
    }
    append_varint(body_, at->second);
  }
  // The words with lines, then those without, each list sorted by text: the same bytes for the
  // same words whatever order the table keeps them in.
  void put_mentions(const MentionTable& table) {
    // The words are split by whether they have lines, because the reader takes the second group as
    // words with an empty line list.
    std::vector<Mention> with_lines;
    std::vector<Atom> without_lines;
    for (const Mention& m : table) {
      if (m.lines.empty()) {
        without_lines.push_back(m.word);
      } else {
        with_lines.push_back(m);
      }
    }
    std::sort(with_lines.begin(), with_lines.end(), [](const Mention& a, const Mention& b) { return a.word < b.word; });
    std::sort(without_lines.begin(), without_lines.end());
    append_varint(body_, with_lines.size());
    for (const Mention& m : with_lines) {
      put(m.word);
      put(m.lines);
    }
    put_items(without_lines);
  }
  template <class Items>
  void put_items(const Items& items) {
    append_varint(body_, items.size());
    for (const auto& item : items) put(item);
  }

  // Seven bits per byte, low bits first, with the high bit marking that more bytes follow.
  // Example: 300 is written as 0xAC 0x02.
  static void append_varint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
      out.push_back(static_cast<char>(v | 0x80));
      v >>= 7;
    }
    out.push_back(static_cast<char>(v));
  }

  std::string body_;
  std::vector<std::string_view> texts_;
  size_t texts_size_ = 0;
  AtomMap<uint32_t> atom_ids_;  // by text: an arena may hold a text twice (Arena::intern)
};

// ---- reading ---------------------------------------------------------------------------------

// Reads what Encoder wrote. Every read is bounds-checked; the first problem makes every later
// read yield zeros and `ok()` false.
class Decoder {
 public:
  // Reads only within `bytes`; every text is interned into `arena`, which the decoded records then
  // point into.
  Decoder(std::string_view bytes, Arena& arena) : at_(bytes.data()), end_(bytes.data() + bytes.size()), arena_(arena) {}

  bool ok() const { return ok_; }
  bool at_end() const { return at_ == end_; }
  // Moving to the end makes every later varint, count or byte read fail at once and return 0, so
  // callers may read on after a failure without checking each step.
  void fail() {
    ok_ = false;
    at_ = end_;
  }

  template <class... T>
  void operator()(T&... values) {
    (get(values), ...);
  }

  // The kind byte; an unknown value fails, and decode_outcome then returns nothing whatever the
  // switch did.
  OutcomeKind kind() {
    uint64_t k = varint();
    if (k > static_cast<uint64_t>(OutcomeKind::Failure)) fail();
    return static_cast<OutcomeKind>(k);
  }

  // Position i of texts_ becomes the atom that body position i names. Each size is bounded by
  // count(), so advancing past it never leaves the buffer.
  void read_texts() {
    uint64_t n = count();
    texts_.reserve(n);
    for (uint64_t i = 0; i < n && ok_; ++i) {
      uint64_t size = count();
      if (!ok_) break;
      texts_.push_back(arena_.intern(std::string_view(at_, size)));
      at_ += size;
    }
  }

  template <class T>
  void get(T& v) {
    // Must mirror Encoder::put branch for branch. The order matters where types overlap:
    // List<Param> and ArgList are tested before the general List.
    if constexpr (std::is_same_v<T, bool> || std::is_enum_v<T> || std::is_integral_v<T>) {
      get_number(v);
    } else if constexpr (std::is_same_v<T, Atom>) {
      get_atom(v);
    } else if constexpr (std::is_same_v<T, std::string>) {
      // count() bounds the size by the bytes left; on failure it yields 0, so the string comes out
      // empty.
      uint64_t size = count();
      v.assign(at_, size);
      at_ += size;
    } else if constexpr (IsOptional<T>::value) {
      get_optional(v);
    } else if constexpr (IsKeptPointer<T>::value) {
      get_kept(v);
    } else if constexpr (IsVariant<T>::value) {
      set_alternative<T>(v, varint(), std::make_index_sequence<std::variant_size_v<T>>{});
    } else if constexpr (std::is_same_v<T, ArgList>) {
      // The stored argument lines are the ones counted from the call, as Encoder put them via
      // from(0).
      v = ArgList::keep(arena_, get_items<CallArg>(), 0);
    } else if constexpr (std::is_same_v<T, List<Param>>) {
      v = keep_params(arena_, get_items<Param>());
    } else if constexpr (IsList<T>::value) {
      using Item = std::remove_cvref_t<decltype(*v.begin())>;
      v = T::keep(arena_, get_items<Item>());
    } else if constexpr (IsVector<T>::value) {
      // count() has already checked that the items cannot outnumber the bytes left, so a damaged
      // count cannot force a huge allocation.
      v.assign(count(), {});
      for (auto& item : v) get(item);
    } else if constexpr (std::is_same_v<T, LineList>) {
      v = LineList::keep(arena_, get_items<uint32_t>());
    } else if constexpr (IsTable<T>::value) {
      get_table(v);
    } else if constexpr (std::is_same_v<T, WordSet>) {
      get_words(v);
    } else if constexpr (std::is_same_v<T, MentionTable>) {
      get_mentions(v);
    } else {
      fields(*this, v);
    }
  }

 private:
  template <class T>
  void get_number(T& v) {
    // Exactly one byte, unlike the other numbers; any value but 0 or 1 fails.
    if constexpr (std::is_same_v<T, bool>) {
      uint64_t b = varint_byte();
      if (b > 1) fail();
      v = b == 1;
    } else if constexpr (std::is_enum_v<T>) {
      uint64_t e = varint();
      if (e > enum_max(T{})) fail();
      v = static_cast<T>(e);
    } else {
      // Values above the target type's maximum fail rather than being cut down to fit.
      uint64_t n = varint();
      if (n > std::numeric_limits<T>::max()) fail();
      v = static_cast<T>(n);
    }
  }
  // Positions past the text table fail and leave an empty Atom.
  void get_atom(Atom& v) {
    uint64_t i = varint();
    if (i >= texts_.size()) {
      fail();
      v = Atom();
    } else {
      v = texts_[i];
    }
  }
  template <class T>
  void get_optional(std::optional<T>& v) {
    bool present = false;
    get(present);
    if (present) {
      get(v.emplace());
    } else {
      v.reset();
    }
  }
  // A record stored apart in the arena, or null.
  template <class T>
  void get_kept(const T*& v) {
    // The item is read into a local first and handed to arena_.keep_one, whose result becomes the
    // pointer; an absent flag leaves it null.
    bool present = false;
    get(present);
    v = nullptr;
    if (present) {
      T item{};
      get(item);
      v = arena_.keep_one(item);
    }
  }
  template <class Item>
  std::vector<Item> get_items() {
    std::vector<Item> items(count());
    for (auto& item : items) get(item);
    return items;
  }
  template <class V>
  void get_table(AtomTable<V>& v) {
    using Entry = typename AtomTable<V>::Entry;
    std::vector<Entry> entries(count());
    for (auto& entry : entries) {
      get(entry.first);
      get(entry.second);
    }
    // A table is built only from input read so far without error; otherwise it stays empty.
    v = ok_ ? AtomTable<V>::build(arena_, std::span<const Entry>(entries)) : AtomTable<V>();
    // A table holds each key once: every key must find its own entry.
    for (const auto& entry : v) {
      // If a key were repeated, find would return the same entry for both copies, so one of them
      // would not match itself and the whole decode fails.
      if (v.find(entry.first) != &entry) fail();
    }
  }
  // A word listed with lines has some.
  void get_mentions(MentionTable& v) {
    // The with-lines group is read first, then the plain word list, mirroring put_mentions.
    std::vector<MentionTable::Entry> entries(count());
    std::vector<std::vector<uint32_t>> lines(entries.size());
    for (size_t i = 0; i < entries.size() && ok_; ++i) {
      get(entries[i].word);
      lines[i] = get_items<uint32_t>();
      // An empty line list here is not something put_mentions writes, since such words go in the
      // second group, so the bytes are treated as damaged.
      if (lines[i].empty()) fail();
      entries[i].lines = lines[i];
    }
    // Words without lines are added with an empty line list after the others.
    for (Atom word : get_items<Atom>()) entries.push_back({word, {}});
    v = ok_ ? MentionTable::keep(arena_, std::move(entries)) : MentionTable();
  }
  // Each word is read into a reused string and inserted into the set; reading stops at the first
  // failure.
  void get_words(WordSet& v) {
    uint64_t n = count();
    v.clear();
    v.reserve(n);
    std::string word;
    for (uint64_t i = 0; i < n && ok_; ++i) {
      get(word);
      v.insert(word);
    }
  }

  // Accepts at most ten bytes, enough for 64 bits. A continuation bit still set on the tenth byte,
  // or input ending mid-number, fails.
  uint64_t varint() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (at_ == end_) {
        fail();
        return 0;
      }
      auto byte = static_cast<uint8_t>(*at_++);
      v |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return v;
    }
    fail();
    return 0;
  }
  uint64_t varint_byte() {
    if (at_ == end_) {
      fail();
      return 0;
    }
    return static_cast<uint8_t>(*at_++);
  }
  // A count of items or bytes still to come: each item takes at least one byte.
  uint64_t count() {
    // Each item or byte takes at least one byte, so a count above the bytes left must be damaged.
    // Example: a count of 5 with 3 bytes left fails.
    uint64_t n = varint();
    if (n > static_cast<uint64_t>(end_ - at_)) {
      fail();
      return 0;
    }
    return n;
  }

  template <class V, size_t... I>
  void set_alternative(V& v, uint64_t index, std::index_sequence<I...>) {
    // An index past the alternatives fails. Otherwise the fold expression emplaces the matching
    // alternative and reads its members into it.
    if (index >= sizeof...(I)) {
      fail();
      return;
    }
    ((index == I ? (void)get(v.template emplace<I>()) : (void)0), ...);
  }

  const char* at_;
  const char* end_;
  Arena& arena_;
  bool ok_ = true;
  std::vector<Atom> texts_;
};

// Ids a file's records hold point into that file's own lists: checked, so that a decoded
// record never sends a later stage out of bounds.
bool scope_ids_in_range(const FileIndex& f) {
  // Checks scope parents and class ids, method classes and local function ids against the sizes of
  // this file's lists.
  const size_t scopes = f.scopes.size(), classes = f.classes.size(), functions = f.functions.size();
  // A valid index always has at least the module scope, so an empty scope list is rejected.
  if (scopes == 0) return false;  // the module scope
  for (const Scope& s : f.scopes) {
    if (s.parent >= scopes || (s.kind == ScopeKind::Class && s.class_id >= classes)) return false;
    if (has_self(s) && s.method_class >= classes) return false;
    for (const auto& [name, id] : s.local_functions()) {
      if (id && *id >= functions) return false;
    }
  }
  return true;
}

// Only the SelfMethod and SuperMethod callees carry a class id; the other callee kinds need only
// the scope check.
bool call_ids_in_range(const FileIndex& f) {
  const size_t scopes = f.scopes.size(), classes = f.classes.size();
  for (const CallSite& c : f.calls) {
    if (c.scope >= scopes) return false;
    if (const auto* m = std::get_if<callee::SelfMethod>(&c.callee); m && m->class_id >= classes) return false;
    if (const auto* m = std::get_if<callee::SuperMethod>(&c.callee); m && m->class_id >= classes) return false;
  }
  return true;
}

// A definition's owner is written before it, on an earlier line: following owners ends.
template <class Def>
bool owner_in_range(const FileIndex& f, const Def& def) {
  // Owner kinds outside the three cases fall through to false.
  switch (def.owner.kind) {
    case Owner::Kind::None: return true;
    case Owner::Kind::Class: return def.owner.id < f.classes.size() && f.classes[def.owner.id].line < def.line;
    case Owner::Kind::Function: return def.owner.id < f.functions.size() && f.functions[def.owner.id].line < def.line;
  }
  return false;
}

bool ids_in_range(const FileIndex& f) {
  const size_t scopes = f.scopes.size(), classes = f.classes.size(), functions = f.functions.size(),
               calls = f.calls.size();
  if (!scope_ids_in_range(f) || !call_ids_in_range(f)) return false;
  // An absent optional id passes; a present one must index into the list.
  auto below = [](const auto& id, size_t size) { return !id || *id < size; };
  auto all_of = [](const auto& items, auto pred) { return std::all_of(items.begin(), items.end(), pred); };
  return all_of(f.functions,
                [&](const FunctionDef& fn) {
                  return below(fn.class_id, classes) && below(fn.body_call, calls) && owner_in_range(f, fn);
                }) &&
         all_of(f.classes, [&](const ClassDef& c) { return owner_in_range(f, c); }) &&
         all_of(f.top_level,
                [&](const TopLevelName& t) {
                  return (t.kind != TopLevelKind::Class || t.id < classes) &&
                         (t.kind != TopLevelKind::Function || t.id < functions);
                }) &&
         all_of(f.getattr_sites, [&](const GetattrSite& g) { return g.scope < scopes; }) &&
         all_of(f.dispatch_sites, [&](const DispatchSite& d) { return below(d.class_id, classes); });
}

}  // namespace

// The outcome's alternative fixes the kind byte, and only the members listed below are encoded for
// it.
std::string encode_outcome(const FileOutcome& outcome) {
  Encoder e;
  if (const auto* index = std::get_if<FileIndex>(&outcome)) {
    e.put(*index);
    return e.finish(OutcomeKind::Index);
  }
  if (const auto* generated = std::get_if<Generated>(&outcome)) {
    e.put(generated->words);
    return e.finish(OutcomeKind::Generated);
  }
  // Neither of the other two alternatives matched, so this get must succeed.
  const auto& failure = std::get<IndexFailure>(outcome);
  e.put(failure.error);
  e.put(failure.words);
  return e.finish(OutcomeKind::Failure);
}

// Returns nothing for any damage: a bad kind, text, count or value, an id out of range, or bytes
// left over at the end.
std::optional<FileOutcome> decode_outcome(std::string_view bytes, const std::shared_ptr<Arena>& arena,
                                          const std::string& path) {
  Decoder d(bytes, *arena);
  OutcomeKind kind = d.kind();
  d.read_texts();
  std::optional<FileOutcome> out;
  switch (kind) {
    case OutcomeKind::Index: {
      FileIndex f;
      // The arena and path are set first because the bytes hold neither and the decoded atoms and
      // lists live in this arena.
      f.arena = arena;
      f.path = path;
      d.get(f);
      // The id checks run only on a fully read record; a failure here makes the result nothing
      // even though `out` is filled below.
      if (d.ok() && !ids_in_range(f)) d.fail();
      out.emplace(std::move(f));
      break;
    }
    case OutcomeKind::Generated: {
      Generated g;
      d.get(g.words);
      out.emplace(std::move(g));
      break;
    }
    case OutcomeKind::Failure: {
      IndexFailure failure;
      d.get(failure.error);
      d.get(failure.words);
      out.emplace(std::move(failure));
      break;
    }
  }
  // Trailing bytes also reject the outcome, so a decode must consume exactly what the Encoder
  // wrote.
  if (!d.ok() || !d.at_end()) return std::nullopt;
  return out;
}

}  // namespace lw
