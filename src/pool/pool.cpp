// oneTBB behind the pool interface: one task arena for the process.
#include "pool/pool.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>

namespace vlx_pool {

namespace {

tbb::task_arena& arena() {
  static tbb::task_arena* a = [] {
    int n = tbb::this_task_arena::max_concurrency();
    if (const char* env = std::getenv("VLX_NUM_THREADS")) {
      char* end = nullptr;
      long v = std::strtol(env, &end, 10);
      if (end != env && *end == '\0' && v > 0) n = static_cast<int>(v);
    }
    return new tbb::task_arena(n);
  }();
  return *a;
}

}  // namespace

size_t num_threads() { return static_cast<size_t>(arena().max_concurrency()); }

void parallel_for(size_t n, const std::function<void(size_t)>& body) {
  if (n == 0) return;
  // A throwing task (a broken invariant) must not escape a worker thread:
  // keep the exception of the lowest index and rethrow it on the caller.
  std::mutex m;
  size_t first_bad = n;
  std::exception_ptr err;
  arena().execute([&] {
    tbb::parallel_for(size_t(0), n, [&](size_t k) {
      try {
        body(k);
      } catch (...) {
        std::lock_guard<std::mutex> g(m);
        if (k < first_bad) {
          first_bad = k;
          err = std::current_exception();
        }
      }
    });
  });
  if (err) std::rethrow_exception(err);
}

void parallel_for_chunked(size_t n, size_t min_chunk, const std::function<void(size_t, size_t)>& body) {
  if (n == 0) return;
  if (min_chunk == 0) min_chunk = 1;
  std::mutex m;
  size_t first_bad = n;
  std::exception_ptr err;
  arena().execute([&] {
    tbb::parallel_for(tbb::blocked_range<size_t>(0, n, min_chunk), [&](const tbb::blocked_range<size_t>& r) {
      try {
        body(r.begin(), r.end());
      } catch (...) {
        std::lock_guard<std::mutex> g(m);
        if (r.begin() < first_bad) {
          first_bad = r.begin();
          err = std::current_exception();
        }
      }
    });
  });
  if (err) std::rethrow_exception(err);
}

}  // namespace vlx_pool
