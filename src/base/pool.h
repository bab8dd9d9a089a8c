// Data-parallel map over a list: a few threads pulling indexes from one atomic counter.
#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace lw {

// The worker count used when the caller does not choose one.
inline unsigned default_workers() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

// The number of workers a request for `workers` comes to: 0 asks for default_workers().
inline unsigned resolve_workers(unsigned workers) { return workers == 0 ? default_workers() : workers; }

// Calls make_state() once per worker, then fn(state, i) for every i in [0, n), and returns
// the results in index order, so the outcome never depends on scheduling.
// fn must not throw. `workers` of 0 means default_workers().
template <class R, class MakeState, class Fn>
std::vector<R> parallel_map(size_t n, unsigned workers, MakeState make_state, Fn fn) {
  std::vector<R> out(n);
  if (n == 0) return out;
  workers = static_cast<unsigned>(std::min<size_t>(resolve_workers(workers), n));
  std::atomic<size_t> next{0};
  auto body = [&] {
    auto state = make_state();
    for (;;) {
      size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= n) break;
      out[i] = fn(state, i);
    }
  };
  if (workers == 1) {
    body();
    return out;
  }
  std::vector<std::thread> threads;
  threads.reserve(workers - 1);
  for (unsigned w = 1; w < workers; ++w) threads.emplace_back(body);
  body();
  for (auto& t : threads) t.join();
  return out;
}

// The same without per-worker state.
template <class R, class Fn>
std::vector<R> parallel_map(size_t n, unsigned workers, Fn fn) {
  struct None {};
  return parallel_map<R>(
      n, workers, [] { return None{}; }, [&](None&, size_t i) { return fn(i); });
}

}  // namespace lw
