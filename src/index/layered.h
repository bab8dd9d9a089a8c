// The lists and name sets of a repository index that may stand on another index's: diff mode
// checks two states of the repository that share the records of every file the changes left
// alone. Those are merged once, into a lower index both states' indexes read through; each
// state then holds only its own files' records, numbered after the shared ones.
#pragma once

#include <cstddef>
#include <deque>
#include <iterator>
#include <utility>
#include <vector>

#include "index/atom.h"

namespace lw {

// A list whose first elements are another list's, read in place: `i` below the lower list's
// size reads it, anything above reads this list's own elements. Only the own part grows.
template <class T, class Own = std::deque<T>>
class LayeredList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    const_iterator(const LayeredList* list, size_t at) : list_(list), at_(at) {}
    const T& operator*() const { return (*list_)[at_]; }
    const T* operator->() const { return &(*list_)[at_]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++at_;
      return was;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }

   private:
    const LayeredList* list_ = nullptr;
    size_t at_ = 0;
  };

  // Reads `lower`'s own elements first. The lower list must stand alone and outlive this one.
  void stand_on(const LayeredList& lower) {
    lower_ = &lower.own_;
    lower_size_ = lower.own_.size();
  }

  const T& operator[](size_t i) const { return i < lower_size_ ? (*lower_)[i] : own_[i - lower_size_]; }
  size_t size() const { return lower_size_ + own_.size(); }
  bool empty() const { return size() == 0; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  // The own part, which the merge appends to.
  void push_back(T value) { own_.push_back(std::move(value)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    return own_.emplace_back(std::forward<Args>(args)...);
  }
  T& back() { return own_.back(); }
  // Appends a whole vector, for an own part that takes vectors over (index/chunk_list.h).
  void append(std::vector<T>&& items) { own_.append(std::move(items)); }

 private:
  const Own* lower_ = nullptr;
  size_t lower_size_ = 0;
  Own own_;
};

// A name set that also holds every name of another set, looked up in place.
template <class Set>
class LayeredSet {
 public:
  // The lower set must outlive this one.
  void stand_on(const LayeredSet& lower) { lower_ = &lower.own_; }

  template <class Key>
  size_t count(const Key& name) const {
    return own_.count(name) != 0 || (lower_ != nullptr && lower_->count(name) != 0) ? 1 : 0;
  }
  bool empty() const { return own_.empty() && (lower_ == nullptr || lower_->empty()); }

  template <class It>
  void insert(It first, It last) {
    own_.insert(first, last);
  }
  void insert(Atom name) { own_.insert(name); }

  // Visits every name once, in no particular order.
  template <class F>
  void for_each(F&& visit) const {
    if (lower_ != nullptr) {
      lower_->for_each([&](const auto& name) {
        if (own_.count(name) == 0) visit(name);
      });
    }
    own_.for_each(visit);
  }

 private:
  const Set* lower_ = nullptr;
  Set own_;
};

}  // namespace lw
