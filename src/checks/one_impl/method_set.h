// Sets of method names: sorted, duplicate-free lists of the index's atoms.
#pragma once

#include <span>
#include <vector>

#include "index/atom.h"

namespace lw {

// Sorted ascending by text, no duplicates. The atoms are the RepoIndex's, which outlives every
// set built from it: a name is one pointer, where a view of it would be two words, and a large
// hierarchy holds every inherited name once per class.
using MethodSet = std::vector<Atom>;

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
