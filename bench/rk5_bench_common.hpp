// What the legacy-deck benchmarks share: the best-of-three timer and the
// square grid they read, written as GENER rows.
#pragma once
#include <algorithm>
#include <chrono>
#include <string>

// Seconds of the fastest of three calls of f.
template <class F>
double best_of_three(F f) {
  double best = 1e300;
  for (int k = 0; k < 3; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// Node (r, c) of the m x m grid has id r*m + c + 1 at (c, r); bar ids run
// along x first, then along y.

inline std::string gener_grid(int m) {
  std::string s;
  for (int r = 0; r < m; ++r)
    s += "GENER " + std::to_string(m) + " NOEUD ID " + std::to_string(r * m + 1) + " X 0 1 Y " + std::to_string(r) + "\n";
  long bar = 1;
  for (int r = 0; r < m; ++r, bar += m - 1)
    s += "GENER " + std::to_string(m - 1) + " BARRE ID " + std::to_string(bar) + " DE " + std::to_string(r * m + 1) +
         " 1 A " + std::to_string(r * m + 2) + " 1\n";
  for (int r = 0; r + 1 < m; ++r, bar += m)
    s += "GENER " + std::to_string(m) + " BARRE ID " + std::to_string(bar) + " DE " + std::to_string(r * m + 1) +
         " 1 A " + std::to_string((r + 1) * m + 1) + " 1\n";
  return s;
}
