// The wall-clock and memory readings the benchmark programs print.
#pragma once
#include <sys/resource.h>

#include <cstdlib>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Peak resident memory of this process so far, in MiB.
inline double peak_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Starts the peak over from the memory resident now (Linux: the high-water
// mark read by peak_now_mb), so that a side can leave out what it held only
// to prepare its input.
inline void reset_peak() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// The resident high-water mark since the last reset_peak (VmHWM), in MiB;
// peak_mb() where the system does not give it.
inline double peak_now_mb() {
  double kb = -1.0;
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
    std::fclose(f);
  }
  return kb >= 0.0 ? kb / 1024.0 : peak_mb();
}

}  // namespace bench
