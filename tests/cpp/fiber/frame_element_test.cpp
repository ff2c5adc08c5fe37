// The force-based fibre element: elastic basic stiffness against closed
// forms (Euler-Bernoulli and Timoshenko), the Gauss-Lobatto stations, the
// input checks, the local stiffness, and the basic tangent against a central
// difference of q(v) at cracked and yielded states.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fiber/frame.hpp"
#include "fiber_grids.hpp"

namespace {

namespace fr = vlx_fiber::frame;
namespace eng = vlx_fiber::engine;
using vlx_fiber::ambient::AmbientLaw;

// Supplies a linear reference section for the element tests, with rigidities summed from the very
// fibres the element receives. Tests build an element with create, which checks the geometry,
// station rule and rigidities, then call eval with six basic deformations, an optional earlier
// evaluation and options. The evaluation returns basic forces q and a 6x6 tangent k in row order.
// Elastic cases compare k with closed forms, and the cracked and yielded cases compare it with
// differences of q.
struct Elastic {
  double e = 3e10, l = 4.0, gj = 7e7;
  eng::Fibers fibers = vlx_test::rectangle_grid(0.3, 0.5, 6, 10, 0);
  // A yield stress of 1e30 is out of reach, which keeps the bilinear law linear in these tests.
  eng::Laws laws{AmbientLaw::bilinear(3e10, 1e30, std::nullopt).value()};
  double ea = 0, eiz = 0, eiy = 0;
  // The textbook b h^3 / 12 would not do: ten rows of point fibres give 1 - 1/100 = 99% of it and
  // six columns about 97%, far outside the tolerances used below.
  Elastic() {
    for (const auto& f : fibers) {
      ea += e * f.area;
      eiz += e * f.area * f.y * f.y;
      eiy += e * f.area * f.z * f.z;
    }
  }
};

// The trailing zeros fill the position and hinge length that belong to the Concentrated rule.
fr::StationRule lobatto(unsigned n) { return {fr::StationRule::Kind::GaussLobatto, n, 0.0, 0.0}; }

TEST(FrameElement, ElasticBasicStiffnessIsExact) {
  Elastic s;
  // The flexibility integrates products of two linear moment diagrams, so its integrand is
  // quadratic. Gauss-Lobatto with n points is exact up to degree 2n - 3: three points suffice,
  // while two reach degree 1 and would miss the closed form.
  for (unsigned n = 3; n <= 7; ++n) {
    const auto el = fr::FiberFrameElement::create(s.l, s.fibers, s.laws, lobatto(n), s.gj, {}, {}).value();
    const auto ev = el.eval({}, nullptr, {}).value();
    // Zero deformation on an unloaded element is already in equilibrium, so the tangent must come
    // back without an iteration.
    EXPECT_EQ(ev.iterations, 0u);
    const auto& k = ev.k;
    const double l = s.l;
    // The order is axial, torsion, the two end rotations about z, then the two about y. The zeros
    // matter as well: the symmetric grid must not couple the modes.
    const double want[6][6] = {{s.ea / l, 0, 0, 0, 0, 0},
                               {0, s.gj / l, 0, 0, 0, 0},
                               {0, 0, 4 * s.eiz / l, 2 * s.eiz / l, 0, 0},
                               {0, 0, 2 * s.eiz / l, 4 * s.eiz / l, 0, 0},
                               {0, 0, 0, 0, 4 * s.eiy / l, 2 * s.eiy / l},
                               {0, 0, 0, 0, 2 * s.eiy / l, 4 * s.eiy / l}};
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) EXPECT_NEAR(k[i * 6 + j], want[i][j], 1e-12 * s.ea / l) << n << " " << i << j;
    // Gamma^T kb Gamma: the textbook 12x12.
    const auto kl = fr::local_stiffness_from_basic(k, l);
    const double ei = s.eiz, l2 = l * l, l3 = l2 * l;
    EXPECT_NEAR(kl[0 * 12 + 0], s.ea / l, 1e-9 * s.ea / l);
    EXPECT_NEAR(kl[0 * 12 + 6], -s.ea / l, 1e-9 * s.ea / l);
    EXPECT_NEAR(kl[1 * 12 + 1], 12 * ei / l3, 1e-9 * ei / l3);
    EXPECT_NEAR(kl[1 * 12 + 5], 6 * ei / l2, 1e-9 * ei / l3);
    EXPECT_NEAR(kl[5 * 12 + 11], 2 * ei / l, 1e-9 * ei / l3);
    EXPECT_NEAR(kl[2 * 12 + 2], 12 * s.eiy / l3, 1e-9 * ei / l3);
    // The sign is opposite to entry (1, 5), because a positive rotation about y tilts the bar
    // towards negative z.
    EXPECT_NEAR(kl[2 * 12 + 4], -6 * s.eiy / l2, 1e-9 * ei / l3);
    EXPECT_NEAR(kl[3 * 12 + 9], -s.gj / l, 1e-9 * s.gj / l);
  }
  // With a shear rigidity the bending block is Timoshenko's.
  const double gas = 2e9;
  const auto el = fr::FiberFrameElement::create(s.l, s.fibers, s.laws, lobatto(4), s.gj, gas, {}).value();
  const auto k = el.eval({}, nullptr, {}).value().k;
  // Here phi is 12 * 9.28e7 / (2e9 * 16), about 0.035, enough to separate the two theories at this
  // tolerance. The shear rigidity is given for y alone, so the other plane below keeps the plain 4
  // EI / L.
  const double phi = 12 * s.eiz / (gas * s.l * s.l);
  EXPECT_NEAR(k[2 * 6 + 2], (4 + phi) * s.eiz / ((1 + phi) * s.l), 1e-10 * s.eiz);
  EXPECT_NEAR(k[2 * 6 + 3], (2 - phi) * s.eiz / ((1 + phi) * s.l), 1e-10 * s.eiz);
  EXPECT_NEAR(k[4 * 6 + 4], 4 * s.eiy / s.l, 1e-10 * s.eiz);
}

TEST(FrameElement, LobattoStations) {
  const auto st = fr::rule_stations(lobatto(5), 2.0);
  // The abscissae are worked out in long double and rounded once, since they are compared to
  // within a few units in the last place.
  const long double r = std::sqrt(3.0L / 7.0L);
  const double xi[5] = {0.0, static_cast<double>((1 - r) / 2), 0.5, static_cast<double>((1 + r) / 2), 1.0};
  const double w[5] = {0.1, 49.0 / 90, 32.0 / 45, 49.0 / 90, 0.1};  // on [-1, 1], times L/2 = 1
  ASSERT_EQ(st.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_DOUBLE_EQ(st[i].first, xi[i]);
    EXPECT_NEAR(st[i].second, w[i], 1e-15);
  }
  // Stations carry positions on [0, 1] but weights in units of length, so the weights add up to
  // the bar length of 3, even for the one-point rule.
  for (unsigned n = 1; n <= 7; ++n) {
    double sum = 0;
    for (const auto& s : fr::rule_stations(lobatto(n), 3.0)) sum += s.second;
    EXPECT_NEAR(sum, 3.0, 1e-14) << n;
  }
  const auto two = fr::rule_stations(lobatto(2), 3.0);
  EXPECT_EQ(two[0].first, 0.0);
  EXPECT_EQ(two[1].first, 1.0);
  EXPECT_EQ(two[1].second, 1.5);
}

TEST(FrameElement, InputChecks) {
  Elastic s;
  auto text = [&](double l, fr::StationRule rule, double gj, std::optional<double> gy, std::optional<double> gz) {
    auto r = fr::FiberFrameElement::create(l, s.fibers, s.laws, rule, gj, gy, gz);
    return r.ok() ? std::string("ok") : r.error().message();
  };
  // One section at the far end gives each bending plane a flexibility of rank one for two end
  // moments. Shear flexibility supplies the rest, so the rule needs it in both planes.
  const fr::StationRule hinge{fr::StationRule::Kind::Concentrated, 0, 1.0, 0.3};
  const std::string sing =
      "elastic basic flexibility is singular: a deformation mode has no flexibility source (a concentrated/hinge "
      "rule needs BOTH shear rigidities gasy and gasz — the complementary bending mode is otherwise rigid)";
  EXPECT_EQ(text(0.0, lobatto(5), 1.0, {}, {}), "bad frame-element input: l must be finite and > 0");
  EXPECT_EQ(text(1.0, lobatto(5), NAN, {}, {}), "bad frame-element input: gj must be finite and > 0");
  EXPECT_EQ(text(1.0, lobatto(5), 1.0, -1.0, {}), "bad frame-element input: gasy must be finite and > 0 when given");
  EXPECT_EQ(text(1.0, lobatto(5), 1.0, {}, 0.0), "bad frame-element input: gasz must be finite and > 0 when given");
  EXPECT_EQ(text(1.0, {fr::StationRule::Kind::Concentrated, 0, NAN, 0.3}, 1.0, {}, {}),
            "bad frame-element input: Concentrated xi must be in [0, 1]");
  EXPECT_EQ(text(1.0, {fr::StationRule::Kind::Concentrated, 0, 0.0, 0.0}, 1.0, {}, {}),
            "bad frame-element input: Concentrated hinge_length must be finite and > 0");
  EXPECT_EQ(text(1.0, lobatto(0), 1.0, {}, {}), "bad frame-element input: GaussLobatto points must be in 1..=7");
  EXPECT_EQ(text(1.0, lobatto(8), 1.0, {}, {}), "bad frame-element input: GaussLobatto points must be in 1..=7");
  EXPECT_EQ(text(1.0, hinge, 1.0, 1e9, {}), sing);
  // One point is within the allowed count, so this passes the range check and fails later, on the
  // flexibility.
  EXPECT_EQ(text(1.0, lobatto(1), 1.0, {}, {}), sing);
  EXPECT_EQ(text(1.0, hinge, 1.0, 1e9, 1e9), "ok");
  // Both fibres have z = 0, so nothing resists bending about y, and the section is refused before
  // any element flexibility is reported.
  eng::Fibers line{{0.0, 0.0, 1.0, 0}, {0.1, 0.0, 1.0, 0}};
  EXPECT_EQ(fr::FiberFrameElement::create(1.0, line, s.laws, lobatto(3), 1.0, {}, {}).error().message(),
            "fiber section: sup-tangent section matrix is singular: the fiber layout cannot resist one of (N, Mz, My) "
            "— spread the fibers in both y and z");
  const auto el = fr::FiberFrameElement::create(1.0, s.fibers, s.laws, lobatto(3), 1.0, {}, {}).value();
  EXPECT_EQ(el.eval({0, NAN, 0, 0, 0, 0}, nullptr, {}).error().message(),
            "bad frame-element input: basic deformations must be finite");
  fr::FrameEvalOptions o;
  o.element.max_backtracks = 0;
  EXPECT_EQ(el.eval({}, nullptr, o).error().message(),
            "bad frame-element input: max_iterations and max_backtracks must be >= 1");
}

TEST(FrameElement, TangentIsJacobianOfBasicForces) {
  // Reinforced concrete with a tension branch, cracked and with yielded bars.
  eng::Laws laws{AmbientLaw::concrete_tension_softening(3e7, 0.002, 0.0035, 2.0, 3e10, 2.5e6, 120.0, 0.15).value(),
                 AmbientLaw::bilinear(2e11, 5e8, std::nullopt).value()};
  auto fibers = vlx_test::rectangle_grid(0.3, 0.5, 4, 16, 0);
  // The four bars use law 1, the steel, and are added to the concrete grid without removing the
  // concrete they displace.
  for (double y : {-0.2, 0.2})
    for (double z : {-0.1, 0.1}) fibers.push_back({y, z, 5e-4, 1});
  const auto el = fr::FiberFrameElement::create(3.0, fibers, laws, lobatto(5), 1e8, {}, {}).value();
  // The first state bends about z alone; the second adds torsion and bending about y, so all six
  // deformations are nonzero.
  const fr::Vec6 states[] = {{-3e-4, 0.0, 2e-3, -1e-3, 0.0, 0.0}, {-6e-4, 1e-3, 4e-3, -3e-3, 1e-3, 1.5e-3}};
  for (const auto& v : states) {
    const auto ev = el.eval(v, nullptr, {});
    ASSERT_TRUE(ev.ok()) << ev.error().message();
    for (int j = 0; j < 6; ++j) {
      const double h = 1e-8;
      fr::Vec6 vp = v, vm = v;
      vp[j] += h;
      vm[j] -= h;
      // Both shifted evaluations are handed the same converged evaluation, so the difference of
      // their forces reflects the shift in v and not two different starting points.
      const auto qp = el.eval(vp, &ev.value(), {}).value().q;
      const auto qm = el.eval(vm, &ev.value(), {}).value().q;
      for (int i = 0; i < 6; ++i) {
        const double fd = (qp[i] - qm[i]) / (2 * h);
        // The tolerance follows the diagonal entry of the column, because entries without coupling
        // are near zero and offer no scale of their own.
        EXPECT_NEAR(ev.value().k[i * 6 + j], fd, 1e-5 * std::fabs(ev.value().k[j * 6 + j]) + 1e-3) << i << j;
      }
    }
  }
}

}  // namespace
