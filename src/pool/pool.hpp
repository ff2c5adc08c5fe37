// The process-wide work-stealing pool and its ordered parallel helpers.
// Every helper writes task k's result into slot k, so what a caller gathers
// never depends on the number of workers.  The worker count is the number of
// available CPUs, or VLX_NUM_THREADS when set to a positive integer.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vlx_pool {

// Number of workers of the pool.  The pool starts on first use and starts
// every worker thread then, while memory is still there: a thread the system
// refuses later, deep in a solve that has used up the address space, would
// end the process instead of raising an error.
size_t num_threads();

// Runs body(k) for k in [0, n) on the pool; returns when all are done.
void parallel_for(size_t n, const std::function<void(size_t)>& body);

// Runs body(begin, end) over contiguous chunks covering [0, n), none shorter
// than `min_chunk` unless n itself is: for loops whose per-index work is too
// small for one call per index.  Callers write index k into their slot k.
void parallel_for_chunked(size_t n, size_t min_chunk, const std::function<void(size_t, size_t)>& body);

// A flag for call_once.
class OnceFlag {
 public:
  OnceFlag();
  ~OnceFlag();
  OnceFlag(const OnceFlag&) = delete;
  OnceFlag& operator=(const OnceFlag&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  friend void call_once(OnceFlag& flag, const std::function<void()>& f);
};

// Runs f once per flag, whatever the number of callers: the first caller
// runs it and the others sleep until it ends.  f runs on the caller's
// thread alone: the pool's loops it starts run inline, in index order (the
// same slots, so the same results).  A call of f that throws leaves the flag
// unset and the exception goes to its caller; the next caller runs f.
void call_once(OnceFlag& flag, const std::function<void()>& f);

// While one lives, the loops this thread starts run inline on it, in index
// order (the same slots, so the same results): for work too small to pay
// for waking the workers.  Scopes nest.
class InlineScope {
 public:
  InlineScope();
  ~InlineScope();
  InlineScope(const InlineScope&) = delete;
  InlineScope& operator=(const InlineScope&) = delete;
};

// Maps k -> f(k) into slot k.
template <class T, class F>
std::vector<T> parallel_map(size_t n, F&& f) {
  std::vector<std::optional<T>> slots(n);
  parallel_for(n, [&](size_t k) { slots[k].emplace(f(k)); });
  std::vector<T> out;
  out.reserve(n);
  for (auto& s : slots) out.push_back(std::move(*s));
  return out;
}

}  // namespace vlx_pool
