// Timing of the lane placements on long influence lines: LM1 on three lanes
// (per-lane cumul), LM1 on the EN notional lanes of a 10.5 m roulable width
// and LM3 (vehicle C1 on lane 0 of a 9.5 m carriageway), on synthetic lines
// of 10^4, 10^5 and 10^6 points with steps = points.  Each line is written
// to OUT_DIR/line_<n>.bin (n, then x, then values, as doubles) so that
// bench/traffic_bench.py can time the numpy floor on the same data.  Then
// the numbered-lane placement (the best assignment of twelve lane loads to
// the twelve positions of a 36.5 m carriageway, weights falling across the
// deck), the search alone on a 12 x 12 table of distinct values and the
// whole placement on the 10^4-point line; last, front abreast on the eight
// lanes of a 24.5 m carriageway weighing both signs (LM1, and one convoy
// under the bc degressivity).
// A stand-alone program, not part of the test suites; cmake
// -DVLX_BUILD_BENCH=ON builds it.
// Usage: traffic_bench OUT_DIR
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analysis/traffic/catalogue.hpp"
#include "analysis/traffic/en_lanes.hpp"
#include "analysis/traffic/placement.hpp"
#include "bench_clock.hpp"

namespace {

using namespace vlx_analysis;
using namespace vlx_analysis::statics;
using namespace vlx_analysis::traffic;
using bench::Clock, bench::seconds_since;

// A three-span continuous-beam-like line with both signs, 0.05 m apart.
InfluenceLine synthetic(size_t n) {
  InfluenceLine l;
  const double len = 0.05 * static_cast<double>(n - 1);
  for (size_t k = 0; k < n; ++k) {
    const double x = 0.05 * static_cast<double>(k);
    l.load_nodes.push_back(static_cast<int64_t>(k));
    l.x.push_back(x);
    l.values.push_back(std::sin(3.0 * M_PI * x / len) * (1.0 + 0.2 * std::cos(17.0 * x / len)));
  }
  return l;
}

void write_line(const std::string& path, const InfluenceLine& l) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  const double n = static_cast<double>(l.x.size());
  std::fwrite(&n, sizeof n, 1, f);
  std::fwrite(l.x.data(), sizeof(double), l.x.size(), f);
  std::fwrite(l.values.data(), sizeof(double), l.values.size(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: traffic_bench OUT_DIR\n");
    return 2;
  }
  const std::string out = argv[1];
  const Carriageway cw3 = Carriageway::make({}, BridgeClass::First, 9.5).value();
  std::vector<double> widths;
  for (const Lane& l : cw3.lanes) widths.push_back(l.width);
  const std::vector<LaneLoad> lm1 = lm1_lane_loads_from_alphas(class_alphas(EurocodeClass::C1).value(), widths, 1.0);
  const EnNotionalLanes en = en_notional_lanes(10.5).value();
  const ConvoyPattern c1 = special_vehicle_pattern_kn(SpecialVehicle::C1);
  std::printf("%10s %14s %14s %14s\n", "points", "lm1 3 lanes s", "lm1 EN s", "lm3 C1 s");
  for (size_t n : {size_t{10000}, size_t{100000}, size_t{1000000}}) {
    const InfluenceLine line = synthetic(n);
    write_line(out + "/line_" + std::to_string(n) + ".bin", line);
    auto t0 = Clock::now();
    auto a = worst_lane_placement_per_lane(line, cw3, lm1, std::nullopt, n);
    const double t_lm1 = seconds_since(t0);
    t0 = Clock::now();
    auto b = en_lm1_worst_placement(line, en, EurocodeClass::C1, std::nullopt, n);
    const double t_en = seconds_since(t0);
    t0 = Clock::now();
    auto c = lm3_custom(line, cw3, c1, {0}, 0.0, EurocodeClass::C1, std::nullopt, n);
    const double t_lm3 = seconds_since(t0);
    if (!a.ok() || !b.ok() || !c.ok()) return 1;
    std::printf("%10zu %14.4f %14.4f %14.4f   (max %.6g %.6g %.6g)\n", n, t_lm1, t_en, t_lm3, a->max, b->max,
                c->max);
  }

  const Carriageway cw12 = Carriageway::make({}, BridgeClass::First, 36.5).value();
  const size_t lanes = cw12.lanes.size();
  std::vector<double> w12, widths12;
  for (size_t k = 0; k < lanes; ++k) w12.push_back(1.0 - 0.02 * static_cast<double>(k));
  for (const Lane& l : cw12.lanes) widths12.push_back(l.width);
  std::vector<std::vector<double>> table(lanes, std::vector<double>(lanes));
  for (size_t i = 0; i < lanes; ++i)
    for (size_t k = 0; k < lanes; ++k) table[i][k] = (100.0 + 7.0 * static_cast<double>(i)) * w12[k];
  auto t0 = Clock::now();
  const LaneAssignment best = best_lane_assignment(table, lanes, true);
  const double t_search = seconds_since(t0);
  std::vector<LaneLoad> loads12 = lm1_lane_loads_from_alphas(class_alphas(EurocodeClass::C1).value(), widths12, 1.0);
  for (size_t i = 0; i < lanes; ++i) loads12[i].udl *= 1.0 + 0.05 * static_cast<double>(i);  // all distinct
  const InfluenceLine line = synthetic(10000);
  t0 = Clock::now();
  auto placed = place_lanes(line, cw12, loads12, LaneMode::ConvoyFileNumbering, w12, 10000);
  const double t_place = seconds_since(t0);
  if (!placed.ok()) return 1;
  std::printf("numbering, %zu lanes: search %.4f s (value %.6g), placement on 10^4 points %.4f s (max %.6g)\n",
              lanes, t_search, best.value, t_place, placed->max);

  // Front abreast on the eight lanes of a 24.5 m carriageway, an edge
  // girder's weights falling across the deck to relieving lanes: LM1 (every
  // numbering of its tandem lanes) and one convoy on every lane under the bc
  // degressivity (every count of files), on the 10^4-point line.
  const Carriageway cw8 = Carriageway::make({}, BridgeClass::First, 24.5).value();
  std::vector<double> w8, widths8, bc8;
  for (size_t k = 0; k < cw8.lanes.size(); ++k) {
    w8.push_back(0.45 - 0.12 * static_cast<double>(k));
    widths8.push_back(cw8.lanes[k].width);
    bc8.push_back(fascicule61_coefficient(DegressivityTable::Bc, BridgeClass::First, k + 1).value());
  }
  const std::vector<LaneLoad> lm1_8 = lm1_lane_loads_from_alphas(class_alphas(EurocodeClass::C1).value(), widths8, 1.0);
  LaneLoad convoy;
  convoy.axles = {{0.0, 120.0}, {1.5, 120.0}, {6.0, 60.0}, {10.5, 120.0}, {12.0, 120.0}, {16.5, 60.0}};
  convoy.udl = 5.0;
  const std::vector<LaneLoad> convoys(cw8.lanes.size(), convoy);
  t0 = Clock::now();
  auto lm1_front = place_lanes(line, cw8, lm1_8, LaneMode::ConvoyFrontAbreast, LaneWeighting{w8, {}}, 10000);
  const double t_lm1_front = seconds_since(t0);
  t0 = Clock::now();
  auto bc_front = place_lanes(line, cw8, convoys, LaneMode::ConvoyFrontAbreast, LaneWeighting{w8, bc8}, 10000);
  const double t_bc_front = seconds_since(t0);
  if (!lm1_front.ok() || !bc_front.ok()) return 1;
  std::printf("front abreast, %zu lanes of both signs on 10^4 points: LM1 %.4f s (%.6g, %.6g), one convoy with the bc "
              "coefficients %.4f s (%.6g, %.6g)\n",
              cw8.lanes.size(), t_lm1_front, lm1_front->max, lm1_front->min, t_bc_front, bc_front->max, bc_front->min);
  return 0;
}
