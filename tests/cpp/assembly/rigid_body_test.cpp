// The assembled stiffness of an unsupported frame: symmetric, and its null
// space is exactly the rigid-body motions the analysis option leaves active,
// whatever the rolls, releases, end offsets (one end, both, equal or not),
// varying sections and skew node axes.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>

#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/node_rotations.hpp"
#include "assembly/stiffness_assembly.hpp"
#include "fixtures.hpp"

using namespace vlx_assembly;
using namespace vlx_test;
using vlx_model::AnalysisOption;

namespace {

struct Free {
  Model m;
  DofMap map;
  Eigen::MatrixXd k;
};

Free assemble_free(Model m) {
  const auto index = index_of(m);
  Free f{m, DofMap::build(m, index).value(), {}};
  const NodeRotations rot = node_rotations(m, index);
  const auto bars = bar_kinematics(m, index, rot).value();
  const auto csc = assemble_stiffness(bars, f.map, {}).value();
  f.k = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(f.map.n_free), static_cast<Eigen::Index>(f.map.n_free));
  for (uint64_t j = 0; j < csc.cols(); ++j)
    for (uint64_t p = csc.col_ptr()[j]; p < csc.col_ptr()[j + 1]; ++p)
      f.k(static_cast<Eigen::Index>(csc.row_idx()[p]), static_cast<Eigen::Index>(j)) += csc.values()[p];
  return f;
}

// A frame in the plane z = 0 (so that Plane and Grill see whole rigid
// motions) or lifted out of it; every bar kind the element offers, and one
// node whose axes a support that blocks nothing turns by 0.6 rad.
Model free_frame(AnalysisOption opt, bool spatial) {
  Model m = base_model(opt, props(0.012, 3e-5, 5e-5, 8e-5), 3.0e10, 0.2);
  vlx_model::Props a = props(0.02, 1e-4, 2e-4, 3e-4), b = props(0.01, 4e-5, 9e-5, 1e-4);
  a.sy = 0.015;
  a.sz = 0.012;
  m.sections.push_back({2, std::nullopt, vlx_model::SectionVarLin{a, b, 'z'}});
  m.sections.push_back({3, std::nullopt, vlx_model::SectionVarPara{a, b, a}});
  const double h = spatial ? 1.0 : 0.0;
  add_node(m, 1, 0, 0, 0);
  add_node(m, 2, 4, 0, 0.5 * h);
  add_node(m, 3, 7, 2, 0);
  add_node(m, 4, 3, 5, 2 * h);
  add_node(m, 5, spatial ? 0.0 : -1.0, spatial ? 0.0 : -3.0, 3 * h);  // above node 1 when spatial
  add_node(m, 6, -2, 3, h);
  add_bar(m, 1, 1, 2, 0.3);
  auto& b2 = add_bar(m, 2, 2, 3);
  b2.section = 2;
  b2.releases.rz_or = b2.releases.ry_ex = true;
  // Offsets at one end, unequal at both, equal at both: the flexible part
  // runs between the offset ends, so a rigid motion strains none of them.
  auto& b3 = add_bar(m, 3, 3, 4, -0.7);
  b3.ecc_or = vlx_model::Vec3{0.1, -0.2, 0.3};
  auto& b4 = add_bar(m, 4, 4, 1);
  b4.section = 3;
  b4.releases.ry_or = b4.releases.rz_or = true;
  add_bar(m, 5, 1, 5);
  auto& b6 = add_bar(m, 6, 5, 6, 1.1);
  b6.ecc_or = vlx_model::Vec3{0.2, 0.2, 0.0};
  b6.ecc_ex = vlx_model::Vec3{-0.4, 0.1, 0.25};
  auto& b7 = add_bar(m, 7, 6, 4);
  b7.releases.rz_ex = true;
  b7.ecc_or = b7.ecc_ex = vlx_model::Vec3{0.05, -0.1, 0.2};
  auto& b8 = add_bar(m, 8, 2, 6);  // varying section, offset at the extremity only
  b8.section = 2;
  b8.ecc_ex = vlx_model::Vec3{0.0, 0.3, -0.2};
  fix(m, 3, {false, false, false, false, false, false}, 0.6);
  return m;
}

// Rigid motions (translation t, rotation w about the origin) on the free
// DOFs, in node axes: u = t + w x x and theta = w in global axes, turned by
// R(alpha)^T at the skew node.
Eigen::MatrixXd rigid_modes(const Free& f) {
  std::vector<Eigen::VectorXd> modes;
  for (int mode = 0; mode < 6; ++mode) {
    Eigen::Vector3d t = Eigen::Vector3d::Zero(), w = Eigen::Vector3d::Zero();
    (mode < 3 ? t : w)(mode % 3) = 1.0;
    Eigen::VectorXd u = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(f.map.n_free));
    bool outside = false;
    for (size_t p = 0; p < f.m.nodes.size(); ++p) {
      const auto& q = f.m.nodes[p].pos;
      Eigen::Vector3d d = t + w.cross(Eigen::Vector3d(q.x, q.y, q.z)), r = w;
      for (const auto& s : f.m.supports)
        if (s.node == f.m.nodes[p].id && s.rot_alpha) {
          const Eigen::Matrix3d rz = Eigen::AngleAxisd(*s.rot_alpha, Eigen::Vector3d::UnitZ()).toRotationMatrix();
          d = rz.transpose() * d;
          r = rz.transpose() * r;
        }
      for (size_t c = 0; c < 6; ++c)
        if (auto e = f.map.equation(f.map.full_index(p, c))) {
          u(static_cast<Eigen::Index>(*e)) = c < 3 ? d(static_cast<Eigen::Index>(c)) : r(static_cast<Eigen::Index>(c - 3));
        }
    }
    // A motion is one of the option's own when nothing of it falls on an
    // inactive DOF.
    for (size_t p = 0; p < f.m.nodes.size(); ++p) {
      const auto& q = f.m.nodes[p].pos;
      const Eigen::Vector3d d = t + w.cross(Eigen::Vector3d(q.x, q.y, q.z));
      for (int c = 0; c < 6; ++c) {
        const double v = c < 3 ? d(c) : w(c - 3);
        if (!vlx_model::dof_active(f.m.option, c) && std::abs(v) > 1e-12) outside = true;
      }
    }
    if (!outside) modes.push_back(u);
  }
  Eigen::MatrixXd out(static_cast<Eigen::Index>(f.map.n_free), static_cast<Eigen::Index>(modes.size()));
  for (size_t j = 0; j < modes.size(); ++j) out.col(static_cast<Eigen::Index>(j)) = modes[j];
  return out;
}

}  // namespace

TEST(FreeFrameStiffness, SymmetricWithTheRigidMotionsAsExactNullSpace) {
  struct Case {
    const char* name;
    AnalysisOption opt;
    bool spatial;
    Eigen::Index modes;
  };
  const Case cases[] = {
      {"spatial frame", AnalysisOption::Spatiale, true, 6},
      {"flat frame, all DOFs", AnalysisOption::Spatiale, false, 6},
      {"plane frame", AnalysisOption::Plane, false, 3},
      {"grill", AnalysisOption::Grill, false, 3},
  };
  for (const Case& c : cases) {
    const Free f = assemble_free(free_frame(c.opt, c.spatial));
    const double kmax = f.k.cwiseAbs().maxCoeff();
    EXPECT_LE((f.k - f.k.transpose()).cwiseAbs().maxCoeff(), 1e-14 * kmax) << c.name;

    const Eigen::MatrixXd r = rigid_modes(f);
    ASSERT_EQ(r.cols(), c.modes) << c.name;
    for (Eigen::Index j = 0; j < r.cols(); ++j) {
      const double scale = kmax * r.col(j).cwiseAbs().maxCoeff();
      EXPECT_LE((f.k * r.col(j)).cwiseAbs().maxCoeff(), 1e-13 * scale) << c.name << " mode " << j;
    }
    // Nothing else is free to move: exactly that many zero eigenvalues, the
    // next one far from rounding.
    const Eigen::MatrixXd sym = 0.5 * (f.k + f.k.transpose());
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(sym, Eigen::EigenvaluesOnly);
    const Eigen::VectorXd ev = es.eigenvalues();
    EXPECT_GT(ev(0), -1e-12 * kmax) << c.name;
    EXPECT_LT(ev(c.modes - 1), 1e-12 * kmax) << c.name;
    EXPECT_GT(ev(c.modes), 1e-8 * kmax) << c.name;
  }
}
