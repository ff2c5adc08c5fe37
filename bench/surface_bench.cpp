// Timing of the influence-surface kernels.  A stand-alone program, not part
// of the test suites; cmake -DVLX_BUILD_BENCH=ON builds it.
// Usage:
//   surface_bench delaunay <points.bin>  triangulate n points (raw f64 pairs) in Hilbert order;
//                                        prints {"seconds", "triangles"} as JSON
//   surface_bench scattered [n]          a scattered surface over n deck nodes (default 100,000):
//                                        build (triangulation + cell index) and a default convoy scan
//   surface_bench grid                   convoy scans on a 201 x 41 grid surface (run it at several
//                                        VLX_NUM_THREADS)
//   surface_bench deck [n] [sweep]       Model.influence_surface of a mid-span girder moment over every
//                                        node of an n x n grillage deck (default 120), best of three,
//                                        against the unit-load sweep over the same nodes (once, unless
//                                        sweep is 0), every ordinate compared
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "analysis/statics/influence_line.hpp"
#include "analysis/surface/grid_surface.hpp"
#include "analysis/surface/scattered_surface.hpp"
#include "geometry/delaunay.hpp"
#include "pool/pool.hpp"
#include "bench_clock.hpp"
#include "grillage_deck.hpp"

namespace {

using bench::Clock, bench::seconds_since;
// A Bc-like pair of trucks: six axles of two wheels.
const vlx_analysis::surface::WheelPattern kTrucks = [] {
  vlx_analysis::surface::WheelPattern w;
  for (double dx : {0.0, 4.5, 6.0, 10.5, 15.0, 16.5})
    for (double dy : {0.0, 2.0}) w.push_back({dx, dy, dx == 0.0 || dx == 10.5 ? 30.0 : 60.0});
  return w;
}();

int delaunay(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return 2;
  std::vector<double> raw;
  double buf[4096];
  size_t got;
  while ((got = std::fread(buf, sizeof(double), 4096, f)) > 0) raw.insert(raw.end(), buf, buf + got);
  std::fclose(f);
  std::vector<vlx_geometry::Point2> pts(raw.size() / 2);
  for (size_t i = 0; i < pts.size(); ++i) pts[i] = {raw[2 * i], raw[2 * i + 1]};
  double best = 1e300;
  size_t count = 0;
  for (int rep = 0; rep < 3; ++rep) {
    const auto t0 = Clock::now();
    const auto tris = vlx_geometry::delaunay_hilbert(pts);
    best = std::fmin(best, seconds_since(t0));
    count = tris.size();
  }
  std::printf("{\"seconds\": %.6f, \"triangles\": %zu}\n", best, count);
  return 0;
}

int scattered(size_t n) {
  // A deck 1000 m long and 20 m wide: nodes on a jittered grid, in row order.
  const size_t rows = 20, cols = n / rows;
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  std::vector<vlx_analysis::surface::Point2> pts;
  std::vector<double> vals;
  for (size_t r = 0; r < rows; ++r)
    for (size_t c = 0; c < cols; ++c) {
      const double x = 1000.0 * static_cast<double>(c) / static_cast<double>(cols - 1) + jitter(rng);
      const double y = 20.0 * static_cast<double>(r) / static_cast<double>(rows - 1) + jitter(rng);
      pts.push_back({x, y});
      vals.push_back(std::sin(x / 50.0) * (1.0 + y / 20.0));
    }
  const auto t0 = Clock::now();
  const auto s = vlx_analysis::surface::ScatteredInfluenceSurface::from_samples(pts, vals);
  const double build = seconds_since(t0);
  const auto t1 = Clock::now();
  const auto e = s.convoy_extreme(kTrucks, 100, 20, true);
  const double scan = seconds_since(t1);
  std::printf("scattered surface, %zu deck nodes, %zu triangles, %llu x %llu cells: build %.3f s, default convoy "
              "scan (2 x 2,121 positions x %zu wheels) %.4f s, (max, min) = (%.6g, %.6g)\n",
              pts.size(), s.triangles().size(), static_cast<unsigned long long>(s.grid().nx),
              static_cast<unsigned long long>(s.grid().ny), build, kTrucks.size(), scan, e->max, e->min);
  return 0;
}

int grid() {
  std::vector<double> xs, ys, v;
  for (int i = 0; i <= 200; ++i) xs.push_back(0.5 * i);
  for (int j = 0; j <= 40; ++j) ys.push_back(0.5 * j);
  for (double y : ys)
    for (double x : xs) v.push_back(std::sin(x / 15.0) * (1.0 + y / 20.0));
  const vlx_analysis::surface::InfluenceSurface s(xs, ys, v);
  for (auto [sx, sy] : {std::pair<uint64_t, uint64_t>{100, 20}, {1000, 200}}) {
    double best = 1e300;
    vlx_analysis::Extremes e{};
    for (int rep = 0; rep < 5; ++rep) {
      const auto t0 = Clock::now();
      e = *s.convoy_extreme(kTrucks, sx, sy, true);
      best = std::fmin(best, seconds_since(t0));
    }
    std::printf("grid surface 201 x 41, %zu workers: convoy scan %llu x %llu steps both ways %.5f s "
                "(max, min) = (%a, %a)\n",
                vlx_pool::num_threads(), static_cast<unsigned long long>(sx), static_cast<unsigned long long>(sy),
                best, e.max, e.min);
  }
  return 0;
}

int deck(int n, bool sweep) {
  const vlx_model::Model m = bench::grillage_deck(n, n, 0);
  // Rows are cross lines of the deck read across (one Y each), columns
  // positions along it: node (line i, girder j) sits in row j, column i.
  std::vector<std::vector<int64_t>> grid(static_cast<size_t>(n), std::vector<int64_t>(static_cast<size_t>(n)));
  std::vector<int64_t> all;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      grid[static_cast<size_t>(j)][static_cast<size_t>(i)] = static_cast<int64_t>(i) * n + j + 1;
      all.push_back(static_cast<int64_t>(i) * n + j + 1);
    }
  const int64_t bar = static_cast<int64_t>((n / 2) * (2 * n - 1) + 2 * (n / 2)) + 1;
  const vlx_analysis::statics::InfluenceEffect effect = vlx_analysis::statics::BarForceEffect{bar, 0.0, 4};
  double best = 1e300;
  vlx_analysis::surface::InfluenceSurface s;
  for (int rep = 0; rep < 3; ++rep) {
    const auto t0 = Clock::now();
    auto r = vlx_analysis::surface::influence_surface(m, effect, grid, 2);
    best = std::fmin(best, seconds_since(t0));
    if (!r) {
      std::fprintf(stderr, "influence_surface: %s\n", r.error().message().c_str());
      return 2;
    }
    s = std::move(r).value();
  }
  std::printf("grillage deck %d x %d (%zu nodes), %zu workers: influence_surface %.3f s (target under 2 s)\n", n, n,
              m.nodes.size(), vlx_pool::num_threads(), best);
  if (!sweep) return 0;
  const auto t0 = Clock::now();
  auto line = vlx_analysis::statics::influence_line_sweep(m, effect, all, 2);
  const double swept = seconds_since(t0);
  if (!line) {
    std::fprintf(stderr, "influence_line_sweep: %s\n", line.error().message().c_str());
    return 2;
  }
  double scale = 0.0, err = 0.0;
  for (size_t k = 0; k < all.size(); ++k) scale = std::fmax(scale, std::fabs(line->values[k]));
  for (size_t k = 0; k < all.size(); ++k)
    err = std::fmax(err, std::fabs(line->values[k] - s.values()[k]));  // the grid's rows in the same order
  std::printf("  unit-load sweep over the same nodes %.3f s (%.1fx); every ordinate within %.3g of the largest "
              "|%.6g| (%s 1e-10)\n",
              swept, swept / best, scale > 0 ? err / scale : err, scale, scale > 0 && err <= 1e-10 * scale ? "within" : "NOT within");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "delaunay") == 0) return delaunay(argv[2]);
  if (argc >= 2 && std::strcmp(argv[1], "scattered") == 0)
    return scattered(argc >= 3 ? std::strtoull(argv[2], nullptr, 10) : 100000);
  if (argc >= 2 && std::strcmp(argv[1], "grid") == 0) return grid();
  if (argc >= 2 && std::strcmp(argv[1], "deck") == 0)
    return deck(argc >= 3 ? std::atoi(argv[2]) : 120, argc >= 4 ? std::atoi(argv[3]) != 0 : true);
  std::fprintf(stderr, "usage: surface_bench delaunay <points.bin> | scattered [n] | grid | deck [n] [sweep]\n");
  return 2;
}
