// Times the fibre section engine (what `make bench` calls through
// bench/fiber_engine_bench.py): resultants, tangent_resultants_raw and
// solve_resultants on about 10^4 and 10^5 fibres of a parabola-rectangle
// grid at fck 60 MPa (non-integer exponent) with bilinear bars.  Writes each
// fibre set and plane for the numpy floor; prints one JSON line per size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fiber/engine.hpp"

namespace eng = vlx_fiber::engine;
using vlx_fiber::ambient::AmbientLaw;

// Returns the shortest wall time of reps calls in seconds, since interruptions can only lengthen a
// run; with reps at zero it would return 1e300.
template <class F>
double best_of(int reps, F&& f) {
  double best = 1e300;
  for (int r = 0; r < reps; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  // The position in this list is the law number stored last in each fibre: 0 for the grid, 1 for
  // the bars.
  const eng::Laws laws{AmbientLaw::parabola_rectangle(6e7, 4e7).value(), AmbientLaw::bilinear(2e11, 5e8, 0.01).value()};
  for (int n : {100, 316}) {
    eng::Fibers f;
    const double b = 0.6, h = 1.2;
    // Fibres sit at cell centres: for n = 100 the first y is -0.6 + 1.2 * 0.5 / 100 = -0.594, and
    // each area is 0.72 / 10000 = 7.2e-5.
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) f.push_back({-h / 2 + h * (j + 0.5) / n, -b / 2 + b * (i + 0.5) / n, b * h / (n * n), 0});
    // Adds 40 bars, so the sets hold 10040 and 99896 fibres; grid areas are not reduced where bars
    // lie.
    for (int k = 0; k < 20; ++k) {
      f.push_back({-0.55, -0.25 + 0.5 * k / 19.0, 4.9e-4, 1});
      f.push_back({0.55, -0.25 + 0.5 * k / 19.0, 4.9e-4, 1});
    }
    const eng::StrainPlane plane{-6e-4, 1.2e-3, 2.1e-3};
    eng::SectionResultants s;
    eng::Tangent k;
    // Volatile writes keep the optimiser from discarding the timed results.
    volatile double sink = 0.0;
    const double t_res = best_of(20, [&] { sink = sink + eng::resultants(f, laws, plane).value().n; });
    const double t_tan = best_of(20, [&] {
      eng::tangent_resultants_raw(f, laws, plane, s, k);
      sink = sink + k[0];
    });
    // Integrating a known plane gives the solve a target that some plane does reach.
    const auto target = eng::integrate(f, laws, plane);
    uint64_t iters = 0;
    const double t_solve = best_of(5, [&] {
      iters = eng::solve_resultants(f, laws, {target.n, target.mz, target.my}, std::nullopt, {}).value().iterations;
    });
    std::ofstream out(dir + "/fibres_" + std::to_string(f.size()) + ".bin", std::ios::binary);
    for (const auto& x : f) {
      // The law number is widened to double so that the file is a plain array of four doubles per
      // fibre.
      const double row[4] = {x.y, x.z, x.area, static_cast<double>(x.law)};
      out.write(reinterpret_cast<const char*>(row), sizeof row);
    }
    // Seventeen significant digits let the reader recover the plane's doubles exactly.
    std::printf(
        "{\"fibres\": %zu, \"resultants\": %.6g, \"tangent\": %.6g, \"solve\": %.6g, \"iterations\": %llu, "
        "\"plane\": [%.17g, %.17g, %.17g]}\n",
        f.size(), t_res, t_tan, t_solve, static_cast<unsigned long long>(iters), plane.eps0, plane.theta_y,
        plane.theta_z);
  }
  return 0;
}
