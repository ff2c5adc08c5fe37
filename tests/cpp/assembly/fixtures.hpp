// Small models and independent reference constructions shared by the
// assembly suites: a model prepared for assembly, textbook frame matrices,
// direction cosines, rigid links, the Hermite shape functions and a composite
// Simpson rule, the references written here without the engine kernels.
#pragma once
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <functional>
#include <vector>

#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/node_rotations.hpp"
#include "members.hpp"
#include "model/index.hpp"
#include "model/model.hpp"
#include "solver/csc_matrix.hpp"

namespace vlx_test {

using Mat12 = Eigen::Matrix<double, 12, 12>;
using Vec12 = Eigen::Matrix<double, 12, 1>;
using vlx_model::Id;
using vlx_model::Model;

using vlx_members::props;  // (area, torsion constant, iy, iz)

// A model with one constant section (id 1) and one material (id 1).
inline Model base_model(vlx_model::AnalysisOption opt = vlx_model::AnalysisOption::Spatiale,
                        vlx_model::Props p = props(0.01, 2e-5, 3e-5, 4e-5), double e = 2.1e11,
                        double nu = 0.3) {
  Model m = vlx_members::one_section(p, e, nu);
  m.option = opt;
  m.materials[0].rho = 7850.0;
  m.materials[0].alpha_temp = 1.2e-5;
  return m;
}

inline void add_node(Model& m, Id id, double x, double y, double z) { m.nodes.push_back({id, {x, y, z}}); }

inline vlx_model::Bar& add_bar(Model& m, Id id, Id n1, Id n2, double beta = 0.0) {
  m.bars.push_back(vlx_members::bar(id, n1, n2, beta));
  return m.bars.back();
}

inline void fix(Model& m, Id node, std::array<bool, 6> blocked = {true, true, true, true, true, true},
                std::optional<double> alpha = std::nullopt) {
  vlx_model::Support s;
  s.node = node;
  s.blocked = blocked;
  s.kind = vlx_model::SupportRigid{};
  s.rot_alpha = alpha;
  m.supports.push_back(s);
}

inline vlx_model::Index index_of(const Model& m) {
  auto r = vlx_model::build_index(m);
  EXPECT_TRUE(r.ok());
  return r.value();
}

// A model prepared for assembly: its index, DOF map, node rotations and bar
// kinematics (the model must validate).
struct Prepared {
  Model m;
  vlx_model::Index index;
  vlx_assembly::DofMap map;
  vlx_assembly::NodeRotations rot;
  std::vector<vlx_assembly::BarKinematics> bars;

  explicit Prepared(Model model) : m(std::move(model)) {
    index = index_of(m);
    map = vlx_assembly::DofMap::build(m, index).value();
    rot = vlx_assembly::node_rotations(m, index);
    bars = vlx_assembly::bar_kinematics(m, index, rot).value();
  }
};

// Textbook Euler-Bernoulli 12x12 (Przemieniecki) in local axes.
inline Mat12 textbook_local(double E, double G, double A, double J, double Iy, double Iz, double L) {
  Mat12 k = Mat12::Zero();
  auto set = [&](int i, int j, double v) { k(i, j) = v; k(j, i) = v; };
  const double L2 = L * L, L3 = L2 * L;
  set(0, 0, E * A / L); set(6, 6, E * A / L); set(0, 6, -E * A / L);
  set(3, 3, G * J / L); set(9, 9, G * J / L); set(3, 9, -G * J / L);
  set(1, 1, 12 * E * Iz / L3); set(7, 7, 12 * E * Iz / L3); set(1, 7, -12 * E * Iz / L3);
  set(1, 5, 6 * E * Iz / L2); set(1, 11, 6 * E * Iz / L2); set(5, 7, -6 * E * Iz / L2);
  set(7, 11, -6 * E * Iz / L2);
  set(5, 5, 4 * E * Iz / L); set(11, 11, 4 * E * Iz / L); set(5, 11, 2 * E * Iz / L);
  set(2, 2, 12 * E * Iy / L3); set(8, 8, 12 * E * Iy / L3); set(2, 8, -12 * E * Iy / L3);
  set(2, 4, -6 * E * Iy / L2); set(2, 10, -6 * E * Iy / L2); set(4, 8, 6 * E * Iy / L2);
  set(8, 10, 6 * E * Iy / L2);
  set(4, 4, 4 * E * Iy / L); set(10, 10, 4 * E * Iy / L); set(4, 10, 2 * E * Iy / L);
  return k;
}

// Direction cosines of a non-vertical bar with roll 0: z is global Z made
// normal to the bar, y = z x x.  Rows are the local axes.
inline Eigen::Matrix3d direction_cosines(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
  const Eigen::Vector3d x = (b - a).normalized();
  const Eigen::Vector3d z = (Eigen::Vector3d::UnitZ() - x.z() * x).normalized();
  const Eigen::Vector3d y = z.cross(x);
  Eigen::Matrix3d r;
  r.row(0) = x;
  r.row(1) = y;
  r.row(2) = z;
  return r;
}

inline Mat12 block_diag4(const Eigen::Matrix3d& r) {
  Mat12 t = Mat12::Zero();
  for (int b = 0; b < 4; ++b) t.block<3, 3>(3 * b, 3 * b) = r;
  return t;
}

// u_end = u_node + theta x e at each end.
inline Mat12 rigid_links(const Eigen::Vector3d& e1, const Eigen::Vector3d& e2) {
  Mat12 t = Mat12::Identity();
  auto skew = [](const Eigen::Vector3d& e) {
    Eigen::Matrix3d s;
    s << 0, e.z(), -e.y(), -e.z(), 0, e.x(), e.y(), -e.x(), 0;
    return s;
  };
  t.block<3, 3>(0, 3) = skew(e1);
  t.block<3, 3>(6, 9) = skew(e2);
  return t;
}

// Static condensation by Schur complement: the released DOFs carry no force.
inline Mat12 condense(const Mat12& k, const std::vector<int>& rel) {
  std::vector<int> keep;
  for (int i = 0; i < 12; ++i)
    if (std::find(rel.begin(), rel.end(), i) == rel.end()) keep.push_back(i);
  const int nr = static_cast<int>(rel.size()), nk = static_cast<int>(keep.size());
  Eigen::MatrixXd kaa(nk, nk), kab(nk, nr), kbb(nr, nr);
  for (int i = 0; i < nk; ++i) {
    for (int j = 0; j < nk; ++j) kaa(i, j) = k(keep[i], keep[j]);
    for (int j = 0; j < nr; ++j) kab(i, j) = k(keep[i], rel[j]);
  }
  for (int i = 0; i < nr; ++i)
    for (int j = 0; j < nr; ++j) kbb(i, j) = k(rel[i], rel[j]);
  const Eigen::MatrixXd kc = kaa - kab * kbb.inverse() * kab.transpose();
  Mat12 out = Mat12::Zero();
  for (int i = 0; i < nk; ++i)
    for (int j = 0; j < nk; ++j) out(keep[i], keep[j]) = kc(i, j);
  return out;
}

// The Hermite shape functions of a bar of length L at xi in [0, 1]: f = 0, 2
// the end displacements, f = 1, 3 the end rotations.
inline double hermite_fn(int f, double xi, double L) {
  const double x2 = xi * xi, x3 = x2 * xi;
  switch (f) {
    case 0: return 1 - 3 * x2 + 2 * x3;
    case 1: return L * (xi - 2 * x2 + x3);
    case 2: return 3 * x2 - 2 * x3;
    default: return L * (x3 - x2);
  }
}

// Composite Simpson on [a, b] with n (even) panels.
inline double simpson(const std::function<double(double)>& f, double a, double b, int n = 2000) {
  const double h = (b - a) / n;
  double s = f(a) + f(b);
  for (int i = 1; i < n; ++i) s += f(a + i * h) * (i % 2 ? 4.0 : 2.0);
  return s * h / 3.0;
}

// A CSC matrix written out densely, duplicates summed.
inline Eigen::MatrixXd dense(const vlx_solver::CscMatrix& a) {
  Eigen::MatrixXd d = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(a.rows()), static_cast<Eigen::Index>(a.cols()));
  for (uint64_t j = 0; j < a.cols(); ++j)
    for (uint64_t p = a.col_ptr()[j]; p < a.col_ptr()[j + 1]; ++p)
      d(static_cast<Eigen::Index>(a.row_idx()[p]), static_cast<Eigen::Index>(j)) += a.values()[p];
  return d;
}

inline double max_abs(const Eigen::MatrixXd& m) { return m.cwiseAbs().maxCoeff(); }

inline void expect_close(const Eigen::MatrixXd& got, const Eigen::MatrixXd& want, double rel) {
  ASSERT_EQ(got.rows(), want.rows());
  ASSERT_EQ(got.cols(), want.cols());
  const double tol = rel * std::max(max_abs(want), 1e-300);
  for (Eigen::Index i = 0; i < got.rows(); ++i)
    for (Eigen::Index j = 0; j < got.cols(); ++j)
      EXPECT_NEAR(got(i, j), want(i, j), tol) << "(" << i << "," << j << ")";
}

}  // namespace vlx_test
