// Timing of coupled cable-frame statics on a cable-stayed deck: six girders
// joined by cross beams (over 20,000 free DOFs), four pylons and 200 stays,
// solved by solve_cable_static_impl.  The floor it is measured against, in
// the same run: as many numeric LDLT refactorisations plus solves of the
// converged coupled tangent as the solve took Newton iterations (after one
// symbolic analysis, not timed).  A stand-alone program, not part of the test
// suites; cmake -DVLX_BUILD_BENCH=ON builds it.
// Usage: cable_bench [deck nodes per girder, default 600 [catenary tolerance
// [tol_rel]]]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <Eigen/Core>

#include "analysis/cable_static/cable_static.hpp"
#include "analysis/tangent/tangent_state.hpp"
#include "solver/sparse_ldlt.hpp"
#include "bench_clock.hpp"

namespace {

using bench::Clock, bench::seconds_since;

vlx_model::Support support(vlx_model::Id node, std::initializer_list<int> dofs) {
  vlx_model::Support s;
  s.node = node;
  for (int d : dofs) s.blocked[static_cast<size_t>(d)] = true;
  s.kind = vlx_model::SupportRigid{};
  return s;
}

vlx_model::Model stayed_deck(int per_girder) {
  vlx_model::Model m;
  m.option = vlx_model::AnalysisOption::Spatiale;
  vlx_model::Material mat;
  mat.id = 1;
  mat.e = 3.5e10;
  mat.nu = 0.2;
  m.materials.push_back(mat);
  vlx_model::Props girder;
  girder.sx = 1.2;
  girder.ix = 0.4;
  girder.iy = 2.5;
  girder.iz = 8.0;
  vlx_model::Props cross = girder;
  cross.sx = 0.3;
  cross.iy = 0.1;
  cross.iz = 0.1;
  vlx_model::Props pylon = girder;
  pylon.sx = 12.0;
  pylon.iy = 40.0;
  pylon.iz = 40.0;
  pylon.ix = 30.0;
  m.sections = {{1, std::nullopt, vlx_model::SectionConstant{girder}},
                {2, std::nullopt, vlx_model::SectionConstant{cross}},
                {3, std::nullopt, vlx_model::SectionConstant{pylon}}};
  constexpr int kGirders = 6;
  const double dx = 2.0;
  vlx_model::Id next_bar = 1;
  auto bar = [&](vlx_model::Id a, vlx_model::Id b, vlx_model::Id sec) {
    vlx_model::Bar x;
    x.id = next_bar++;
    x.n1 = a;
    x.n2 = b;
    x.section = sec;
    x.material = 1;
    m.bars.push_back(x);
  };
  // Girder g at y = 6 g - 15; its deck node i has id g * per_girder + i + 1.
  auto deck = [&](int g, int i) { return static_cast<vlx_model::Id>(g * per_girder + i + 1); };
  for (int g = 0; g < kGirders; ++g)
    for (int i = 0; i < per_girder; ++i) m.nodes.push_back({deck(g, i), {dx * i, 6.0 * g - 15.0, 0.0}});
  for (int g = 0; g < kGirders; ++g)
    for (int i = 0; i + 1 < per_girder; ++i) bar(deck(g, i), deck(g, i + 1), 1);
  for (int g = 0; g + 1 < kGirders; ++g)
    for (int i = 0; i < per_girder; i += 2) bar(deck(g, i), deck(g + 1, i), 2);
  for (int g = 0; g < kGirders; ++g) {
    m.supports.push_back(support(deck(g, 0), {0, 1, 2, 3}));
    m.supports.push_back(support(deck(g, per_girder - 1), {1, 2}));
  }
  // Pylons on the two edge girders at a third and two thirds of the length,
  // 100 m above the deck; 50 stays from each top, 25 on each side, to every
  // tenth node of the edge girder.
  vlx_model::Id next_node = kGirders * per_girder + 1;
  vlx_model::Id next_cable = 1;
  for (int p = 0; p < 2; ++p) {
    const int at = (p + 1) * (per_girder - 1) / 3;
    for (int g : {0, kGirders - 1}) {
      const double y = 6.0 * g - 15.0;
      const vlx_model::Id base = next_node++;
      m.nodes.push_back({base, {dx * at, y, -20.0}});
      m.supports.push_back(support(base, {0, 1, 2, 3, 4, 5}));
      vlx_model::Id below = base;
      for (int k = 1; k <= 6; ++k) {
        const vlx_model::Id n = next_node++;
        m.nodes.push_back({n, {dx * at, y, -20.0 + 20.0 * k}});
        bar(below, n, 3);
        below = n;
      }
      const auto top = m.nodes.back().pos;
      for (int side = -1; side <= 1; side += 2)
        for (int s = 1; s <= 25; ++s) {
          const int i = at + side * (5 + 7 * s);
          const auto& q = m.nodes[static_cast<size_t>(deck(g, i) - 1)].pos;
          const double chord = std::sqrt((q.x - top.x) * (q.x - top.x) + (q.y - top.y) * (q.y - top.y) +
                                         (q.z - top.z) * (q.z - top.z));
          m.cable_elements.push_back({next_cable++, below, deck(g, i), 0.9996 * chord, 6e9, 900.0});
        }
    }
  }
  vlx_model::LoadCase lc{1, std::nullopt, {}};
  for (int g = 0; g < kGirders; ++g)
    for (int i = 1; i + 1 < per_girder; ++i) {
      vlx_model::NodalForce f;
      f.node = deck(g, i);
      f.fz = -2e4 * dx;
      lc.loads.push_back(f);
    }
  m.load_cases = {lc};
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  const int per_girder = argc > 1 ? std::atoi(argv[1]) : 600;
  const vlx_model::Model m = stayed_deck(per_girder);

  vlx_analysis::cable_static::CableStaticOptions o;
  o.catenary = {100, argc > 2 ? std::atof(argv[2]) : 1e-12, 200, 1e-13};
  if (argc > 3) o.tol_rel = std::atof(argv[3]);
  // The machine is shared: each figure is the best of five runs.
  constexpr int kRuns = 5;
  double t_solve = 1e300;
  std::optional<vlx_analysis::cable_static::CableStaticResults> r;
  for (int run = 0; run < kRuns; ++run) {
    const auto t0 = Clock::now();
    auto solved = vlx_analysis::cable_static::solve_cable_static_impl(m, o);
    t_solve = std::min(t_solve, seconds_since(t0));
    if (!solved) {
      std::fprintf(stderr, "cable statics failed: %s\n", solved.error().message().c_str());
      return 1;
    }
    r = std::move(solved).value();
  }
  auto t = vlx_analysis::tangent::TangentState::of_cable_state(m, r->results, o.catenary);
  if (!t) {
    std::fprintf(stderr, "tangent failed: %s\n", t.error().message().c_str());
    return 1;
  }
  const auto& k = t->stiffness;
  auto sym = vlx_solver::SparseLdlt::symbolic(k);
  auto f = vlx_solver::SparseLdlt::factor_with_symbolic(*sym, k);
  if (!f) return 1;
  const Eigen::MatrixXd rhs = Eigen::MatrixXd::Ones(static_cast<Eigen::Index>(k.rows()), 1);
  double t_floor = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    const auto t0 = Clock::now();
    for (uint64_t i = 0; i < r->iterations; ++i) {
      auto st = vlx_solver::SparseLdlt::refactor(*sym, *f, k);
      if (!st) return 1;
      Eigen::MatrixXd x = rhs;
      vlx_solver::SparseLdlt::solve_in_place(*f, x);
    }
    t_floor = std::min(t_floor, seconds_since(t0));
  }
  std::printf("cable-stayed deck: %zu nodes, %zu bars, %zu stays, %zu free DOFs\n", m.nodes.size(), m.bars.size(),
              m.cable_elements.size(), t->n_free());
  std::printf("solve_cable_static (best of 5): %llu Newton iterations, %.3f s\n", static_cast<unsigned long long>(r->iterations),
              t_solve);
  std::printf("floor (iterations x (numeric LDLT refactorisation + solve), best of 5): %.3f s\n", t_floor);
  std::printf("ratio solve / floor: %.2f (target <= 1.5; one symbolic analysis per solve)\n", t_solve / t_floor);
  return 0;
}
