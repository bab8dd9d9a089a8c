// Grouping keyed items by a small integer key with one counting pass, no sorting and no map.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace lw {

// The items laid out group after group, key 0 first, each group in the order given; group k
// is items[start[k], start[k + 1]).
template <class T>
struct Grouped {
  std::vector<T> items;
  std::vector<uint32_t> start;  // one more than the number of keys

  std::span<const T> group(size_t key) const {
    return std::span<const T>(items).subspan(start[key], start[key + 1] - start[key]);
  }
};

// Every key must be below `keys`. The lists are read one after the other, as if joined: each
// group keeps the order of the lists, then the order within each.
template <class T>
Grouped<T> group_by_key(size_t keys, std::span<const std::vector<std::pair<uint32_t, T>>> lists) {
  Grouped<T> out;
  out.start.assign(keys + 1, 0);
  size_t total = 0;
  for (const auto& keyed : lists) {
    for (const auto& item : keyed) ++out.start[item.first + 1];
    total += keyed.size();
  }
  for (size_t k = 1; k < out.start.size(); ++k) out.start[k] += out.start[k - 1];
  out.items.resize(total);
  std::vector<uint32_t> fill(out.start.begin(), out.start.end() - 1);
  for (const auto& keyed : lists) {
    for (const auto& [key, item] : keyed) out.items[fill[key]++] = item;
  }
  return out;
}

template <class T>
Grouped<T> group_by_key(size_t keys, const std::vector<std::pair<uint32_t, T>>& keyed) {
  return group_by_key(keys, std::span<const std::vector<std::pair<uint32_t, T>>>(&keyed, 1));
}

}  // namespace lw
