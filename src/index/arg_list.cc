#include "index/arg_list.h"

#include <cstring>

#include "base/varint.h"

namespace lw {
namespace {

// An argument's first byte: its form, which parts follow, and its line as the distance from
// the argument before it (the first one's from the base line).
constexpr uint8_t kFormMask = 0x03;      // the ValueForm's index
constexpr uint8_t kHasKeyword = 0x04;    // the keyword's address follows
constexpr uint8_t kHasText = 0x08;       // the text's address follows
constexpr uint8_t kOwnCanonical = 0x10;  // a literal whose canonical text is not its text
constexpr unsigned kLineShift = 5;
// Zigzag distances up to this fit in the first byte; a larger one is a varint after the parts.
constexpr uint64_t kLineInline = 6;
constexpr uint8_t kLineFollows = 7;

constexpr size_t kAddress = sizeof(const void*);

uint8_t* put_address(uint8_t* out, const void* address) {
  std::memcpy(out, &address, kAddress);
  return out + kAddress;
}

template <class T>
const T* get_address(const uint8_t*& at) {
  const T* address = nullptr;
  std::memcpy(&address, at, kAddress);
  at += kAddress;
  return address;
}

uint64_t line_step(uint32_t line, uint32_t before) {
  return zigzag(static_cast<int64_t>(line) - static_cast<int64_t>(before));
}

// An argument's head byte, given the step from the line before.
uint8_t head_of(const CallArg& arg, uint64_t step) {
  auto head = static_cast<uint8_t>(arg.value.form.index());
  if (!arg.keyword.empty()) head |= kHasKeyword;
  if (!arg.value.text.empty()) head |= kHasText;
  const auto* literal = std::get_if<value_form::Literal>(&arg.value.form);
  if (literal && literal->canonical.view() != arg.value.text.view()) head |= kOwnCanonical;
  return head | static_cast<uint8_t>((step > kLineInline ? kLineFollows : step) << kLineShift);
}

// The bytes an argument takes, its head byte included.
size_t size_of(const CallArg& arg, uint8_t head, uint64_t step) {
  size_t size = 1;
  if (head & kHasKeyword) size += kAddress;
  if (head & kHasText) size += kAddress;
  if ((head & kOwnCanonical) || std::holds_alternative<value_form::Name>(arg.value.form)) size += kAddress;
  if (step > kLineInline) size += varint_size(step);
  return size;
}

}  // namespace

// Written to a buffer first, then kept by the arena, which keeps equal lists once.
ArgList ArgList::keep(Arena& arena, std::span<const CallArg> args, uint32_t base_line) {
  ArgList out;
  if (args.empty()) return out;
  size_t size = varint_size(args.size());
  uint32_t before = base_line;
  for (const CallArg& arg : args) {
    const uint64_t step = line_step(arg.value.line, before);
    size += size_of(arg, head_of(arg, step), step);
    before = arg.value.line;
  }

  // Most lists are a few bytes; a long one gets a buffer of its own.
  constexpr size_t kOnStack = 256;
  uint8_t on_stack[kOnStack];
  std::vector<uint8_t> on_heap;
  uint8_t* const buffer = size <= kOnStack ? on_stack : (on_heap.resize(size), on_heap.data());
  uint8_t* at = put_varint(buffer, args.size());
  before = base_line;
  for (const CallArg& arg : args) {
    const uint64_t step = line_step(arg.value.line, before);
    before = arg.value.line;
    const uint8_t head = head_of(arg, step);
    *at++ = head;
    if (head & kHasKeyword) at = put_address(at, arg.keyword.rep_);
    if (head & kHasText) at = put_address(at, arg.value.text.rep_);
    if (head & kOwnCanonical) at = put_address(at, std::get<value_form::Literal>(arg.value.form).canonical.rep_);
    if (const auto* name = std::get_if<value_form::Name>(&arg.value.form)) at = put_address(at, name->name.items_);
    if (step > kLineInline) at = put_varint(at, step);
  }
  out.bytes_ = arena.share_bytes({buffer, size});
  return out;
}

void ArgList::iterator::read() {
  const uint8_t head = *at_++;
  arg_.keyword = (head & kHasKeyword) ? Atom(get_address<detail::AtomRep>(at_)) : Atom();
  arg_.value.text = (head & kHasText) ? Atom(get_address<detail::AtomRep>(at_)) : Atom();
  switch (head & kFormMask) {
    case 0: {
      const Atom canonical = (head & kOwnCanonical) ? Atom(get_address<detail::AtomRep>(at_)) : arg_.value.text;
      arg_.value.form = value_form::Literal{canonical};
      break;
    }
    case 1: {
      DottedName name;
      name.items_ = get_address<Atom>(at_);
      arg_.value.form = value_form::Name{name};
      break;
    }
    default: arg_.value.form = value_form::Other{}; break;
  }
  const uint64_t step = head >> kLineShift;
  line_ = static_cast<uint32_t>(static_cast<int64_t>(line_) + unzigzag(step == kLineFollows ? get_varint(at_) : step));
  arg_.value.line = line_;
}

size_t ArgList::View::size() const {
  if (!bytes_) return 0;
  const uint8_t* at = bytes_;
  return static_cast<size_t>(get_varint(at));
}

ArgList::iterator ArgList::View::begin() const {
  if (!bytes_) return {};
  const uint8_t* at = bytes_;
  const auto count = static_cast<uint32_t>(get_varint(at));
  return {at, count, base_line_};
}

CallArg ArgList::View::operator[](size_t i) const {
  iterator it = begin();
  for (; i > 0; --i) ++it;
  return *it;
}

}  // namespace lw
