// The co-rotational element: exact gradient and Hessian of its energy at
// random admissible states (arms, releases, soil), symmetry, rigid motions,
// the linear limit at q = 0, the twist split and the admissibility guards.
#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "analysis/corot/rotation.hpp"
#include "elements/frame_transform.hpp"
#include "fixtures.hpp"

namespace {

using namespace vlx_test;
using vlx_analysis::corot::CorotEval;
using vlx_analysis::corot::CorotInvalid;
using Kind = CorotInvalid::Kind;

// Computes the energy from the natural deformations and matrices alone, without the element's
// force or tangent, so that differences of it check those independently.
double energy(const CorotElement& el, const Vec12& q) {
  auto r = el.eval(q);
  EXPECT_TRUE(r.ok());
  Eigen::Matrix<double, 7, 1> d;
  for (int k = 0; k < 7; ++k) d(k) = r->d[k];
  // The chord elongation less the shortening by the member's bending
  // between its ends under a unit axial force's geometric block.
  Eigen::Matrix<double, 7, 1> dt = d;
  // The quadratic term is formed from the unmodified d and added to the elongation only. The copy
  // dt then enters the energy, which makes it quartic in d.
  dt(0) += 0.5 * d.dot(el.g_nat * d);
  double w = 0.5 * dt.dot(el.k_nat * dt);
  // The bed works on the global displacements q, not on the co-rotated deformations.
  if (el.foundation) w += 0.5 * q.dot(*el.foundation * q);
  return w;
}

// The edit is a plain function pointer, so the lambdas below cannot capture. The shear flag goes
// to one_bar, and the rigid motion test also uses it to tell the soil variants apart.
struct Variant {
  const char* name;
  void (*edit)(vlx_model::Bar&);
  bool shear;
};

// Later tests pick entries by index: 0 is plain, 1 released, 2 has arms at both ends. New variants
// belong after these.
const Variant kVariants[] = {
    {"plain", [](vlx_model::Bar&) {}, true},
    {"released", [](vlx_model::Bar& b) { b.releases = {true, false, false, true}; }, true},
    {"arms", [](vlx_model::Bar& b) { b.ecc_or = vlx_model::Vec3{0.1, -0.2, 0.3}; b.ecc_ex = vlx_model::Vec3{0.0, 0.25, -0.1}; },
     true},
    {"arm at one end, released", [](vlx_model::Bar& b) { b.ecc_ex = vlx_model::Vec3{0.2, 0.1, 0.0}; b.releases.rz_or = true; },
     true},
    {"soil", [](vlx_model::Bar& b) { b.soil = vlx_model::SoilProps{1e3, 2e3, 3e3, 50.0}; }, false},
    {"soil zones, released",
     [](vlx_model::Bar& b) {
       // The last zone closes at 3.0, the distance between the end points the tests use:
       // differences (2, 2, 1) give sqrt(9) = 3.
       b.soil_zones = {{{0.0, 1e3, 0.0, 0.0}, 1.0}, {{500.0, 0.0, 2e3, 20.0}, 3.0}};
       b.releases.ry_ex = true;
     },
     false},
};

// A random admissible state: large translations and nodal rotations, small
// rotations relative to the moved chord.
// The element's nodes are at a and b.
Vec12 random_state(std::mt19937& rng, double big, const Vec3d& a, const Vec3d& b) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // The common rotation of the element. Its length is at most big * sqrt(3), about 2.08 rad for
  // big = 1.2, which with the scatter added below stays under the chart limit of 4.712.
  const Vec3d w(big * u(rng), big * u(rng), big * u(rng));
  const Mat3 turn = rotation_matrix(w);
  Vec12 q;
  q.segment<3>(0) = Vec3d(u(rng), u(rng), u(rng)) * 0.2;
  // The second node follows the first, plus the change of the chord under the common rotation,
  // plus up to 0.2 per component of real deformation. It reads the first translation, so that has
  // to be set before.
  q.segment<3>(6) = q.segment<3>(0) + (turn - Mat3::Identity()) * (b - a) + Vec3d(u(rng), u(rng), u(rng)) * 0.2;
  // Both nodes turn by nearly the same vector. The scatter of 0.15 per component keeps the
  // rotation relative to the chord small, away from the guard at 0.7.
  q.segment<3>(3) = w + 0.15 * Vec3d(u(rng), u(rng), u(rng));
  q.segment<3>(9) = w + 0.15 * Vec3d(u(rng), u(rng), u(rng));
  return q;
}

// Relative difference in the Frobenius norm; the floor avoids dividing by zero when the reference
// is zero.
double rel(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) { return (a - b).norm() / std::max(b.norm(), 1e-300); }

TEST(CorotElement, ForceAndTangentAreTheExactDerivativesOfTheEnergy) {
  // The seed is fixed and one generator serves all variants in turn, so inserting a variant
  // changes the states drawn for those after it.
  std::mt19937 rng(17);
  for (const Variant& v : kVariants) {
    const CorotElement el = one_bar({0.2, -0.1, 0.3}, {2.2, 1.9, 1.3}, 0.3, v.edit, v.shear);
    for (int trial = 0; trial < 4; ++trial) {
      // Rotations small and large, below and above the series switch.
      const Vec12 q = random_state(rng, trial < 2 ? 0.1 : 1.2, Vec3d(0.2, -0.1, 0.3), Vec3d(2.2, 1.9, 1.3));
      auto r = el.eval(q);
      ASSERT_TRUE(r.ok()) << v.name << ": " << r.error().message();
      Vec12 f_fd, df;
      Mat12 k_fd;
      const double h = 1e-6;
      for (int a = 0; a < 12; ++a) {
        Vec12 qp = q, qm = q;
        qp(a) += h;
        qm(a) -= h;
        // Central differences of the energy check the force, and those of the force on the next
        // line check the tangent, which ties the tangent to the second derivative of the energy.
        // The difference error sets the 1e-6 tolerance, while symmetry needs no differences and is
        // held to 1e-12.
        f_fd(a) = (energy(el, qp) - energy(el, qm)) / (2 * h);
        k_fd.col(a) = (el.eval(qp)->f - el.eval(qm)->f) / (2 * h);
      }
      EXPECT_LT(rel(r->f, f_fd), 1e-6) << v.name << " trial " << trial;
      EXPECT_LT(rel(r->k, k_fd), 1e-6) << v.name << " trial " << trial;
      EXPECT_LT(rel(r->k, r->k.transpose()), 1e-12) << v.name << " trial " << trial;
    }
  }
}

TEST(CorotElement, RigidMotionsLeaveNoDeformationNorForce) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const vlx_model::Vec3 a{0.2, -0.1, 0.3}, b{2.2, 1.9, 1.3};
  for (const Variant& v : kVariants) {
    if (!v.shear) continue;  // the soil variants: a bed is not co-rotated
    const CorotElement el = one_bar(a, b, 0.3, v.edit, v.shear);
    for (double angle : {0.0, 0.3, 2.0, 3.0}) {
      // Normalizing the random axis makes the rotation exactly the given angle; the largest, 3.0,
      // stays below the chart limit.
      const Vec3d w = angle * Vec3d(u(rng), u(rng), u(rng)).normalized();
      const Mat3 rot = rotation_matrix(w);
      const Vec3d pivot(3 * u(rng), 3 * u(rng), 3 * u(rng)), shift(u(rng), u(rng), u(rng));
      Vec12 q;
      const Vec3d x[2] = {Vec3d(a.x, a.y, a.z), Vec3d(b.x, b.y, b.z)};
      for (int e = 0; e < 2; ++e) {
        // Both nodes turn about an arbitrary pivot and then shift together, while their rotation
        // vectors are equal, so distances and relative rotations are unchanged.
        q.segment<3>(6 * e) = pivot + rot * (x[e] - pivot) - x[e] + shift;
        q.segment<3>(6 * e + 3) = w;
      }
      auto r = el.eval(q);
      ASSERT_TRUE(r.ok()) << v.name;
      const double scale = el.k_local.norm();
      for (double d : r->d) EXPECT_LT(std::fabs(d), 1e-12) << v.name << " angle " << angle;
      // Rounding left in the deformations is multiplied by the stiffness, so the force bound
      // scales with it.
      EXPECT_LT(r->f.norm(), 1e-10 * scale) << v.name << " angle " << angle;
      EXPECT_LT(r->f_local.norm(), 1e-10 * scale) << v.name << " angle " << angle;
    }
  }
}

TEST(CorotElement, AtRestTheTangentIsTheLinearStiffnessInGlobalAxes) {
  // Only the two variants without arms can be compared directly; arms need the transformation
  // below.
  for (int k = 0; k < 2; ++k) {
    const CorotElement el = one_bar({0.2, -0.1, 0.3}, {2.2, 1.9, 1.3}, 0.3, kVariants[k].edit, true);
    auto r = el.eval(Vec12::Zero());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->f.norm(), 0.0);
    EXPECT_EQ(r->f_local.norm(), 0.0);
    EXPECT_LT(rel(r->k, vlx_elements::transform_to_global(el.k_local, el.axes)), 1e-12) << kVariants[k].name;
  }
  // With arms at rest: the member tangent carried through the rigid links.
  const CorotElement el = one_bar({0.2, -0.1, 0.3}, {2.2, 1.9, 1.3}, 0.3, kVariants[2].edit, true);
  // Maps nodal motion to the member ends: an end moves by u + theta x arm, which is u - skew(arm)
  // * theta, hence the minus signs. The stiffness is then carried back to the nodes as t^T k t.
  Mat12 t = Mat12::Identity();
  t.block<3, 3>(0, 3) = -vlx_analysis::corot::skew(el.arms->first);
  t.block<3, 3>(6, 9) = -vlx_analysis::corot::skew(el.arms->second);
  const Mat12 want = t.transpose() * vlx_elements::transform_to_global(el.k_local, el.axes) * t;
  EXPECT_LT(rel(el.eval(Vec12::Zero())->k, want), 1e-12);
}

TEST(CorotElement, TwistIsSharedEquallyByTheEnds) {
  // The bar lies along x without roll, so local and global axes coincide and q(9) is a pure twist
  // of the second end.
  const CorotElement el = one_bar({0, 0, 0}, {3, 0, 0}, 0.0, kVariants[0].edit, true);
  EXPECT_LT((el.axes - Mat3::Identity()).norm(), 1e-15);
  for (double phi : {0.01, 0.4, 1.2}) {
    Vec12 q = Vec12::Zero();
    q(9) = phi;
    auto r = el.eval(q);
    ASSERT_TRUE(r.ok());
    // The element frame turns by half the twist, leaving opposite halves at the ends, measured by
    // their sine: phi = 0.4 gives -0.1987 and 0.1987.
    EXPECT_NEAR(r->d[1], -std::sin(phi / 2), 1e-15);
    EXPECT_NEAR(r->d[4], std::sin(phi / 2), 1e-15);
    for (int k : {0, 2, 3, 5, 6}) EXPECT_NEAR(r->d[k], 0.0, 1e-15);
  }
  // Torsion stiffness at rest, shared through the auxiliary vector.
  const auto& kn = el.k_nat;
  // A small twist of the first end changes d[1] by +1/2 and d[4] by -1/2 of itself; putting these
  // into the quadratic form of k_nat gives the quarter of the sum.
  EXPECT_NEAR(el.eval(Vec12::Zero())->k(3, 3), (kn(1, 1) + kn(4, 4) - 2 * kn(1, 4)) / 4, 1e-9 * kn(1, 1));
}

TEST(CorotElement, InadmissibleStatesAreReportedInCheckOrder) {
  const CorotElement el = one_bar({0, 0, 0}, {3, 0, 0}, 0.0, kVariants[0].edit, true);
  auto state = [](std::initializer_list<std::pair<int, double>> entries) {
    Vec12 q = Vec12::Zero();
    for (auto [i, v] : entries) q(i) = v;
    return q;
  };
  struct Row {
    const char* what;
    Vec12 q;
    Kind kind;
    const char* text;  // null: checked by kind and value only
  };
  const double limit = vlx_analysis::corot::kChartLimit;
  // Some states break two rules to fix the order of checks: q(6) = -3 puts the second node on the
  // first, yet the chart limit is reported. One step below that limit the next check answers
  // instead. In the others, sin(1) = 0.841 exceeds 0.7, a remaining chord of 3e-7 over 3 gives
  // 1e-7, and quarter turns about z lay both y axes along the chord.
  const Row rows[] = {
      {"one radian about local z at one end", state({{11, 1.0}}), Kind::LocalRotationTooLarge,
       "local deformational rotation |s| = 0.841 exceeds the EICR small-local-rotation guard 0.7 (refine the mesh "
       "or add substeps)"},
      {"chart limit at the extremity", state({{9, limit}}), Kind::ChartLimit,
       "nodal rotation |theta| = 4.712 rad reaches the rotation-vector chart limit of the element (3 pi / 2) within "
       "one step; the Newton drivers switch a node past pi to its complement vector between steps"},
      {"chart limit before a collapsed chord", state({{6, -3.0}, {4, -limit}}), Kind::ChartLimit, nullptr},
      {"just below the chart limit passes to the next check", state({{3, std::nextafter(limit, 0.0)}}),
       Kind::LocalRotationTooLarge, nullptr},
      {"collapsed chord", state({{6, -3.0 * (1.0 - 1e-7)}}), Kind::ChordCollapsed,
       "deformed chord collapsed (ln/l0 = 1.000e-7)"},
      {"rotated y axes along the chord", state({{5, M_PI / 2}, {11, M_PI / 2}}), Kind::AuxiliaryParallel, nullptr},
  };
  for (const Row& r : rows) {
    auto got = el.eval(r.q);
    ASSERT_FALSE(got.ok()) << r.what;
    EXPECT_EQ(got.error().kind, r.kind) << r.what;
    if (r.text) {
      EXPECT_EQ(got.error().message(), r.text) << r.what;
    }
  }
  EXPECT_EQ((CorotInvalid{Kind::AuxiliaryParallel, 2.5e-7}.message()),
            "auxiliary vector parallel to the chord (|e1 x p| = 2.500e-7)");
  // A NaN rotation trips no guard.
  EXPECT_TRUE(el.eval(state({{9, std::nan("")}})).ok());
}

}  // namespace
