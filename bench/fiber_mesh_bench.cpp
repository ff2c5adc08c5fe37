// Timing of the Voronoi fibre mesher: grid germs of a convex section and the
// ear-clipped pieces of an I-shaped section, at about 10^4 and 10^5 fibres,
// with the Delaunay, clipping and link stages timed apart.  Writes each germ
// set to <dir>/germs_<n>.bin (raw f64 pairs) so the calling script can time
// scipy.spatial.Voronoi on the same germs.  A stand-alone program, not part of
// the test suites; cmake -DVLX_BUILD_BENCH=ON builds it.
// Usage: fiber_mesh_bench <dir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "fiber/mesh.hpp"
#include "fiber/mesh_steps.hpp"
#include "bench_clock.hpp"

namespace {

using bench::Clock, bench::seconds_since;
using vlx_fiber::mesh::FiberMesh;
using vlx_fiber::mesh::Point;
void convex(const char* dir, double spacing) {
  const std::vector<Point> poly = {{-0.5, -1.0}, {0.5, -1.0}, {0.7, 0.0}, {0.5, 1.0}, {-0.5, 1.0}, {-0.7, 0.0}};
  const auto germs = *vlx_fiber::mesh::grid_germs(poly, spacing);
  namespace st = vlx_fiber::mesh::steps;
  auto t0 = Clock::now();
  const auto nb = st::delaunay_neighbours(germs);
  const double t_del = seconds_since(t0);
  t0 = Clock::now();
  const auto cells = st::clip_cells(poly, germs, nb);
  const double t_clip = seconds_since(t0);
  t0 = Clock::now();
  FiberMesh m;
  m.polygon = poly;
  m.germs = germs;
  st::connect(m, cells, 0.0);
  const double t_link = seconds_since(t0);
  t0 = Clock::now();
  const auto whole = FiberMesh::build(poly, germs, 0.0);
  const double t_build = seconds_since(t0);
  std::printf("{\"case\": \"convex\", \"fibres\": %zu, \"delaunay\": %.4f, \"clipping\": %.4f, \"links\": %.4f, "
              "\"build\": %.4f, \"link_count\": %zu}\n",
              germs.size(), t_del, t_clip, t_link, t_build, whole->links.size());
  const std::string path = std::string(dir) + "/germs_" + std::to_string(germs.size()) + ".bin";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    for (const auto& g : germs) std::fwrite(&g, sizeof(double), 2, f);
    std::fclose(f);
  }
}

void i_shape(double spacing) {
  const std::vector<Point> poly = {{0, 0},     {2, 0},     {2, 0.3}, {1.1, 0.3}, {1.1, 1.7}, {2, 1.7},
                                   {2, 2},     {0, 2},     {0, 1.7}, {0.9, 1.7}, {0.9, 0.3}, {0, 0.3}};
  const auto t0 = Clock::now();
  const auto m = FiberMesh::build_section(poly, spacing, 0.0);
  std::printf("{\"case\": \"I section\", \"fibres\": %zu, \"build_section\": %.4f, \"link_count\": %zu}\n",
              m->germs.size(), seconds_since(t0), m->links.size());
}

}  // namespace

int main(int argc, char** argv) {
  const char* dir = argc > 1 ? argv[1] : ".";
  for (double spacing : {0.0148, 0.00468}) convex(dir, spacing);  // about 10^4 and 10^5 germs
  for (double spacing : {0.0121, 0.00385}) i_shape(spacing);
  return 0;
}
