// Calls and attribute reads met by the definition walk.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "index/records.h"
#include "index/syntax.h"
#include "index/value.h"

namespace lw {

// A call whose callee and arguments are known, recorded once its arguments have been walked
// (so calls nested in the arguments come first in `calls`).
struct PendingCall {
  CallSite site;  // its arguments are in `args` until the call is recorded
  std::vector<CallArg> args;
  bool recorded = false;                  // false: the callee has no recognised form
  uint32_t start_byte = 0, end_byte = 0;  // identifies the call node
};

// Reflection names and the callee and argument values of `call`, made in `scope_id`.
// Argument texts are cut to `text_limit` bytes, and those of the Other form kept only with
// OtherText::Keep (see classify_value).
PendingCall begin_call(const Syntax& s, TSNode call, const Scope& scope, ScopeId scope_id, bool in_main_guard,
                       size_t text_limit, OtherText other_texts, FileIndex& out);

// Records the call: its computed-getattr site, the body call of `body_call_of` when the call
// is that function's whole body, then the call site itself.
void finish_call(PendingCall&& call, std::optional<FunctionId> body_call_of, FileIndex& out);

// Whether nodes have a dotted name, remembered along attribute chains so that a chain with many
// `.register` links is not walked once per link.
using DottedMemo = std::unordered_map<const void*, bool>;

// An attribute read: records the `.register` receivers and returns the attribute's name, which
// is a value use unless the attribute is a callee (empty when it has none). The walk then walks
// the object.
std::string_view read_attribute(const Syntax& s, TSNode attribute, DottedMemo& memo, FileIndex& out);

}  // namespace lw
