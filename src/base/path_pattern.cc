#include "base/path_pattern.h"

#include <cctype>
#include <optional>

namespace lw {
namespace {

constexpr uint32_t kNone = UINT32_MAX;

// The next character of `s` at `i`: a UTF-8 code point, or 0x110000 + byte for a byte that
// does not start a well-formed sequence (so such bytes match only themselves).
char32_t next_unit(std::string_view s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  size_t len = (b >= 0xC2 && b < 0xE0) ? 2 : (b >= 0xE0 && b < 0xF0) ? 3 : (b >= 0xF0 && b < 0xF5) ? 4 : 0;
  if (len != 0 && i + len <= s.size()) {
    char32_t cp = b & (0x7F >> len);
    bool ok = true;
    for (size_t k = 1; k < len; ++k) {
      auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (cb & 0x3F);
    }
    if (ok) {
      i += len;
      return cp;
    }
  }
  ++i;
  return 0x110000 + b;
}

constexpr const char* kPosixNames[] = {"alnum", "alpha", "blank", "cntrl", "digit", "graph",
                                       "lower", "print", "punct", "space", "upper", "xdigit"};

bool posix_member(int index, char32_t c) {
  if (c >= 128) return false;
  int ch = static_cast<int>(c);
  switch (index) {
    case 0: return std::isalnum(ch);
    case 1: return std::isalpha(ch);
    case 2: return ch == ' ' || ch == '\t';
    case 3: return std::iscntrl(ch);
    case 4: return std::isdigit(ch);
    case 5: return std::isgraph(ch);
    case 6: return std::islower(ch);
    case 7: return std::isprint(ch);
    case 8: return std::ispunct(ch);
    case 9: return std::isspace(ch);
    case 10: return std::isupper(ch);
    case 11: return std::isxdigit(ch);
  }
  return false;
}

}  // namespace

bool PathPattern::CharClass::contains(char32_t c) const {
  if (c == '/') return false;  // a class never matches the separator, negated or not
  bool in = false;
  for (const auto& [lo, hi] : ranges) {
    if (c >= lo && c <= hi) {
      in = true;
      break;
    }
  }
  for (int k = 0; !in && k < 12; ++k) in = (posix >> k & 1) && posix_member(k, c);
  return in != negated;
}

struct PathPattern::Builder {
  PathPattern& p;
  std::string_view pat;
  bool braces;

  // A piece of automaton whose dangling exits (state * 2 + branch) still need a target.
  struct Frag {
    uint32_t start = kNone;
    std::vector<uint32_t> outs;
  };
  struct Group {
    Frag outer;              // the sequence the group is part of
    std::vector<Frag> alts;  // finished alternatives
  };

  // Structural roles of bytes: matched braces and the commas that separate their alternatives.
  std::vector<uint8_t> role;  // 0 plain, 1 open, 2 separator, 3 close
  bool literal_only = true;
  bool star_suffix = false;  // a leading single `*` followed only by literals
  size_t emitted = 0;

  uint32_t add(State s) {
    p.states_.push_back(s);
    return static_cast<uint32_t>(p.states_.size() - 1);
  }
  void patch(const std::vector<uint32_t>& outs, uint32_t target) {
    for (uint32_t o : outs) (o & 1 ? p.states_[o >> 1].out1 : p.states_[o >> 1].out) = target;
  }
  void append(Frag& seq, uint32_t start, std::vector<uint32_t> outs) {
    if (seq.start == kNone) seq.start = start;
    else patch(seq.outs, start);
    seq.outs = std::move(outs);
  }

  // A POSIX class "[:name:]" inside a bracket class at `i`: its bit, with `i` moved past it;
  // nullopt, `i` unmoved, when there is none (so "[" is a member of its own).
  std::optional<uint32_t> posix_class_at(size_t& i) const {
    if (pat.substr(i, 2) != "[:") return std::nullopt;
    size_t end = pat.find(":]", i + 2);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view name = pat.substr(i + 2, end - i - 2);
    for (int k = 0; k < 12; ++k) {
      if (name == kPosixNames[k]) {
        i = end + 2;
        return 1u << k;
      }
    }
    return std::nullopt;
  }

  // One member character of a bracket class at `i`, a backslash escaping it; `i` moves past it.
  char32_t class_unit(size_t& i) const {
    if (pat[i] == '\\' && i + 1 < pat.size()) ++i;
    return next_unit(pat, i);
  }

  // A member "a" or a range "a-z" of a bracket class at `i`; `i` moves past it. A "-" just
  // before the closing "]" is a member of its own.
  std::pair<char32_t, char32_t> class_range(size_t& i) const {
    const char32_t lo = class_unit(i);
    if (i + 1 < pat.size() && pat[i] == '-' && pat[i + 1] != ']') {
      ++i;
      return {lo, class_unit(i)};
    }
    return {lo, lo};
  }

  // Parses a class at `pos` (a "["); nullopt when it is not closed, so "[" is a literal.
  std::optional<std::pair<CharClass, size_t>> parse_class(size_t pos) const {
    CharClass cls;
    size_t i = pos + 1;
    const size_t n = pat.size();
    if (i < n && (pat[i] == '!' || pat[i] == '^')) {
      cls.negated = true;
      ++i;
    }
    // A "]" right after the opening (or its negation) is a member, not the end.
    for (bool first = true; i < n; first = false) {
      if (pat[i] == ']' && !first) return std::make_pair(std::move(cls), i + 1);
      if (auto bit = posix_class_at(i)) {
        cls.posix |= *bit;
        continue;
      }
      auto [lo, hi] = class_range(i);
      if (lo <= hi) cls.ranges.emplace_back(lo, hi);
    }
    return std::nullopt;
  }

  void mark_braces() {
    role.assign(pat.size(), 0);
    if (!braces) return;
    struct Open {
      size_t pos;
      std::vector<size_t> commas;
    };
    std::vector<Open> stack;
    for (size_t i = 0; i < pat.size();) {
      char c = pat[i];
      if (c == '\\') {
        i += 2;
      } else if (c == '[') {
        auto cls = parse_class(i);
        i = cls ? cls->second : i + 1;
      } else if (c == '{') {
        stack.push_back({i, {}});
        ++i;
      } else if (c == ',' && !stack.empty()) {
        stack.back().commas.push_back(i++);
      } else if (c == '}' && !stack.empty()) {
        role[stack.back().pos] = 1;
        for (size_t k : stack.back().commas) role[k] = 2;
        role[i++] = 3;
        stack.pop_back();
      } else {
        ++i;
      }
    }
  }

  void consuming(Frag& seq, Op op, char32_t c) {
    uint32_t s = add({op, c, kNone, kNone});
    append(seq, s, {s * 2});
  }
  // A loop over `op` that may also be left at once: `*` (AnyButSlash) or `.*` (Any).
  void loop(Frag& seq, Op op) {
    uint32_t l = add({Op::Split, 0, kNone, kNone});
    uint32_t c = add({op, 0, l, kNone});
    p.states_[l].out = c;
    append(seq, l, {l * 2 + 1});
  }
  // `**/`: zero or more whole components, each followed by "/".
  void components(Frag& seq) {
    uint32_t l = add({Op::Split, 0, kNone, kNone});
    uint32_t x = add({Op::Split, 0, kNone, kNone});
    uint32_t y = add({Op::AnyButSlash, 0, x, kNone});
    uint32_t z = add({Op::Char, U'/', l, kNone});
    p.states_[l].out = x;
    p.states_[x].out = y;
    p.states_[x].out1 = z;
    append(seq, l, {l * 2 + 1});
  }
  void not_literal() {
    literal_only = false;
    star_suffix = false;
  }
  Frag close_group(Group g, Frag last) {
    g.alts.push_back(std::move(last));
    for (auto& a : g.alts) {
      if (a.start == kNone) {                            // an empty alternative
        uint32_t j = add({Op::Split, 0, kNone, kNone});  // both branches lead on
        a = {j, {j * 2, j * 2 + 1}};
      }
    }
    Frag alt = std::move(g.alts.back());
    for (size_t k = g.alts.size() - 1; k-- > 0;) {
      uint32_t s = add({Op::Split, 0, g.alts[k].start, alt.start});
      std::vector<uint32_t> outs = std::move(g.alts[k].outs);
      outs.insert(outs.end(), alt.outs.begin(), alt.outs.end());
      alt = {s, std::move(outs)};
    }
    Frag seq = std::move(g.outer);
    append(seq, alt.start, std::move(alt.outs));
    return seq;
  }

  // A matched "{" (role 1), "," (2) or "}" (3): opens a group, ends an alternative, or closes
  // the group into one fragment of the sequence around it.
  void brace(uint8_t r, std::vector<Group>& groups, Frag& seq) {
    if (r == 1) {
      not_literal();
      groups.push_back({std::move(seq), {}});
      seq = {};
    } else if (r == 2) {
      groups.back().alts.push_back(std::move(seq));
      seq = {};
    } else {
      Group g = std::move(groups.back());
      groups.pop_back();
      seq = close_group(std::move(g), std::move(seq));
    }
  }

  // A run of "*" at `i`: "**/" is any number of whole components, "**" at a component's end
  // is anything, and any other run stays within one component. `first_piece`: nothing was
  // emitted before it. Returns the position after the run.
  size_t stars(Frag& seq, size_t i, bool first_piece) {
    const size_t n = pat.size();
    size_t j = i;
    while (j < n && pat[j] == '*') ++j;
    const bool double_star = j - i >= 2;
    const bool left = i == 0 || pat[i - 1] == '/' || role[i - 1] == 1 || role[i - 1] == 2;
    const bool right_end = j == n || role[j] == 2 || role[j] == 3;
    const bool right_slash = j < n && pat[j] == '/';
    not_literal();
    if (double_star && left && right_slash) {
      components(seq);
      return j + 1;
    }
    if (double_star && left && right_end) {
      loop(seq, Op::Any);
      return j;
    }
    star_suffix = first_piece && j - i == 1;
    loop(seq, Op::AnyButSlash);
    return j;
  }

  // A bracket class starting at `i`, known to be closed. Returns the position after it.
  size_t bracket_class(Frag& seq, size_t i) {
    auto cls = parse_class(i);
    not_literal();
    p.classes_.push_back(std::move(cls->first));
    consuming(seq, Op::Class, static_cast<char32_t>(p.classes_.size() - 1));
    return cls->second;
  }

  // A literal character at `i`, a backslash escaping it. Returns the position after it.
  size_t literal(Frag& seq, size_t i) {
    if (pat[i] == '\\' && i + 1 < pat.size()) ++i;  // a lone trailing backslash stands for itself
    const size_t from = i;
    const char32_t u = next_unit(pat, i);
    if (u == '/') star_suffix = false;
    p.literal_.append(pat.substr(from, i - from));
    consuming(seq, Op::Char, u);
    return i;
  }

  // Ends the automaton with its accepting state and picks the fastest matcher it allows.
  void finish_automaton(const Frag& seq) {
    uint32_t m = add({Op::Match, 0, kNone, kNone});
    if (seq.start == kNone) {
      p.start_ = m;
    } else {
      patch(seq.outs, m);
      p.start_ = seq.start;
    }
    if (literal_only) p.kind_ = Kind::Literal;
    else if (star_suffix) p.kind_ = Kind::StarSuffix;
    else p.literal_.clear();
  }

  void build() {
    mark_braces();
    std::vector<Group> groups;
    Frag seq;
    const size_t n = pat.size();
    for (size_t i = 0; i < n;) {
      const char c = pat[i];
      const size_t first = emitted++;
      if (role[i] != 0) {
        brace(role[i], groups, seq);
        ++i;
      } else if (c == '*') {
        i = stars(seq, i, first == 0);
      } else if (c == '?') {
        not_literal();
        consuming(seq, Op::AnyButSlash, 0);
        ++i;
      } else if (c == '[' && parse_class(i)) {
        i = bracket_class(seq, i);
      } else {
        i = literal(seq, i);
      }
    }
    finish_automaton(seq);
  }
};

PathPattern::PathPattern(std::string_view pattern, bool braces) {
  Builder b{*this, pattern, braces, {}};
  b.build();
  finish();
}

void PathPattern::finish() {
  if (states_.size() > 64) return;
  closure_.assign(states_.size(), 0);
  std::vector<uint32_t> stack;
  for (uint32_t s = 0; s < states_.size(); ++s) {
    uint64_t seen = 0;
    stack.assign(1, s);
    while (!stack.empty()) {
      uint32_t t = stack.back();
      stack.pop_back();
      if (t == kNone || (seen >> t & 1)) continue;
      seen |= uint64_t{1} << t;
      if (states_[t].op == Op::Split) {
        stack.push_back(states_[t].out);
        stack.push_back(states_[t].out1);
      }
    }
    closure_[s] = seen;
    if (states_[s].op == Op::Match) accepting_ |= uint64_t{1} << s;
    else if (states_[s].op != Op::Split) consuming_ |= uint64_t{1} << s;
  }
}

bool PathPattern::accepts(const State& s, char32_t c) const {
  switch (s.op) {
    case Op::Char: return s.c == c;
    case Op::AnyButSlash: return c != '/';
    case Op::Any: return true;
    case Op::Class: return classes_[s.c].contains(c);
    default: return false;
  }
}

bool PathPattern::matches(std::string_view path) const {
  switch (kind_) {
    case Kind::Literal: return path == literal_;
    case Kind::StarSuffix:
      return path.size() >= literal_.size() && path.substr(path.size() - literal_.size()) == literal_ &&
             path.substr(0, path.size() - literal_.size()).find('/') == std::string_view::npos;
    case Kind::General: break;
  }
  if (states_.empty()) return path.empty();
  return closure_.empty() ? match_large(path) : match_small(path);
}

bool PathPattern::match_small(std::string_view path) const {
  uint64_t cur = closure_[start_];
  for (size_t i = 0; i < path.size();) {
    uint64_t live = cur & consuming_;
    if (live == 0) return false;
    char32_t c = next_unit(path, i);
    uint64_t next = 0;
    while (live != 0) {
      int s = __builtin_ctzll(live);
      live &= live - 1;
      if (accepts(states_[s], c)) next |= closure_[states_[s].out];
    }
    cur = next;
  }
  return (cur & accepting_) != 0;
}

void PathPattern::add_closure(std::vector<uint64_t>& set, uint32_t s, std::vector<uint32_t>& stack) const {
  stack.assign(1, s);
  while (!stack.empty()) {
    uint32_t t = stack.back();
    stack.pop_back();
    if (t == kNone || (set[t / 64] >> (t % 64) & 1)) continue;
    set[t / 64] |= uint64_t{1} << (t % 64);
    if (states_[t].op == Op::Split) {
      stack.push_back(states_[t].out);
      stack.push_back(states_[t].out1);
    }
  }
}

bool PathPattern::match_large(std::string_view path) const {
  size_t words = (states_.size() + 63) / 64;
  std::vector<uint64_t> cur(words), next(words);
  std::vector<uint32_t> stack;
  add_closure(cur, start_, stack);
  for (size_t i = 0; i < path.size();) {
    char32_t c = next_unit(path, i);
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (size_t w = 0; w < words; ++w) {
      for (uint64_t bits = cur[w]; bits != 0; bits &= bits - 1) {
        const State& st = states_[w * 64 + static_cast<size_t>(__builtin_ctzll(bits))];
        if (st.op != Op::Split && st.op != Op::Match && accepts(st, c)) {
          add_closure(next, st.out, stack);
          any = true;
        }
      }
    }
    if (!any) return false;
    cur.swap(next);
  }
  for (size_t s = 0; s < states_.size(); ++s) {
    if (states_[s].op == Op::Match && (cur[s / 64] >> (s % 64) & 1)) return true;
  }
  return false;
}

}  // namespace lw
