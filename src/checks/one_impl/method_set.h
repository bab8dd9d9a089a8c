// Sets of method names as sorted, duplicate-free views into the index's strings.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index/atom.h"

namespace lw {

// Sorted ascending, no duplicates. The views point into the RepoIndex, which outlives every
// set built from it.
using MethodSet = std::vector<std::string_view>;

// A set from an already sorted, duplicate-free list of names (ClassDef's method lists).
MethodSet method_set_of(std::span<const Atom> sorted_names);

// a ∪ b.
MethodSet set_union(const MethodSet& a, const MethodSet& b);
// a \ b.
MethodSet set_difference(const MethodSet& a, const MethodSet& b);
// a ⊆ b.
bool is_subset(const MethodSet& a, const MethodSet& b);
// a ∩ b is not empty.
bool shares_name(const MethodSet& a, const MethodSet& b);

}  // namespace lw
