/*
 * Gives each class an open-addressing hash table of its own methods, keyed by name, with every
 * table packed into one shared slots_ array. methods_by_class groups function ids by class with a
 * counting sort, so each group lists its functions in ascending order. The constructor sizes each
 * table with capacity_for, inserts names by linear probing and marks a slot ambiguous when a name
 * repeats. find probes from the name's hash and reads each slot's name from the function record,
 * so the RepoIndex must outlive the tables.
 */
#include "callers/method_tables.h"

#include <algorithm>
#include <span>

#include "base/group.h"

namespace lw {
namespace {

// The methods grouped by class, each group in function order.
Grouped<FunctionId> methods_by_class(const RepoIndex& index) {
  Grouped<FunctionId> out;
  const size_t classes = index.classes.size();
  out.start.assign(classes + 1, 0);
  for (const FunctionDef& fn : index.functions) {
    // Each count is stored one place up so that the prefix sum below makes start[c] the first
    // index of class c; counts 2, 0, 1 give start [0, 2, 0, 1], then [0, 2, 2, 3].
    if (fn.class_id) ++out.start[*fn.class_id + 1];
  }
  for (size_t c = 0; c < classes; ++c) out.start[c + 1] += out.start[c];
  out.items.resize(out.start[classes]);
  // next[c] is class c's write cursor, and walking functions by ascending id keeps each group
  // sorted.
  std::vector<uint32_t> next(out.start.begin(), out.start.end() - 1);
  for (FunctionId f = 0; f < index.functions.size(); ++f) {
    if (const auto& cls = index.functions[f].class_id) out.items[next[*cls]++] = f;
  }
  return out;
}

// At most two thirds full, so that a name a class lacks soon meets a free slot.
uint32_t capacity_for(size_t methods) {
  uint32_t capacity = 2;
  while (capacity < methods + methods / 2) capacity *= 2;
  return capacity;
}

}  // namespace

MethodTables::MethodTables(const RepoIndex& index) : index_(&index) {
  Grouped<FunctionId> methods = methods_by_class(index);
  const size_t classes = index.classes.size();
  tables_.resize(classes);
  size_t total = 0;
  for (size_t c = 0; c < classes; ++c) {
    const size_t n = methods.start[c + 1] - methods.start[c];
    // Summing every capacity first lets slots_ be allocated once, so the pointers taken below stay
    // valid.
    if (n > 0) total += capacity_for(n);
  }
  slots_.assign(total, 0);
  size_t offset = 0;
  for (size_t c = 0; c < classes; ++c) {
    const std::span<const FunctionId> own = methods.group(c);
    if (own.empty()) continue;
    const uint32_t capacity = capacity_for(own.size());
    // Capacity is at least 2, so a table's mask is never 0 and 0 marks only classes without
    // methods.
    tables_[c] = Table{static_cast<uint32_t>(offset), capacity - 1};
    uint32_t* slots = slots_.data() + offset;
    for (FunctionId f : own) {
      const Atom name = index.functions[f].name;
      uint32_t i = static_cast<uint32_t>(name.hash()) & (capacity - 1);
      // Capacity always exceeds the method count, so a free slot exists and this probe and find's
      // both end.
      for (; slots[i] != 0; i = (i + 1) & (capacity - 1)) {
        if (index.functions[(slots[i] & ~kAmbiguous) - 1].name == name) break;
      }
      // The first definition names the slot; a second one only marks it.
      slots[i] = slots[i] == 0 ? f + 1 : slots[i] | kAmbiguous;
    }
    offset += capacity;
  }
}

MethodFind MethodTables::find(ClassId cls, std::string_view name, uint64_t hash) const {
  const Table& t = tables_[cls];
  // A class with no methods has no slots, so the answer is Absent.
  if (t.mask == 0) return {};
  const uint32_t* slots = slots_.data() + t.offset;
  for (uint32_t i = static_cast<uint32_t>(hash) & t.mask; slots[i] != 0; i = (i + 1) & t.mask) {
    const FunctionId f = (slots[i] & ~kAmbiguous) - 1;
    if (index_->functions[f].name != name) continue;
    // An ambiguous name carries no usable function id, so 0 is returned with it.
    if (slots[i] & kAmbiguous) return {MethodMatch::Ambiguous, 0};
    return {MethodMatch::Found, f};
  }
  return {};
}

}  // namespace lw
