// Global stiffness of small 3-D frames (releases, eccentricities, roll,
// foundation beds, skew supports, springs) against a dense assembly built
// independently in this file; bar-record errors; determinism of the merge.
#include <gtest/gtest.h>

#include "elements/bed_solution.hpp"

#include <cmath>
#include <cstring>
#include <optional>

#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/elastic_springs.hpp"
#include "assembly/node_rotations.hpp"
#include "assembly/sparse_build.hpp"
#include "assembly/stiffness_assembly.hpp"
#include "fixtures.hpp"

using namespace vlx_assembly;
using namespace vlx_test;
using vlx_model::AnalysisOption;

namespace {

// Local axes with roll beta, vertical bars taking y = global Y.
Eigen::Matrix3d local_axes(const Eigen::Vector3d& a, const Eigen::Vector3d& b, double beta) {
  const Eigen::Vector3d x = (b - a).normalized();
  Eigen::Vector3d y0, z0;
  if (std::abs(x.z()) > 1.0 - 1e-12) {
    y0 = Eigen::Vector3d::UnitY();
    z0 = x.cross(y0);
  } else {
    Eigen::Matrix3d r = direction_cosines(a, b);
    y0 = r.row(1);
    z0 = r.row(2);
  }
  Eigen::Matrix3d r;
  r.row(0) = x;
  r.row(1) = std::cos(beta) * y0 + std::sin(beta) * z0;
  r.row(2) = std::cos(beta) * z0 - std::sin(beta) * y0;
  return r;
}

// The whole model assembled densely on the full DOFs, then restricted to
// the free ones numbered in ascending full index.
Eigen::MatrixXd reference_stiffness(const Model& m) {
  const size_t n = m.nodes.size();
  auto pos_of = [&](Id id) {
    for (size_t p = 0; p < n; ++p)
      if (m.nodes[p].id == id) return p;
    ADD_FAILURE() << "node " << id;
    return size_t{0};
  };
  auto xyz = [&](size_t p) { return Eigen::Vector3d(m.nodes[p].pos.x, m.nodes[p].pos.y, m.nodes[p].pos.z); };
  std::vector<Eigen::Matrix<double, 6, 6>> q(n, Eigen::Matrix<double, 6, 6>::Identity());
  std::vector<bool> fixed(6 * n, false);
  for (size_t p = 0; p < n; ++p)
    for (int c = 0; c < 6; ++c) fixed[6 * p + c] = !vlx_model::dof_active(m.option, c);
  for (const auto& s : m.supports) {
    const size_t p = pos_of(s.node);
    for (int c = 0; c < 6; ++c) fixed[6 * p + c] = fixed[6 * p + c] || s.blocked[c];
    if (s.rot_alpha && *s.rot_alpha != 0.0) {
      const Eigen::Matrix3d rz = Eigen::AngleAxisd(*s.rot_alpha, Eigen::Vector3d::UnitZ()).toRotationMatrix();
      q[p].setZero();
      q[p].block<3, 3>(0, 0) = rz;
      q[p].block<3, 3>(3, 3) = rz;
    }
  }
  Eigen::MatrixXd kf = Eigen::MatrixXd::Zero(6 * n, 6 * n);
  const auto& mat = m.materials[0];
  const double E = mat.e, G = E / (2 * (1 + mat.nu));
  for (const auto& bar : m.bars) {
    const auto& pr = std::get<vlx_model::SectionConstant>(m.sections[0].kind).props;
    const size_t p1 = pos_of(bar.n1), p2 = pos_of(bar.n2);
    auto v = [](const std::optional<vlx_model::Vec3>& e) {
      return e ? Eigen::Vector3d(e->x, e->y, e->z) : Eigen::Vector3d::Zero();
    };
    // The flexible part runs between the offset ends.
    const Eigen::Vector3d end1 = xyz(p1) + v(bar.ecc_or), end2 = xyz(p2) + v(bar.ecc_ex);
    const double L = (end2 - end1).norm();
    Mat12 k = textbook_local(E, G, pr.sx, pr.ix, pr.iy, pr.iz, L);
    // A bed makes the bar a beam on an elastic foundation, whose kernel has
    // its own closed-form tests (elements/bed_solution_test): released with
    // the rest of the bar.
    if (bar.soil || !bar.soil_zones.empty()) {
      vlx_elements::BedBar bb;
      bb.length = L;
      bb.ea = E * pr.sx;
      bb.gj = G * pr.ix;
      bb.eiy = E * pr.iy;
      bb.eiz = E * pr.iz;
      bb.e = E;
      bb.g = G;
      bb.bed = vlx_elements::bed_stretches(
          bar.soil_zones.empty() ? std::vector<vlx_model::SoilZone>{{*bar.soil, L}} : bar.soil_zones, L);
      vlx_elements::mark_exact_lines(bb);
      k = vlx_elements::stiffness_on_bed(k, bb);
    }
    std::vector<int> rel;
    if (bar.releases.ry_or) rel.push_back(4);
    if (bar.releases.rz_or) rel.push_back(5);
    if (bar.releases.ry_ex) rel.push_back(10);
    if (bar.releases.rz_ex) rel.push_back(11);
    if (!rel.empty()) k = condense(k, rel);
    const Mat12 t = block_diag4(local_axes(end1, end2, bar.beta));
    Mat12 kg = t.transpose() * k * t;
    if (bar.ecc_or || bar.ecc_ex) {
      const Mat12 te = rigid_links(v(bar.ecc_or), v(bar.ecc_ex));
      kg = te.transpose() * kg * te;
    }
    Mat12 qq = Mat12::Zero();
    qq.block<6, 6>(0, 0) = q[p1];
    qq.block<6, 6>(6, 6) = q[p2];
    kg = qq.transpose() * kg * qq;
    const size_t dof[2] = {6 * p1, 6 * p2};
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b) kf.block<6, 6>(dof[a], dof[b]) += kg.block<6, 6>(6 * a, 6 * b);
  }
  for (const auto& s : m.supports) {
    const size_t p = pos_of(s.node);
    if (auto* d = std::get_if<vlx_model::SupportElasticDiag>(&s.kind))
      for (int c = 0; c < 6; ++c)
        if (d->k[c]) kf(6 * p + c, 6 * p + c) += *d->k[c];
    if (auto* f = std::get_if<vlx_model::SupportElasticFull>(&s.kind))
      for (size_t i = 0; i < 6; ++i)
        for (size_t j = 0; j < 6; ++j) kf(6 * p + i, 6 * p + j) += f->k[vlx_model::packed_index(i, j)];
  }
  std::vector<size_t> free;
  for (size_t j = 0; j < 6 * n; ++j)
    if (!fixed[j]) free.push_back(j);
  Eigen::MatrixXd out(free.size(), free.size());
  for (size_t i = 0; i < free.size(); ++i)
    for (size_t j = 0; j < free.size(); ++j) out(i, j) = kf(free[i], free[j]);
  return out;
}

struct Assembled {
  DofMap map;
  NodeRotations rot;
  std::vector<BarKinematics> bars;
  std::vector<vlx_solver::Triplet> springs;
  vlx_solver::CscMatrix k;
};

Assembled assemble(const Model& m) {
  const auto index = index_of(m);
  Assembled a;
  a.map = DofMap::build(m, index).value();
  a.rot = node_rotations(m, index);
  a.bars = bar_kinematics(m, index, a.rot).value();
  a.springs = elastic_springs(m, index).value();
  a.k = assemble_stiffness(a.bars, a.map, a.springs).value();
  return a;
}

// A 3-D frame with a vertical column, a rolled eccentric beam, end releases,
// beds (uniform and zoned), a skew support and springs of both kinds.
Model frame() {
  Model m = base_model(AnalysisOption::Spatiale, props(0.012, 3e-5, 5e-5, 8e-5), 3.0e10, 0.2);
  add_node(m, 1, 0, 0, 0);
  add_node(m, 2, 0, 0, 3);
  add_node(m, 3, 4, 0, 3);
  add_node(m, 4, 4, 3, 3.5);
  add_node(m, 5, 7, 4, 1);
  add_bar(m, 1, 1, 2);
  auto& b2 = add_bar(m, 2, 2, 3);
  b2.releases.ry_or = true;
  b2.releases.rz_ex = true;
  auto& b3 = add_bar(m, 3, 3, 4, 0.4);
  b3.ecc_or = vlx_model::Vec3{0.0, 0.0, 0.2};
  b3.ecc_ex = vlx_model::Vec3{0.1, 0.0, -0.3};
  auto& b4 = add_bar(m, 4, 4, 5);
  b4.soil = vlx_model::SoilProps{1e4, 2e5, 3e5, 5e3};
  b4.soil_zones = {{{0.0, 1e5, 0.0, 0.0}, 1.5}, {{3e4, 0.0, 2e5, 1e3}, 10.0}};
  auto& b5 = add_bar(m, 5, 2, 4);  // bed only, no zones
  b5.soil = vlx_model::SoilProps{1e4, 2e5, 3e5, 5e3};
  fix(m, 1);
  fix(m, 5, {true, false, true, false, false, false}, 0.5);
  vlx_model::Support diag{5, {}, vlx_model::SupportElasticDiag{{std::nullopt, 1e6, 5.0, std::nullopt, std::nullopt, 2e5}}, std::nullopt};
  m.supports.push_back(diag);
  vlx_model::SupportElasticFull full;
  for (size_t t = 0; t < 21; ++t) full.k[t] = (t % 3 == 0) ? 1e5 * (1 + t) : 0.0;
  m.supports.push_back({3, {}, full, std::nullopt});
  return m;
}

}  // namespace

TEST(StiffnessAssembly, FrameMatchesIndependentDenseAssembly) {
  const Model m = frame();
  const Assembled a = assemble(m);
  EXPECT_EQ(a.map.n_free, 30u - 6u - 2u);
  expect_close(dense(a.k), reference_stiffness(m), 1e-12);
}

TEST(StiffnessAssembly, PlaneAndGrillFramesMatch) {
  for (AnalysisOption opt : {AnalysisOption::Plane, AnalysisOption::Grill}) {
    Model m = base_model(opt);
    add_node(m, 1, 0, 0, 0);
    add_node(m, 2, 3, 0, 0);
    add_node(m, 3, 5, 2, 0);
    add_bar(m, 1, 1, 2);
    add_bar(m, 2, 2, 3).releases.rz_or = true;
    fix(m, 1);
    fix(m, 3, {true, true, true, false, false, false}, 0.3);
    const Assembled a = assemble(m);
    EXPECT_EQ(a.map.n_free, opt == AnalysisOption::Plane ? 4u : 5u);
    expect_close(dense(a.k), reference_stiffness(m), 1e-12);
  }
}

TEST(StiffnessAssembly, BarRecordKeepsItsParts) {
  const Model m = frame();
  const Assembled a = assemble(m);
  ASSERT_EQ(a.bars.size(), 5u);
  for (size_t b = 0; b < 5; ++b) EXPECT_EQ(a.bars[b].bar, b);
  // Released DOFs: zero rows and columns in k_local, recorded steps.
  const BarKinematics& b2 = a.bars[1];
  EXPECT_EQ(b2.release.steps().size(), 2u);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(b2.k_local()(4, i), 0.0);
    EXPECT_EQ(b2.k_local()(i, 11), 0.0);
  }
  EXPECT_TRUE(a.bars[2].ecc_transform != nullptr);
  EXPECT_FALSE(a.bars[1].ecc_transform != nullptr);
  EXPECT_DOUBLE_EQ(a.bars[0].g, 3.0e10 / 2.4);
  EXPECT_DOUBLE_EQ(a.bars[0].rho, 7850.0);
  EXPECT_DOUBLE_EQ(a.bars[0].length, 3.0);
  EXPECT_EQ(a.bars[0].n1, 0u);
  EXPECT_EQ(a.bars[3].n2, 4u);
}

TEST(StiffnessAssembly, ReleasedBarWithBedIsCondensedWithTheBed) {
  Model m = base_model();
  add_node(m, 1, 0, 0, 0);
  add_node(m, 2, 5, 0, 0);
  auto& b = add_bar(m, 1, 1, 2);
  b.releases.rz_or = b.releases.rz_ex = true;
  b.soil = vlx_model::SoilProps{0.0, 1e6, 0.0, 0.0};
  const auto index = index_of(m);
  const auto bars = bar_kinematics(m, index, NodeRotations(2)).value();
  const Mat12 k = bars[0].k_local();
  for (int i = 0; i < 12; ++i) EXPECT_EQ(k(5, i), 0.0);
  EXPECT_EQ(bars[0].global_stiffness()(5, 5), 0.0);
  // The same bar unreleased, its end rotations then condensed here: the
  // bed is condensed with the bar, so the translations see it bend.
  b.releases.rz_or = b.releases.rz_ex = false;
  const Mat12 full = bar_kinematics(m, index_of(m), NodeRotations(2)).value()[0].k_local();
  const int t[2] = {1, 7}, r[2] = {5, 11};
  Eigen::Matrix2d ktt, ktr, krr;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      ktt(i, j) = full(t[i], t[j]);
      ktr(i, j) = full(t[i], r[j]);
      krr(i, j) = full(r[i], r[j]);
    }
  const Eigen::Matrix2d schur = ktt - ktr * krr.inverse() * ktr.transpose();
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_NEAR(k(t[i], t[j]), schur(i, j), 1e-9 * schur.norm());
  // Free to turn at its ends, it sags between them: a unit translation of
  // both ends meets less than the rigid k L.
  const double push = k(1, 1) + k(1, 7) + k(7, 1) + k(7, 7);
  EXPECT_LT(push, 1e6 * 5.0);
  EXPECT_GT(push, 0.5e6 * 5.0);
}

TEST(StiffnessAssembly, VaryingSections) {
  const vlx_model::Props p = props(0.02, 1e-4, 2e-4, 3e-4);
  auto one_bar = [](vlx_model::SectionKind kind) {
    Model m = base_model();
    m.sections[0].kind = kind;
    add_node(m, 1, 0, 0, 0);
    add_node(m, 2, 1, 2, 2);
    add_bar(m, 1, 1, 2);
    return bar_kinematics(m, index_of(m), NodeRotations(2)).value()[0];
  };
  // Equal end stations reproduce the constant kernel.
  const BarKinematics c = one_bar(vlx_model::SectionConstant{p});
  const BarKinematics v = one_bar(vlx_model::SectionVarLin{p, p, 'y'});
  expect_close(v.k_local(), c.k_local(), 1e-13);
  // Tapered area: axial stiffness E / integral(dx / A) = E (A2 - A1) / (L ln(A2 / A1)).
  vlx_model::Props p2 = p;
  p2.sx = 0.06;
  const BarKinematics t = one_bar(vlx_model::SectionVarLin{p, p2, 'y'});
  EXPECT_NEAR(t.k_local()(0, 0), 2.1e11 * 0.04 / (3.0 * std::log(3.0)), 1e-8 * t.k_local()(0, 0));
  EXPECT_DOUBLE_EQ(t.area, 0.04);  // mid-span
}

// Timoshenko stiffness of a prismatic bar in local axes, written out entry
// by entry: phi = 12 E I / (G As L^2) per plane (0 without a shear area), a
// plane whose inertia is 0 carrying nothing.
Mat12 timoshenko_local(const vlx_model::Props& p, double E, double G, double L) {
  Mat12 k = Mat12::Zero();
  const double a = E * p.sx / L, t = G * p.ix / L;
  k(0, 0) = k(6, 6) = a;
  k(0, 6) = k(6, 0) = -a;
  k(3, 3) = k(9, 9) = t;
  k(3, 9) = k(9, 3) = -t;
  struct Plane {
    int v1, r1, v2, r2;
    double s, I;
    std::optional<double> as;
  };
  for (const Plane& q : {Plane{1, 5, 7, 11, 1.0, p.iz, p.sy}, Plane{2, 4, 8, 10, -1.0, p.iy, p.sz}}) {
    if (q.I == 0.0) continue;
    const double phi = q.as ? 12 * E * q.I / (G * *q.as * L * L) : 0.0;
    const double c = E * q.I / (1 + phi);
    const double kv = 12 * c / (L * L * L), kr = 6 * c / (L * L) * q.s;
    k(q.v1, q.v1) = k(q.v2, q.v2) = kv;
    k(q.v1, q.v2) = k(q.v2, q.v1) = -kv;
    k(q.v1, q.r1) = k(q.r1, q.v1) = k(q.v1, q.r2) = k(q.r2, q.v1) = kr;
    k(q.v2, q.r1) = k(q.r1, q.v2) = k(q.v2, q.r2) = k(q.r2, q.v2) = -kr;
    k(q.r1, q.r1) = k(q.r2, q.r2) = (4 + phi) * c / L;
    k(q.r1, q.r2) = k(q.r2, q.r1) = (2 - phi) * c / L;
  }
  return k;
}

TEST(StiffnessAssembly, VaryingSectionsWithEqualStationsAreTimoshenkoBars) {
  // Shear areas enter the flexibility integration of varying sections, and a
  // plane without inertia at any point stays empty (no shear term either).
  const double E = 2.1e11, G = E / 2.6, L = 3.0;
  vlx_model::Props shear = props(0.02, 1e-4, 2e-4, 3e-4);
  shear.sy = 0.01;
  shear.sz = 0.004;
  vlx_model::Props flat = shear;  // no inertia about y, shear area z given
  flat.iy = 0.0;
  struct Case {
    const char* name;
    vlx_model::SectionKind kind;
    vlx_model::Props want;
  };
  const std::vector<Case> cases = {
      {"varlin with shear areas", vlx_model::SectionVarLin{shear, shear, 'y'}, shear},
      {"varlin axis z with shear areas", vlx_model::SectionVarLin{shear, shear, 'z'}, shear},
      {"varpara with shear areas", vlx_model::SectionVarPara{shear, shear, shear}, shear},
      {"varlin without inertia about y", vlx_model::SectionVarLin{flat, flat, 'y'}, flat},
  };
  for (const Case& c : cases) {
    Model m = base_model(AnalysisOption::Spatiale, shear, E, 0.3);
    m.sections[0].kind = c.kind;
    add_node(m, 1, 0, 0, 0);
    add_node(m, 2, 1, 2, 2);
    add_bar(m, 1, 1, 2);
    const BarKinematics b = bar_kinematics(m, index_of(m), NodeRotations(2)).value()[0];
    const Mat12 want = timoshenko_local(c.want, E, G, L);
    for (int i = 0; i < 12; ++i)
      for (int j = 0; j < 12; ++j)
        EXPECT_NEAR(b.k_local()(i, j), want(i, j), 1e-11 * std::abs(want(i, j))) << c.name << " (" << i << "," << j << ")";
    EXPECT_EQ(b.shear_area_y, c.want.sy) << c.name;
    EXPECT_EQ(b.shear_area_z, c.want.sz) << c.name;
  }
}

TEST(StiffnessAssembly, Springs) {
  Model m = base_model();
  for (Id i = 1; i <= 4; ++i) add_node(m, i, static_cast<double>(i), 0, 0);
  vlx_model::Support diag{4, {}, vlx_model::SupportElasticDiag{{1e6, std::nullopt, 0.0, std::nullopt, std::nullopt, std::nullopt}}, std::nullopt};
  m.supports.push_back(diag);
  auto springs = elastic_springs(m, index_of(m)).value();
  ASSERT_EQ(springs.size(), 2u);
  EXPECT_EQ(springs[0].row, 18u);
  EXPECT_EQ(springs[0].col, 18u);
  EXPECT_EQ(springs[0].value, 1e6);
  EXPECT_EQ(springs[1].row, 20u);
  EXPECT_EQ(springs[1].value, 0.0);

  vlx_model::SupportElasticFull full;
  for (size_t t = 0; t < 21; ++t) full.k[t] = 1.0 + static_cast<double>(t);
  Model mf = base_model();
  add_node(mf, 1, 0, 0, 0);
  mf.supports.push_back({1, {}, full, std::nullopt});
  const auto fs = elastic_springs(mf, index_of(mf)).value();
  ASSERT_EQ(fs.size(), 36u);
  // Row by row over both triangles; S01 = value 1 = S10, S11 = value 6.
  EXPECT_EQ(fs[1].value, 2.0);
  EXPECT_EQ(fs[6].value, 2.0);
  EXPECT_EQ(fs[7].value, 7.0);
  EXPECT_EQ(fs[35].value, 21.0);

  // Only springs on free DOFs with a non-zero constant reach K.
  Model mk = base_model();
  add_node(mk, 1, 0, 0, 0);
  add_node(mk, 2, 1, 0, 0);
  add_bar(mk, 1, 1, 2);
  fix(mk, 1);
  fix(mk, 2, {false, true, false, false, false, false});
  mk.supports.push_back({2, {}, vlx_model::SupportElasticDiag{{7.0, 9.0, 0.0, std::nullopt, std::nullopt, std::nullopt}}, std::nullopt});
  const Assembled a = assemble(mk);
  const Assembled bare = [&] {
    Model no = mk;
    no.supports.pop_back();
    return assemble(no);
  }();
  Eigen::MatrixXd diff = dense(a.k) - dense(bare.k);
  EXPECT_EQ(diff(0, 0), 7.0);
  diff(0, 0) = 0.0;
  EXPECT_EQ(diff.cwiseAbs().maxCoeff(), 0.0);
  EXPECT_EQ(a.k.nnz(), bare.k.nnz());
}

TEST(StiffnessAssembly, Errors) {
  struct Case {
    const char* want;
    std::function<void(Model&)> edit;
  };
  const std::vector<Case> cases = {
      {"bad reference: bar 2 node 99", [](Model& m) { m.bars[1].n2 = 99; }},
      {"bad reference: bar 2 node 98", [](Model& m) { m.bars[1].n1 = 98; m.bars[1].n2 = 99; }},
      {"bad reference: bar 1 section", [](Model& m) { m.bars[0].section = 5; }},
      {"bad reference: bar 2 material", [](Model& m) { m.bars[1].material = 5; }},
      {"bad reference: bar 2: bar has zero length", [](Model& m) { m.nodes[2].pos = m.nodes[1].pos; }},
  };
  for (const Case& c : cases) {
    Model m = base_model();
    add_node(m, 1, 0, 0, 0);
    add_node(m, 2, 1, 0, 0);
    add_node(m, 3, 2, 0, 0);
    add_bar(m, 1, 1, 2);
    add_bar(m, 2, 2, 3);
    c.edit(m);
    auto r = bar_kinematics(m, index_of(m), NodeRotations(3));
    ASSERT_FALSE(r.ok()) << c.want;
    EXPECT_EQ(r.error().message(), c.want);
  }
  Model m = base_model();
  add_node(m, 1, 0, 0, 0);
  m.supports.push_back({42, {}, vlx_model::SupportElasticDiag{}, std::nullopt});
  auto r = elastic_springs(m, index_of(m));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "bad reference: support node 42");
  // A rigid support of a missing node is not the springs' business.
  m.supports[0].kind = vlx_model::SupportRigid{};
  EXPECT_TRUE(elastic_springs(m, index_of(m)).ok());
}

TEST(StiffnessAssembly, DeterministicAndMergedInBarOrder) {
  // A line of bars plus a duplicate bar sharing both nodes of another.
  Model m = base_model();
  for (Id i = 1; i <= 40; ++i) add_node(m, i, 0.5 * static_cast<double>(i), 0.1 * static_cast<double>(i % 3), 0);
  for (Id i = 1; i < 40; ++i) add_bar(m, i, i, i + 1, 0.1 * static_cast<double>(i));
  add_bar(m, 100, 7, 8, 0.1 * 7.0);
  fix(m, 1);
  const Assembled a = assemble(m);
  const Assembled b = assemble(m);
  ASSERT_EQ(a.k.nnz(), b.k.nnz());
  EXPECT_EQ(a.k.col_ptr(), b.k.col_ptr());
  EXPECT_EQ(a.k.row_idx(), b.k.row_idx());
  EXPECT_EQ(std::memcmp(a.k.values().data(), b.k.values().data(), a.k.nnz() * sizeof(double)), 0);

  // The gathered list is each bar's own list, concatenated in bar order.
  const auto gathered = gather_bar_triplets(a.bars, a.map, [](const BarKinematics& k) { return k.global_stiffness(); });
  std::vector<vlx_solver::Triplet> sequential;
  for (const auto& bar : a.bars) bar_triplets(bar.global_stiffness(), bar.n1, bar.n2, a.map, sequential);
  ASSERT_EQ(gathered.size(), sequential.size());
  for (size_t t = 0; t < gathered.size(); ++t) {
    EXPECT_EQ(gathered[t].row, sequential[t].row);
    EXPECT_EQ(gathered[t].col, sequential[t].col);
    EXPECT_EQ(std::memcmp(&gathered[t].value, &sequential[t].value, sizeof(double)), 0);
  }
  // The duplicate bar doubles the coupling of its two nodes.
  Model single = m;
  single.bars.pop_back();
  const Eigen::MatrixXd d2 = dense(a.k), d1 = dense(assemble(single).k);
  const size_t r = a.map.entries[6 * 6 + 1], c = a.map.entries[6 * 7 + 1];
  EXPECT_NEAR(d2(r, c), 2.0 * d1(r, c), 1e-9 * std::abs(d1(r, c)));
  expect_close(d2, reference_stiffness(m), 1e-12);
}

// Equal offsets (an absent one counting as zero) move the node-to-node line
// rigidly: the record keeps exactly the numbers of that line, bit for bit, as
// a bar without offsets has them.  Other offsets give the flexible part the
// length and axes of the line between the offset ends, rolled by beta.
TEST(StiffnessAssembly, FlexiblePartRunsBetweenTheOffsetEnds) {
  using vlx_model::Vec3;
  struct Case {
    const char* name;
    std::optional<Vec3> ecc_or, ecc_ex;
    bool node_line;
  };
  const Case cases[] = {
      {"no offsets", std::nullopt, std::nullopt, true},
      {"equal offsets", Vec3{0.1, -0.2, 0.3}, Vec3{0.1, -0.2, 0.3}, true},
      {"zero offset at one end", Vec3{0.0, -0.0, 0.0}, std::nullopt, true},
      {"origin only", Vec3{0.1, -0.2, 0.3}, std::nullopt, false},
      {"extremity only", std::nullopt, Vec3{0.0, 0.5, 0.0}, false},
      {"unequal", Vec3{0.1, -0.2, 0.3}, Vec3{-0.2, 0.4, 0.1}, false},
  };
  const Eigen::Vector3d p1(0.3, -1.1, 0.2), p2(4.1, 1.7, 0.9);
  Model m = base_model();
  add_node(m, 1, p1.x(), p1.y(), p1.z());
  add_node(m, 2, p2.x(), p2.y(), p2.z());
  for (const Case& c : cases) {
    auto& bar = add_bar(m, static_cast<Id>(m.bars.size() + 1), 1, 2, 0.35);
    bar.ecc_or = c.ecc_or;
    bar.ecc_ex = c.ecc_ex;
  }
  const Assembled a = assemble(m);
  const BarKinematics& plain = a.bars[0];
  auto v = [](const std::optional<vlx_model::Vec3>& e) {
    return e ? Eigen::Vector3d(e->x, e->y, e->z) : Eigen::Vector3d::Zero();
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const BarKinematics& k = a.bars[i];
    if (c.node_line) {
      EXPECT_EQ(std::memcmp(&k.length, &plain.length, sizeof(double)), 0) << c.name;
      EXPECT_EQ(std::memcmp(k.frame.data(), plain.frame.data(), 9 * sizeof(double)), 0) << c.name;
      EXPECT_EQ(std::memcmp(k.k_local().data(), plain.k_local().data(), 144 * sizeof(double)), 0) << c.name;
    } else {
      const Eigen::Vector3d e1 = p1 + v(c.ecc_or), e2 = p2 + v(c.ecc_ex);
      EXPECT_NEAR(k.length, (e2 - e1).norm(), 1e-15 * k.length) << c.name;
      expect_close(k.frame, local_axes(e1, e2, 0.35), 1e-15);
      EXPECT_NE(k.length, plain.length) << c.name;
    }
  }
}

// Bars off a bed with the same section, material, length and releases hold
// one stiffness; each record's matrix has exactly the bits that bar gets in
// a model of its own.  A second material, a release, a bed or another
// length gives a matrix of its own.
TEST(StiffnessAssembly, BarsOfOneKindShareTheirStiffness) {
  Model m = base_model();
  vlx_model::Material concrete = m.materials[0];
  concrete.id = 2;
  concrete.e = 3.4e10;
  concrete.nu = 0.2;
  m.materials.push_back(concrete);
  add_node(m, 1, 0, 0, 0);
  add_node(m, 2, 3, 0, 0);
  add_node(m, 3, 6, 0, 0);
  add_node(m, 4, 6, 3, 0);
  add_node(m, 5, 6, 3, 4.5);
  add_bar(m, 1, 1, 2);
  add_bar(m, 2, 2, 3);
  add_bar(m, 3, 3, 4, 0.3);  // same length, other axes
  add_bar(m, 4, 1, 2).material = 2;
  add_bar(m, 5, 2, 3).releases.rz_ex = true;
  add_bar(m, 6, 3, 4).soil = vlx_model::SoilProps{1e4, 2e5, 3e5, 5e3};
  add_bar(m, 7, 4, 5);
  fix(m, 1);
  const Assembled a = assemble(m);
  const size_t own_of[] = {0, 0, 0, 3, 4, 5, 6};  // the bar whose matrix each holds
  for (size_t b = 0; b < m.bars.size(); ++b) {
    EXPECT_EQ(a.bars[b].k_shared, a.bars[own_of[b]].k_shared) << b;
    if (own_of[b] == b) {
      for (size_t o = 0; o < b; ++o) EXPECT_NE(a.bars[b].k_shared, a.bars[o].k_shared) << b << " " << o;
    }
    Model alone = m;
    alone.bars = {m.bars[b]};
    const Assembled s = assemble(alone);
    EXPECT_EQ(std::memcmp(a.bars[b].k_local().data(), s.bars[0].k_local().data(), 144 * sizeof(double)), 0) << b;
    EXPECT_EQ(a.bars[b].release.steps().size(), s.bars[0].release.steps().size()) << b;
  }
  EXPECT_EQ(a.bars[4].release.steps().size(), 1u);
}

namespace {

// K and what its sums rounded away by the triplet road: every bar's entries
// listed in bar order, the springs after them, bucketed and summed.
std::pair<vlx_solver::CscMatrix, std::vector<double>> by_triplets(const Assembled& a) {
  const auto bars = gather_bar_triplets(a.bars, a.map, [](const BarKinematics& k) { return k.global_stiffness(); });
  std::vector<vlx_solver::Triplet> springs;
  for (const auto& s : a.springs) {
    const size_t r = a.map.entries[s.row], c = a.map.entries[s.col];
    if (s.value != 0.0 && r != DofMap::kFixed && c != DofMap::kFixed) springs.push_back({r, c, s.value});
  }
  std::vector<double> rounding;
  auto k = build_square_blocks(a.map.n_free, {std::span<const vlx_solver::Triplet>(bars), springs}, &rounding);
  return {std::move(k).value(), std::move(rounding)};
}

// A skewed grid of girders and cross-girders, every cross-girder doubled,
// more nodes than one block of columns holds.
Model doubled_grid(AnalysisOption opt) {
  Model m = base_model(opt);
  constexpr int kGirders = 9, kLines = 500;
  for (int i = 0; i < kLines; ++i)
    for (int j = 0; j < kGirders; ++j) add_node(m, i * kGirders + j + 1, 2.5 * i + 0.2 * j, 3.0 * j, 0.01 * j * j);
  Id id = 1;
  for (int i = 0; i < kLines; ++i)
    for (int j = 0; j < kGirders; ++j) {
      const Id n = i * kGirders + j + 1;
      if (i + 1 < kLines) add_bar(m, id++, n, n + kGirders);
      if (j + 1 < kGirders) {
        add_bar(m, id++, n, n + 1, 0.3);
        add_bar(m, id++, n + 1, n);
      }
    }
  for (int i = 0; i < kLines; i += 50)
    for (int j = 0; j < kGirders; ++j) fix(m, i * kGirders + j + 1, {j == 0, true, true, false, false, false}, 0.1 * j);
  return m;
}

}  // namespace

// Summed in place on the pattern the bars and springs can reach, K holds the
// triplet road's entries, pattern and bits, and its rounding the same
// errors: a frame with offsets, releases, beds, skew supports and springs,
// and grids past one block of columns in every analysis option.
TEST(StiffnessAssembly, SummedInPlaceAsTheTripletsSumIt) {
  std::vector<Model> models{frame()};
  for (AnalysisOption opt : {AnalysisOption::Spatiale, AnalysisOption::Plane, AnalysisOption::Grill})
    models.push_back(doubled_grid(opt));
  for (const Model& m : models) {
    const Assembled a = assemble(m);
    const auto [k, rounding] = by_triplets(a);
    EXPECT_EQ(a.k.col_ptr(), k.col_ptr());
    EXPECT_EQ(a.k.row_idx(), k.row_idx());
    ASSERT_EQ(a.k.nnz(), k.nnz());
    EXPECT_EQ(std::memcmp(a.k.values().data(), k.values().data(), k.nnz() * sizeof(double)), 0);
    const std::vector<double> ours = stiffness_rounding(a.bars, a.map, a.springs).value();
    ASSERT_EQ(ours.size(), rounding.size());
    EXPECT_EQ(std::memcmp(ours.data(), rounding.data(), ours.size() * sizeof(double)), 0);
    size_t rounded = 0;
    for (double r : ours) rounded += r != 0.0;
    EXPECT_GT(rounded, 0u);
  }
}
