// oneTBB behind the pool interface: one task arena for the process.
#include "pool/pool.hpp"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace vlx_pool {

namespace {

// Address space a worker takes: its stack and the allocator arena the C
// library reserves for it.
constexpr unsigned long long kAddressPerWorker = 72ull << 20;

// Under an address-space limit every worker's stack and allocator arena count
// against it, and a thread the system refuses to start ends the process.
// Start no more workers than half the room left can hold.
int fit_to_address_limit(int n) {
  rlimit rl{};
  if (getrlimit(RLIMIT_AS, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return n;
  unsigned long long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  const unsigned long long used = pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
  const unsigned long long limit = rl.rlim_cur;
  const unsigned long long room = limit > used ? limit - used : 0;
  const unsigned long long extra = room / 2 / kAddressPerWorker;
  return static_cast<int>(std::min<unsigned long long>(static_cast<unsigned long long>(n), 1 + extra));
}

// Makes every worker of the arena join one task at a time, so all the
// threads exist once this returns.  They stay asleep in the library between
// tasks and are never started again.
void launch_all_workers(tbb::task_arena& a) {
  const int n = a.max_concurrency();
  if (n <= 1) return;
  std::atomic<int> arrived{0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  a.execute([&] {
    tbb::parallel_for(
        0, n, 1,
        [&](int) {
          arrived.fetch_add(1);
          while (arrived.load() < n && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        },
        tbb::static_partitioner());
  });
}

// The arena and the parallelism setting that caps the library's thread
// server at the arena's size (it would otherwise size it for every CPU).
struct Pool {
  explicit Pool(int n) : parallelism(tbb::global_control::max_allowed_parallelism, n), arena(n) {}
  tbb::global_control parallelism;
  tbb::task_arena arena;
};

tbb::task_arena& arena() {
  // Held for the life of the process.
  static Pool* pool = [] {
    int n = tbb::this_task_arena::max_concurrency();
    if (const char* env = std::getenv("VLX_NUM_THREADS")) {
      char* end = nullptr;
      long v = std::strtol(env, &end, 10);
      if (end != env && *end == '\0' && v > 0) n = static_cast<int>(v);
    }
    auto* created = new Pool(fit_to_address_limit(n));
    try {
      launch_all_workers(created->arena);
    } catch (const std::exception&) {
      // A worker the system refuses now is not there: the pool runs on the
      // threads it has.
    }
    return created;
  }();
  return pool->arena;
}

// Set while this thread runs a call_once function: the loops it starts
// then run inline, on this thread, in index order.
thread_local int tl_inline_depth = 0;

}  // namespace

size_t num_threads() { return static_cast<size_t>(arena().max_concurrency()); }

InlineScope::InlineScope() { ++tl_inline_depth; }
InlineScope::~InlineScope() { --tl_inline_depth; }

void parallel_for(size_t n, const std::function<void(size_t)>& body) {
  if (n == 0) return;
  if (tl_inline_depth > 0) {
    for (size_t k = 0; k < n; ++k) body(k);
    return;
  }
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
  if (tl_inline_depth > 0) {
    body(0, n);
    return;
  }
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

struct OnceFlag::Impl {
  std::once_flag flag;
};

OnceFlag::OnceFlag() : impl_(std::make_unique<Impl>()) {}
OnceFlag::~OnceFlag() = default;

void call_once(OnceFlag& flag, const std::function<void()>& f) {
  // f runs on this thread alone and never waits on the pool: a thread
  // waiting there may start any pending task, one asking for this same
  // flag included, which would then wait for itself.  The waiters sleep.
  std::call_once(flag.impl_->flag, [&] {
    ++tl_inline_depth;
    struct Restore {
      ~Restore() { --tl_inline_depth; }
    } restore;
    f();
  });
}

}  // namespace vlx_pool
