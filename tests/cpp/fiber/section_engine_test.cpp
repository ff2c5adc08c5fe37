// The fibre section engine: exact elastic sums, the strain-plane round trip,
// the failure paths of the solvers and the plastic moment of a bilinear
// rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "fiber/engine.hpp"
#include "fiber_grids.hpp"

namespace {

namespace eng = vlx_fiber::engine;
using vlx_fiber::ambient::AmbientLaw;

// Concrete 40 x 60 cm, fck 60 MPa, with four corner bars.
struct RcSection {
  // The position in this list is the law index that ends each fibre: 0 for concrete, 1 for steel.
  // The last steel argument, 0.01, is its strain limit.
  eng::Laws laws{AmbientLaw::parabola_rectangle(6e7, 4e7).value(), AmbientLaw::bilinear(2e11, 5e8, 0.01).value()};
  // Bars are added on top of the concrete grid with no concrete taken out, so the squash load is
  // about 0.24 m2 * 40 MPa + 4 * 8e-4 m2 * 500 MPa = 11.2 MN.
  eng::Fibers fibers = [] {
    auto f = vlx_test::rectangle_grid(0.4, 0.6, 8, 12, 0);
    for (double y : {-0.25, 0.25})
      for (double z : {-0.15, 0.15}) f.push_back({y, z, 8e-4, 1});
    return f;
  }();
};

TEST(FiberEngine, ElasticSumsAreExact) {
  // Every number is a power of two or a short sum of them, so the sums carry no rounding and exact
  // comparison holds; the yield stress of 1e300 keeps the law elastic.
  const eng::Laws laws{AmbientLaw::bilinear(1024.0, 1e300, std::nullopt).value()};
  const eng::Fibers fibers{{0.5, 0.25, 0.25, 0}, {-0.5, 0.25, 0.25, 0}, {0.5, -0.25, 0.5, 0}, {-0.5, -0.25, 0.5, 0}};
  const double e0 = 0.0009765625, tz = 0.001953125;
  const auto n = eng::resultants(fibers, laws, {e0, 0.0, 0.0}).value();
  EXPECT_EQ(n.n, 1024.0 * 1.5 * e0);
  const auto m = eng::resultants(fibers, laws, {0.0, 0.0, tz}).value();
  EXPECT_EQ(m.mz, 1024.0 * (1.5 * 0.25) * tz);
  EXPECT_EQ(m.n, 0.0);
}

TEST(FiberEngine, SolveResultantsReturnsThePlane) {
  // Concrete with a tension branch: the tangent at the zero start is not zero.
  RcSection s;
  s.laws[0] = AmbientLaw::concrete_tension_softening(4e7, 0.002, 0.0035, 2.0, 3.3e10, 3e6, 100.0, 0.1).value();
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int k = 0; k < 20; ++k) {
    // With y up to 0.3 and z up to 0.2, curvature adds at most 0.00085, so strains stay between
    // -0.00205 and +0.00045 and the planes mix compression with tension.
    const eng::StrainPlane p{-0.0008 + 0.0004 * u(rng), 0.002 * u(rng), 0.0015 * u(rng)};
    const auto r = eng::resultants(s.fibers, s.laws, p).value();
    // The target is ordered N, Mz, My while the plane is eps0, theta_y, theta_z; swapping the
    // moments would pair each with the wrong curvature.
    const auto sol = eng::solve_resultants(s.fibers, s.laws, {r.n, r.mz, r.my}, std::nullopt, {});
    ASSERT_TRUE(sol.ok()) << sol.error().message();
    EXPECT_NEAR(sol.value().plane.eps0, p.eps0, 1e-9);
    EXPECT_NEAR(sol.value().plane.theta_y, p.theta_y, 1e-9);
    EXPECT_NEAR(sol.value().plane.theta_z, p.theta_z, 1e-9);
  }
  // The zero target is met by the zero plane without an iteration.
  const auto zero = eng::solve_resultants(s.fibers, s.laws, {0, 0, 0}, std::nullopt, {}).value();
  EXPECT_EQ(zero.iterations, 0u);
  EXPECT_EQ(zero.plane.eps0, 0.0);
}

TEST(FiberEngine, FailurePaths) {
  RcSection s;
  auto text = [](const auto& r) { return r.ok() ? std::string("ok") : r.error().message(); };
  EXPECT_EQ(text(eng::solve_resultants(s.fibers, s.laws, {-1e9, 0, 0}, std::nullopt, {})),
            "strain plane unreachable: section state determination failed after 400 iterations");
  // Both fibres lie at y = 0, so nothing resists Mz. The target is zero, yet the layout is still
  // refused: the singularity test comes before the zero-target exit.
  eng::Fibers line{{0.0, 0.0, 1.0, 0}, {0.0, 1.0, 1.0, 0}};
  EXPECT_EQ(text(eng::solve_resultants(line, s.laws, {0, 0, 0}, std::nullopt, {})),
            "sup-tangent section matrix is singular: the fiber layout cannot resist one of (N, Mz, My) — spread the "
            "fibers in both y and z");
  EXPECT_EQ(text(eng::solve_axial(s.fibers, s.laws, {}, 0.0, 0.0, -1e9)),
            "strain plane unreachable: axial bracket failed after 20 iterations");
  const auto zero = eng::solve_axial(s.fibers, s.laws, {}, 0.0, 0.0, 0.0).value();
  EXPECT_EQ(zero.plane.eps0, 0.0);
  EXPECT_EQ(zero.iterations, 0u);

  const eng::Laws free_steel{AmbientLaw::bilinear(2e11, 5e8, std::nullopt).value()};
  const auto steel = vlx_test::rectangle_grid(0.2, 0.2, 3, 3, 0);
  EXPECT_EQ(text(eng::interaction_curve(steel, free_steel, {0.0}, 0.0, {})),
            "interaction capacity needs at least one fiber with a strain-limited law");
  // 12 MN of compression exceeds the squash load of about 11.2 MN, so the axial balance already
  // fails at zero curvature, before any moment is sought.
  EXPECT_EQ(text(eng::interaction_curve(s.fibers, s.laws, {0.0}, -1.2e7, {})),
            "strain plane unreachable: interaction at kappa = 0 failed after 0 iterations");
  // The axial target is tested before the empty angle list returns, as the next line's finite
  // target shows.
  EXPECT_EQ(text(eng::interaction_curve(s.fibers, s.laws, {}, NAN, {})), "n_target must be finite");
  EXPECT_TRUE(eng::interaction_curve(s.fibers, s.laws, {}, 0.0, {}).value().empty());
  EXPECT_TRUE(eng::m_kappa({}, {}, {}, 0.0, {}).value().empty());

  eng::Fibers bad = s.fibers;
  // Negative zero compares equal to zero and passes the area check. The fibre's law index is still
  // checked below, although its area contributes nothing.
  bad[3].area = -0.0;
  EXPECT_TRUE(eng::resultants(bad, s.laws, {}).ok());
  bad[3].law = 2;
  EXPECT_EQ(text(eng::resultants(bad, s.laws, {})), "fiber 3 references law 2, but only 2 laws were supplied");
  eng::EngineOptions o;
  o.max_backtracks = 0;
  EXPECT_EQ(text(eng::solve_resultants(s.fibers, s.laws, {0, 0, 0}, std::nullopt, o)),
            "bad engine options: max_backtracks must be >= 1");
}

TEST(FiberEngine, BilinearRectangleReachesPlasticMoment) {
  const double b = 0.3, h = 0.5, fy = 3.55e8, e = 2.1e11;
  // The limit is 50 times the yield strain, which leaves an elastic core of h/50 and a moment only
  // 1/(3 * 50^2), about 0.013 %, below fy b h^2 / 4. The 0.5 % tolerance covers this and the 200
  // layers.
  const eng::Laws laws{AmbientLaw::bilinear(e, fy, 50 * fy / e).value()};
  const auto fibers = vlx_test::rectangle_grid(b, h, 4, 200, 0);
  const auto pts = eng::interaction_curve(fibers, laws, {0.0, M_PI / 2}, 0.0, {}).value();
  EXPECT_NEAR(pts[0].at.s.mz, fy * b * h * h / 4, 0.005 * fy * b * h * h / 4);
  EXPECT_NEAR(pts[0].at.s.n, 0.0, 1e-6 * fy * b * h);
  EXPECT_EQ(pts[1].alpha, M_PI / 2);
  // Bending about y: the section is only 4 fibres across b, so the bound is that of the lumped layout.
  EXPECT_GT(pts[1].kappa, 0.0);
}

}  // namespace
