// The sparse operators of the direct integration against the dense ones of
// modal analysis: the products sum the same entries in the same order, so
// they agree bit for bit; and one undamped DOF follows the rotation of the
// average-acceleration recurrence exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/dynamics/modal.hpp"
#include "analysis/dynamics/time_integration.hpp"
#include "analysis/stability_models.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/elastic_springs.hpp"
#include "assembly/mass_assembly.hpp"
#include "assembly/stiffness_assembly.hpp"
#include "model/validate.hpp"
#include "solver/dense_form.hpp"

using namespace vlx_analysis::dynamics;
using vlx_model::Model;

TEST(TimeIntegration, SparseProductsEqualTheDenseOnes) {
  Model m = vlx_stab::portal(3);
  m.materials[0].rho = 2500.0;
  // The second support gives up its rotations, so the set of free DOFs differs from that of the
  // portal as built.
  m.supports[1].blocked = {true, true, true, false, false, false};
  vlx_model::Support spring;
  spring.node = 2;
  // Springs on two directions of node 2 bring their own terms into the stiffness, so the
  // comparison covers them as well as the bars.
  vlx_model::SupportElasticDiag diag;
  diag.k[0] = 1e7;
  diag.k[4] = 3e6;
  spring.kind = diag;
  m.supports.push_back(spring);
  const auto op = dynamic_operators(m);
  ASSERT_TRUE(op.ok()) << op.error().message();
  const auto index = vlx_model::validate(m).value();
  const auto dofs = vlx_assembly::DofMap::build(m, index).value();
  const auto rot = vlx_assembly::node_rotations(m, index);
  const auto bars = vlx_assembly::bar_kinematics(m, index, rot).value();
  const auto springs = vlx_assembly::elastic_springs(m, index).value();
  const Eigen::MatrixXd k = vlx_solver::dense_of(vlx_assembly::assemble_stiffness(bars, dofs, springs).value());
  const Eigen::MatrixXd mass = vlx_assembly::assemble_mass(bars, dofs, rot);
  std::vector<double> x(dofs.n_free);
  // Uneven values make the rounding depend on the order of summation, so a different order would
  // be likely to show in the exact comparison below.
  for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.37 * static_cast<double>(i) + 0.1);
  std::vector<double> ky, my;
  op->k.multiply(x, ky);
  RowMatrix mm = op->k;
  // The mass values are stored on the sparsity pattern of the stiffness. Copying k and swapping
  // the values therefore gives the mass operator, row and column indices included.
  mm.val = op->m_val;
  mm.multiply(x, my);
  EXPECT_EQ(ky, matvec(k, x));
  EXPECT_EQ(my, matvec(mass, x));
}

TEST(TimeIntegration, UndampedAverageAccelerationRotatesExactly) {
  Model m = vlx_stab::plane_column(1, 3.0);
  m.materials[0].rho = 7850.0;
  m.supports.push_back(vlx_stab::support(1, {0, 1, 2, 3, 4, 5}));
  m.supports.push_back(vlx_stab::support(2, {1, 2, 3, 4, 5}));
  // One free axial DOF remains: the stiffness is EA / L, and the consistent mass of a bar gives
  // its free end a third of rho A L.
  const double k = vlx_stab::kE * 0.01 / 3.0, mass = 7850.0 * 0.01 * 3.0 / 3.0;
  const double w = std::sqrt(k / mass), dt = 0.5 / w;
  // The forces are zero throughout, so the motion comes from the initial displacement of 1 alone.
  const auto h = time_integrate(m, std::vector<std::vector<double>>(2001, {0.0}), {1.0}, {}, dt, 0.0, 0.0, {});
  ASSERT_TRUE(h.ok()) << h.error().message();
  // With w * dt = 0.5 a step turns the state by 2 * atan(0.25) = 0.48996 and not by 0.5. Comparing
  // with cos(w t) would fail as this lag adds up over the steps.
  const double phase = 2.0 * std::atan(w * dt / 2.0);
  for (size_t n = 0; n < h->displacements.size(); n += 100)
    EXPECT_NEAR(h->displacements[n][0], std::cos(static_cast<double>(n) * phase), 1e-11) << n;
}
