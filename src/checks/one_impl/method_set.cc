#include "checks/one_impl/method_set.h"

#include <algorithm>
#include <iterator>

namespace lw {

namespace {

// Below this size ratio a merge walk is cheap; above it, looking the small set's names up
// in the large one costs less.
constexpr size_t kLookupRatio = 16;

bool contains(const MethodSet& set, Atom name) { return std::binary_search(set.begin(), set.end(), name); }

}  // namespace

MethodSet method_set_of(std::span<const Atom> sorted_names) {
  MethodSet out(sorted_names.begin(), sorted_names.end());
  // The index promises sorted unique lists; keep the invariant even if one slipped through.
  if (!std::is_sorted(out.begin(), out.end())) std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

MethodSet set_union(const MethodSet& a, const MethodSet& b) {
  if (b.empty()) return a;
  if (a.empty()) return b;
  MethodSet out;
  out.reserve(a.size() + b.size());
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

MethodSet set_difference(const MethodSet& a, const MethodSet& b) {
  if (a.empty() || b.empty()) return a;
  MethodSet out;
  out.reserve(a.size());
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

bool is_subset(const MethodSet& a, const MethodSet& b) {
  if (a.size() > b.size()) return false;
  if (a.size() * kLookupRatio < b.size()) {
    return std::all_of(a.begin(), a.end(), [&](Atom n) { return contains(b, n); });
  }
  return std::includes(b.begin(), b.end(), a.begin(), a.end());
}

bool shares_name(const MethodSet& a, const MethodSet& b) {
  const MethodSet& small = a.size() <= b.size() ? a : b;
  const MethodSet& large = a.size() <= b.size() ? b : a;
  if (small.size() * kLookupRatio < large.size()) {
    return std::any_of(small.begin(), small.end(), [&](Atom n) { return contains(large, n); });
  }
  auto i = small.begin();
  auto j = large.begin();
  while (i != small.end() && j != large.end()) {
    if (*i < *j) {
      ++i;
    } else if (*j < *i) {
      ++j;
    } else {
      return true;
    }
  }
  return false;
}

}  // namespace lw
