// Fresh memory that is about to be written whole, faulted in by one call
// rather than page by page as the writes first touch it: the system then
// does the same work without taking a fault for every 4 KiB page.  The
// contents are not touched; where the system has no such call, the memory
// is small, or the call fails (memory short), nothing happens and the
// writes fault the pages in as before.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vlx_base {

inline void prefault(void* p, size_t bytes) {
#if defined(__linux__)
#ifndef MADV_POPULATE_WRITE
  constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older systems refuse it
#endif
  constexpr uintptr_t kPage = 4096;
  if (p == nullptr || bytes < (uintptr_t{1} << 20)) return;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kPage - 1);
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace vlx_base
