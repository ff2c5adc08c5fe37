// Timing of the plastic soil-spring driver on a slab resting on capped
// springs against its floor: one CHOLMOD factorisation of the same
// stiffness plus as many forward/back substitutions as the driver iterated.
// Not a test: it prints figures and asserts nothing.
//
// The slab is a 20 m square grillage ("grill" option) of n x n nodes, its
// edge nodes pinned, every other interior node on an elastic spring capped
// at a bearing limit that the load overcomes near the centre.
//
// Usage: plastic_soil_bench [--n N] [--reps N] [--k K] [--cap F] [--load F] [--json]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <Eigen/Core>

#include "analysis/nonlinear_supports/plastic_soil.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "base/stop.hpp"
#include "model/validate.hpp"
#include "solver/sparse_cholesky.hpp"
#include "bench_clock.hpp"

namespace {

using bench::Clock, bench::seconds_since;
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "plastic_soil_bench: %s\n", what);
  std::exit(1);
}

struct Slab {
  vlx_model::Model model;
  std::vector<vlx_analysis::SoilSpring> springs;
};

Slab slab(int n, double k_spring, double f_cap, double load) {
  Slab s;
  vlx_model::Model& m = s.model;
  m.option = vlx_model::AnalysisOption::Grill;
  vlx_model::Material mat;
  mat.id = 1;
  mat.e = 30.0e9;
  m.materials.push_back(mat);
  vlx_model::Props p;
  p.sx = 0.25;
  p.ix = 2e-3;
  p.iy = 1.3e-3;
  p.iz = 1.3e-3;
  m.sections.push_back({1, std::nullopt, vlx_model::SectionConstant{p}});
  // A 20 m square whatever n: spring stiffness, cap and nodal loads scale
  // with the tributary area, so the soil and the load are the same per unit
  // area at every size and the driver's iteration count barely moves.
  const double h = 20.0 / (n - 1);
  const double area = (h / 0.5) * (h / 0.5);
  k_spring *= area;
  f_cap *= area;
  load *= area;
  auto id = [n](int i, int j) { return static_cast<vlx_model::Id>(i * n + j + 1); };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m.nodes.push_back({id(i, j), {h * i, h * j, 0.0}});
  vlx_model::Id bar = 1;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      auto add = [&](vlx_model::Id a, vlx_model::Id b) {
        vlx_model::Bar br;
        br.id = bar++;
        br.n1 = a;
        br.n2 = b;
        br.section = 1;
        br.material = 1;
        m.bars.push_back(br);
      };
      if (i + 1 < n) add(id(i, j), id(i + 1, j));
      if (j + 1 < n) add(id(i, j), id(i, j + 1));
    }
  vlx_model::LoadCase lc{1, std::nullopt, {}};
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const bool edge = i == 0 || j == 0 || i == n - 1 || j == n - 1;
      if (edge) {
        vlx_model::Support pin;
        pin.node = id(i, j);
        pin.blocked[2] = true;
        pin.kind = vlx_model::SupportRigid{};
        m.supports.push_back(pin);
        continue;
      }
      if (i % 2 == 0 && j % 2 == 0) {
        vlx_model::Support spring;
        spring.node = id(i, j);
        vlx_model::SupportElasticDiag k;
        k.k[2] = k_spring;
        spring.kind = k;
        m.supports.push_back(spring);
        s.springs.push_back({id(i, j), 2, 0.0, f_cap});
      }
      const double di = (i - n / 2.0) / n, dj = (j - n / 2.0) / n;
      lc.loads.push_back(vlx_model::NodalForce{id(i, j), 0, 0, -load * (1.0 - 2.0 * (di * di + dj * dj)), 0, 0, 0});
    }
  m.load_cases.push_back(std::move(lc));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int n = 130, reps = 3;
  double k_spring = 1.0e6, f_cap = 1.5e4, load = 1.0e4;  // per 0.5 m x 0.5 m of slab
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--n") && i + 1 < argc) n = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--reps") && i + 1 < argc) reps = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--k") && i + 1 < argc) k_spring = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--cap") && i + 1 < argc) f_cap = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--load") && i + 1 < argc) load = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--json")) json = true;
  }
  const Slab s = slab(n, k_spring, f_cap, load);
  double best_driver = 1e300, best_floor = 1e300;
  uint64_t iterations = 0;
  size_t n_free = 0;
  for (int r = 0; r < reps; ++r) {
    // Counts the questions without ever asking to stop.
    struct Counting final : vlx_base::StopCheck {
      uint64_t asked = 0;
      bool requested() override {
        ++asked;
        return false;
      }
    } counting;
    auto t0 = Clock::now();
    auto res =
        vlx_analysis::nonlinear_supports::solve_static_plastic_soil_capped(s.model, s.springs, std::nullopt, counting);
    const uint64_t asked = counting.asked;
    best_driver = std::min(best_driver, seconds_since(t0));
    if (!res.ok()) fail(res.error().message().c_str());
    iterations = asked;  // one linear solve per question

    auto index = vlx_model::validate(s.model);
    if (!index.ok()) fail("validate");
    auto pipe = vlx_analysis::statics::StaticPipeline::build_prevalidated(s.model, std::move(index).value());
    if (!pipe.ok()) fail("pipeline");
    const auto& k = pipe->stiffness();
    n_free = k.rows();
    const Eigen::MatrixXd rhs = Eigen::MatrixXd::Ones(static_cast<Eigen::Index>(n_free), 1);
    Eigen::MatrixXd b(rhs.rows(), 1);
    t0 = Clock::now();
    auto f = vlx_solver::SparseCholesky::factor(k);
    if (!f.ok()) fail("factor");
    for (uint64_t it = 0; it < iterations; ++it) {
      b = rhs;  // a fresh right-hand side each time, as each iteration has
      vlx_solver::SparseCholesky::solve_in_place(*f, b);
    }
    best_floor = std::min(best_floor, seconds_since(t0));
  }
  if (json)
    std::printf("{\"free_dofs\": %zu, \"springs\": %zu, \"iterations\": %llu, \"driver_s\": %.6f, \"floor_s\": %.6f}\n",
                n_free, s.springs.size(), static_cast<unsigned long long>(iterations), best_driver, best_floor);
  else
    std::printf("slab %dx%d: %zu free DOFs, %zu capped springs, %llu solves; driver %.3f s, floor %.3f s, ratio %.2f\n",
                n, n, n_free, s.springs.size(), static_cast<unsigned long long>(iterations), best_driver, best_floor,
                best_driver / best_floor);
  return 0;
}
