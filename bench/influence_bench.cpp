// Timing of influence lines and moving-load sweeps.  Not a test: the figures
// depend on the machine.
//
//   influence_bench line [--girders N] [--lines N] [--positions N] [--sweep 0|1]
//     The influence line of a mid-span girder moment over `positions` nodes
//     of the grillage deck spread along it (all nodes by default):
//     influence_line (one solve for the effect, best of three), the
//     unit-load sweep influence_line_sweep (one case per load node, once,
//     unless --sweep 0), and CHOLMOD alone factoring the same stiffness and
//     solving one column, the floor of the one solve.  Each side runs in a
//     child process of its own so that its peak resident memory can be read;
//     every ordinate of the line is checked against the sweep's, within
//     1e-10 of the line's largest magnitude.
//
//   influence_bench girder [--spans N] [--per N] [--offsets 0|1]
//     The line of the moment at the left face of the middle pier of a plane
//     girder over `spans` spans of 40 m in `per` bars each (a steel box),
//     every node a load node, with the section's own point and the shape
//     between the points (influence_line_with_section, best of five); with
//     --offsets 1 each pier's bars stop at its diaphragm, 1 m either side,
//     on rigid offsets (a point at each offset's end, straight across the
//     diaphragm).
//
//   influence_bench sweeps --points N [--steps N]
//     Tandem, convoy C1 and LM71 sweeps over a line of N points (steps =
//     points unless given), printed as one JSON line; the line is
//     t (1 - t) (t - 0.3) at t = k / (N - 1) over 100 m, which
//     bench/influence_bench.py forms in numpy with the same operations.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "analysis/statics/influence_line.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "analysis/traffic/catalogue.hpp"
#include "analysis/traffic/railway.hpp"
#include "analysis/traffic/sweeps.hpp"
#include "model/validate.hpp"
#include "pool/pool.hpp"

#include "cholmod_floor.hpp"
#include "grillage_deck.hpp"
#include "bench_clock.hpp"

namespace {

using bench::Clock, bench::seconds_since, bench::peak_mb;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "influence_bench: %s\n", what.c_str());
  std::exit(2);
}

// Resident set now and at its peak, in MiB.
double rss_now_mib() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}
// What one side reports back: seconds, the growth of its peak resident set
// over its start, and the line's values.
struct Outcome {
  double seconds = 0, peak_growth_mib = 0;
  std::vector<double> values;
};

void write_all(int fd, const void* data, size_t bytes) {
  const char* p = static_cast<const char*>(data);
  while (bytes > 0) {
    const ssize_t w = write(fd, p, bytes);
    if (w <= 0) _exit(3);
    p += w;
    bytes -= static_cast<size_t>(w);
  }
}
bool read_all(int fd, void* data, size_t bytes) {
  char* p = static_cast<char*>(data);
  while (bytes > 0) {
    const ssize_t r = read(fd, p, bytes);
    if (r <= 0) return false;
    p += r;
    bytes -= static_cast<size_t>(r);
  }
  return true;
}

template <class F>
Outcome in_child(F&& work) {
  int fd[2];
  if (pipe(fd) != 0) fail("pipe");
  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    close(fd[0]);
    const double start = rss_now_mib();
    Outcome o = work();
    o.peak_growth_mib = peak_mb() - start;
    const double head[2] = {o.seconds, o.peak_growth_mib};
    const size_t n = o.values.size();
    write_all(fd[1], head, sizeof head);
    write_all(fd[1], &n, sizeof n);
    write_all(fd[1], o.values.data(), n * sizeof(double));
    _exit(0);
  }
  close(fd[1]);
  Outcome o;
  double head[2];
  size_t n = 0;
  bool ok = read_all(fd[0], head, sizeof head) && read_all(fd[0], &n, sizeof n);
  if (ok) {
    o.values.resize(n);
    ok = read_all(fd[0], o.values.data(), n * sizeof(double));
  }
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("child failed");
  o.seconds = head[0];
  o.peak_growth_mib = head[1];
  return o;
}

int run_line(int girders, int lines, size_t positions, bool sweep) {
  const vlx_model::Model m = bench::grillage_deck(girders, lines, 1);
  const size_t nodes = m.nodes.size();
  if (positions == 0 || positions > nodes) positions = nodes;
  std::vector<int64_t> load_nodes;
  for (size_t k = 0; k < positions; ++k) load_nodes.push_back(m.nodes[k * nodes / positions].id);
  // The girder bar starting at mid-span on the middle girder, its moment My
  // at the start (the bar runs from cross line lines/2 to the next).
  const int64_t bar = static_cast<int64_t>((lines / 2) * (2 * girders - 1) + 2 * (girders / 2)) + 1;
  const vlx_analysis::statics::InfluenceEffect effect = vlx_analysis::statics::BarForceEffect{bar, 0.0, 4};

  const Outcome ours = in_child([&] {
    Outcome o;
    o.seconds = 1e300;
    for (int r = 0; r < 3; ++r) {
      const auto t0 = Clock::now();
      auto line = vlx_analysis::statics::influence_line(m, effect, load_nodes, 2);
      o.seconds = std::min(o.seconds, seconds_since(t0));
      if (!line) fail("influence_line: " + line.error().message());
      o.values = std::move(line->values);
    }
    return o;
  });
  Outcome swept;
  if (sweep)
    swept = in_child([&] {
      const auto t0 = Clock::now();
      auto line = vlx_analysis::statics::influence_line_sweep(m, effect, load_nodes, 2);
      Outcome o;
      o.seconds = seconds_since(t0);
      if (!line) fail("influence_line_sweep: " + line.error().message());
      o.values = std::move(line->values);
      return o;
    });

  // The floor of the one solve: the same stiffness, CHOLMOD's analysis,
  // factorisation and the solve of one column.
  auto index = vlx_model::validate(m);
  if (!index) fail("validate");
  auto pipe = vlx_analysis::statics::StaticPipeline::build_prevalidated(m, std::move(index).value());
  if (!pipe) fail("pipeline");
  const auto& map = pipe->dof_map();
  const vlx_solver::CscMatrix k = pipe->stiffness();
  const Outcome floor = in_child([&] {
    Eigen::MatrixXd b = Eigen::MatrixXd::Ones(static_cast<Eigen::Index>(map.n_free), 1);
    Outcome o;
    o.seconds = 1e300;
    for (int r = 0; r < 3; ++r) {
      bench::FloorTimes t;
      const Eigen::MatrixXd x = bench::run_cholmod(k, b, t);
      o.seconds = std::min(o.seconds, t.total());
    }
    return o;
  });

  std::printf("grillage deck: %zu nodes, %zu free DOFs, %zu load positions, %zu workers\n", m.nodes.size(),
              map.n_free, load_nodes.size(), vlx_pool::num_threads());
  std::printf("  influence_line (one solve)        %8.3f s  peak growth %8.0f MiB\n", ours.seconds,
              ours.peak_growth_mib);
  if (sweep) {
    double scale = 0.0, err = 0.0;
    for (size_t k = 0; k < swept.values.size(); ++k) {
      scale = std::max(scale, std::fabs(swept.values[k]));
      err = std::max(err, std::fabs(swept.values[k] - ours.values[k]));
    }
    std::printf("  influence_line_sweep (unit loads) %8.3f s  peak growth %8.0f MiB\n", swept.seconds,
                swept.peak_growth_mib);
    std::printf("  every ordinate against the sweep's: max difference %.3g of the largest |%.6g| (%s 1e-10)\n",
                scale > 0 ? err / scale : err, scale, scale > 0 && err <= 1e-10 * scale ? "within" : "NOT within");
    std::printf("  sweep / one solve %.1fx\n", swept.seconds / ours.seconds);
  }
  std::printf("  CHOLMOD alone, factor + one solve %8.3f s  peak growth %8.0f MiB\n", floor.seconds,
              floor.peak_growth_mib);
  std::printf("  ratio to the floor %.2f; target under 2 s\n", ours.seconds / floor.seconds);
  return 0;
}

int run_girder(int spans, int per, bool offsets) {
  vlx_model::Model m;
  m.option = vlx_model::AnalysisOption::Plane;
  vlx_model::Material steel;
  steel.id = 1;
  steel.e = 210e9;
  steel.nu = 0.3;
  m.materials.push_back(steel);
  vlx_model::Props box;
  box.sx = 0.12, box.ix = 0.1, box.iy = 0.05, box.iz = 0.09;
  m.sections.push_back({1, std::nullopt, vlx_model::SectionConstant{box}});
  const int n = spans * per;
  for (int k = 0; k <= n; ++k) m.nodes.push_back({k + 1, {40.0 * k / per, 0.0, 0.0}});
  for (int k = 0; k < n; ++k) {
    vlx_model::Bar b;
    b.id = k + 1;
    b.n1 = k + 1;
    b.n2 = k + 2;
    b.section = 1;
    b.material = 1;
    if (offsets && k % per == 0 && k > 0) b.ecc_or = vlx_model::Vec3{1.0, 0.0, 0.0};
    if (offsets && (k + 1) % per == 0 && k + 1 < n) b.ecc_ex = vlx_model::Vec3{-1.0, 0.0, 0.0};
    m.bars.push_back(b);
  }
  for (int s = 0; s <= spans; ++s) {
    vlx_model::Support sup;
    sup.node = s * per + 1;
    sup.blocked[0] = s == 0;
    sup.blocked[1] = true;
    m.supports.push_back(sup);
  }
  std::vector<int64_t> load_nodes;
  for (const auto& node : m.nodes) load_nodes.push_back(node.id);
  const int64_t bar = static_cast<int64_t>((spans / 2) * per);  // ends at the middle pier
  const vlx_analysis::statics::InfluenceEffect effect = vlx_analysis::statics::BarForceEffect{bar, 1.0, 5};
  double best = 1e300;
  size_t points = 0, curved = 0;
  for (int r = 0; r < 5; ++r) {
    const auto t0 = Clock::now();
    auto line = vlx_analysis::statics::influence_line_with_section(m, effect, load_nodes, 1);
    best = std::min(best, seconds_since(t0));
    if (!line) fail("influence_line_with_section: " + line.error().message());
    points = line->x.size();
    curved = 0;
    for (const auto& th : line->thirds) curved += std::isfinite(th[0]) ? 1 : 0;
  }
  std::printf("girder of %d spans x %d bars%s: %zu points, %zu curved segments, %zu workers: %.4f s\n", spans, per,
              offsets ? ", 1 m pier offsets" : "", points, curved, vlx_pool::num_threads(), best);
  return 0;
}

int run_sweeps(size_t points, uint64_t steps) {
  if (points < 2) fail("points must be at least 2");
  vlx_analysis::statics::InfluenceLine line;
  line.x.resize(points);
  line.values.resize(points);
  line.load_nodes.resize(points);
  for (size_t k = 0; k < points; ++k) {
    const double t = static_cast<double>(k) / static_cast<double>(points - 1);
    line.x[k] = 100.0 * t;
    line.values[k] = t * (1.0 - t) * (t - 0.3);
    line.load_nodes[k] = static_cast<int64_t>(k) + 1;
  }
  namespace tr = vlx_analysis::traffic;
  const std::vector<std::pair<double, double>> tandem = {{0.0, 300.0}, {-1.2, 300.0}};
  const vlx_analysis::ConvoyPattern c1 = tr::cv_c1();
  auto time = [](auto&& f, vlx_analysis::Extremes& e) {
    double best = 1e300;
    for (int r = 0; r < 3; ++r) {
      const auto t0 = Clock::now();
      e = f();
      best = std::min(best, seconds_since(t0));
    }
    return best;
  };
  vlx_analysis::Extremes a, b, c;
  const double ta = time([&] { return tr::moving_load_extreme(line, tandem, steps).value(); }, a);
  const double tb = time([&] { return tr::pattern_extreme(line, c1, steps).value(); }, b);
  const double tc = time(
      [&] {
        auto r = tr::lm71_extreme(line, steps, 1.0);
        if (!r) fail("lm71");
        return r.value();
      },
      c);
  std::printf(
      "{\"points\": %zu, \"steps\": %llu, \"workers\": %zu, \"tandem\": [%.6f, %.17g, %.17g], "
      "\"c1\": [%.6f, %.17g, %.17g], \"lm71\": [%.6f, %.17g, %.17g]}\n",
      points, static_cast<unsigned long long>(steps), vlx_pool::num_threads(), ta, a.max, a.min, tb, b.max, b.min, tc,
      c.max, c.min);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) fail("usage: influence_bench line|girder|sweeps [options]");
  const std::string mode = argv[1];
  int girders = 20, lines = 500, spans = 500, per = 20;
  bool offsets = false;
  size_t points = 10000, positions = 0;
  bool sweep = true;
  long long steps = -1;
  for (int a = 2; a < argc; ++a) {
    const std::string k = argv[a];
    if (a + 1 >= argc) fail("missing value after " + k);
    const long long v = std::atoll(argv[++a]);
    if (k == "--girders") girders = static_cast<int>(v);
    else if (k == "--lines") lines = static_cast<int>(v);
    else if (k == "--points") points = static_cast<size_t>(v);
    else if (k == "--positions") positions = static_cast<size_t>(v);
    else if (k == "--sweep") sweep = v != 0;
    else if (k == "--steps") steps = v;
    else if (k == "--spans") spans = static_cast<int>(v);
    else if (k == "--per") per = static_cast<int>(v);
    else if (k == "--offsets") offsets = v != 0;
    else fail("unknown argument " + k);
  }
  if (mode == "line") return run_line(girders, lines, positions, sweep);
  if (mode == "girder") return run_girder(spans, per, offsets);
  if (mode == "sweeps") return run_sweeps(points, steps < 0 ? points : static_cast<uint64_t>(steps));
  fail("unknown mode " + mode);
}
